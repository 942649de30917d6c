// SPDX-License-Identifier: ISC
#include "web/fastcgi/answer.h"

#include "web/fastcgi/connection.h"
#include "web/fastcgi/memory_file.h"
#include "web/fastcgi/protocol.h"
#include "web/fastcgi/socket_io.h"

namespace vq::fcgi {

namespace {

// The most content per record that keeps it on an 8-byte boundary.
constexpr std::size_t kChunk = kMaxContentLength - kMaxContentLength % 8;
// Sent once this much is gathered: a small answer goes out in one send.
constexpr std::size_t kSendAt = 4 * kChunk;
// room() sends before it reserves once kSendAt bytes are held, so a reserve starts below kSendAt
// and adds at most one record; the limit has space for both.
constexpr std::size_t kScratchLimit = kSendAt + kMaxRecordLength + 64;

// Gathers records in scratch_ and sends them in batches. ok_ latches the first failure: after it
// room() gives null and send_pending() sends nothing, so no later record can follow a gap in the
// stream.
class Sender {
public:
    Sender(int socket, WipingBytes &scratch, int timeout_ms) noexcept
        : socket_(socket), scratch_(scratch), timeout_ms_(timeout_ms)
    {}

    bool send_pending() noexcept
    {
        ok_ = ok_ && send_all(socket_, scratch_.data(), scratch_.size(), timeout_ms_);
        // Emptied on failure too, so unsent bytes do not stay pending.
        scratch_.clear();
        return ok_;
    }

    // The stream's records from fd; its closing empty record when the
    // stream had bytes or must always be closed.
    bool add_stream(RecordType type, std::uint16_t id, int fd, std::uint64_t length,
                    bool always_close) noexcept
    {
        // With a kChunk of 65528, a stream of 100000 bytes becomes records of 65528 and 34472.
        for (std::uint64_t offset = 0; ok_ && offset < length;) {
            const auto want =
                static_cast<std::size_t>(length - offset < kChunk ? length - offset : kChunk);
            const std::size_t padding = padding_for(want);
            unsigned char *out = room(kHeaderLength + want + padding);
            if (out == nullptr)
                return false;
            // Reads straight into the space behind the header. The header is written afterwards
            // because a short read changes both of its lengths: 13 bytes read take 3 of padding,
            // whatever was asked for.
            const long got = read_at(fd, out + kHeaderLength, want, offset);
            // Zero means the file ended before length; without this test offset would stop
            // advancing and the loop would not end.
            if (got <= 0)
                return ok_ = false;
            const auto count = static_cast<std::size_t>(got);
            const std::size_t pad = padding_for(count);
            encode_header(out, type, id, count, pad);
            for (std::size_t i = 0; i < pad; ++i)
                out[kHeaderLength + count + i] = 0;
            scratch_.commit(kHeaderLength + count + pad);
            offset += count;
        }
        if (ok_ && (length != 0 || always_close)) {
            unsigned char *out = room(kHeaderLength);
            if (out == nullptr)
                return false;
            encode_header(out, type, id, 0, 0);
            scratch_.commit(kHeaderLength);
        }
        return ok_;
    }

    bool add_end(std::uint16_t id, std::uint32_t app_status) noexcept
    {
        unsigned char *out = room(kHeaderLength + 8);
        if (out == nullptr)
            return false;
        encode_end_request(out, id, app_status, ProtocolStatus::RequestComplete);
        scratch_.commit(kHeaderLength + 8);
        return true;
    }

private:
    unsigned char *room(std::size_t count) noexcept
    {
        if (!ok_)
            return nullptr;
        if (scratch_.size() >= kSendAt && !send_pending())
            return nullptr;
        unsigned char *out = scratch_.reserve(count, kScratchLimit);
        ok_ = out != nullptr;
        return out;
    }

    int socket_;
    WipingBytes &scratch_;
    int timeout_ms_;
    bool ok_ = true;
};

} // namespace

bool send_answer(int socket, const AnswerSource &source, WipingBytes &scratch,
                 int timeout_ms) noexcept
{
    // Lengths are taken once, before sending, so the streams and the wipes below cover the same
    // bytes.
    const std::uint64_t out_length = file_length(source.out_fd);
    const std::uint64_t err_length = file_length(source.err_fd);
    Sender sender(socket, scratch, timeout_ms);
    const bool sent =
        sender.add_stream(RecordType::Stdout, source.request_id, source.out_fd, out_length, true) &&
        sender.add_stream(RecordType::Stderr, source.request_id, source.err_fd, err_length,
                          false) &&
        sender.add_end(source.request_id, source.app_status) && sender.send_pending();
    // A failure in add_stream or add_end skips the final send_pending, which would otherwise have
    // emptied the buffer.
    scratch.clear();
    // The files may have been moved past their ends by the program's seeks:
    // everything up to their lengths is wiped.
    wipe_memory_file(source.out_fd, out_length);
    wipe_memory_file(source.err_fd, err_length);
    return sent;
}

} // namespace vq::fcgi
