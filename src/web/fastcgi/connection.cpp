// SPDX-License-Identifier: ISC
#include "web/fastcgi/connection.h"

#include <cstdio>
#include <string_view>

#include <unistd.h>

#include "web/ascii_text.h"
#include "web/fastcgi/memory_file.h"
#include "web/fastcgi/name_value.h"

namespace vq::fcgi {

namespace {

// Whole records are taken from here: room for the longest, and a few
// more small ones behind it.
constexpr std::size_t kInputLimit = 2 * kMaxRecordLength;
// Caps what one call of input_room offers, so the buffer grows with the data instead of starting
// at its limit.
constexpr std::size_t kReadChunk = 16384;
// A peer that asks and never reads must not grow this without end.
constexpr std::size_t kRepliesLimit = 4 * kMaxRecordLength;
// The header plus the eight body bytes encode_end_request writes; a multiple of 8 already, so no
// padding.
constexpr std::size_t kEndRequestLength = kHeaderLength + 8;

constexpr std::string_view kMaxConnsName = "FCGI_MAX_CONNS";
constexpr std::string_view kMaxReqsName = "FCGI_MAX_REQS";
constexpr std::string_view kMpxsConnsName = "FCGI_MPXS_CONNS";

// What g_ascii_strtoll skips before digits, as the core reads CONTENT_LENGTH.
constexpr bool is_c_space(char c) noexcept
{
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// CONTENT_LENGTH as the core reads it: blanks and a plus sign may lead;
// 0 when malformed or above limit.
std::uint64_t parse_length(std::string_view text, std::uint64_t limit) noexcept
{
    // " +12" skips to index 2 and gives 12. "-5" keeps its sign, is malformed and gives 0. A
    // length above limit also gives 0, not limit, so on_stdin then drops the whole body.
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    std::uint64_t value = 0;
    return parse_decimal(tail(text, i), limit, value) ? value : 0;
}

} // namespace

// Writes kHeaderLength + 8 bytes at out, which the caller must have reserved. The status goes out
// high byte first: 258 becomes 0, 0, 1, 2. Shared by the refusals here and by the normal end of an
// answer.
void encode_end_request(unsigned char *out, std::uint16_t request_id, std::uint32_t app_status,
                        ProtocolStatus status) noexcept
{
    encode_header(out, RecordType::EndRequest, request_id, 8, 0);
    unsigned char *body = out + kHeaderLength;
    body[0] = static_cast<unsigned char>(app_status >> 24);
    body[1] = static_cast<unsigned char>(app_status >> 16);
    body[2] = static_cast<unsigned char>(app_status >> 8);
    body[3] = static_cast<unsigned char>(app_status);
    body[4] = static_cast<unsigned char>(status);
    body[5] = body[6] = body[7] = 0;
}

bool inspect_params(const unsigned char *params, std::size_t length, std::uint64_t limit,
                    std::uint64_t &announced) noexcept
{
    announced = 0;
    bool found = false;
    NameValueReader reader(params, length);
    NameValue pair;
    // Goes on after CONTENT_LENGTH is found, because malformed() can only speak for the pairs that
    // were read.
    while (reader.next(pair)) {
        // getenv finds the first of several.
        if (!found && pair.name == "CONTENT_LENGTH") {
            announced = parse_length(pair.value, limit);
            found = true;
        }
    }
    return !reader.malformed();
}

// Gives the place for the next read and its size; null when the buffer is full or cannot grow.
// Since the limit is two of the longest records, one incomplete record can always be finished.
unsigned char *Connection::input_room(std::size_t &room) noexcept
{
    room = kInputLimit - input_.size();
    if (room > kReadChunk)
        room = kReadChunk;
    return room == 0 ? nullptr : input_.reserve(room, kInputLimit);
}

// Handles the whole records in input_ in order, stopping at an incomplete one, at Ready or at
// Close. Records behind a ready request stay in input_ for the next request. Close may be reported
// with a reply just queued, as refuse() does when the connection is not kept.
Progress Connection::advance(const Limits &limits) noexcept
{
    std::size_t used = 0;
    Outcome outcome = Outcome::Continue;
    while (state_ != State::Ready && outcome == Outcome::Continue) {
        const std::size_t left = input_.size() - used;
        if (left < kHeaderLength)
            break;
        const unsigned char *at = input_.data() + used;
        const RecordHeader header = decode_header(at);
        if (header.version != kVersion) {
            outcome = Outcome::Close;
            break;
        }
        // A record with 13 bytes of content and 3 of padding takes 8 + 13 + 3 = 24 bytes; nothing
        // is handled until all of them have arrived.
        const std::size_t length = kHeaderLength + header.content_length + header.padding_length;
        if (left < length)
            break;
        outcome = on_record(header, at + kHeaderLength, limits);
        used += length;
    }
    // Dropped once after the loop, not per record, because the content pointers given to the
    // handlers point into input_.
    input_.drop_front(used);
    if (outcome == Outcome::Close)
        return Progress::Close;
    return state_ == State::Ready ? Progress::Ready : Progress::NeedMore;
}

Connection::Outcome Connection::on_record(const RecordHeader &header, const unsigned char *content,
                                          const Limits &limits) noexcept
{
    // The management ID belongs to no request, so these records are answered whatever state_ is.
    if (header.request_id == kManagementId)
        return on_management(header, content, limits);
    switch (static_cast<RecordType>(header.type)) {
    case RecordType::BeginRequest:
        return on_begin(header, content);
    case RecordType::AbortRequest:
        if (state_ != State::Reading || header.request_id != request_id_)
            return Outcome::Continue;
        // Leaves keep_connection_ as it was, so the line below still sees the aborted request's
        // choice.
        forget_request();
        return refuse(header.request_id, ProtocolStatus::RequestComplete, keep_connection_);
    case RecordType::Params:
        return on_params(header, content, limits);
    case RecordType::Stdin:
        return on_stdin(header, content);
    default:
        // DATA belongs to the filter role, the rest flow the other way;
        // records of a request that is not the active one are ignored.
        return Outcome::Continue;
    }
}

Connection::Outcome Connection::on_management(const RecordHeader &header,
                                              const unsigned char *content,
                                              const Limits &limits) noexcept
{
    if (static_cast<RecordType>(header.type) != RecordType::GetValues) {
        // The first byte names the type that was not understood; the other seven are zero by
        // initialisation.
        const unsigned char unknown[8] = {header.type};
        return reply(RecordType::UnknownType, kManagementId, unknown, sizeof unknown)
                   ? Outcome::Continue
                   : Outcome::Close;
    }
    // A 32-bit unsigned value has at most 10 digits, so 12 bytes hold it with its terminator.
    char connections[12];
    const int digits = std::snprintf(connections, sizeof connections, "%u", limits.max_connections);
    const std::string_view most{connections, digits > 0 ? static_cast<std::size_t>(digits) : 0};
    WipingBytes answer;
    NameValueReader reader(content, header.content_length);
    NameValue pair;
    // Turns false when the answer is full, which ends the loop; the pairs that fitted are still
    // sent. With max_connections 8, both maximums are answered "8".
    bool fits = true;
    while (fits && reader.next(pair)) {
        if (pair.name == kMaxConnsName || pair.name == kMaxReqsName)
            fits = append_pair(answer, pair.name, most, kMaxContentLength);
        else if (pair.name == kMpxsConnsName)
            fits = append_pair(answer, pair.name, "0", kMaxContentLength);
    }
    if (reader.malformed())
        return Outcome::Close;
    // Names past what one record holds go unanswered, as unknown ones do.
    return reply(RecordType::GetValuesResult, kManagementId, answer.data(), answer.size())
               ? Outcome::Continue
               : Outcome::Close;
}

// Starts a request when none is active. advance() stops at Ready, so a begin record meets only
// Idle or Reading here. A refused request changes no member but replies_, and its later records
// are ignored because their ID is not the active one.
Connection::Outcome Connection::on_begin(const RecordHeader &header,
                                         const unsigned char *content) noexcept
{
    if (header.content_length < kBeginBodyLength)
        return Outcome::Close;
    const auto role = static_cast<std::uint16_t>((content[0] << 8) | content[1]);
    const bool keep = (content[2] & kKeepConnection) != 0;
    if (state_ == State::Reading) {
        // The same ID twice is a peer that lost track of its requests.
        if (header.request_id == request_id_)
            return Outcome::Close;
        // Keeps the connection whatever flag the new request carries, as the active request still
        // needs it.
        return refuse(header.request_id, ProtocolStatus::CantMultiplex, true);
    }
    if (role != kRoleResponder)
        return refuse(header.request_id, ProtocolStatus::UnknownRole, keep);
    // params_ is not cleared here: forget_request() empties it on the way back to Idle. body_fd_
    // may be left over from an earlier request, already wiped.
    state_ = State::Reading;
    request_id_ = header.request_id;
    keep_connection_ = keep;
    params_done_ = false;
    body_wanted_ = 0;
    body_length_ = 0;
    return Outcome::Continue;
}

// Collects the parameter bytes and inspects them only at the empty record that closes the stream,
// since a name or value may be split between records.
Connection::Outcome Connection::on_params(const RecordHeader &header, const unsigned char *content,
                                          const Limits &limits) noexcept
{
    if (state_ != State::Reading || header.request_id != request_id_)
        return Outcome::Continue;
    if (params_done_)
        return Outcome::Close;
    if (header.content_length != 0) {
        if (params_.append(content, header.content_length, limits.max_params))
            return Outcome::Continue;
        const bool keep = keep_connection_;
        // Back to Idle, so the rest of this request's records are ignored instead of being
        // collected again.
        forget_request();
        return refuse(header.request_id, ProtocolStatus::Overloaded, keep);
    }
    // Sets body_wanted_, at most max_body, which on_stdin needs; hence its demand that the
    // parameters be finished first.
    if (!inspect_params(params_.data(), params_.size(), limits.max_body, body_wanted_))
        return Outcome::Close;
    params_done_ = true;
    return Outcome::Continue;
}

Connection::Outcome Connection::on_stdin(const RecordHeader &header,
                                         const unsigned char *content) noexcept
{
    if (state_ != State::Reading || header.request_id != request_id_)
        return Outcome::Continue;
    if (!params_done_)
        return Outcome::Close;
    // The empty record ends the body even when fewer bytes came than CONTENT_LENGTH announced.
    if (header.content_length == 0) {
        state_ = State::Ready;
        return Outcome::Ready;
    }
    // What runs past CONTENT_LENGTH is dropped, as a CGI server would.
    std::uint64_t keep = body_wanted_ - body_length_;
    if (keep > header.content_length)
        keep = header.content_length;
    if (keep == 0)
        return Outcome::Continue;
    // Made at the first body byte, so a request without a body creates no file; later requests on
    // the connection reuse it.
    if (body_fd_ < 0)
        body_fd_ = create_memory_file("velquarin-fastcgi-stdin");
    if (body_fd_ < 0 || !write_at(body_fd_, content, static_cast<std::size_t>(keep), body_length_))
        return Outcome::Close;
    body_length_ += keep;
    return Outcome::Continue;
}

// Queues END_REQUEST with an application status of 0, then says whether the connection goes on. A
// reply that cannot be queued closes it regardless.
Connection::Outcome Connection::refuse(std::uint16_t request_id, ProtocolStatus status,
                                       bool keep) noexcept
{
    if (!reply_end(request_id, 0, status))
        return Outcome::Close;
    return keep ? Outcome::Continue : Outcome::Close;
}

bool Connection::reply(RecordType type, std::uint16_t request_id, const void *content,
                       std::size_t length) noexcept
{
    const std::size_t padding = padding_for(length);
    unsigned char *out = replies_.reserve(kHeaderLength + length + padding, kRepliesLimit);
    if (out == nullptr)
        return false;
    encode_header(out, type, request_id, length, padding);
    // With length 0 the loop does not run, so an empty answer may come with a null content
    // pointer.
    for (std::size_t i = 0; i < length; ++i)
        out[kHeaderLength + i] = static_cast<const unsigned char *>(content)[i];
    for (std::size_t i = 0; i < padding; ++i)
        out[kHeaderLength + length + i] = 0;
    replies_.commit(kHeaderLength + length + padding);
    return true;
}

bool Connection::reply_end(std::uint16_t request_id, std::uint32_t app_status,
                           ProtocolStatus status) noexcept
{
    unsigned char *out = replies_.reserve(kEndRequestLength, kRepliesLimit);
    if (out == nullptr)
        return false;
    encode_end_request(out, request_id, app_status, status);
    replies_.commit(kEndRequestLength);
    return true;
}

// Returns to Idle and wipes the request's parameters and body, but keeps the body file for reuse.
// request_id_, keep_connection_, input_ and replies_ are left alone; end_request() and the abort
// case rely on that.
void Connection::forget_request() noexcept
{
    params_.clear();
    // Must come before body_length_ is zeroed below, since that length says how much to wipe.
    if (body_fd_ >= 0 && body_length_ != 0 && !wipe_memory_file(body_fd_, body_length_)) {
        // A file that could not be emptied is not used again.
        ::close(body_fd_);
        body_fd_ = -1;
    }
    body_wanted_ = body_length_ = 0;
    params_done_ = false;
    state_ = State::Idle;
}

// Ends an answered request; true when the peer asked to keep the connection. Input already read
// for the next request survives.
bool Connection::end_request() noexcept
{
    forget_request();
    return keep_connection_;
}

void Connection::reset() noexcept
{
    // First, because wiping the body needs the file still open.
    forget_request();
    if (body_fd_ >= 0)
        ::close(body_fd_);
    body_fd_ = -1;
    input_.release();
    replies_.release();
    params_.release();
    request_id_ = 0;
    keep_connection_ = false;
}

} // namespace vq::fcgi
