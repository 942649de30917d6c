// SPDX-License-Identifier: ISC
// Every header line either library writes is held to one rule: a value
// may hold any byte but a control one (the tab excepted), a name must be a
// token; a cookie's value, path and domain are held to RFC 6265's sets
// besides. A refused line prints nothing at all.
//
// The table: every byte from 0x00 to 0x7F, alone and in pairs, at every
// position of every text every header-writing call takes, through the C
// calls and through velquarin.hpp. Each call's result is checked, and the
// bytes of all the calls of one text together, so that a refused call
// that printed anything shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/stdout_capture.h"
#include "velquarin-web.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;

// ---- The rules, written from the RFCs' grammars ------------------------------

bool is_control(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f;
}

// RFC 9110: field-value, with obs-text.
bool header_value(std::string_view text)
{
    for (const char c : text)
        if (is_control(static_cast<unsigned char>(c)) && c != '\t')
            return false;
    return true;
}

// RFC 9110: token = 1*tchar.
bool token(std::string_view text)
{
    constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    for (const char c : text) {
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!alpha && !digit && marks.find(c) == std::string_view::npos)
            return false;
    }
    return !text.empty();
}

// RFC 6265: cookie-octet = %x21 / %x23-2B / %x2D-3A / %x3C-5B / %x5D-7E.
bool cookie_octets(std::string_view text)
{
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool octet = b == 0x21 || (b >= 0x23 && b <= 0x2b) || (b >= 0x2d && b <= 0x3a) ||
                           (b >= 0x3c && b <= 0x5b) || (b >= 0x5d && b <= 0x7e);
        if (!octet)
            return false;
    }
    return true;
}

// RFC 6265: path-value = *av-octet, av-octet any CHAR but CTLs and ';';
// a path that does not start with '/' is one the browser replaces.
bool cookie_path(std::string_view text)
{
    if (text.empty() || text[0] != '/')
        return false;
    for (const char c : text)
        if (is_control(static_cast<unsigned char>(c)) || c == ';' ||
            static_cast<unsigned char>(c) > 0x7f)
            return false;
    return true;
}

// Host-name labels of letters, digits and '-', one '.' allowed in front.
bool cookie_domain(std::string_view text)
{
    if (!text.empty() && text[0] == '.')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    std::size_t label = 0;
    for (const char c : text) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const bool ldh =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ldh)
            return false;
        ++label;
    }
    return label != 0;
}

// ---- The calls ---------------------------------------------------------------

constexpr std::string_view kDeletion = "=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0";

// A probed text, twice: as a C string for the C calls, and as a view that
// a '#' follows, not a NUL, so that the C++ interface takes the path of a
// text that may not end in one: copied, and refused when it holds a NUL.
struct Probed {
    const char *c_str;
    std::string_view view;
};

// One text one call takes: where the probes go, which of them it accepts,
// and the line it prints when it does (appended to what was expected so
// far, so that the table makes no string of its own a call).
struct Slot {
    const char *name;
    std::string base; // accepted; the probes go in at each of its positions
    std::function<bool(std::string_view)> accepts;
    std::function<void(std::string_view, std::string &)> line;
    std::function<int(const Probed &)> print;
};

void cookie_line(std::string &out, std::string_view name, std::string_view value,
                 std::string_view domain = "", std::string_view path = "/")
{
    out.append("Set-Cookie: ").append(name).append("=").append(value);
    if (!domain.empty())
        out.append("; Domain=").append(domain);
    out.append("; Path=").append(path).append("; Secure; HttpOnly; SameSite=Lax\r\n");
}

void deletion_line(std::string &out, std::string_view name, std::string_view domain = "",
                   std::string_view path = "/")
{
    out.append("Set-Cookie: ").append(name).append(kDeletion);
    if (!domain.empty())
        out.append("; Domain=").append(domain);
    out.append("; Path=").append(path).append("; Secure; HttpOnly; SameSite=Lax\r\n");
}

VqCookieOptions with_path(const char *path)
{
    VqCookieOptions options{};
    options.path = path;
    return options;
}

VqCookieOptions with_domain(const char *domain)
{
    VqCookieOptions options{};
    options.domain = domain;
    return options;
}

// The C calls take C strings: a probe of 0x00 would only cut the text, so
// the C slots are probed with 0x01 to 0x7F.
std::vector<Slot> c_slots()
{
    return {
        {"cgi_response_print_status", "ok", header_value,
         [](std::string_view v, std::string &out) {
             out.append("Status: ").append(v).append("\r\n");
         },
         [](const Probed &v) { return cgi_response_print_status(v.c_str); }},
        {"cgi_response_print_content_type", "ok", header_value,
         [](std::string_view v, std::string &out) {
             out.append("Content-Type: ").append(v).append("\r\n");
         },
         [](const Probed &v) { return cgi_response_print_content_type(v.c_str); }},
        {"vq_response_print_header name", "Xy", token,
         [](std::string_view v, std::string &out) { out.append(v).append(": v\r\n"); },
         [](const Probed &v) { return vq_response_print_header(v.c_str, "v"); }},
        {"vq_response_print_header value", "ok", header_value,
         [](std::string_view v, std::string &out) { out.append("X-A: ").append(v).append("\r\n"); },
         [](const Probed &v) { return vq_response_print_header("X-A", v.c_str); }},
        {"vq_response_print_redirect status", "ok", header_value,
         [](std::string_view v, std::string &out) {
             out.append("Status: ").append(v).append("\r\nLocation: /\r\n");
         },
         [](const Probed &v) { return vq_response_print_redirect(v.c_str, "/"); }},
        {"vq_response_print_redirect location", "/a", header_value,
         [](std::string_view v, std::string &out) {
             out.append("Status: 303 See Other\r\nLocation: ").append(v).append("\r\n");
         },
         [](const Probed &v) { return vq_response_print_redirect("303 See Other", v.c_str); }},
        {"vq_response_print_cookie name", "id", token,
         [](std::string_view v, std::string &out) { cookie_line(out, v, "1"); },
         [](const Probed &v) { return vq_response_print_cookie(v.c_str, "1", nullptr); }},
        {"vq_response_print_cookie value", "ab", cookie_octets,
         [](std::string_view v, std::string &out) { cookie_line(out, "id", v); },
         [](const Probed &v) { return vq_response_print_cookie("id", v.c_str, nullptr); }},
        {"vq_response_print_cookie path", "/a", cookie_path,
         [](std::string_view v, std::string &out) { cookie_line(out, "id", "1", "", v); },
         [](const Probed &v) {
             const VqCookieOptions options = with_path(v.c_str);
             return vq_response_print_cookie("id", "1", &options);
         }},
        {"vq_response_print_cookie domain", "ab", cookie_domain,
         [](std::string_view v, std::string &out) { cookie_line(out, "id", "1", v); },
         [](const Probed &v) {
             const VqCookieOptions options = with_domain(v.c_str);
             return vq_response_print_cookie("id", "1", &options);
         }},
        {"vq_response_print_cookie_deletion name", "id", token,
         [](std::string_view v, std::string &out) { deletion_line(out, v); },
         [](const Probed &v) { return vq_response_print_cookie_deletion(v.c_str, nullptr); }},
        {"vq_response_print_cookie_deletion path", "/a", cookie_path,
         [](std::string_view v, std::string &out) { deletion_line(out, "id", "", v); },
         [](const Probed &v) {
             const VqCookieOptions options = with_path(v.c_str);
             return vq_response_print_cookie_deletion("id", &options);
         }},
        {"vq_response_print_cookie_deletion domain", "ab", cookie_domain,
         [](std::string_view v, std::string &out) { deletion_line(out, "id", v); },
         [](const Probed &v) {
             const VqCookieOptions options = with_domain(v.c_str);
             return vq_response_print_cookie_deletion("id", &options);
         }},
    };
}

vq::CookieOptions cxx_with_path(std::string_view path)
{
    vq::CookieOptions options;
    options.path = path;
    return options;
}

vq::CookieOptions cxx_with_domain(std::string_view domain)
{
    vq::CookieOptions options;
    options.domain = domain;
    return options;
}

// The same texts through velquarin.hpp, probed with 0x00 too: a view
// holding a NUL byte is refused, never cut short.
std::vector<Slot> cxx_slots()
{
    const auto no_nul = [](auto rule) {
        return [rule](std::string_view v) { return v.find('\0') == v.npos && rule(v); };
    };
    std::vector<Slot> slots = c_slots();
    const std::vector<std::function<int(const Probed &)>> prints = {
        [](const Probed &v) { return vq::response::status(v.view); },
        [](const Probed &v) { return vq::response::content_type(v.view); },
        [](const Probed &v) { return vq::response::header(v.view, "v"); },
        [](const Probed &v) { return vq::response::header("X-A", v.view); },
        [](const Probed &v) { return vq::response::redirect("/", v.view); },
        [](const Probed &v) { return vq::response::redirect(v.view); },
        [](const Probed &v) { return vq::response::cookie(v.view, "1"); },
        [](const Probed &v) { return vq::response::cookie("id", v.view); },
        [](const Probed &v) { return vq::response::cookie("id", "1", cxx_with_path(v.view)); },
        [](const Probed &v) { return vq::response::cookie("id", "1", cxx_with_domain(v.view)); },
        [](const Probed &v) { return vq::response::delete_cookie(v.view); },
        [](const Probed &v) { return vq::response::delete_cookie("id", cxx_with_path(v.view)); },
        [](const Probed &v) { return vq::response::delete_cookie("id", cxx_with_domain(v.view)); },
    };
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].name = "velquarin.hpp";
        slots[i].accepts = no_nul(slots[i].accepts);
        slots[i].print = prints[i];
    }
    const char *names[] = {"response::status",
                           "response::content_type",
                           "response::header name",
                           "response::header value",
                           "response::redirect status",
                           "response::redirect location",
                           "response::cookie name",
                           "response::cookie value",
                           "response::cookie path",
                           "response::cookie domain",
                           "response::delete_cookie name",
                           "response::delete_cookie path",
                           "response::delete_cookie domain"};
    static_assert(sizeof names / sizeof names[0] == 13);
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].name = names[i];
    return slots;
}

// ---- The table ---------------------------------------------------------------

// Every byte from first to 0x7F alone, then every pair of them.
std::vector<std::string> probes(unsigned first)
{
    std::vector<std::string> all;
    for (unsigned a = first; a < 0x80; ++a)
        all.emplace_back(1, static_cast<char>(a));
    for (unsigned a = first; a < 0x80; ++a)
        for (unsigned b = first; b < 0x80; ++b)
            all.push_back({static_cast<char>(a), static_cast<char>(b)});
    return all;
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && c != '\\') {
            out += c;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

void check_slot(const Slot &slot, const std::vector<std::string> &all_probes)
{
    SCOPED_TRACE(slot.name);
    std::string expected;
    std::vector<std::string> wrong_results;
    std::size_t accepted = 0;
    std::size_t refused = 0;
    // Made once and refilled, so that the table itself allocates nothing a
    // call: what the calls do is what valgrind and the emulators spend on.
    std::string value;
    std::string viewed;
    velquarin_test::StdoutCapture capture;
    for (std::size_t at = 0; at <= slot.base.size(); ++at) {
        for (const std::string &probe : all_probes) {
            value.assign(slot.base, 0, at).append(probe).append(slot.base, at);
            viewed.assign(value).push_back('#');
            const int result = slot.print({value.c_str(), {viewed.data(), value.size()}});
            int want = -1;
            if (slot.accepts(value)) {
                const std::size_t before = expected.size();
                slot.line(value, expected);
                want = static_cast<int>(expected.size() - before);
                ++accepted;
            } else {
                ++refused;
            }
            if (result != want && wrong_results.size() < 10)
                wrong_results.push_back("\"" + escaped(value) + "\": have " +
                                        std::to_string(result) + ", want " + std::to_string(want));
        }
    }
    const std::string printed = capture.finish();
    for (const std::string &wrong : wrong_results)
        ADD_FAILURE() << wrong;
    // Nothing printed but the accepted lines, whole and in order.
    if (printed != expected) {
        std::size_t at = 0;
        while (at < printed.size() && at < expected.size() && printed[at] == expected[at])
            ++at;
        ADD_FAILURE() << "the output parts from the accepted lines at byte " << at << ": have \""
                      << escaped(printed.substr(at, 60)) << "\", want \""
                      << escaped(expected.substr(at, 60)) << "\"";
    }
    // Both outcomes were met, so the rule was put to the test.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(HeaderLine, EveryByteAloneAndInPairsAtEveryPositionOfEveryCCall)
{
    const std::vector<std::string> all = probes(0x01);
    for (const Slot &slot : c_slots())
        check_slot(slot, all);
}

TEST(HeaderLine, EveryByteAloneAndInPairsAtEveryPositionOfEveryCxxCall)
{
    const std::vector<std::string> all = probes(0x00);
    for (const Slot &slot : cxx_slots())
        check_slot(slot, all);
}

// ---- Around the table ----------------------------------------------------------

struct Printed {
    int result;
    std::string bytes;
};

Printed capture(const std::function<int()> &call)
{
    velquarin_test::StdoutCapture file;
    const int result = call();
    return {result, file.finish()};
}

TEST(HeaderLine, BytesFromTheUpperHalfPassInValuesOnly)
{
    const Printed value = capture([] {
        return vq_response_print_header("X-Name", "Ren\xc3\xa9"
                                                  "e");
    });
    EXPECT_EQ(value.bytes, "X-Name: Ren\xc3\xa9"
                           "e\r\n");
    const Printed status = capture([] { return cgi_response_print_status("200 \xe2\x9c\x93"); });
    EXPECT_EQ(status.bytes, "Status: 200 \xe2\x9c\x93\r\n");
    // Not in a name, and not in a cookie, whose value browsers would read
    // in a character set of their own.
    EXPECT_EQ(capture([] { return vq_response_print_header("X-\xc3\xa9", "v"); }).result, -1);
    EXPECT_EQ(capture([] { return vq_response_print_cookie("id", "\xc3\xa9", nullptr); }).result,
              -1);
    VqCookieOptions path{};
    path.path = "/caf\xc3\xa9";
    EXPECT_EQ(capture([&] { return vq_response_print_cookie("id", "1", &path); }).result, -1);
}

TEST(HeaderLine, NameMustBeAToken)
{
    struct Row {
        const char *name;
        bool accepted;
    };
    const Row rows[] = {
        {"X-Frame-Options", true},
        {"!#$%&'*+-.^_`|~09azAZ", true},
        {"", false},
        {"X Note", false},
        {"X:Note", false},
        {"X\tNote", false},
        {"Ren\xc3\xa9", false},
        {"(x)", false},
        {"a/b", false},
        {"a\"b", false},
        {"a@b", false},
        {"a\rb", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Printed printed = capture([&] { return vq_response_print_header(row.name, "v"); });
        if (row.accepted) {
            EXPECT_EQ(printed.bytes, std::string(row.name) + ": v\r\n");
        } else {
            EXPECT_EQ(printed.result, -1);
            EXPECT_EQ(printed.bytes, "");
        }
    }
}

TEST(HeaderLine, NullNameOrValueIsRefused)
{
    EXPECT_EQ(capture([] { return vq_response_print_header(nullptr, "v"); }).result, -1);
    EXPECT_EQ(capture([] { return vq_response_print_header("X-Note", nullptr); }).result, -1);
    EXPECT_EQ(capture([] { return vq_response_print_redirect(nullptr, "/"); }).result, -1);
    EXPECT_EQ(capture([] { return vq_response_print_redirect("302 Found", nullptr); }).result, -1);
    // The C++ interface keeps its documented answers for NULL.
    EXPECT_EQ(capture([] { return vq::response::header("X-Note", nullptr); }).result, 0);
    EXPECT_EQ(capture([] { return vq::response::header(nullptr, "v"); }).result, -1);
    EXPECT_EQ(capture([] { return vq::response::redirect(nullptr); }).result, -1);
}

// A redirect is both lines or neither: a refused location leaves no
// status line behind.
TEST(HeaderLine, RedirectIsOneWrite)
{
    const Printed both = capture([] { return vq_response_print_redirect("302 Found", "/next"); });
    EXPECT_EQ(both.bytes, "Status: 302 Found\r\nLocation: /next\r\n");
    EXPECT_EQ(both.result, static_cast<int>(both.bytes.size()));
    const Printed neither =
        capture([] { return vq_response_print_redirect("302 Found", "/a\r\nSet-Cookie: x=1"); });
    EXPECT_EQ(neither.result, -1);
    EXPECT_EQ(neither.bytes, "");
}

} // namespace
