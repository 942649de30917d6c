/* SPDX-License-Identifier: ISC */
/* A control for the body-draining rows: answers 405 at once and leaves
 * the request body unread, which the example programs never do. */
#include <stdio.h>

int main(void)
{
    fputs("Status: 405 Method Not Allowed\r\nContent-Type: text/plain\r\n\r\n"
          "The body was left unread.\n",
          stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
