// SPDX-License-Identifier: ISC
// A request has one owner: it moves, it is never copied.
#include <utility>

#include <velquarin.hpp>

int main()
{
    auto [result, request] = velquarin::Request::read();
#ifdef CONTROL
    const velquarin::Request other = std::move(request);
#else
    const velquarin::Request other = request;
#endif
    return static_cast<int>(result) + static_cast<bool>(other);
}
