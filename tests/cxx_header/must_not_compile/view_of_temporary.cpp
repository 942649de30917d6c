// SPDX-License-Identifier: ISC
// A view of a temporary String would point at bytes wiped and released at
// the end of the statement.
#include <velquarin.hpp>

int main()
{
#ifdef CONTROL
    const velquarin::String decoded = velquarin::url_decode("a+b");
    const std::string_view view = decoded;
#else
    const std::string_view view = velquarin::url_decode("a+b");
#endif
    return static_cast<int>(view.size());
}
