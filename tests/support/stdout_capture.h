// Sends stdout to a memory file for the scope's lifetime, so output of any
// length is kept, and hands back what was written.
#pragma once

#include <string>

namespace velquarin_test {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Puts stdout back and returns everything written meanwhile.
    std::string finish();

private:
    void restore();

    int capture_ = -1;
    int saved_ = -1;
};

} // namespace velquarin_test
