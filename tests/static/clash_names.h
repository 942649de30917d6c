/* SPDX-License-Identifier: ISC */
/* The program's own definitions of the libraries' internal names, made by
 * clash_names.cmake from the prelinked objects. */
#ifndef VELQUARIN_TEST_CLASH_NAMES_H
#define VELQUARIN_TEST_CLASH_NAMES_H

/* How many times any of the definitions has run. */
extern unsigned clash_calls;
extern void (*const clash_definitions[])(void);
extern const char *const clash_names[];
extern const unsigned clash_name_count;

#endif
