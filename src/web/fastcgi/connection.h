/* SPDX-License-Identifier: ISC */
// One transport connection of a responder that does not multiplex: the
// records that arrive are split and acted on here, with no I/O of its own
// but the body's memory file, so the whole protocol can be driven from a
// byte string (the fuzz target does so).
#pragma once

#include <cstddef>
#include <cstdint>

#include "web/fastcgi/protocol.h"
#include "web/fastcgi/wiping_bytes.h"

namespace vq::fcgi {

struct Limits {
    std::size_t max_params;   // one request's PARAMS stream, in bytes
    std::uint64_t max_body;   // the most body bytes kept for fd 0
    unsigned max_connections; // what GET_VALUES reports
};

enum class Progress {
    NeedMore, // every whole record was acted on
    Ready,    // a request has its params and its whole body
    Close,    // the connection must end, once the replies are sent
};

class Connection {
public:
    constexpr Connection() noexcept = default;
    ~Connection() { reset(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Room for bytes that arrived, and taking them.
    unsigned char *input_room(std::size_t &room) noexcept;
    void input_commit(std::size_t count) noexcept { input_.commit(count); }
    bool input_empty() const noexcept { return input_.empty(); }

    // Acts on every whole record buffered, up to the one that completes a
    // request; records after that wait until end_request().
    Progress advance(const Limits &limits) noexcept;

    // Records for the peer that advance() made (GET_VALUES_RESULT,
    // UNKNOWN_TYPE, END_REQUEST of a refused request): send, then clear.
    WipingBytes &replies() noexcept { return replies_; }

    // True while a request has begun and is not yet whole.
    bool mid_request() const noexcept { return state_ == State::Reading; }

    // The request advance() reported Ready.
    std::uint16_t request_id() const noexcept { return request_id_; }
    bool keeps_connection() const noexcept { return keep_connection_; }
    const WipingBytes &params() const noexcept { return params_; }
    int body_file() const noexcept { return body_fd_; }
    std::uint64_t body_length() const noexcept { return body_length_; }

    // Forgets the request, wiping its params and body. Returns whether the
    // connection goes on (FCGI_KEEP_CONN).
    bool end_request() noexcept;

    // Wipes and releases everything; the connection is as new.
    void reset() noexcept;

private:
    enum class State { Idle, Reading, Ready };
    enum class Outcome { Continue, Ready, Close };

    Outcome on_record(const RecordHeader &header, const unsigned char *content,
                      const Limits &limits) noexcept;
    Outcome on_management(const RecordHeader &header, const unsigned char *content,
                          const Limits &limits) noexcept;
    Outcome on_begin(const RecordHeader &header, const unsigned char *content) noexcept;
    Outcome on_params(const RecordHeader &header, const unsigned char *content,
                      const Limits &limits) noexcept;
    Outcome on_stdin(const RecordHeader &header, const unsigned char *content) noexcept;
    Outcome refuse(std::uint16_t request_id, ProtocolStatus status, bool keep) noexcept;
    bool reply(RecordType type, std::uint16_t request_id, const void *content,
               std::size_t length) noexcept;
    bool reply_end(std::uint16_t request_id, std::uint32_t app_status,
                   ProtocolStatus status) noexcept;
    void forget_request() noexcept;

    WipingBytes input_;
    WipingBytes replies_;
    WipingBytes params_;
    State state_ = State::Idle;
    std::uint16_t request_id_ = 0;
    bool keep_connection_ = false;
    bool params_done_ = false;
    int body_fd_ = -1;
    std::uint64_t body_wanted_ = 0;
    std::uint64_t body_length_ = 0;
};

// Encodes the END_REQUEST record of request_id into out (16 bytes).
void encode_end_request(unsigned char *out, std::uint16_t request_id, std::uint32_t app_status,
                        ProtocolStatus status) noexcept;

// One pass over a whole PARAMS stream: whether it is well formed, and the
// number of body bytes its CONTENT_LENGTH announces, read as the core reads
// it (blanks and a plus sign may lead), or 0 when it is absent, malformed
// or above limit: then nothing is kept, and the core refuses the length.
bool inspect_params(const unsigned char *params, std::size_t length, std::uint64_t limit,
                    std::uint64_t &announced) noexcept;

} // namespace vq::fcgi
