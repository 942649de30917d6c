// SPDX-License-Identifier: ISC
// glibc's FILE is opened here, and only here in the companion: the
// request's bytes stay in a stream's buffer after a flush, and in ungetc's
// backup area, which __fpurge releases without wiping. A stream the
// program made wide keeps its characters in glibc's private wide buffer,
// out of reach here: the byte buffers behind it are wiped all the same.
#include "web/fastcgi/stdio_streams.h"

#include <cstdio>

#include <stdio_ext.h>

#include "util/wipe.h"

namespace vq::fcgi {

namespace {

#if defined(__GLIBC__)
void wipe_span(char *begin, const char *end) noexcept
{
    if (begin != nullptr && end > begin)
        wipe(begin, static_cast<std::size_t>(end - begin));
}

void wipe_stream(FILE *stream) noexcept
{
    flockfile(stream);
    wipe_span(stream->_IO_save_base, stream->_IO_save_end);
    wipe_span(stream->_IO_buf_base, stream->_IO_buf_end);
    __fpurge(stream);
    clearerr_unlocked(stream);
    // The file under the stream is another one now.
    stream->_offset = -1;
    funlockfile(stream);
}
#else
#error "wiping stdio's buffers between requests needs to know this C library's FILE"
#endif

} // namespace

bool flush_program_output() noexcept
{
    const bool out = std::fflush(stdout) == 0;
    const bool err = std::fflush(stderr) == 0;
    return out && err;
}

void wipe_standard_streams() noexcept
{
    wipe_stream(stdin);
    wipe_stream(stdout);
    wipe_stream(stderr);
}

} // namespace vq::fcgi
