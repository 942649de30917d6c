// URL form decoding: '+' to space, %XX to the byte, escapes above %7F refused.
#include <array>
#include <cstdint>
#include <cstring>

#include "util/url.h"
#include "util/wipe.h"
#include "velquarin.h"

namespace velquarin {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

constexpr auto kHexValue = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto &entry : table)
        entry = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

// Copies a run that holds no '%', turning '+' into a space. Kept branch-free
// so the compiler can vectorise it.
char *copy_plus_as_space(char *__restrict out, const unsigned char *__restrict in,
                         std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(in[i] == '+' ? ' ' : in[i]);
    return out + n;
}

} // namespace

char *url_decode(const char *text, std::size_t n) noexcept
{
    if (n == SIZE_MAX)
        return nullptr;
    // The result never outgrows its input, so it is written in place of the
    // usual scratch-then-copy: one pass, and no second copy of the text.
    WipingBuffer result(n + 1);
    if (!result)
        return nullptr;

    auto *in = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = in + n;
    char *out = result.get();
    char *first_nul = nullptr;

    for (;;) {
        auto *percent = static_cast<const unsigned char *>(
            std::memchr(in, '%', static_cast<std::size_t>(end - in)));
        if (percent == nullptr)
            percent = end;
        out = copy_plus_as_space(out, in, static_cast<std::size_t>(percent - in));
        in = percent;
        if (in == end)
            break;
        if (end - in < 3)
            return nullptr;
        const unsigned high = kHexValue[in[1]];
        const unsigned low = kHexValue[in[2]];
        if (high == kNotHex || low == kNotHex)
            return nullptr;
        const unsigned byte = high << 4 | low;
        if (byte > 0x7F)
            return nullptr;
        if (byte == 0 && first_nul == nullptr)
            first_nul = out;
        *out++ = static_cast<char>(byte);
        in += 3;
    }
    *out = '\0';
    // An escaped zero ends the string; what was decoded after it is not part
    // of the result, and the caller's wiping release stops at the first NUL.
    if (first_nul != nullptr)
        wipe(first_nul, static_cast<std::size_t>(out - first_nul));
    return result.release();
}

} // namespace velquarin

extern "C" char *cgi_util_str_urldecode(const char *text) noexcept
{
    if (text == nullptr)
        return nullptr;
    return velquarin::url_decode(text, std::strlen(text));
}
