/* SPDX-License-Identifier: ISC */
/* What a form parse allocates, against the bound its manual states: the
 * bytes of the one block vq_form_parse() asks for, for forms of 1 000 and
 * 100 000 pairs, the body's bytes and the bytes per pair beyond them.
 *   form_memory */
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <velquarin-web.h>

static size_t allocated(void)
{
    return mallinfo2().uordblks;
}

/* count pairs "kN=vN", and their text, in a request filled in as the
 * core's read fills one in. */
static int measure(size_t count, int lossy)
{
    size_t length = 0;
    char *body = malloc(count * 24 + 1);
    if (body == NULL)
        return 1;
    for (size_t i = 0; i < count; ++i)
        length += (size_t)sprintf(body + length, "%sk%zu=v%zu", i != 0 ? "&" : "", i, i);
    CgiRequest request = {0};
    request.data = body;
    request.data_length = length;
    const VqFormLimits limits = {count, 64, 64};

    const size_t before = allocated();
    VqForm *form = NULL;
    const VqResult result = (lossy ? vq_form_parse_lossy : vq_form_parse)(&request, &limits, &form);
    const size_t during = allocated() - before;
    if (result != VQ_OK || vq_form_count(form) != count)
        return 1;
    vq_form_free(form);
    printf("%s pairs=%zu body_bytes=%zu allocated=%zu beyond_body_per_pair=%.2f\n",
           lossy ? "lossy" : "strict", count, length, during,
           (double)(during - length) / (double)count);
    free(body);
    return 0;
}

int main(void)
{
    /* Every block of the parse from the heap, not a mapping of its own. */
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return measure(1000, 0) || measure(100000, 0) || measure(1000, 1) || measure(100000, 1);
}
