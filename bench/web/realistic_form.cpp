// SPDX-License-Identifier: ISC
// Browser-encoded form text from a fixed set of phrases.
#include "realistic_form.h"

#include <cstdint>
#include <string_view>

namespace velquarin_web_bench {
namespace {

constexpr std::string_view kNames[] = {"Renée Dupont",         "Jürgen Groß",   "José Álvarez",
                                       "Ærøskøbing Sørensen",  "Łukasz Wróbel", "Алексей Смирнов",
                                       "Γιώργος Παπαδόπουλος", "山田 太郎",     "김민준",
                                       "محمد الأحمد",          "Nguyễn Văn An", "John O'Brien",
                                       "Zoë Smith-Jones",      "İsmail Çelik"};

// Some phrases hold '&' or '+', which would read as a field separator or a space if they reached
// the body unescaped.
constexpr std::string_view kComments[] = {
    "Thanks for the quick delivery! The package arrived two days early, well packed.",
    "Le produit est arrivé en bon état, mais la notice n'était qu'en anglais : dommage.",
    "Die Größe passt, aber die Farbe weicht etwas vom Foto ab. Trotzdem zufrieden.",
    "Доставка заняла неделю, товар соответствует описанию. Спасибо!",
    "配送が早くて助かりました。また利用したいと思います。",
    "商品质量很好，包装也很仔细，下次还会再来购买。",
    "Excelente atención al cliente; resolvieron mi duda en menos de una hora.",
    "Ürün çok güzel, kargo biraz gecikti ama sorun değil.",
    "The app crashes when I tap \"Save\" twice — steps: 1) open, 2) edit, 3) save & save.",
    "Ποιότητα άριστη, η τιμή λίγο υψηλή. 👍",
    "Please call me back at +1 (555) 012-3456 after 5 p.m. / Merci 🙂",
    "Bardzo dobry kontakt ze sprzedawcą, polecam!"};

constexpr std::string_view kCities[] = {"São Paulo", "Zürich",   "Kraków", "Москва", "東京",
                                        "Reykjavík", "Montréal", "Köln",   "Αθήνα",  "서울"};

// A xorshift generator whose seed is a fixed member initializer, so each new instance replays the
// same sequence. The state must start nonzero: from zero, the shifts and XORs would yield zero
// forever.
class Random {
public:
    // Returns a value from 0 to bound - 1; bound must not be 0, as it is the divisor.
    std::uint32_t next(std::uint32_t bound)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ % bound;
    }

private:
    std::uint32_t state_ = 2463534242U;
};

template <std::size_t N> std::string_view pick(Random &random, const std::string_view (&from)[N])
{
    return from[random.next(N)];
}

// Spelled-out ranges keep the answer independent of the locale, and bytes from 0x80 up fail them
// all.
bool kept(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

void append_encoded(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Plain char may be signed; without the cast, a byte such as 0xC3 could turn into a
        // negative table index below.
        const auto byte = static_cast<unsigned char>(c);
        if (kept(byte)) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first: 0xC3 gives 12 and 3, hence "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

// The key goes out unencoded, so it must consist of kept characters; the index makes it unique
// across entries.
void append_field(std::string &out, std::string_view key, std::size_t index, std::string_view value)
{
    if (!out.empty())
        out += '&';
    out += key;
    out += std::to_string(index);
    out += '=';
    append_encoded(out, value);
}

} // namespace

std::string realistic_form(std::size_t n)
{
    Random random;
    std::string body;
    // The body never grows past n, so appending to it never reallocates.
    body.reserve(n + 1024);
    std::string next;
    // Each pass adds a whole entry or returns, so an entry is never cut short.
    for (std::size_t entry = 0;; ++entry) {
        next.clear();
        append_field(next, "name", entry, pick(random, kNames));
        append_field(next, "email", entry, "user" + std::to_string(entry) + "@example.org");
        append_field(next, "city", entry, pick(random, kCities));
        append_field(next, "rating", entry, std::to_string(1 + random.next(5)));
        // The order of draws decides the bytes: moving, adding or dropping one changes all later
        // picks.
        std::string comment(pick(random, kComments));
        if (random.next(3) == 0)
            comment += ' ' + std::string(pick(random, kComments));
        append_field(next, "comment", entry, comment);
        // The 1 stands for the joining '&' and is counted for the first entry too, so an n too
        // small for one entry gives an empty string.
        if (body.size() + 1 + next.size() > n)
            return body;
        if (!body.empty())
            body += '&';
        body += next;
    }
}

} // namespace velquarin_web_bench
