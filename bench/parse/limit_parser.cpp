// SPDX-License-Identifier: ISC
#include "limit_parser.h"

namespace velquarin_bench {
namespace {

int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds upper case to lower: 'A' 0x41 becomes 0x61.
    c = static_cast<unsigned char>(c | 0x20);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::size_t limit_parse(char *text, std::size_t n, LimitPair *pairs, std::size_t capacity)
{
    const char *in = text;
    const char *const end = text + n;
    char *out = text; // never ahead of in: decoding only shrinks
    std::size_t count = 0;

    // The bound is inclusive so that what follows a final '&' is a segment too. For "a=1&" that
    // last, empty one puts its NUL in text[4], which is text[n].
    while (in <= end) {
        char *key = out;
        char *value = nullptr;
        bool key_ok = true;
        bool value_ok = true;
        for (; in < end && *in != '&'; ++in) {
            char c = *in;
            // Only the first '=' splits: "a=b=c" gives the value "b=c".
            if (c == '=' && value == nullptr) {
                *out++ = '\0';
                value = out;
                continue;
            }
            if (c == '+') {
                c = ' ';
            } else if (c == '%') {
                // Both digits must lie before end. For "%41" high is 4 and low is 1, giving 0x41,
                // 'A'; "%80" fails on high > 7. A bad escape only marks its side, and the scan
                // goes on to the next '&'.
                const int high = end - in > 2 ? hex_value(static_cast<unsigned char>(in[1])) : -1;
                const int low = high >= 0 ? hex_value(static_cast<unsigned char>(in[2])) : -1;
                if (low < 0 || high > 7) {
                    (value != nullptr ? value_ok : key_ok) = false;
                } else {
                    c = static_cast<char>(high << 4 | low);
                    in += 2;
                }
            }
            *out++ = c;
        }
        *out++ = '\0';
        ++in; // past the '&', or past the end to stop
        if (value != nullptr && count < capacity)
            pairs[count++] = {key_ok ? key : nullptr, value_ok ? value : nullptr};
    }
    return count;
}

} // namespace velquarin_bench
