// URL form encoding: space to '+', 69 characters kept, every other byte %xx.
#include <array>
#include <cstdint>
#include <cstring>

#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

// What a byte becomes when it is written as itself: '+' for a space, the
// byte for the 69 kept characters, 0 for a byte that is escaped.
constexpr auto kUrlPlain = [] {
    std::array<char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (char c : {'!', '(', ')', '*', '-', '.', '_'})
        table[static_cast<unsigned char>(c)] = c;
    table[' '] = '+';
    return table;
}();

constexpr char kLowerHex[] = "0123456789abcdef";

std::size_t encoded_length(const unsigned char *in, std::size_t n) noexcept
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i)
        length += kUrlPlain[in[i]] != 0 ? 1 : 3;
    return length;
}

} // namespace
} // namespace velquarin

extern "C" char *cgi_util_str_urlencode(const char *text) noexcept
{
    using namespace velquarin;
    if (text == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(text);
    if (n > (SIZE_MAX - 1) / 3)
        return nullptr;
    auto *in = reinterpret_cast<const unsigned char *>(text);

    // Sized exactly by a counting pass, so the result needs no second copy.
    const std::size_t length = encoded_length(in, n);
    WipingBuffer result(length + 1);
    if (!result)
        return nullptr;

    char *out = result.get();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        if (kUrlPlain[c] != 0) {
            *out++ = kUrlPlain[c];
        } else {
            out[0] = '%';
            out[1] = kLowerHex[c >> 4];
            out[2] = kLowerHex[c & 0x0F];
            out += 3;
        }
    }
    *out = '\0';
    return result.release();
}
