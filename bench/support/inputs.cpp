// SPDX-License-Identifier: ISC
// Inputs are cut to exactly n bytes, so sizes compare byte for byte.
#include "inputs.h"

#include <cstdint>

namespace velquarin_bench {
namespace {

// xorshift: fixed seed, so every run sees the same text.
class Random {
public:
    // Returns a value from 0 to bound - 1; bound must not be 0, since it is the divisor. Every
    // call advances the state, so adding or dropping a call changes all the text drawn after it.
    std::uint32_t next(std::uint32_t bound)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ % bound);
    }

private:
    // Must stay nonzero: the shifts and XORs turn a zero state into zero again, and every draw
    // would be 0.
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

constexpr char kLetters[] = "etaoinshrdlucmfwypvbgkqjxz";

char letter(Random &random)
{
    // Skewed towards the first letters, as in English text.
    const std::uint32_t a = random.next(26);
    const std::uint32_t b = random.next(26);
    // The smaller of two draws favours low indexes: 'e' comes up in 51 of 676 pairs, 'z' in only
    // 1.
    return kLetters[a < b ? a : b];
}

std::string cut(std::string text, std::size_t n)
{
    // Would pad with NUL bytes if text were shorter, so callers bring at least n bytes.
    text.resize(n);
    return text;
}

// Cuts at n bytes; an escape the cut splits loses its '%', so the text
// still decodes.
std::string cut_outside_escape(std::string text, std::size_t n)
{
    text.resize(n);
    // Only a '%' in the last two bytes can have lost a digit; one at n - 3 still has both. For n =
    // 1 the scan starts at 0.
    for (std::size_t i = n >= 2 ? n - 2 : 0; i < n; ++i)
        if (text[i] == '%')
            text[i] = 'x';
    return text;
}

std::string repeat(const char *unit, std::size_t n)
{
    std::string text;
    text.reserve(n + 32);
    // Ends only because unit is not empty.
    while (text.size() < n)
        text += unit;
    return cut(std::move(text), n);
}

} // namespace

std::string form_text(std::size_t n)
{
    static const char *const kEscapes[] = {"%21", "%2C", "%3F", "%27", "%2E", "%3A"};
    Random random;
    std::string text;
    text.reserve(n + 8);
    while (text.size() < n) {
        const std::uint32_t roll = random.next(1000);
        if (roll < 140)
            text += '+';
        else if (roll < 150) // each escape is three bytes: 1% of rolls, 3% of bytes
            text += kEscapes[random.next(6)];
        else
            text += letter(random);
    }
    return cut_outside_escape(std::move(text), n);
}

std::string plain_text(std::size_t n)
{
    static const char kPlain[] = "etaoinshrdlucmfwypvbgkqjxzETAOIN0123456789.-_";
    Random random;
    std::string text(n, '\0');
    // The - 1 keeps the literal's closing NUL out of the draw; inside the text it would end a C
    // string early.
    for (auto &c : text)
        c = kPlain[random.next(sizeof kPlain - 1)];
    return text;
}

std::string prose(std::size_t n)
{
    Random random;
    std::string text;
    text.reserve(n + 64);
    std::size_t words = 0;
    while (text.size() < n) {
        // Gives 1 to 8 letters, with lengths near the middle the most frequent.
        const std::uint32_t length = 1 + random.next(4) + random.next(5);
        const bool quoted = random.next(60) == 0;
        if (quoted)
            text += '"';
        for (std::uint32_t i = 0; i < length; ++i)
            text += letter(random);
        if (random.next(40) == 0)
            text += "'s";
        if (quoted)
            text += '"';
        ++words;
        // One roll decides both marks, 6% commas and 5% full stops, so a word never gets the two
        // together.
        const std::uint32_t roll = random.next(100);
        if (roll < 6)
            text += ',';
        else if (roll < 11)
            text += '.';
        if (random.next(500) == 0)
            text += " &";
        text += words % 12 == 0 ? '\n' : ' ';
    }
    return cut(std::move(text), n);
}

std::string tiny_pairs(std::size_t n)
{
    // A size that is no multiple of 4 ends in a partial pair: n = 6 gives "a=1&a=".
    return repeat("a=1&", n);
}

std::string empty_pairs(std::size_t n)
{
    return repeat("=&", n);
}

std::string realistic_pairs(std::size_t n)
{
    std::string text;
    text.reserve(n + 64);
    for (std::size_t field = 0; text.size() < n; ++field)
        text += "field" + std::to_string(field) + "=some+value%21&";
    // With n = 19 the cut falls inside the first escape, and the text ends "valuex2" instead of
    // "value%2".
    return cut_outside_escape(std::move(text), n);
}

std::string escaped_value(std::size_t n)
{
    Random random;
    std::string text = "v=";
    text.reserve(n + 8);
    while (text.size() < n) {
        // 3 of 10 decoded bytes escaped.
        if (random.next(10) < 3)
            text += random.next(2) ? "%2F" : "%3d";
        else
            text += letter(random);
    }
    return cut_outside_escape(std::move(text), n);
}

std::string long_value(std::size_t n)
{
    std::string text = "v=";
    // Keeps the prefix whole for n below 2 and leaves the trimming to cut: n = 1 gives "v".
    text.resize(n > 2 ? n : 2, 'x');
    return cut(std::move(text), n);
}

std::string escape_run(std::size_t n)
{
    // The prefix makes the text n + 2 bytes long before the cut. n = 8 gives "v=%41%41"; n = 7
    // splits the second escape and gives "v=%41x4".
    return cut_outside_escape("v=" + repeat("%41", n), n);
}

} // namespace velquarin_bench
