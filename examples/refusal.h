/* SPDX-License-Identifier: ISC */
/* Answering a request whose reading failed. */
#ifndef VELQUARIN_EXAMPLES_REFUSAL_H
#define VELQUARIN_EXAMPLES_REFUSAL_H

#include <stdint.h>

#include <velquarin.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The answer to a failed read: an HTTP status and a one-line text. */
typedef struct {
    const char *status;
    const char *message;
} Refusal;

/* What fits a failed read: 405 for a refused method, 411 when a POST has
 * no CONTENT_LENGTH, 413 when it is a well-formed number above limit, 400
 * when it is malformed or the body was short, 500 for anything else.
 * content_length is the CONTENT_LENGTH variable's text, NULL when absent;
 * an empty text counts as absent. */
Refusal refusal_for(CgiRequestResult result, const char *content_length, int64_t limit);

/* Discards what is left of the body (at most drain_limit bytes), then
 * answers with refusal_for(). A 405 names GET and POST in its Allow
 * header. */
void answer_refused_read(CgiRequestResult result, int64_t limit, uint64_t drain_limit);

#ifdef __cplusplus
}
#endif

#endif
