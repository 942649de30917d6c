/* SPDX-License-Identifier: ISC */
// The web server's side of FastCGI, written apart from the library's: it
// encodes what a server sends, record by record with chosen sizes and
// padding, and reads back what a responder answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velquarin_test {

using Params = std::vector<std::pair<std::string, std::string>>;

enum : unsigned char {
    kBegin = 1,
    kAbort = 2,
    kEnd = 3,
    kParams = 4,
    kStdin = 5,
    kStdout = 6,
    kStderr = 7,
    kData = 8,
    kGetValues = 9,
    kGetValuesResult = 10,
    kUnknownType = 11,
};

std::string fcgi_record(unsigned char type, std::uint16_t id, const std::string &content,
                        unsigned char padding = 0, unsigned char version = 1);
std::string fcgi_pairs(const Params &params);
std::string fcgi_begin(std::uint16_t id, std::uint16_t role = 1, bool keep = true);

// How a request's streams are cut into records.
struct Framing {
    std::size_t params_piece = 65535; // content bytes per PARAMS record
    std::size_t stdin_piece = 65535;
    unsigned char padding = 0; // on every record but the stream ends
};

// BEGIN_REQUEST, PARAMS and STDIN, each stream closed by an empty record.
std::string fcgi_request(std::uint16_t id, const Params &params, const std::string &body,
                         bool keep = true, const Framing &framing = {});

struct PeerRecord {
    unsigned char type;
    std::uint16_t id;
    std::string content;
};

// What came back for one request.
struct Answer {
    std::string out;
    std::string err;
    bool ended = false; // END_REQUEST arrived
    std::uint32_t app_status = 0;
    int protocol_status = -1;
    bool closed = false;            // the connection ended before END_REQUEST
    std::vector<PeerRecord> others; // records of other types or requests
};

// A connection to a Unix socket.
int fcgi_connect(const std::string &path);
bool send_bytes(int fd, const std::string &bytes);

// Reads records until the END_REQUEST of id, the connection's end or the
// time limit.
Answer read_answer(int fd, std::uint16_t id,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// Reads the next record; false at the end or after limit.
bool read_record(int fd, PeerRecord &record,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

// True when the peer closes the connection within limit, reading and
// dropping what comes before.
bool closes_within(int fd, std::chrono::milliseconds limit);

} // namespace velquarin_test
