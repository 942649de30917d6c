/* SPDX-License-Identifier: ISC */
/* The header's version macros against the project version CMake was
 * given (VELQUARIN_EXPECTED_*): a release cannot ship a header that
 * names another. */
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

static void expect_number(const char *name, long have, long want)
{
    if (have != want) {
        printf("%s: have %ld, want %ld\n", name, have, want);
        failures++;
    }
}

static void expect_text(const char *name, const char *have, const char *want)
{
    if (strcmp(have, want) != 0) {
        printf("%s: have \"%s\", want \"%s\"\n", name, have, want);
        failures++;
    }
}

int main(void)
{
    expect_number("VELQUARIN_VERSION_MAJOR", VELQUARIN_VERSION_MAJOR, VELQUARIN_EXPECTED_MAJOR);
    expect_number("VELQUARIN_VERSION_MINOR", VELQUARIN_VERSION_MINOR, VELQUARIN_EXPECTED_MINOR);
    expect_number("VELQUARIN_VERSION_PATCH", VELQUARIN_VERSION_PATCH, VELQUARIN_EXPECTED_PATCH);
    expect_text("VELQUARIN_VERSION_STRING", VELQUARIN_VERSION_STRING, VELQUARIN_EXPECTED_STRING);
    /* The string is the three numbers, so either may be compared. */
    expect_text("VELQUARIN_VERSION_STRING from the numbers", VELQUARIN_VERSION_STRING,
                VQ_NUMBER_TEXT(VELQUARIN_VERSION_MAJOR) "." VQ_NUMBER_TEXT(
                    VELQUARIN_VERSION_MINOR) "." VQ_NUMBER_TEXT(VELQUARIN_VERSION_PATCH));
    if (failures == 0)
        printf("version %s matches the project version\n", VELQUARIN_VERSION_STRING);
    return failures == 0 ? 0 : 1;
}
