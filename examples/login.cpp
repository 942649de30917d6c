// SPDX-License-Identifier: ISC
// Signing in with the C++ interface: a name and password checked against a
// file of password hashes, a session held in a __Host- cookie, and every
// POST refused when another site sent it.
//
// Everything lives in the directory named by VELQUARIN_LOGIN_DIR (an
// absolute path; the server sets it, see examples/deploy/):
//   credentials  one line a user, "name:hash", the hash as crypt(3) makes
//                it: `mkpasswd -m yescrypt` or `openssl passwd -6`. The
//                server's user reads it; nobody else needs to.
//   sessions/    one file a session, which the server's user may create
//                and remove, named by a hash of the session's token, so
//                the directory's listing gives no one a session.
// No password is built in, none is printed or logged, and a password is
// compared only through its hash, in time that does not depend on where
// it differs. Session tokens are 32 bytes from getrandom(2), wiped once
// used, like every text of the request (the library's owners wipe theirs).

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <crypt.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <velquarin.hpp>

#include "drain_body.h"
#include "refusal.h"

namespace {

namespace vq = velquarin;
namespace response = velquarin::response;

constexpr vq::Restriction login_restriction{vq::Method::post, 4 * 1024};
// What a refused client still sends is thrown away before the answer, up
// to the most the deployment snippets let a server pass on (nginx's
// client_max_body_size 4m): fcgiwrap and mod_cgid lose the answer of a
// program that leaves part of its body unread.
constexpr std::uint64_t drain_limit = 4 * 1024 * 1024;
constexpr int drain_idle_ms = 2000;
constexpr const char *session_cookie = "__Host-session";
constexpr std::int64_t session_seconds = 3600;
// The longest credentials file read: a few hundred users.
constexpr std::size_t credentials_limit = 64 * 1024;

// ---- Bytes that must not outlive their use ------------------------------------

// A buffer overwritten with zeros when it goes, whatever path leaves.
template <std::size_t Size> struct Wiped {
    char bytes[Size] = {};
    Wiped() = default;
    Wiped(const Wiped &) = delete;
    Wiped &operator=(const Wiped &) = delete;
    ~Wiped() { explicit_bzero(bytes, sizeof bytes); }
};

// crypt_r keeps all its work, and its result, in this struct.
struct WipedCrypt {
    crypt_data data = {};
    WipedCrypt() = default;
    WipedCrypt(const WipedCrypt &) = delete;
    WipedCrypt &operator=(const WipedCrypt &) = delete;
    ~WipedCrypt() { explicit_bzero(&data, sizeof data); }
};

// Equal texts, in a time that depends on their lengths alone.
bool equal_in_constant_time(std::string_view a, std::string_view b)
{
    const std::size_t longest = a.size() > b.size() ? a.size() : b.size();
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < longest; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

// ---- The directory ---------------------------------------------------------------

std::optional<std::string> login_dir()
{
    const char *dir = std::getenv("VELQUARIN_LOGIN_DIR");
    if (dir == nullptr || dir[0] != '/')
        return std::nullopt;
    return std::string(dir);
}

// Reads at most limit bytes of path into out; false when it cannot be read.
template <std::size_t Size>
bool read_file(const std::string &path, Wiped<Size> &out, std::size_t &length)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    length = 0;
    while (length < Size - 1) {
        const ssize_t got = ::read(fd, out.bytes + length, Size - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return true;
}

// ---- Passwords --------------------------------------------------------------------

enum class Check { accepted, refused, no_credentials };

// A hash crypt(3) made: it starts with '$' (a locked account's '!' or '*'
// and the old DES form never match).
bool is_crypt_hash(std::string_view hash)
{
    return hash.size() > 3 && hash[0] == '$';
}

// The name's line of the credentials file is looked for through the whole
// file; a name that has none is checked against the first line's hash, so
// that the answer takes as long as for a wrong password.
Check check_password(const std::string &dir, std::string_view name, const char *password)
{
    Wiped<credentials_limit> file;
    std::size_t length = 0;
    if (!read_file(dir + "/credentials", file, length))
        return Check::no_credentials;
    std::string_view text(file.bytes, length);
    std::string_view stored;
    std::string_view first;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_crypt_hash(line.substr(colon + 1)))
            continue;
        if (first.empty())
            first = line.substr(colon + 1);
        if (stored.empty() && line.substr(0, colon) == name)
            stored = line.substr(colon + 1);
    }
    if (first.empty())
        return Check::no_credentials;
    const bool known = !stored.empty();
    // crypt_r wants the hash as a C string: the line's end becomes one.
    const std::string_view hash = known ? stored : first;
    file.bytes[hash.data() - file.bytes + hash.size()] = '\0';

    WipedCrypt work;
    const char *computed = crypt_r(password, hash.data(), &work.data);
    if (computed == nullptr || computed[0] == '*')
        return Check::refused;
    const bool same = equal_in_constant_time(computed, hash);
    return known && same ? Check::accepted : Check::refused;
}

// ---- Sessions ---------------------------------------------------------------------

// 32 random bytes in base64url: 43 characters, all cookie-octets.
constexpr std::size_t token_length = 43;
using Token = Wiped<token_length + 1>;

bool make_token(Token &token)
{
    Wiped<32> random;
    std::size_t got = 0;
    while (got < sizeof random.bytes) {
        const ssize_t n = ::getrandom(random.bytes + got, sizeof random.bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::size_t out = 0;
    unsigned bits = 0;
    int held = 0;
    for (const char byte : random.bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(byte);
        held += 8;
        while (held >= 6) {
            held -= 6;
            token.bytes[out++] = alphabet[(bits >> held) & 63];
        }
    }
    if (held > 0)
        token.bytes[out++] = alphabet[(bits << (6 - held)) & 63];
    token.bytes[out] = '\0';
    explicit_bzero(&bits, sizeof bits);
    return out == token_length;
}

bool is_token(std::string_view text)
{
    if (text.size() != token_length)
        return false;
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

// The session's file: named by a hash of the token, never by request
// text. SHA-256-crypt with a fixed salt is the hash because crypt_r keeps
// its work in a struct of ours, which is wiped; its '/' and '.' are made
// '_' and '-' for a file name.
std::optional<std::string> session_path(const std::string &dir, const char *token)
{
    WipedCrypt work;
    const char *hashed = crypt_r(token, "$5$rounds=1000$velquarin-session$", &work.data);
    if (hashed == nullptr || hashed[0] == '*')
        return std::nullopt;
    std::string name = std::strrchr(hashed, '$') + 1;
    for (char &c : name)
        c = c == '/' ? '_' : c == '.' ? '-' : c;
    return dir + "/sessions/" + name;
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool store_session(const std::string &path, std::string_view name)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string record =
        std::to_string(std::time(nullptr) + session_seconds) + "\n" + std::string(name) + "\n";
    const bool written = write_all(fd, record);
    return ::close(fd) == 0 && written;
}

// The name a live session's file holds; an expired one is removed.
std::optional<std::string> session_user(const std::string &path)
{
    Wiped<512> file;
    std::size_t length = 0;
    if (!read_file(path, file, length))
        return std::nullopt;
    const std::string_view text(file.bytes, length);
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return std::nullopt;
    const long long expires = std::strtoll(std::string(text.substr(0, first)).c_str(), nullptr, 10);
    if (expires <= static_cast<long long>(std::time(nullptr))) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return std::string(text.substr(first + 1, second - first - 1));
}

// The session the request's cookie names, with its file's path.
struct Session {
    std::string path;
    std::string user;
};

std::optional<Session> current_session(const std::string &dir)
{
    // Over the limits, the cookies were not all set by this site: no session.
    auto [result, cookies] = vq::Cookies::read();
    if (!cookies)
        return std::nullopt;
    const std::optional<vq::CStringView> token = cookies.value(session_cookie);
    if (!token || !is_token(*token))
        return std::nullopt;
    std::optional<std::string> path = session_path(dir, token->c_str());
    if (!path)
        return std::nullopt;
    std::optional<std::string> user = session_user(*path);
    if (!user)
        return std::nullopt;
    return Session{std::move(*path), std::move(*user)};
}

// ---- Pages -------------------------------------------------------------------------

void page_head(const char *status)
{
    response::status(status);
    response::content_type("text/html; charset=utf-8");
    response::header("Cache-Control", "no-store");
    response::end_headers();
    response::printf("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Sign in</title>\n</head>\n<body>\n");
}

void sign_in_page(const char *status, const char *notice)
{
    page_head(status);
    response::printf("<h1>Sign in</h1>\n");
    if (notice != nullptr)
        response::printf("<p id=\"notice\">%s</p>\n", notice);
    response::printf("<form id=\"login-form\" method=\"post\">\n"
                     "<input type=\"hidden\" name=\"action\" value=\"login\">\n"
                     "<p><label>Name <input type=\"text\" name=\"name\" "
                     "autocomplete=\"username\"></label></p>\n"
                     "<p><label>Password <input type=\"password\" name=\"password\" "
                     "autocomplete=\"current-password\"></label></p>\n"
                     "<p><button type=\"submit\" id=\"login-submit\">Sign in</button></p>\n"
                     "</form>\n</body>\n</html>\n");
}

void signed_in_page(const std::string &user)
{
    page_head(nullptr);
    response::printf("<h1>Welcome</h1>\n<p id=\"signed-in\">Signed in as <b>");
    response::print_escaped(user);
    response::printf("</b>.</p>\n<form id=\"logout-form\" method=\"post\">\n"
                     "<input type=\"hidden\" name=\"action\" value=\"logout\">\n"
                     "<p><button type=\"submit\" id=\"logout-submit\">Sign out</button></p>\n"
                     "</form>\n</body>\n</html>\n");
}

void plain(const char *status, const char *message)
{
    response::status(status);
    response::content_type("text/plain; charset=utf-8");
    response::end_headers();
    response::printf("%s\n", message);
}

// Back to this program by GET, so that reloading the page sends nothing.
std::string own_path()
{
    const std::optional<vq::CStringView> script = vq::environment::script_name();
    return script && !script->empty() ? std::string(*script) : "login.cgi";
}

// ---- The two actions --------------------------------------------------------------

void sign_in(const std::string &dir, const vq::Request &request)
{
    const vq::FormValue name = request.value("name");
    const vq::FormValue password = request.value("password");
    if (!name || !password || (*name).empty()) {
        sign_in_page("400 Bad Request", "A name and a password are needed.");
        return;
    }
    switch (check_password(dir, *name, password.c_str())) {
    case Check::no_credentials:
        plain("500 Internal Server Error", "The login has no credentials file.");
        return;
    case Check::refused:
        sign_in_page("403 Forbidden", "The name or password is wrong.");
        return;
    case Check::accepted:
        break;
    }
    Token token;
    std::optional<std::string> path;
    if (make_token(token))
        path = session_path(dir, token.bytes);
    if (!path || !store_session(*path, *name)) {
        plain("500 Internal Server Error", "The session could not be stored.");
        return;
    }
    vq::CookieOptions options;
    options.max_age = session_seconds;
    if (response::redirect(own_path()) < 0 ||
        response::cookie(session_cookie, token.bytes, options) < 0)
        return;
    response::end_headers();
}

void sign_out(const std::string &dir)
{
    if (const std::optional<Session> session = current_session(dir))
        ::unlink(session->path.c_str());
    if (response::redirect(own_path()) < 0 || response::delete_cookie(session_cookie) < 0)
        return;
    response::end_headers();
}

void serve()
{
    const std::optional<std::string> dir = login_dir();
    if (!dir) {
        plain("500 Internal Server Error",
              "The login has no directory: set VELQUARIN_LOGIN_DIR to an absolute path.");
        return;
    }
    const char *method = std::getenv("REQUEST_METHOD");
    if (method != nullptr && std::strcmp(method, "GET") == 0) {
        if (const std::optional<Session> session = current_session(*dir))
            signed_in_page(session->user);
        else
            sign_in_page(nullptr, nullptr);
        return;
    }
    // Before the body is even read: another site's form changes nothing.
    if (vq::environment::cross_origin()) {
        // Some servers lose the answer of a program that left its body unread.
        drain_request_body(drain_limit, drain_idle_ms);
        plain("403 Forbidden", "Cross-site requests are refused.");
        return;
    }
    auto [result, request] = vq::Request::read(login_restriction);
    if (!request) {
        answer_refused_read(static_cast<CgiRequestResult>(result),
                            login_restriction.max_content_length, drain_limit);
        return;
    }
    request.parse();
    const vq::FormValue action = request.value("action");
    if (action && *action == "logout")
        sign_out(*dir);
    else
        sign_in(*dir, request);
}

} // namespace

// Once under CGI, request after request under FastCGI.
int main()
{
    while (vq_fcgi_accept() >= 0)
        serve();
    return 0;
}
