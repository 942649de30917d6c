// SPDX-License-Identifier: ISC
// Request text as response::printf's format is caught as it is for printf
// (-Wformat-security); print() is the call for it.
#include <velquarin.hpp>

int main()
{
    auto [result, request] = velquarin::Request::read();
#ifdef CONTROL
    return velquarin::response::printf("%s", request.query_str().data()) + static_cast<int>(result);
#else
    return velquarin::response::printf(request.query_str().data()) + static_cast<int>(result);
#endif
}
