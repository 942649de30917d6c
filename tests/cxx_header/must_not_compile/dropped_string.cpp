// SPDX-License-Identifier: ISC
// A string the C interface returns is the caller's to wipe and release: a
// call that drops it leaks the text unwiped.
#include <velquarin.h>

int main()
{
#ifdef CONTROL
    char *encoded = cgi_util_str_urlencode("a b");
    cgi_util_zero_free_str(encoded);
#else
    cgi_util_str_urlencode("a b");
#endif
    return 0;
}
