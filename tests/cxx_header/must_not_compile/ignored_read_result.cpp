// SPDX-License-Identifier: ISC
// A read whose result nobody looks at is a request nobody releases or
// checks.
#include <velquarin.hpp>

int main()
{
#ifdef CONTROL
    const velquarin::ReadResult read = velquarin::Request::read();
    return static_cast<int>(read.result);
#else
    velquarin::Request::read();
    return 0;
#endif
}
