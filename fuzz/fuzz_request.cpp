// SPDX-License-Identifier: ISC
// The whole road through the real entry: the first input bytes choose
// REQUEST_METHOD, CONTENT_LENGTH, CONTENT_TYPE, QUERY_STRING and the
// restriction, the rest is served on stdin; the request is read, checked
// against what those choices must give, parsed, looked up and freed.
//
// Input layout (missing bytes read as 0):
//   [0] method   [1] CONTENT_LENGTH form   [2] length offset
//   [3] restriction   [4] own restriction's limit   [5] content type
//   [6..9] own restriction's method, any 32-bit value, little endian
//   [10] query string length q, then q bytes of QUERY_STRING,
//   then, for a literal CONTENT_LENGTH, its text up to a line feed,
//   then the bytes on stdin.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <velquarin.h>

#include "check.h"
#include "check_pairs.h"
#include "env_var.h"
#include "fuzz_target.h"
#include "input_text.h"
#include "stdin_feed.h"

using namespace velquarin_fuzz;

namespace {

// Each row pairs the text put in the environment with the answer the library must give for it, so
// set_environment and the later checks work from the same choice and cannot disagree.
struct MethodChoice {
    std::optional<std::string_view> text; // nullopt: the variable is absent
    CgiRequestMethod method;              // NONE: the header stage refuses it
};

// POST fills three of the eight rows, so byte values 1, 2 and 3 modulo 8 all lead to the body
// stage. Matching is case-sensitive, which is why "post" expects a refusal.
constexpr MethodChoice kMethods[] = {
    {"GET", CGI_REQUEST_METHOD_GET},   {"POST", CGI_REQUEST_METHOD_POST},
    {"POST", CGI_REQUEST_METHOD_POST}, {"POST", CGI_REQUEST_METHOD_POST},
    {"HEAD", CGI_REQUEST_METHOD_NONE}, {"post", CGI_REQUEST_METHOD_NONE},
    {"", CGI_REQUEST_METHOD_NONE},     {std::nullopt, CGI_REQUEST_METHOD_NONE},
};

struct ContentTypeChoice {
    std::optional<std::string_view> text;
    CgiContentType type;
};

// An absent and an empty type give the same class, and a parameter or a different case is enough
// to make a known type OTHER.
constexpr ContentTypeChoice kContentTypes[] = {
    {std::nullopt, CGI_CONTENT_TYPE_OTHER},
    {"", CGI_CONTENT_TYPE_OTHER},
    {"text/html", CGI_CONTENT_TYPE_TEXT_HTML},
    {"text/plain", CGI_CONTENT_TYPE_TEXT_PLAIN},
    {"text/xml", CGI_CONTENT_TYPE_TEXT_XML},
    {"application/json", CGI_CONTENT_TYPE_APPLICATION_JSON},
    {"text/html; charset=utf-8", CGI_CONTENT_TYPE_OTHER},
    {"TEXT/HTML", CGI_CONTENT_TYPE_OTHER},
};

// kCount is the modulus read_scenario uses, not a form, so it must stay last. Reordering the
// others changes what saved inputs mean.
enum class LengthForm { kExact, kShorter, kLonger, kLiteral, kAbsent, kCount };

// The decoded header bytes and the stdin bytes that follow them.
struct Scenario {
    const MethodChoice *method;
    const ContentTypeChoice *content_type;
    std::optional<std::string> content_length;
    const CgiRequestRestrict *restriction; // may be null: the defaults
    CgiRequestRestrict own_restriction;
    // Both views borrow the fuzz input and are valid only during the current call. The query ends
    // before its first NUL, while the body may contain NUL bytes.
    std::string_view query;
    std::string_view body;
};

// A cursor over the input that never fails: past the end, numbers read as 0 and text as empty, so
// an input of any size decodes to a scenario.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    // Four byte() calls, lowest byte first: 01 02 00 00 gives 0x0201, or 513.
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(byte()) << shift;
        return value;
    }
    unsigned char byte()
    {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::string_view take(std::size_t n)
    {
        const std::string_view taken = rest_.substr(0, n);
        // substr shortens n to what is left, so the prefix removed must be the size taken;
        // removing n itself could run past the end.
        rest_.remove_prefix(taken.size());
        return taken;
    }
    std::string_view line()
    {
        const std::size_t end = rest_.find('\n');
        // Without a line feed, end is npos and take() returns everything left; the take(1) after
        // it then removes nothing. With "12\nabc" the result is "12" and "abc" remains.
        const std::string_view text = take(end);
        take(1);
        return text;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

std::optional<std::string> content_length_text(LengthForm form, std::size_t body_size,
                                               std::size_t offset, std::string_view literal)
{
    switch (form) {
    case LengthForm::kExact:
        return std::to_string(body_size);
    case LengthForm::kShorter:
        // The sizes are unsigned, so a larger offset is written as a negative number by hand
        // instead of wrapping: body 3 and offset 5 give "-2", while body 5 and offset 3 give "2".
        if (offset > body_size)
            return "-" + std::to_string(offset - body_size);
        return std::to_string(body_size - offset);
    case LengthForm::kLonger:
        return std::to_string(body_size + offset);
    case LengthForm::kLiteral:
        // An environment variable ends at its first NUL, so the model must see the same shortened
        // text.
        return std::string(until_nul(literal));
    case LengthForm::kAbsent:
    case LengthForm::kCount:
        break;
    }
    return std::nullopt;
}

// The order of the reads is the input layout; moving one shifts the meaning of each byte after it.
Scenario read_scenario(std::string_view input)
{
    Reader reader(input);
    Scenario s{};
    s.method = &kMethods[reader.byte() % std::size(kMethods)];
    const auto form = static_cast<LengthForm>(reader.byte() % static_cast<int>(LengthForm::kCount));
    const std::size_t offset = reader.byte();
    const unsigned restriction_choice = reader.byte();
    const auto own_limit = static_cast<signed char>(reader.byte());
    s.content_type = &kContentTypes[reader.byte() % std::size(kContentTypes)];
    // Callers may store any value; all but 0, 1 and 2 refuse every method.
    const auto own_method = static_cast<CgiRequestMethod>(reader.word());
    // All q bytes are consumed even when a NUL cuts the query short, so the fields that follow
    // keep their place.
    s.query = until_nul(reader.take(reader.byte()));
    const std::string_view literal = form == LengthForm::kLiteral ? reader.line() : "";
    s.body = reader.rest();
    // The numeric forms depend on the body's size, so this has to wait until everything before the
    // body has been consumed.
    s.content_length = content_length_text(form, s.body.size(), offset, literal);

    // The limit byte is signed, so limits run from -8192 to 8128 in steps of 64; byte 0xFF gives
    // -64.
    s.own_restriction = {own_method, static_cast<int64_t>(own_limit) * 64};
    const CgiRequestRestrict *const restrictions[] = {
        nullptr, &CGI_REQUEST_RESTRICT_DEFAULTS, &CGI_REQUEST_RESTRICT_POST,
        &CGI_REQUEST_RESTRICT_GET, &s.own_restriction};
    s.restriction = restrictions[restriction_choice % std::size(restrictions)];
    return s;
}

void set_environment(const Scenario &s)
{
    CgiEnvironment &env = cgi_environment();
    // An absent choice must actively unset its variable, or the text from the previous input would
    // still be there.
    const auto set_or_unset = [](EnvVar &var, const std::optional<std::string_view> &text) {
        if (text)
            var.set(*text);
        else
            var.unset();
    };
    set_or_unset(env.method, s.method->text);
    set_or_unset(env.content_type, s.content_type->text);
    set_or_unset(env.content_length, s.content_length);
    env.query_string.set(s.query);
}

// What the body stage must answer for a POST, and how many bytes it takes.
struct BodyOutcome {
    CgiRequestResult result;
    std::size_t length;
};

// Models the Content-Length rules with strtoll: leading white space and a plus sign pass, while
// empty text, trailing characters and overflow do not. A value equal to the limit is accepted, and
// a negative limit refuses every length.
BodyOutcome expected_post_body(const Scenario &s, int64_t limit)
{
    if (!s.content_length)
        return {CGI_REQUEST_ERROR_CONTENT_LENGTH, 0};
    const char *text = s.content_length->c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // look like a failure.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > limit)
        return {CGI_REQUEST_ERROR_CONTENT_LENGTH, 0};
    const auto length = static_cast<unsigned long long>(value);
    // Reached only for a length within the limit. With limit 64 and a 10-byte body, "100" is a
    // Content-Length error but "20" is a read error.
    if (length > s.body.size())
        return {CGI_REQUEST_ERROR_READ, 0};
    return {CGI_REQUEST_OK, static_cast<std::size_t>(length)};
}

void check_record(const Scenario &s, CgiRequest *request, std::size_t body_length)
{
    require(cgi_request_get_method(request) == s.method->method, "the method is classified");
    require(cgi_request_get_content_type(request) == s.content_type->type,
            "the content type is classified by exact comparison");
    require(s.content_type->text.value_or("") == cgi_request_get_content_type_str(request),
            "the content type is copied, \"\" when absent");
    require(s.query == cgi_request_get_query_str(request), "the query string is copied");
    const char *data = cgi_request_get_data(request);
    // The data pointer must be non-null even for an empty body, where only the terminating NUL is
    // checked.
    require(cgi_request_get_data_length(request) == body_length && data != nullptr &&
                std::memcmp(data, s.body.data(), body_length) == 0 && data[body_length] == '\0',
            "the body is the announced bytes of stdin, NUL-terminated");
    require(stdin_consumed() == static_cast<long>(body_length),
            "only the announced bytes are taken from stdin");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Scenario s = read_scenario(as_bytes(data, size));
    set_environment(s);
    feed_stdin(reinterpret_cast<const std::uint8_t *>(s.body.data()), s.body.size());

    // A header-stage refusal must leave the caller's pointer as it was.
    CgiRequest untouched{};
    // The address of a local record serves as a marker: if the pointer still equals it after the
    // call, the library did not write to it.
    CgiRequest *request = &untouched;
    const CgiRequestResult result = cgi_request_read_restricted(&request, s.restriction);

    if (s.method->method == CGI_REQUEST_METHOD_NONE) {
        require(result == CGI_REQUEST_ERROR_METHOD && request == &untouched,
                "an unknown method is refused by the header stage, the pointer untouched");
        require(stdin_consumed() == 0, "a refused method reads no stdin");
        return 0;
    }
    const CgiRequestRestrict &restriction =
        s.restriction != nullptr ? *s.restriction : CGI_REQUEST_RESTRICT_DEFAULTS;
    // This stands for an allowed GET: it succeeds with no body, whatever CONTENT_LENGTH says.
    BodyOutcome expected{CGI_REQUEST_OK, 0};
    // A method the restriction excludes is refused before the length is considered, so a POST with
    // a bad length still expects the method error here.
    if (restriction.method != CGI_REQUEST_METHOD_NONE && restriction.method != s.method->method)
        expected = {CGI_REQUEST_ERROR_METHOD, 0};
    else if (s.method->method == CGI_REQUEST_METHOD_POST)
        expected = expected_post_body(s, restriction.max_content_length);

    require(result == expected.result, "the read gives the expected result");
    if (result != CGI_REQUEST_OK) {
        require(request == nullptr,
                "a body-stage failure releases the record and clears the pointer");
        // A short read may already have taken bytes before stdin ended, so only the other failures
        // must leave it untouched.
        if (result != CGI_REQUEST_ERROR_READ)
            require(stdin_consumed() == 0, "a refused body reads no stdin");
        return 0;
    }
    check_record(s, request, expected.length);

    require(cgi_request_parse(request) == CGI_REQUEST_OK, "a fresh request parses");
    const std::string_view body = s.body.substr(0, expected.length);
    // A POST with length 0 falls back to the query string. A body is parsed up to its first NUL,
    // though check_record compared all its announced bytes.
    check_parsed_pairs(request, expected.length != 0 ? until_nul(body) : s.query);
    cgi_request_free(request);
    return 0;
}
