// SPDX-License-Identifier: ISC
#include "support/fastcgi_peer.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velquarin_test {

namespace {

void put16(std::string &out, unsigned value)
{
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

void put_length(std::string &out, std::size_t length)
{
    if (length < 128) {
        out += static_cast<char>(length);
        return;
    }
    out += static_cast<char>(((length >> 24) & 0x7f) | 0x80);
    out += static_cast<char>((length >> 16) & 0xff);
    out += static_cast<char>((length >> 8) & 0xff);
    out += static_cast<char>(length & 0xff);
}

// Cuts a stream into records of piece bytes, then closes it.
std::string stream(unsigned char type, std::uint16_t id, const std::string &bytes,
                   std::size_t piece, unsigned char padding)
{
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        out += fcgi_record(type, id, bytes.substr(at, piece), padding);
    return out + fcgi_record(type, id, "");
}

using Clock = std::chrono::steady_clock;

// Reads exactly count bytes before the deadline.
bool read_exactly(int fd, char *into, std::size_t count, Clock::time_point deadline)
{
    while (count != 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, into, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_record_until(int fd, PeerRecord &record, Clock::time_point deadline)
{
    unsigned char header[8];
    if (!read_exactly(fd, reinterpret_cast<char *>(header), sizeof header, deadline))
        return false;
    const std::size_t length = (std::size_t{header[4]} << 8) | header[5];
    std::string body(length + header[6], '\0');
    if (!body.empty() && !read_exactly(fd, body.data(), body.size(), deadline))
        return false;
    body.resize(length);
    record = {header[1], static_cast<std::uint16_t>((header[2] << 8) | header[3]), std::move(body)};
    return true;
}

} // namespace

std::string fcgi_record(unsigned char type, std::uint16_t id, const std::string &content,
                        unsigned char padding, unsigned char version)
{
    std::string out;
    out += static_cast<char>(version);
    out += static_cast<char>(type);
    put16(out, id);
    put16(out, static_cast<unsigned>(content.size()));
    out += static_cast<char>(padding);
    out += '\0';
    out += content;
    out.append(padding, '\x5a');
    return out;
}

std::string fcgi_pairs(const Params &params)
{
    std::string out;
    for (const auto &[name, value] : params) {
        put_length(out, name.size());
        put_length(out, value.size());
        out += name;
        out += value;
    }
    return out;
}

std::string fcgi_begin(std::uint16_t id, std::uint16_t role, bool keep)
{
    std::string body;
    put16(body, role);
    body += static_cast<char>(keep ? 1 : 0);
    body.append(5, '\0');
    return fcgi_record(kBegin, id, body);
}

std::string fcgi_request(std::uint16_t id, const Params &params, const std::string &body, bool keep,
                         const Framing &framing)
{
    return fcgi_begin(id, 1, keep) +
           stream(kParams, id, fcgi_pairs(params), framing.params_piece, framing.padding) +
           stream(kStdin, id, body, framing.stdin_piece, framing.padding);
}

int fcgi_connect(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool send_bytes(int fd, const std::string &bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool read_record(int fd, PeerRecord &record, std::chrono::milliseconds limit)
{
    return read_record_until(fd, record, Clock::now() + limit);
}

Answer read_answer(int fd, std::uint16_t id, std::chrono::milliseconds limit)
{
    Answer answer;
    const auto deadline = Clock::now() + limit;
    PeerRecord record;
    while (read_record_until(fd, record, deadline)) {
        if (record.id == id && record.type == kStdout) {
            answer.out += record.content;
        } else if (record.id == id && record.type == kStderr) {
            answer.err += record.content;
        } else if (record.id == id && record.type == kEnd && record.content.size() == 8) {
            const auto *b = reinterpret_cast<const unsigned char *>(record.content.data());
            answer.app_status = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                (std::uint32_t{b[2]} << 8) | b[3];
            answer.protocol_status = b[4];
            answer.ended = true;
            return answer;
        } else {
            answer.others.push_back(record);
        }
    }
    answer.closed = true;
    return answer;
}

bool closes_within(int fd, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    char sink[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::read(fd, sink, sizeof sink);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

} // namespace velquarin_test
