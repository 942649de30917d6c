// SPDX-License-Identifier: ISC
// The CGI meta-variables the core does not read, and request headers by
// their HTTP name: each value handed out only in its form, absent
// otherwise, and never HTTP_PROXY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "velquarin-web.h"

namespace {

// Sets one variable for a scope and puts back what was there.
class ScopedVariable {
public:
    // A null value unsets the variable for the scope, which is how the tests build their absent
    // cases.
    ScopedVariable(const char *name, const char *value) : name_(name)
    {
        // The old text is copied before the variable changes, because setenv() and unsetenv() may
        // invalidate the pointer getenv() returned.
        const char *old = std::getenv(name);
        if (old != nullptr)
            old_ = old;
        // Kept apart from the text, since a variable set to "" and one not set at all both leave
        // old_ empty.
        had_ = old != nullptr;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps over a later change.
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    // Not copied, so the name must outlive this object; the destructor still needs it.
    const char *name_;
    std::string old_;
    bool had_ = false;
};

constexpr const char *kAbsent = nullptr;

// One value for a variable, and whether the reader should return it or report it absent.
struct TextRow {
    const char *value; // kAbsent: unset
    bool handed_out;
};

// Puts each row's value in the variable and calls the reader. An accepted value must come back
// unchanged, a refused one as a null pointer.
void check_text(const char *variable, const char *(*read)(), const std::vector<TextRow> &rows)
{
    for (const TextRow &row : rows) {
        SCOPED_TRACE(std::string(variable) + "=" + (row.value != nullptr ? row.value : "(unset)"));
        // Restored at the end of each round, so one row cannot affect the next. The result is
        // checked while the variable is still set.
        const ScopedVariable set(variable, row.value);
        const char *got = read();
        if (row.handed_out) {
            EXPECT_STREQ(got, row.value);
        } else {
            // An empty string would fail here: a refused value has to be told apart from one that
            // is present but empty.
            EXPECT_EQ(got, nullptr);
        }
    }
}

TEST(Environment, MetaVariablesInTheirForm)
{
    // One complete IPv4 or IPv6 address is accepted. A part above 255, a trailing space, a host
    // name, a list of addresses and an IPv6 zone are all refused.
    check_text("REMOTE_ADDR", vq_request_remote_addr,
               {{"192.0.2.1", true},
                {"2001:db8::1", true},
                {"::ffff:192.0.2.1", true},
                {"::1", true},
                {kAbsent, false},
                {"", false},
                {"192.0.2", false},
                {"192.0.2.256", false},
                {"192.0.2.1 ", false},
                {"example.org", false},
                {"192.0.2.1, 198.51.100.7", false},
                {"fe80::1%eth0", false}});
    // An empty path is a real value, unlike an unset one. Any other path must begin with a slash,
    // while spaces and UTF-8 pass.
    check_text("PATH_INFO", vq_request_path_info,
               {{"", true},
                {"/", true},
                {"/a/b c", true},
                {"/caf\xc3\xa9", true},
                {kAbsent, false},
                {"a/b", false}});
    check_text("SCRIPT_NAME", vq_request_script_name,
               {{"", true}, {"/cgi-bin/login.cgi", true}, {kAbsent, false}, {"login.cgi", false}});
    // An IPv6 address needs its brackets, and brackets may hold nothing but an address. An
    // underscore in a host name passes; a port, a space or markup does not.
    check_text("SERVER_NAME", vq_request_server_name,
               {{"example.org", true},
                {"192.0.2.1", true},
                {"[2001:db8::1]", true},
                {"my_host.local", true},
                {kAbsent, false},
                {"", false},
                {"2001:db8::1", false},
                {"[example.org]", false},
                {"example.org:80", false},
                {"exa mple", false},
                {"<script>", false}});
    // The minor version may be missing, but not after a dot. INCLUDED, which servers use for
    // server-side includes, is the one accepted value here without a version. The row ending in
    // CRLF would otherwise carry a line break into whatever prints it.
    check_text("SERVER_PROTOCOL", vq_request_server_protocol,
               {{"HTTP/1.1", true},
                {"HTTP/1.0", true},
                {"HTTP/2.0", true},
                {"HTTP/2", true},
                {"INCLUDED", true},
                {kAbsent, false},
                {"", false},
                {"HTTP/", false},
                {"HTTP/1.", false},
                {"HTTP/1.1x", false},
                {"/1.1", false},
                {"HTTP 1.1", false},
                {"HTTP/1.1\r\n", false}});
    // Spaces and control characters are refused wherever they stand, but the value need not be a
    // path: "*" and an absolute URL pass.
    check_text("REQUEST_URI", vq_request_uri,
               {{"/cgi-bin/login.cgi?next=%2F", true},
                {"*", true},
                {"http://example.org/", true},
                {kAbsent, false},
                {"", false},
                {"/a b", false},
                {"/a\tb", false},
                {"/a\x01", false}});
}

// A port is 1 to 65535 in plain decimal; anything else is no port at all,
// never the number at its start.
TEST(Environment, PortsParsedStrictly)
{
    struct Row {
        const char *value;
        // The expected port, or -1 where the value is no port.
        int port;
    };
    // 65535 and 65536 sit on either side of the upper bound. 4294967376 is 2^32 + 80, which a
    // conversion cut to 32 bits would take for port 80. A leading zero, as in "080", is refused
    // too.
    const Row rows[] = {
        {"80", 80},    {"1", 1},           {"65535", 65535}, {"8080", 8080}, {kAbsent, -1},
        {"", -1},      {"80x", -1},        {"x80", -1},      {" 80", -1},    {"80 ", -1},
        {"+80", -1},   {"-80", -1},        {"0", -1},        {"080", -1},    {"65536", -1},
        {"99999", -1}, {"4294967376", -1}, {"8.0", -1},      {"0x50", -1},
    };
    for (const char *variable : {"REMOTE_PORT", "SERVER_PORT"}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(variable) + "=" +
                         (row.value != nullptr ? row.value : "(unset)"));
            const ScopedVariable set(variable, row.value);
            // Compared as std::string, because == on two C strings would compare their addresses
            // and not their text.
            const int port = std::string(variable) == "REMOTE_PORT" ? vq_request_remote_port()
                                                                    : vq_request_server_port();
            EXPECT_EQ(port, row.port);
        }
    }
}

TEST(Environment, Https)
{
    struct Row {
        const char *value;
        int on;
    };
    // "on" in any case or "1" means HTTPS. The whole value has to match, so "on " and "onn" count
    // as off, and so do other words for yes.
    const Row rows[] = {{"on", 1},  {"ON", 1}, {"On", 1},  {"1", 1},   {kAbsent, 0}, {"", 0},
                        {"off", 0}, {"0", 0},  {"yes", 0}, {"on ", 0}, {"onn", 0},   {"true", 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value != nullptr ? row.value : "(unset)");
        const ScopedVariable set("HTTPS", row.value);
        EXPECT_EQ(vq_request_https(), row.on);
    }
}

TEST(Environment, HeadersByTheirHttpName)
{
    const ScopedVariable agent("HTTP_USER_AGENT", "Mozilla/5.0 (X11; Linux x86_64)");
    const ScopedVariable custom("HTTP_X_REQUEST_ID", "r-42");
    // CGI passes Content-Type and Content-Length without the HTTP_ prefix, so these two names need
    // their own mapping in the lookup.
    const ScopedVariable type("CONTENT_TYPE", "application/x-www-form-urlencoded");
    const ScopedVariable length("CONTENT_LENGTH", "12");
    const ScopedVariable proxy("HTTP_PROXY", "http://evil.example:3128");
    const ScopedVariable control("HTTP_X_CONTROL", "a\x01z");
    const ScopedVariable tab("HTTP_X_TAB", "a\tz");
    // The literal is split because a hex escape takes every hex digit after it, and the final "e"
    // would become part of \xa9.
    const ScopedVariable wide("HTTP_X_WIDE", "Ren\xc3\xa9"
                                             "e");
    // Present but empty: the lookup must return "" here, not null.
    const ScopedVariable empty("HTTP_X_EMPTY", "");
    // A decoy: a lookup that forgot the HTTP_ prefix would return this text for User-Agent.
    const ScopedVariable prefixless("USER_AGENT", "not a header");
    struct Row {
        const char *name;
        const char *value; // nullptr: absent
    };
    // Case does not matter in a name, but its length does: "User-Agen" and "User-Agent-X" must
    // both miss the variable for User-Agent.
    const Row rows[] = {
        {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64)"},
        {"user-agent", "Mozilla/5.0 (X11; Linux x86_64)"},
        {"USER-AGENT", "Mozilla/5.0 (X11; Linux x86_64)"},
        {"X-Request-Id", "r-42"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"content-length", "12"},
        {"X-Tab", "a\tz"},
        {"X-Wide", "Ren\xc3\xa9"
                   "e"},
        {"X-Empty", ""},
        // httpoxy: HTTP_PROXY is where programs look for their proxy.
        {"Proxy", nullptr},
        {"proxy", nullptr},
        {"PROXY", nullptr},
        // A value no HTTP parser would pass on.
        {"X-Control", nullptr},
        // Names a server would fold into another's variable.
        {"User_Agent", nullptr},
        {"X.Request.Id", nullptr},
        {"X-Request-Id ", nullptr},
        {"HTTP-User-Agent", nullptr},
        {"User-Agent=", nullptr},
        {"", nullptr},
        {"Absent", nullptr},
        {"Agent", nullptr},
        {"User-Agen", nullptr},
        {"User-Agent-X", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const char *got = vq_request_header(row.name);
        if (row.value != nullptr) {
            EXPECT_STREQ(got, row.value);
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
    EXPECT_EQ(vq_request_header(nullptr), nullptr);
}

} // namespace
