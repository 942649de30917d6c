/* SPDX-License-Identifier: ISC */
/* The header's version macros, the one place the version is written (the
 * build reads it from there), against the version of debian/changelog's
 * latest entry (VELQUARIN_CHANGELOG_VERSION): a release cannot ship a
 * package that names another. */
#include <stdio.h>
#include <string.h>

#include <velquarin.h>

/* The macros must work where programs use them: in #if. */
#if !defined(VELQUARIN_VERSION_MAJOR) || VELQUARIN_VERSION_MAJOR < 0 ||                            \
    VELQUARIN_VERSION_MINOR < 0 || VELQUARIN_VERSION_PATCH < 0
#error "the version macros are not integer constants"
#endif

#define VQ_TEXT(x) #x
#define VQ_NUMBER_TEXT(x) VQ_TEXT(x)

static int failures;

static void expect_text(const char *name, const char *have, const char *want)
{
    if (strcmp(have, want) != 0) {
        printf("%s: have \"%s\", want \"%s\"\n", name, have, want);
        failures++;
    }
}

int main(void)
{
    /* The string is the three numbers, so the changelog's version is
     * compared with both. */
    expect_text("VELQUARIN_VERSION_STRING from the numbers", VELQUARIN_VERSION_STRING,
                VQ_NUMBER_TEXT(VELQUARIN_VERSION_MAJOR) "." VQ_NUMBER_TEXT(
                    VELQUARIN_VERSION_MINOR) "." VQ_NUMBER_TEXT(VELQUARIN_VERSION_PATCH));
    expect_text("debian/changelog", VELQUARIN_CHANGELOG_VERSION, VELQUARIN_VERSION_STRING);
    if (failures == 0)
        printf("version %s is the version of debian/changelog\n", VELQUARIN_VERSION_STRING);
    return failures == 0 ? 0 : 1;
}
