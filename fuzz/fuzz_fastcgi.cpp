// SPDX-License-Identifier: ISC
// The FastCGI responder's framing against a model of its own: arbitrary
// bytes, fed to a connection in pieces of fuzzer-chosen sizes, must give
// the same replies, the same requests (ID, params and body, byte for byte)
// and the same end as the model reading the whole stream at once. A byte
// of one request in another, a reply the protocol does not call for, or a
// read past a record would show here or under the sanitizers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_target.h"
#include "web/fastcgi/connection.h"

namespace {

// The model and the Limits handed to the library both take these values, so the two sides change
// together. They are small enough for a short input to pass: 301 bytes of params, or an announced
// body of 201.
constexpr std::size_t kMaxParams = 300;
constexpr std::uint64_t kMaxBody = 200;
constexpr unsigned kMaxConnections = 64;

struct Served {
    unsigned id;
    std::string params;
    std::string body;
    // Comparing two served vectors at the end needs this; ID, params and body must all be equal.
    bool operator==(const Served &) const = default;
};

// Replies are kept as one run of bytes, so it does not matter after which piece the library
// produced them.
struct Outcome {
    std::string replies;
    std::vector<Served> served;
    bool closed = false;
};

// ---- The model: the whole stream, read as the protocol describes it ----

std::string header(unsigned type, unsigned id, std::size_t length)
{
    // The outer remainder turns a padding of 8 into 0: a length of 5 gives 3, a length of 8 gives
    // 0.
    const std::size_t padding = (8 - length % 8) % 8;
    // The length has two bytes here, so content must not pass 65,535 bytes. Callers pass eight
    // bytes or an answer capped at that size.
    std::string out{char(1),           char(type),          char(id >> 8), char(id & 0xff),
                    char(length >> 8), char(length & 0xff), char(padding), char(0)};
    return out;
}

std::string record(unsigned type, unsigned id, const std::string &content)
{
    return header(type, id, content.size()) + content +
           std::string((8 - content.size() % 8) % 8, '\0');
}

std::string end_request(unsigned id, unsigned status)
{
    // The first four bytes are the application status, always zero here; the protocol status is
    // the fifth.
    return record(3, id, std::string{0, 0, 0, 0, char(status), 0, 0, 0});
}

// The pairs of a stream, or false when one runs past its end.
bool pairs_of(const std::string &s, std::vector<std::pair<std::string, std::string>> &out)
{
    std::size_t at = 0;
    // Moves at past the length only on success. A length below 128 takes one byte; otherwise four
    // bytes are needed, with the top bit masked off: 80 00 01 2c gives 256 + 44 = 300.
    auto length = [&](std::size_t &n) {
        if (at >= s.size())
            return false;
        const auto b = static_cast<unsigned char>(s[at]);
        if (b < 0x80) {
            n = b;
            at += 1;
            return true;
        }
        if (s.size() - at < 4)
            return false;
        n = (std::size_t(b & 0x7f) << 24) |
            (std::size_t(static_cast<unsigned char>(s[at + 1])) << 16) |
            (std::size_t(static_cast<unsigned char>(s[at + 2])) << 8) |
            static_cast<unsigned char>(s[at + 3]);
        at += 4;
        return true;
    };
    while (at < s.size()) {
        std::size_t name = 0, value = 0;
        // The name's length must be read before the value's, and the sum is held against what is
        // left after both. Each is below 2^31, so the sum cannot wrap. Pairs already read stay in
        // out on failure.
        if (!length(name) || !length(value) || name + value > s.size() - at)
            return false;
        out.emplace_back(s.substr(at, name), s.substr(at + name, value));
        at += name + value;
    }
    return true;
}

std::string encode_pair(const std::string &name, const std::string &value)
{
    auto length = [](std::size_t n) {
        if (n < 0x80)
            return std::string(1, char(n));
        return std::string{char(0x80 | (n >> 24)), char(n >> 16), char(n >> 8), char(n)};
    };
    // Both lengths come before both strings: FCGI_MPXS_CONNS with "0" is 0f 01 and then 16 bytes,
    // 18 in all.
    return length(name.size()) + length(value.size()) + name + value;
}

// The first CONTENT_LENGTH decides and later ones are ignored. The result of pairs_of() can be
// dropped because the caller has already checked the same params.
std::uint64_t announced(const std::string &params)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs_of(params, pairs);
    for (const auto &[name, value] : pairs) {
        if (name != "CONTENT_LENGTH")
            continue;
        // Leading blanks and one plus sign are allowed, but nothing may follow the digits: " +12"
        // gives 12, while "12 " gives 0.
        std::size_t i = value.find_first_not_of(" \t\n\v\f\r");
        if (i == std::string::npos)
            return 0;
        if (value[i] == '+')
            ++i;
        if (i == value.size() || value.find_first_not_of("0123456789", i) != std::string::npos)
            return 0;
        std::uint64_t n = 0;
        for (; i < value.size(); ++i) {
            n = n * 10 + std::uint64_t(value[i] - '0');
            // Tested at every digit, so n never grows past 2009 and a long run of digits cannot
            // overflow. Too large a length counts as 0, not as an error.
            if (n > kMaxBody)
                return 0;
        }
        return n;
    }
    return 0;
}

Outcome model(const std::string &s)
{
    Outcome out;
    bool reading = false, keep = false, params_done = false;
    unsigned current = 0;
    std::string params, body;
    std::uint64_t wanted = 0;
    // Leaves keep and current alone: callers still read keep after this to decide whether the
    // connection closes.
    auto forget = [&] {
        reading = params_done = false;
        params.clear();
        body.clear();
        wanted = 0;
    };
    std::size_t at = 0;
    while (!out.closed && s.size() - at >= 8) {
        const auto u = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
        // Checked before the record is known to be complete, so a wrong version closes the
        // connection even when only its header has arrived.
        if (u(0) != 1) {
            out.closed = true;
            break;
        }
        const unsigned type = u(1), id = (unsigned{u(2)} << 8) | u(3);
        const std::size_t length = (std::size_t(u(4)) << 8) | u(5), total = 8 + length + u(6);
        // An incomplete last record has no effect: no reply, and the connection stays open.
        if (s.size() - at < total)
            break;
        const std::string content = s.substr(at + 8, length);
        at += total;
        if (id == 0) {
            if (type != 9) {
                out.replies += record(11, 0, std::string(1, char(type)) + std::string(7, '\0'));
                continue;
            }
            std::vector<std::pair<std::string, std::string>> asked;
            if (!pairs_of(content, asked)) {
                out.closed = true;
                break;
            }
            std::string answer;
            for (const auto &[name, value] : asked) {
                std::string pair;
                if (name == "FCGI_MAX_CONNS" || name == "FCGI_MAX_REQS")
                    pair = encode_pair(name, std::to_string(kMaxConnections));
                else if (name == "FCGI_MPXS_CONNS")
                    pair = encode_pair(name, "0");
                else
                    continue;
                // Repeated names are answered each time, so an answer can outgrow its question.
                // 4,095 empty FCGI_MAX_CONNS pairs fit one record at 16 bytes each, but their
                // answers take 18, so it stops after 3,640 pairs, at 65,520 bytes.
                if (answer.size() + pair.size() > 0xffff)
                    break;
                answer += pair;
            }
            out.replies += record(10, 0, answer);
            continue;
        }
        // A break in here leaves only the switch; it is out.closed that ends the loop.
        switch (type) {
        case 1: {
            if (length < 8) {
                out.closed = true;
                break;
            }
            const unsigned role = (unsigned{static_cast<unsigned char>(content[0])} << 8) |
                                  static_cast<unsigned char>(content[1]);
            const bool wants_keep = (content[2] & 1) != 0;
            // One request at a time: another ID is turned away and the current request goes on,
            // but a second begin for the current ID closes the connection.
            if (reading) {
                if (id == current)
                    out.closed = true;
                else
                    out.replies += end_request(id, 1);
                break;
            }
            if (role != 1) {
                out.replies += end_request(id, 3);
                out.closed = !wants_keep;
                break;
            }
            reading = true;
            current = id;
            keep = wants_keep;
            break;
        }
        case 2:
            if (reading && id == current) {
                forget();
                out.replies += end_request(id, 0);
                out.closed = !keep;
            }
            break;
        case 4:
            // Records for any other ID are dropped, which also covers what still arrives for a
            // request already refused or aborted.
            if (!reading || id != current)
                break;
            // Even a second empty params record closes the connection.
            if (params_done) {
                out.closed = true;
            } else if (length != 0) {
                // The limit counts encoded bytes, lengths included, over all the request's
                // records; exactly 300 is still accepted.
                if (params.size() + length > kMaxParams) {
                    forget();
                    out.replies += end_request(id, 2);
                    out.closed = !keep;
                } else {
                    params += content;
                }
            } else {
                std::vector<std::pair<std::string, std::string>> ignored;
                // Checked only at the end of the stream, since a pair may be split between
                // records.
                if (!pairs_of(params, ignored)) {
                    out.closed = true;
                } else {
                    params_done = true;
                    wanted = announced(params);
                }
            }
            break;
        case 5:
            if (!reading || id != current)
                break;
            if (!params_done) {
                out.closed = true;
            } else if (length == 0) {
                // Must come before forget(), which clears both strings. The body may be shorter
                // than announced, and no reply is added.
                out.served.push_back({id, params, body});
                forget();
                out.closed = !keep;
            } else {
                // The body never exceeds wanted, so the subtraction cannot wrap. Extra bytes are
                // dropped: with 5 wanted and 3 held, a record of 4 adds 2.
                body += content.substr(0, std::size_t(wanted - body.size()));
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// ---- The library's connection, fed in pieces ----------------------------

std::string file_contents(int fd, std::uint64_t length)
{
    std::string out(static_cast<std::size_t>(length), '\0');
    // Reads from offset 0 whatever the file's position; a short read is a failure. An empty body
    // leaves fd untouched.
    if (length != 0 && ::pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(length))
        __builtin_trap();
    return out;
}

Outcome library(const std::string &s, const std::uint8_t *cuts, std::size_t cut_count)
{
    Outcome out;
    vq::fcgi::Connection connection;
    const vq::fcgi::Limits limits{kMaxParams, kMaxBody, kMaxConnections};
    std::size_t at = 0, cut = 0;
    while (!out.closed && at < s.size()) {
        std::size_t room = 0;
        unsigned char *into = connection.input_room(room);
        if (into == nullptr)
            __builtin_trap();
        // A cut byte gives 1 to 9,436 bytes, never zero, and the cuts are reused in a circle.
        // Without cuts each piece fills the room offered.
        std::size_t piece = cut_count != 0 ? std::size_t{cuts[cut++ % cut_count]} * 37 + 1 : room;
        piece = std::min({piece, room, s.size() - at});
        std::memcpy(into, s.data() + at, piece);
        connection.input_commit(piece);
        at += piece;
        // One piece may complete several requests, so advance() is called until it reports neither
        // Ready nor Close.
        for (;;) {
            const vq::fcgi::Progress progress = connection.advance(limits);
            vq::fcgi::WipingBytes &replies = connection.replies();
            // Taken before progress is looked at, so replies made just before a close still count;
            // clearing keeps them from being counted twice.
            out.replies.append(reinterpret_cast<const char *>(replies.data()), replies.size());
            replies.clear();
            if (progress == vq::fcgi::Progress::Close) {
                out.closed = true;
                break;
            }
            if (progress != vq::fcgi::Progress::Ready)
                break;
            const vq::fcgi::WipingBytes &params = connection.params();
            out.served.push_back(
                {connection.request_id(),
                 std::string(reinterpret_cast<const char *>(params.data()), params.size()),
                 file_contents(connection.body_file(), connection.body_length())});
            // False is taken as the end of the connection, the counterpart of the model closing
            // when keep is not set.
            if (!connection.end_request()) {
                out.closed = true;
                break;
            }
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte says how many after it choose the pieces' sizes.
    const std::size_t cut_count = size != 0 ? std::min<std::size_t>(data[0] % 16, size - 1) : 0;
    const std::uint8_t *cuts = data + (size != 0 ? 1 : 0);
    // With ten bytes of input and a first byte of 18, 18 % 16 = 2 bytes are cuts and the last
    // seven are the stream.
    const std::size_t skip = size != 0 ? 1 + cut_count : 0;
    const std::string stream(reinterpret_cast<const char *>(data) + skip, size - skip);
    const Outcome want = model(stream);
    const Outcome have = library(stream, cuts, cut_count);
    if (have.closed != want.closed || have.replies != want.replies || have.served != want.served)
        __builtin_trap();
    return 0;
}
