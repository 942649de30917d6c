// SPDX-License-Identifier: ISC
// response::printf is checked against its literal format.
#include <velquarin.hpp>

int main()
{
#ifdef CONTROL
    return velquarin::response::printf("%d items\n", 3);
#else
    return velquarin::response::printf("%d items\n", "three");
#endif
}
