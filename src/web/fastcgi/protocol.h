/* SPDX-License-Identifier: ISC */
// FastCGI 1.0 on the wire: the record header, the record types a responder
// meets, and the values of BEGIN_REQUEST and END_REQUEST.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq::fcgi {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kMaxContentLength = 0xffff;
constexpr std::size_t kMaxPaddingLength = 0xff;
// The longest record: a whole one always fits a buffer of this size.
constexpr std::size_t kMaxRecordLength = kHeaderLength + kMaxContentLength + kMaxPaddingLength;

enum class RecordType : unsigned char {
    BeginRequest = 1,
    AbortRequest = 2,
    EndRequest = 3,
    Params = 4,
    Stdin = 5,
    Stdout = 6,
    Stderr = 7,
    Data = 8,
    GetValues = 9,
    GetValuesResult = 10,
    UnknownType = 11,
};

// Management records carry request ID 0.
constexpr std::uint16_t kManagementId = 0;

constexpr std::uint16_t kRoleResponder = 1;
constexpr unsigned char kKeepConnection = 1;
constexpr std::size_t kBeginBodyLength = 8;

enum class ProtocolStatus : unsigned char {
    RequestComplete = 0,
    CantMultiplex = 1,
    Overloaded = 2,
    UnknownRole = 3,
};

struct RecordHeader {
    unsigned char version;
    unsigned char type;
    std::uint16_t request_id;
    std::uint16_t content_length;
    unsigned char padding_length;
};

inline RecordHeader decode_header(const unsigned char *in) noexcept
{
    return {in[0], in[1], static_cast<std::uint16_t>((in[2] << 8) | in[3]),
            static_cast<std::uint16_t>((in[4] << 8) | in[5]), in[6]};
}

inline void encode_header(unsigned char *out, RecordType type, std::uint16_t request_id,
                          std::size_t content_length, std::size_t padding_length) noexcept
{
    out[0] = kVersion;
    out[1] = static_cast<unsigned char>(type);
    out[2] = static_cast<unsigned char>(request_id >> 8);
    out[3] = static_cast<unsigned char>(request_id);
    out[4] = static_cast<unsigned char>(content_length >> 8);
    out[5] = static_cast<unsigned char>(content_length);
    out[6] = static_cast<unsigned char>(padding_length);
    out[7] = 0;
}

// Padding that ends a record on an 8-byte boundary, as the protocol advises.
constexpr std::size_t padding_for(std::size_t content_length) noexcept
{
    return (8 - content_length % 8) % 8;
}

} // namespace vq::fcgi
