// SPDX-License-Identifier: ISC
// What a request left in stdio: the bytes stay in a stream's buffer after
// a flush, and in ungetc's backup area, which a purge releases unwiped.
// The C library's details are io/stdio_access.h's.
#include "web/fastcgi/stdio_streams.h"

#include <cstdio>

#include "io/stdio_access.h"
#include "util/wipe.h"

namespace vq::fcgi {

namespace {

void wipe_stream(std::FILE *stream) noexcept
{
    flockfile(stream);
    const io::StreamSpans spans = io::stream_memory(stream);
    for (std::size_t i = 0; i < spans.count; ++i) {
        if (spans.spans[i].begin != nullptr && spans.spans[i].length != 0)
            wipe(spans.spans[i].begin, spans.spans[i].length);
    }
    io::discard_input(stream);
    io::forget_pending_output(stream);
    std::clearerr(stream);
    // The file under the stream is another one now.
    io::forget_offset(stream);
    funlockfile(stream);
}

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
