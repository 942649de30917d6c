// SPDX-License-Identifier: ISC
#include "web/fastcgi/name_value.h"

#include <cstdint>

namespace vq::fcgi {

namespace {
// The top bit of the first byte selects the four-byte form, which leaves 31 bits for the length,
// hence the largest value of 0x7fffffff.
constexpr unsigned char kLongLength = 0x80;
constexpr std::size_t kMaxShortLength = 0x7f;
constexpr std::size_t kMaxLongLength = 0x7fffffff;
} // namespace

bool NameValueReader::read_length(std::size_t &length) noexcept
{
    if (at_ == end_)
        return false;
    // A clear top bit means that the byte is the length itself. Otherwise four bytes are joined,
    // high byte first, without the marker bit: 80 00 01 2c gives 300.
    if ((*at_ & kLongLength) == 0) {
        length = *at_++;
        return true;
    }
    if (end_ - at_ < 4)
        return false;
    length = (static_cast<std::size_t>(at_[0] & 0x7f) << 24) |
             (static_cast<std::size_t>(at_[1]) << 16) | (static_cast<std::size_t>(at_[2]) << 8) |
             at_[3];
    at_ += 4;
    return true;
}

bool NameValueReader::next(NameValue &pair) noexcept
{
    if (at_ == end_ || malformed_)
        return false;
    // Both lengths come before both texts, so they are read together and checked before any text
    // is touched.
    std::size_t name_length = 0;
    std::size_t value_length = 0;
    if (!read_length(name_length) || !read_length(value_length)) {
        malformed_ = true;
        return false;
    }
    const auto left = static_cast<std::size_t>(end_ - at_);
    // The name is checked first so that left - name_length cannot wrap around; adding the two
    // lengths could overflow where size_t has 32 bits.
    if (name_length > left || value_length > left - name_length) {
        malformed_ = true;
        return false;
    }
    const char *text = reinterpret_cast<const char *>(at_);
    // The views point into the stream itself, so they are valid only as long as its bytes are.
    pair.name = {text, name_length};
    pair.value = {text + name_length, value_length};
    at_ += name_length + value_length;
    return true;
}

namespace {

bool append_length(WipingBytes &out, std::size_t length, std::size_t limit) noexcept
{
    if (length <= kMaxShortLength) {
        const auto byte = static_cast<unsigned char>(length);
        return out.append(&byte, 1, limit);
    }
    // 200 becomes 80 00 00 c8. append_pair() has already refused lengths above 31 bits, so the
    // cast loses nothing and the marker bit is free.
    const auto wide = static_cast<std::uint32_t>(length);
    const unsigned char bytes[4] = {static_cast<unsigned char>((wide >> 24) | kLongLength),
                                    static_cast<unsigned char>(wide >> 16),
                                    static_cast<unsigned char>(wide >> 8),
                                    static_cast<unsigned char>(wide)};
    return out.append(bytes, sizeof bytes, limit);
}

} // namespace

bool append_pair(WipingBytes &out, std::string_view name, std::string_view value,
                 std::size_t limit) noexcept
{
    if (name.size() > kMaxLongLength || value.size() > kMaxLongLength)
        return false;
    // The parts are appended one by one, so a false return can leave the first of them in out.
    return append_length(out, name.size(), limit) && append_length(out, value.size(), limit) &&
           out.append(name.data(), name.size(), limit) &&
           out.append(value.data(), value.size(), limit);
}

} // namespace vq::fcgi
