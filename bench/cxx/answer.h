/* SPDX-License-Identifier: ISC */
/* One request answered twice, once through the C interface and once
 * through velquarin.hpp, and the string functions called each way: the
 * functions callgrind measures (bench/cxx/run.sh). Each answer reads the
 * request, parses it, looks two fields up and writes the same bytes. */
#ifndef VELQUARIN_BENCH_ANSWER_H
#define VELQUARIN_BENCH_ANSWER_H

#ifdef __cplusplus
extern "C" {
#endif

void answer_request_c(void);
void answer_request_cxx(void);

/* urldecode, urlencode and htmlescape of text, each result released. */
void transform_c(const char *text);
void transform_cxx_c_string(const char *text);
/* text as a std::string, made beforehand by keep_std_string(text). */
void keep_std_string(const char *text);
void transform_cxx_std_string(void);
void transform_cxx_view(const char *text, unsigned long length); /* not NUL-terminated */

#ifdef __cplusplus
}
#endif

#endif
