// SPDX-License-Identifier: ISC
/*
 * velquarin.hpp: the C++ interface to velquarin.
 *
 * Header-only and inline over velquarin.h and velquarin-web.h: every call
 * here is a call of the C interface (and, to print a long text as one
 * unit, of stdout's lock), so a program gets the same library, the same
 * results and the same wiping, with owners that release what they hold
 * and views instead of pointers. Nothing here allocates except wiped
 * copies: of a text that may not end in a NUL byte when it must be handed
 * to a C call, and of a printed piece that holds NUL bytes. Nothing throws
 * and nothing calls into the C++ runtime: the header works with
 * -fno-exceptions and -fno-rtti. C++17 or later. What calls the companion
 * library (response::header() and redirect(), the sections on cookies and
 * the environment, forms and multipart uploads) needs -lvelquarin-web
 * where it is used.
 */
#ifndef VELQUARIN_HPP
#define VELQUARIN_HPP

#if __cplusplus < 201703L
#error "velquarin.hpp needs C++17 or later; C programs include velquarin.h"
#endif

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#if __cplusplus >= 202002L
#include <ranges>
#endif

#include <pthread.h>

#include "velquarin-web.h"
#include "velquarin.h"

namespace velquarin {

// ---- Enumerations ---------------------------------------------------------

// The C enumerations' values, scoped. Each has the C type's underlying
// type, so a value converts both ways with static_cast and nothing else.
enum class Method : std::underlying_type_t<CgiRequestMethod> {
    none = CGI_REQUEST_METHOD_NONE, // in a Restriction: any method
    get = CGI_REQUEST_METHOD_GET,
    post = CGI_REQUEST_METHOD_POST,
};

enum class ContentType : std::underlying_type_t<CgiContentType> {
    other = CGI_CONTENT_TYPE_OTHER,
    text_html = CGI_CONTENT_TYPE_TEXT_HTML,
    text_plain = CGI_CONTENT_TYPE_TEXT_PLAIN,
    text_xml = CGI_CONTENT_TYPE_TEXT_XML,
    application_json = CGI_CONTENT_TYPE_APPLICATION_JSON,
};

enum class Result : std::underlying_type_t<CgiRequestResult> {
    ok = CGI_REQUEST_OK,
    error_invalid_argument = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
    error_method = CGI_REQUEST_ERROR_METHOD,
    error_content_length = CGI_REQUEST_ERROR_CONTENT_LENGTH,
    error_read = CGI_REQUEST_ERROR_READ,
    error_already_parsed = CGI_REQUEST_ERROR_ALREADY_PARSED,
};

// What a caller allows when the body is read; the exported records
// (CGI_REQUEST_RESTRICT_DEFAULTS, _POST, _GET) are passed as they are.
struct Restriction {
    Method method;                   // the only method allowed; none allows any
    std::int64_t max_content_length; // largest CONTENT_LENGTH accepted, inclusive
};

// ---- Views of C strings ---------------------------------------------------

// A std::string_view of a whole C string: no NUL byte inside it and one
// right after it, so a Text made of it goes to a C call as it is, without
// a copy or a search. The request's strings are handed out as such views.
// It cannot be shortened at its end, which would lose that NUL; a plain
// std::string_view made of it can.
class CStringView : public std::string_view {
public:
    constexpr CStringView() noexcept : std::string_view("") {}
    // NULL gives an empty view.
    constexpr CStringView(const char *text) noexcept
        : std::string_view(text != nullptr ? std::string_view(text) : std::string_view(""))
    {}

    constexpr const char *c_str() const noexcept { return data(); }

    void remove_suffix(size_type) = delete;
    void swap(std::string_view &) = delete;
};

class String;
class Text;

namespace detail {
class TerminatedText;
} // namespace detail

// ---- Text arguments -------------------------------------------------------

// What the functions that hand a text to the C interface take: a
// `const char *` (NULL included), a CStringView or a velquarin::String is
// passed on as it is, and so is a std::string, whose bytes end in a NUL.
// Any other std::string_view may not: it is copied into a buffer that is
// wiped when the call returns. The C functions end a text at its first NUL
// byte, so a std::string or std::string_view holding one is refused (see
// each function) rather than cut short. A Text borrows: use it as a
// parameter only.
class Text {
public:
    Text(const char *text) noexcept : data_(text) {}
    Text(CStringView text) noexcept : data_(text.data()), size_(text.size()), kind_(Kind::whole) {}
    Text(const std::string &text) noexcept
        : data_(text.c_str()), size_(text.size()), kind_(Kind::terminated)
    {}
    Text(std::string_view text) noexcept
        : data_(text.data()), size_(text.size()), kind_(Kind::bytes)
    {}
    inline Text(const String &text) noexcept;

    // A NULL C string: no text at all, not an empty one.
    bool is_null() const noexcept { return kind_ == Kind::c_string && data_ == nullptr; }
    // The text's bytes; an empty view for NULL.
    std::string_view view() const noexcept
    {
        if (kind_ != Kind::c_string)
            return {data_, size_};
        return data_ != nullptr ? std::string_view(data_) : std::string_view();
    }

private:
    friend class detail::TerminatedText;

    enum class Kind : unsigned char {
        c_string,   // ends at its first NUL; length not yet known
        whole,      // a CStringView: a C string whose length is known
        terminated, // a NUL after size_ bytes, maybe others before it
        bytes,      // size_ bytes, maybe no NUL after them
    };

    const char *data_ = nullptr;
    std::size_t size_ = 0; // unless c_string
    Kind kind_ = Kind::c_string;
};

namespace detail {

// A Text as the NUL-terminated string a C call takes, for one call.
class TerminatedText {
public:
    explicit TerminatedText(const Text &text) noexcept
    {
        if (text.kind_ == Text::Kind::c_string || text.kind_ == Text::Kind::whole) {
            c_str_ = text.data_;
            return;
        }
        if (text.size_ == 0) {
            c_str_ = "";
            return;
        }
        if (std::memchr(text.data_, '\0', text.size_) != nullptr) {
            refused_ = true;
            return;
        }
        if (text.kind_ == Text::Kind::terminated) {
            c_str_ = text.data_;
            return;
        }
        // The bytes may be request data: the copy goes back through the
        // library's wiping release.
        copy_ = static_cast<char *>(g_malloc(text.size_ + 1));
        std::memcpy(copy_, text.data_, text.size_);
        copy_[text.size_] = '\0';
        copied_ = text.size_;
        c_str_ = copy_;
    }
    ~TerminatedText()
    {
        if (copy_ != nullptr)
            cgi_util_zero_free(copy_, copied_);
    }
    TerminatedText(const TerminatedText &) = delete;
    TerminatedText &operator=(const TerminatedText &) = delete;

    // True when the text held a NUL byte: there is no C string for it.
    bool refused() const noexcept { return refused_; }
    const char *c_str() const noexcept { return c_str_; }

private:
    const char *c_str_ = nullptr;
    char *copy_ = nullptr;
    std::size_t copied_ = 0;
    bool refused_ = false;
};

} // namespace detail

// ---- Owners ---------------------------------------------------------------

namespace detail {

// Holds what a C call returned and releases it with Release, which takes
// NULL, when it goes or is replaced. Move-only; empty after a move. String
// and Request are this owner with the accessors of what each holds.
template <typename T, void (*Release)(T *) noexcept> class Owner {
public:
    Owner() noexcept = default;
    explicit Owner(T *adopted) noexcept : held_(adopted) {}
    Owner(Owner &&other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    Owner &operator=(Owner &&other) noexcept
    {
        reset(std::exchange(other.held_, nullptr));
        return *this;
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    explicit operator bool() const noexcept { return held_ != nullptr; }

    // Releases what is held, then holds adopted.
    void reset(T *adopted = nullptr) noexcept
    {
        T *old = std::exchange(held_, adopted);
        if (old != adopted)
            Release(old);
    }
    // Hands what is held over; the caller releases it.
    [[nodiscard]] T *release() noexcept { return std::exchange(held_, nullptr); }

protected:
    ~Owner() { Release(held_); }

    T *get() const noexcept { return held_; }
    // For a C call that may replace or release what is held.
    T **address() noexcept { return &held_; }

private:
    T *held_ = nullptr;
};

// The element at each index of a C record, made by At on each
// dereference: a random-access iterator whose reference is a value (an
// input iterator to C++17's requirements, which want a true reference).
// Form and Multipart iterate with it.
template <typename Record, typename Value, Value (*At)(const Record *, std::size_t) noexcept>
class IndexIterator {
public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = Value;
    using pointer = void;

    IndexIterator() noexcept = default;
    IndexIterator(const Record *record, std::size_t index) noexcept : record_(record), index_(index)
    {}

    Value operator*() const noexcept { return At(record_, index_); }
    Value operator[](difference_type n) const noexcept { return *(*this + n); }
    IndexIterator &operator++() noexcept
    {
        ++index_;
        return *this;
    }
    IndexIterator operator++(int) noexcept { return {record_, index_++}; }
    IndexIterator &operator--() noexcept
    {
        --index_;
        return *this;
    }
    IndexIterator operator--(int) noexcept { return {record_, index_--}; }
    IndexIterator &operator+=(difference_type n) noexcept
    {
        index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
        return *this;
    }
    IndexIterator &operator-=(difference_type n) noexcept { return *this += -n; }
    friend IndexIterator operator+(IndexIterator it, difference_type n) noexcept { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) noexcept { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(IndexIterator a, IndexIterator b) noexcept
    {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(IndexIterator a, IndexIterator b) noexcept
    {
        return a.index_ == b.index_;
    }
    friend bool operator!=(IndexIterator a, IndexIterator b) noexcept
    {
        return a.index_ != b.index_;
    }
    friend bool operator<(IndexIterator a, IndexIterator b) noexcept { return a.index_ < b.index_; }
    friend bool operator>(IndexIterator a, IndexIterator b) noexcept { return a.index_ > b.index_; }
    friend bool operator<=(IndexIterator a, IndexIterator b) noexcept
    {
        return a.index_ <= b.index_;
    }
    friend bool operator>=(IndexIterator a, IndexIterator b) noexcept
    {
        return a.index_ >= b.index_;
    }

private:
    const Record *record_ = nullptr;
    std::size_t index_ = 0;
};

} // namespace detail

// ---- Strings --------------------------------------------------------------

// Owns a string that a cgi_util_str_* function returned and releases it
// with cgi_util_zero_free_str(), which wipes it; release() hands it to a
// caller who does the same. Empty when the function failed. Views of it
// are not handed out by a temporary String, which would release the bytes
// under them at the end of the statement.
class String : public detail::Owner<char, cgi_util_zero_free_str> {
public:
    using Owner::Owner;

    // NULL, or an empty view, when empty.
    // (The formatter would glue the reference qualifiers to noexcept.)
    // clang-format off
    const char *c_str() const & noexcept { return get(); }
    const char *c_str() const && = delete;
    std::string_view view() const & noexcept
    {
        return get() != nullptr ? std::string_view(get()) : std::string_view();
    }
    std::string_view view() const && = delete;
    operator std::string_view() const & noexcept { return view(); }
    operator std::string_view() const && = delete;
    // clang-format on
};

inline Text::Text(const String &text) noexcept : data_(text.c_str())
{}

// Form decoding, as cgi_util_str_urldecode(): empty for an invalid escape,
// an escape above %7F, or a text holding a NUL byte.
[[nodiscard]] inline String url_decode(Text text) noexcept
{
    const detail::TerminatedText c(text);
    return String(c.refused() ? nullptr : cgi_util_str_urldecode(c.c_str()));
}

// Form encoding, as cgi_util_str_urlencode(); empty for a text holding a
// NUL byte.
[[nodiscard]] inline String url_encode(Text text) noexcept
{
    const detail::TerminatedText c(text);
    return String(c.refused() ? nullptr : cgi_util_str_urlencode(c.c_str()));
}

// HTML escaping, as cgi_util_str_htmlescape(); empty for a text holding a
// NUL byte.
[[nodiscard]] inline String html_escape(Text text) noexcept
{
    const detail::TerminatedText c(text);
    return String(c.refused() ? nullptr : cgi_util_str_htmlescape(c.c_str()));
}

// ---- Request --------------------------------------------------------------

namespace detail {

inline CgiRequestRestrict c_restriction(const Restriction &restriction) noexcept
{
    return {static_cast<CgiRequestMethod>(restriction.method), restriction.max_content_length};
}

inline std::optional<CStringView> optional_view_of(const char *text) noexcept
{
    if (text == nullptr)
        return std::nullopt;
    return CStringView(text);
}

// The body is one allocation, so its length fits a size_t; the cast is
// needed only where a size_t is narrower than 64 bits.
template <typename Length> std::size_t body_size(Length length) noexcept
{
    if constexpr (sizeof(Length) <= sizeof(std::size_t))
        return length;
    else
        return static_cast<std::size_t>(length);
}

// A stored key equals key: one pass, no copy, and a view holding a NUL
// byte matches no key (a decoded key ends at its first NUL).
inline bool key_equals(const char *stored, std::string_view key) noexcept
{
    if (stored == nullptr)
        return false;
    for (const char c : key) {
        if (*stored == '\0' || *stored != c)
            return false;
        ++stored;
    }
    return *stored == '\0';
}

} // namespace detail

// One parsed pair; a key or value is empty where its text did not decode.
struct Pair {
    std::optional<CStringView> key;
    std::optional<CStringView> value;
};

// The parsed pairs of a request in source order, duplicates included: a
// forward range over the request's list, valid while the request is.
class Pairs {
public:
    class iterator {
    public:
        // A pair is made on each dereference, so the reference is a value:
        // a forward iterator to C++20's concepts, an input iterator to the
        // C++17 requirements, which want a true reference.
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = Pair;
        using difference_type = std::ptrdiff_t;
        using reference = Pair;
        using pointer = void;

        iterator() noexcept = default;
        explicit iterator(const GList *link) noexcept : link_(link) {}

        Pair operator*() const noexcept
        {
            const auto *pair = static_cast<const CgiRequestPair *>(link_->data);
            return {detail::optional_view_of(pair->key), detail::optional_view_of(pair->value)};
        }
        iterator &operator++() noexcept
        {
            link_ = link_->next;
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator before = *this;
            link_ = link_->next;
            return before;
        }
        friend bool operator==(iterator a, iterator b) noexcept { return a.link_ == b.link_; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.link_ != b.link_; }

    private:
        const GList *link_ = nullptr;
    };

    Pairs() noexcept = default;
    explicit Pairs(const GList *list) noexcept : list_(list) {}

    iterator begin() const noexcept { return iterator(list_); }
    iterator end() const noexcept { return iterator(); }
    bool empty() const noexcept { return list_ == nullptr; }

private:
    const GList *list_ = nullptr;
};

// What Request::value() found: a decoded value, a pair whose value did
// not decode, or no pair with the key.
class FormValue {
public:
    FormValue() noexcept = default; // absent

    bool has_value() const noexcept { return text_ != nullptr; }
    explicit operator bool() const noexcept { return text_ != nullptr; }
    bool absent() const noexcept { return !found_; }
    bool undecodable() const noexcept { return found_ && text_ == nullptr; }

    // The value; an empty view unless has_value().
    CStringView operator*() const noexcept { return CStringView(text_); }
    // The value, or NULL unless has_value().
    const char *c_str() const noexcept { return text_; }
    // The value, or fallback.
    CStringView value_or(const char *fallback) const noexcept
    {
        return CStringView(text_ != nullptr ? text_ : fallback);
    }
    std::string_view value_or(std::string_view fallback) const noexcept
    {
        return text_ != nullptr ? std::string_view(text_) : fallback;
    }

private:
    friend class Request;
    FormValue(const char *text, bool found) noexcept : text_(text), found_(found) {}

    const char *text_ = nullptr;
    bool found_ = false;
};

struct ReadResult;

// Owns a request record and releases it with cgi_request_free(), which
// wipes the body and every key and value; release() hands it to a caller
// who does the same. Move-only; empty after a move and after a failed
// read. Everything the accessors return is borrowed from the record and
// lives as long as this owner holds it.
class Request : public detail::Owner<CgiRequest, cgi_request_free> {
public:
    using Owner::Owner;

    // Both stages, as cgi_request_read() (any method, 4 MiB) and
    // cgi_request_read_restricted(). The request is empty unless the
    // result is Result::ok.
    [[nodiscard]] static inline ReadResult read() noexcept;
    [[nodiscard]] static inline ReadResult read(const CgiRequestRestrict &restriction) noexcept;
    [[nodiscard]] static inline ReadResult read(const Restriction &restriction) noexcept;

    // The stages one by one: cgi_request_read_headers(), then
    // cgi_request_read_body_restricted() on the request it made. A body
    // stage failing with error_method, error_content_length or error_read
    // has released the record: the request is empty.
    [[nodiscard]] static inline ReadResult read_headers() noexcept;
    Result read_body() noexcept { return read_body_with(nullptr); }
    Result read_body(const CgiRequestRestrict &restriction) noexcept
    {
        return read_body_with(&restriction);
    }
    Result read_body(const Restriction &restriction) noexcept
    {
        const CgiRequestRestrict c = detail::c_restriction(restriction);
        return read_body_with(&c);
    }

    // cgi_request_parse(): error_already_parsed when the request already
    // holds pairs; error_invalid_argument when it is empty.
    Result parse() noexcept { return static_cast<Result>(cgi_request_parse(get())); }

    // The record's fields; an empty request gives none, other and empty
    // views.
    Method method() const noexcept { return static_cast<Method>(cgi_request_get_method(get())); }
    ContentType content_type() const noexcept
    {
        return static_cast<ContentType>(cgi_request_get_content_type(get()));
    }
    CStringView content_type_str() const noexcept
    {
        return CStringView(cgi_request_get_content_type_str(get()));
    }
    CStringView query_str() const noexcept { return CStringView(cgi_request_get_query_str(get())); }
    // The body, every byte of it: it may hold NUL bytes.
    std::string_view data() const noexcept
    {
        const char *body = cgi_request_get_data(get());
        if (body == nullptr)
            return {};
        return {body, detail::body_size(cgi_request_get_data_length(get()))};
    }
    std::uint64_t data_length() const noexcept { return cgi_request_get_data_length(get()); }

    // The parsed pairs, after parse().
    Pairs pairs() const noexcept { return Pairs(cgi_request_get_parsed_data(get())); }

    // The first pair whose key equals key exactly. The key is compared in
    // place, never copied; a key holding a NUL byte matches nothing.
    FormValue value(std::string_view key) const noexcept
    {
        for (const GList *link = cgi_request_get_parsed_data(get()); link != nullptr;
             link = link->next) {
            const auto *pair = static_cast<const CgiRequestPair *>(link->data);
            if (detail::key_equals(pair->key, key))
                return FormValue(pair->value, true);
        }
        return FormValue();
    }

    // The record, still owned by this request.
    using Owner::get;

private:
    // Every read: a C call that makes a record, and what it returned.
    template <typename Read> static ReadResult read_with(Read call) noexcept;

    Result read_body_with(const CgiRequestRestrict *restriction) noexcept
    {
        return static_cast<Result>(cgi_request_read_body_restricted(address(), restriction));
    }
};

// A read's result code and the request it made, together:
//     auto [result, request] = velquarin::Request::read(CGI_REQUEST_RESTRICT_POST);
struct ReadResult {
    Result result;
    Request request;

    explicit operator bool() const noexcept { return result == Result::ok; }
};

template <typename Read> inline ReadResult Request::read_with(Read call) noexcept
{
    CgiRequest *request = nullptr;
    const CgiRequestResult result = call(&request);
    return {static_cast<Result>(result), Request(request)};
}

inline ReadResult Request::read() noexcept
{
    return read_with(cgi_request_read);
}

inline ReadResult Request::read(const CgiRequestRestrict &restriction) noexcept
{
    return read_with([&restriction](CgiRequest **request) noexcept {
        return cgi_request_read_restricted(request, &restriction);
    });
}

inline ReadResult Request::read(const Restriction &restriction) noexcept
{
    return read(detail::c_restriction(restriction));
}

inline ReadResult Request::read_headers() noexcept
{
    return read_with(cgi_request_read_headers);
}

// ---- Response -------------------------------------------------------------

namespace detail {

// The most response::print hands one C call: far below the INT_MAX a
// call can count, so that no call needs a copy of more than this much of
// the text, and a pipe's capacity on Linux.
inline constexpr int print_piece = 64 * 1024;

// What print_in_pieces() holds while it prints: stdout's lock, taken once
// so that other threads' output cannot come between its pieces, and the
// format it makes of a piece that holds NUL bytes, which holds the text
// and is wiped. A thread cancelled inside a C call gives both back through
// release(), run as the C library's cleanup handler.
class PiecePrinter {
public:
    explicit PiecePrinter(std::FILE *stream) noexcept : stream_(stream) { flockfile(stream); }
    PiecePrinter(const PiecePrinter &) = delete;
    PiecePrinter &operator=(const PiecePrinter &) = delete;

    static void release(void *printer) noexcept
    {
        auto *self = static_cast<PiecePrinter *>(printer);
        if (self->format_ != nullptr)
            cgi_util_zero_free(self->format_, self->capacity_);
        self->format_ = nullptr;
        funlockfile(self->stream_);
    }

    // Prints length bytes at at, NUL bytes included, with one C call.
    int print(const char *at, int length) noexcept
    {
        const auto size = static_cast<std::size_t>(length);
        if (std::memchr(at, '\0', size) == nullptr)
            return cgi_response_print("%.*s", length, at);
        // The one place where caller text becomes a format, which the rest
        // of the library never allows: the C interface has no call that
        // prints a counted text, and "%.*s" stops at the first NUL byte.
        // It is safe because the text never reaches printf as it is: each
        // '%' of it is doubled, so it prints itself, and each NUL byte
        // becomes "%1$c", a conversion of the one '\0' argument. The only
        // conversions are those this function wrote, and the whole piece
        // is one call, one write.
        if (capacity_ < 4 * size + 1) {
            if (format_ != nullptr)
                cgi_util_zero_free(format_, capacity_);
            format_ = nullptr;
            capacity_ = 4 * size + 1;
            format_ = static_cast<char *>(g_malloc(capacity_));
        }
        char *const format = format_;
        char *out = format;
        for (std::size_t i = 0; i < size; ++i) {
            if (at[i] == '\0') {
                std::memcpy(out, "%1$c", 4);
                out += 4;
                continue;
            }
            if (at[i] == '%')
                *out++ = '%';
            *out++ = at[i];
        }
        *out = '\0';
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        return cgi_response_print(format, '\0');
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    }

    // Every byte of text in pieces of at most max_piece bytes. Returns the
    // bytes printed, or the first negative result, after which nothing
    // more is printed.
    long long print_all(std::string_view text, int max_piece) noexcept
    {
        const char *at = text.data() != nullptr ? text.data() : "";
        std::size_t left = text.size();
        long long printed = 0;
        do {
            const int piece =
                left < static_cast<std::size_t>(max_piece) ? static_cast<int>(left) : max_piece;
            const int count = print(at, piece);
            if (count < 0)
                return count;
            if (count != piece)
                return -1; // not what the format prints: stop rather than guess
            printed += count;
            at += count;
            left -= static_cast<std::size_t>(count);
        } while (left != 0);
        return printed;
    }

private:
    std::FILE *stream_;
    // Volatile: release() may read them after the thread was cancelled in
    // a C call, so each change must be in memory before the next call.
    char *volatile format_ = nullptr;
    volatile std::size_t capacity_ = 0;
};

// Prints every byte of text, in pieces of at most max_piece bytes
// (print_piece for response::print), with stdout locked throughout.
// Returns the bytes printed, or the first negative result.
inline long long print_in_pieces(std::string_view text, int max_piece) noexcept
{
    PiecePrinter printer(stdout);
    long long printed = 0;
    pthread_cleanup_push(PiecePrinter::release, &printer);
    printed = printer.print_all(text, max_piece);
    pthread_cleanup_pop(1);
    return printed;
}

} // namespace detail

// The response, written to the standard output. Each call has handed what
// it printed to the operating system when it returns, and returns what the
// C call returns: the bytes printed, or -1 on an output error or a refusal
// (nothing printed).
namespace response {

// "Status: <text>\r\n", as cgi_response_print_status(); NULL (the
// default) means "200 OK". A control byte but the tab, or a NUL byte in a
// view, is refused.
inline int status(Text text = nullptr) noexcept
{
    const detail::TerminatedText c(text);
    return c.refused() ? -1 : cgi_response_print_status(c.c_str());
}

// "Content-Type: <type>\r\n", as cgi_response_print_content_type(); NULL
// prints nothing and returns 0. A control byte but the tab, or a NUL byte
// in a view, is refused.
inline int content_type(Text type) noexcept
{
    const detail::TerminatedText c(type);
    return c.refused() ? -1 : cgi_response_print_content_type(c.c_str());
}

// "Content-Length: <length>\r\n".
inline int content_length(unsigned long length) noexcept
{
    return cgi_response_print_content_length(length);
}

// "\r\n", the blank line that ends the header.
inline int end_headers() noexcept
{
    return cgi_response_print_crlf();
}

// Every byte of text, NUL bytes included, as one unit: no other thread's
// output comes between its bytes. It goes in pieces of at most 64 KiB, one
// write each, so a text of any length is printed without a copy of it
// whole, and the count may need more than an int. A piece that holds NUL
// bytes is copied once, into a wiped buffer. NULL prints nothing and
// returns 0.
inline long long print(Text text) noexcept
{
    if (text.is_null())
        return 0;
    return detail::print_in_pieces(text.view(), detail::print_piece);
}

// The text HTML-escaped, as cgi_response_print_html_escaped(): NULL prints
// nothing and returns 0; a text holding a NUL byte is refused.
inline int print_escaped(Text text) noexcept
{
    const detail::TerminatedText c(text);
    return c.refused() ? -1 : cgi_response_print_html_escaped(c.c_str());
}

// cgi_response_print() itself under a C++ name, so the compiler checks
// the arguments against a literal format. Never pass request text as the
// format: print() it.
#if defined(__GNUC__)
#define VELQUARIN_HPP_STRING(x) #x
#define VELQUARIN_HPP_SYMBOL(prefix, name) VELQUARIN_HPP_STRING(prefix) name
int printf(const char *format, ...) noexcept
    __asm__(VELQUARIN_HPP_SYMBOL(__USER_LABEL_PREFIX__, "cgi_response_print"))
        __attribute__((__format__(__printf__, 1, 2)));
#undef VELQUARIN_HPP_SYMBOL
#undef VELQUARIN_HPP_STRING
#else
inline constexpr auto &printf = cgi_response_print;
#endif

// "<name>: <value>\r\n" for any header the other calls do not write
// (Location, Cache-Control...), as vq_response_print_header() of the
// companion library (link with -lvelquarin-web): refused, with nothing
// printed, when name is not an HTTP token or value holds a control byte
// but the tab, or either holds a NUL byte. Request data placed in a value
// can neither add a header line nor end the header. A NULL value prints
// nothing and returns 0, as content_type() does.
inline int header(Text name, Text value) noexcept
{
    if (value.is_null())
        return 0;
    const detail::TerminatedText c_name(name);
    const detail::TerminatedText c_value(value);
    if (c_name.refused() || c_value.refused())
        return -1;
    return vq_response_print_header(c_name.c_str(), c_value.c_str());
}

// A redirect: the status line (303 See Other unless told otherwise; a
// NULL status is "302 Found", never status()'s "200 OK", which browsers
// would not follow), then "Location: <location>\r\n", in one write, as
// vq_response_print_redirect() (link with -lvelquarin-web). The caller
// ends the header. Refused, with nothing printed, for a NULL location or
// one header() would refuse, or a status status() would refuse. Returns
// the bytes of both lines.
inline int redirect(Text location, Text status_text = "303 See Other") noexcept
{
    if (status_text.is_null())
        status_text = "302 Found";
    const detail::TerminatedText c_location(location);
    const detail::TerminatedText c_status(status_text);
    if (c_location.refused() || c_status.refused())
        return -1;
    return vq_response_print_redirect(c_status.c_str(), c_location.c_str());
}

} // namespace response

// ---- Cookies, the CGI environment and cross-origin requests ------------------

// Everything from here on calls the companion library: a program that uses
// it links with -lvelquarin-web (pkg-config velquarin-web).

// vq_cookies_read()'s results.
enum class CookieResult : std::underlying_type_t<VqResult> {
    ok = VQ_OK,
    error_invalid_argument = VQ_ERROR_INVALID_ARGUMENT,
    error_cookie_too_long = VQ_ERROR_COOKIE_TOO_LONG,
    error_header_too_long = VQ_ERROR_COOKIE_HEADER_TOO_LONG,
};

// The longest cookie (name and value) and header accepted; 0: the
// library's default (4096 and 16384 bytes).
struct CookieLimits {
    std::size_t max_cookie_length = 0;
    std::size_t max_header_length = 0;
};

// One cookie as the browser sent it; views into the Cookies that hold it.
struct Cookie {
    CStringView name;
    CStringView value;
};

struct CookiesRead;

// Owns the cookies of a request and releases them with vq_cookies_free(),
// which wipes every name and value; release() hands them to a caller who
// does the same. Move-only; empty after a move and after a refused read.
// A forward range of Cookie, in the order the header gave them.
class Cookies : public detail::Owner<VqCookies, vq_cookies_free> {
public:
    class iterator {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = Cookie;
        using difference_type = std::ptrdiff_t;
        using reference = Cookie;
        using pointer = void;

        iterator() noexcept = default;
        iterator(const VqCookies *cookies, std::size_t index) noexcept
            : cookies_(cookies), index_(index)
        {}

        Cookie operator*() const noexcept
        {
            const VqCookie *cookie = vq_cookies_at(cookies_, index_);
            return {CStringView(cookie->name), CStringView(cookie->value)};
        }
        iterator &operator++() noexcept
        {
            ++index_;
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(iterator a, iterator b) noexcept { return a.index_ == b.index_; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.index_ != b.index_; }

    private:
        const VqCookies *cookies_ = nullptr;
        std::size_t index_ = 0;
    };

    using Owner::Owner;

    // HTTP_COOKIE, as vq_cookies_read(); a given header, as
    // vq_cookies_parse() (a text holding a NUL byte is
    // error_invalid_argument). Empty unless the result is ok.
    [[nodiscard]] static inline CookiesRead read(CookieLimits limits = {}) noexcept;
    [[nodiscard]] static inline CookiesRead parse(Text header, CookieLimits limits = {}) noexcept;

    // The value of the first cookie named name, byte for byte; compared in
    // place, never copied.
    std::optional<CStringView> value(std::string_view name) const noexcept
    {
        for (std::size_t i = 0; i < size(); ++i) {
            const VqCookie *cookie = vq_cookies_at(get(), i);
            if (detail::key_equals(cookie->name, name))
                return CStringView(cookie->value);
        }
        return std::nullopt;
    }

    std::size_t size() const noexcept { return vq_cookies_count(get()); }
    bool empty() const noexcept { return size() == 0; }
    iterator begin() const noexcept { return iterator(get(), 0); }
    iterator end() const noexcept { return iterator(get(), size()); }

    using Owner::get;
};

// A read's result and the cookies it made:
//     auto [result, cookies] = velquarin::Cookies::read();
struct CookiesRead {
    CookieResult result;
    Cookies cookies;

    explicit operator bool() const noexcept { return result == CookieResult::ok; }
};

namespace detail {

inline VqCookieLimits c_limits(CookieLimits limits) noexcept
{
    return {limits.max_cookie_length, limits.max_header_length};
}

} // namespace detail

inline CookiesRead Cookies::read(CookieLimits limits) noexcept
{
    const VqCookieLimits c = detail::c_limits(limits);
    VqCookies *cookies = nullptr;
    const VqResult result = vq_cookies_read(&cookies, &c);
    return {static_cast<CookieResult>(result), Cookies(cookies)};
}

inline CookiesRead Cookies::parse(Text header, CookieLimits limits) noexcept
{
    const detail::TerminatedText text(header);
    if (text.refused())
        return {CookieResult::error_invalid_argument, Cookies()};
    const VqCookieLimits c = detail::c_limits(limits);
    VqCookies *cookies = nullptr;
    const VqResult result = vq_cookies_parse(&cookies, text.c_str(), &c);
    return {static_cast<CookieResult>(result), Cookies(cookies)};
}

enum class SameSite : std::underlying_type_t<VqSameSite> {
    lax = VQ_SAME_SITE_LAX,
    strict = VQ_SAME_SITE_STRICT,
    none = VQ_SAME_SITE_NONE, // needs secure
};

// What a Set-Cookie line says beside the name and value; the defaults are
// "Path=/; Secure; HttpOnly; SameSite=Lax", a cookie that ends with the
// browser session.
struct CookieOptions {
    std::string_view path = "/";
    std::optional<std::string_view> domain = std::nullopt; // none: only the host that set it
    std::int64_t max_age = 0;                              // seconds, 1 or more; 0: no Max-Age
    std::int64_t expires = 0; // seconds since 1970 UTC, 1 or more; 0: no Expires
    SameSite same_site = SameSite::lax;
    bool secure = true;
    bool http_only = true;
};

namespace detail {

// The options as the C call takes them, with the texts made C strings
// for one call.
class CCookieOptions {
public:
    explicit CCookieOptions(const CookieOptions &options) noexcept
        : path_(options.path), domain_(options.domain.value_or(std::string_view()))
    {
        options_.path = path_.c_str();
        options_.domain = options.domain ? domain_.c_str() : nullptr;
        options_.max_age = options.max_age;
        options_.expires = options.expires;
        options_.same_site = static_cast<VqSameSite>(options.same_site);
        options_.flags =
            (options.secure ? 0u : static_cast<unsigned>(VQ_COOKIE_WITHOUT_SECURE)) |
            (options.http_only ? 0u : static_cast<unsigned>(VQ_COOKIE_WITHOUT_HTTP_ONLY));
    }
    bool refused() const noexcept { return path_.refused() || domain_.refused(); }
    const VqCookieOptions *get() const noexcept { return &options_; }

private:
    TerminatedText path_;
    TerminatedText domain_;
    VqCookieOptions options_{};
};

} // namespace detail

namespace response {

// "Set-Cookie: <name>=<value>; ...\r\n", as vq_response_print_cookie():
// refused, with nothing printed, for a name that is not a token, a value
// outside RFC 6265's cookie-octets, a NULL value, a NUL byte in any text,
// or a "__Secure-" or "__Host-" name whose rules the options break.
inline int cookie(Text name, Text value, const CookieOptions &options = {}) noexcept
{
    const detail::TerminatedText c_name(name);
    const detail::TerminatedText c_value(value);
    const detail::CCookieOptions c_options(options);
    if (c_name.refused() || c_value.refused() || c_options.refused())
        return -1;
    return vq_response_print_cookie(c_name.c_str(), c_value.c_str(), c_options.get());
}

// The line that makes a browser drop the cookie, as
// vq_response_print_cookie_deletion(): give the options it was set with
// (their max_age and expires are not used).
inline int delete_cookie(Text name, const CookieOptions &options = {}) noexcept
{
    const detail::TerminatedText c_name(name);
    const detail::CCookieOptions c_options(options);
    if (c_name.refused() || c_options.refused())
        return -1;
    return vq_response_print_cookie_deletion(c_name.c_str(), c_options.get());
}

} // namespace response

// The CGI meta-variables the core does not read, each only when the
// server set it in its form (see vq_request_remote_addr(3)); the views
// borrow from the environment, valid until the program changes it.
namespace environment {

namespace detail {

inline std::optional<CStringView> optional_view(const char *text) noexcept
{
    return velquarin::detail::optional_view_of(text);
}

inline std::optional<std::uint16_t> optional_port(int port) noexcept
{
    if (port < 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

} // namespace detail

inline std::optional<CStringView> remote_addr() noexcept
{
    return detail::optional_view(vq_request_remote_addr());
}
inline std::optional<std::uint16_t> remote_port() noexcept
{
    return detail::optional_port(vq_request_remote_port());
}
inline std::optional<CStringView> path_info() noexcept
{
    return detail::optional_view(vq_request_path_info());
}
inline std::optional<CStringView> script_name() noexcept
{
    return detail::optional_view(vq_request_script_name());
}
inline std::optional<CStringView> server_name() noexcept
{
    return detail::optional_view(vq_request_server_name());
}
inline std::optional<std::uint16_t> server_port() noexcept
{
    return detail::optional_port(vq_request_server_port());
}
inline std::optional<CStringView> server_protocol() noexcept
{
    return detail::optional_view(vq_request_server_protocol());
}
inline std::optional<CStringView> request_uri() noexcept
{
    return detail::optional_view(vq_request_uri());
}
// True when HTTPS is "on" or "1": the request came over TLS.
inline bool https() noexcept
{
    return vq_request_https() != 0;
}

// A request header by its HTTP name, as vq_request_header(): "User-Agent"
// reads HTTP_USER_AGENT. Never "Proxy"; nothing for a name holding a NUL
// byte, '_' or a mark other than '-'.
inline std::optional<CStringView> header(Text name) noexcept
{
    const velquarin::detail::TerminatedText c(name);
    if (c.refused())
        return std::nullopt;
    return detail::optional_view(vq_request_header(c.c_str()));
}

// True when another site sent this request and it may change state, as
// vq_request_check_origin() tells: answer it with 403 and do nothing.
[[nodiscard]] inline bool cross_origin() noexcept
{
    return vq_request_check_origin() == VQ_ERROR_CROSS_ORIGIN;
}

} // namespace environment

} // namespace velquarin

#if __cplusplus >= 202002L
// The pairs borrow from the request, not from the range object, which is
// a pointer: algorithms may hand back iterators into a temporary range.
template <> inline constexpr bool std::ranges::enable_borrowed_range<velquarin::Pairs> = true;
template <> inline constexpr bool std::ranges::enable_view<velquarin::Pairs> = true;
#endif

// ---- Forms as UTF-8 text (libvelquarin-web) --------------------------------
// The companion library's form parse. Only a program that calls these
// needs -lvelquarin-web (pkg-config velquarin-web, CMake velquarin::web).

namespace velquarin {

// What became of one field, as VqFormFieldStatus.
enum class FieldStatus : std::underlying_type_t<VqFormFieldStatus> {
    ok = VQ_FORM_FIELD_OK,
    replaced = VQ_FORM_FIELD_REPLACED, // the lossy parse put U+FFFD in it
    bad_escape = VQ_FORM_FIELD_BAD_ESCAPE,
    not_utf8 = VQ_FORM_FIELD_NOT_UTF8,
    nul = VQ_FORM_FIELD_NUL,
};

// One field, borrowed from its Form: a side the strict parse refused is
// empty, and status says why (the key's fault before the value's).
struct FormField {
    std::optional<CStringView> key;
    std::optional<CStringView> value;
    FieldStatus status = FieldStatus::ok;

    // Key and value are both text (replacements included).
    bool is_text() const noexcept { return key.has_value() && value.has_value(); }
};

namespace detail {

inline FormField form_field_of(const VqFormField &field) noexcept
{
    return {optional_view_of(field.key), optional_view_of(field.value),
            static_cast<FieldStatus>(field.status)};
}

// index must be below the form's count.
inline FormField form_field_at(const VqForm *form, std::size_t index) noexcept
{
    return form_field_of(*vq_form_field(form, index));
}

inline bool field_key_equals(const VqFormField &field, std::string_view key) noexcept
{
    return field.key != nullptr && field.key_length == key.size() &&
           (key.empty() || std::memcmp(field.key, key.data(), key.size()) == 0);
}

} // namespace detail

struct FormParse;

// Owns a VqForm and releases it with vq_form_free(), which wipes every key
// and value; release() hands it to a caller who does the same. Move-only;
// empty after a move and after a failed parse. Fields are in source order,
// duplicates included; everything handed out is borrowed from the record
// and lives as long as this owner holds it.
class Form : public detail::Owner<VqForm, vq_form_free> {
public:
    using Owner::Owner;

    // vq_form_parse() and vq_form_parse_lossy() of the request's form
    // text, under the limits given (VQ_FORM_LIMITS_DEFAULTS otherwise).
    [[nodiscard]] static inline FormParse parse(const Request &request) noexcept;
    [[nodiscard]] static inline FormParse parse(const Request &request,
                                                const VqFormLimits &limits) noexcept;
    [[nodiscard]] static inline FormParse parse_lossy(const Request &request) noexcept;
    [[nodiscard]] static inline FormParse parse_lossy(const Request &request,
                                                      const VqFormLimits &limits) noexcept;

    std::size_t size() const noexcept { return vq_form_count(get()); }
    bool empty() const noexcept { return size() == 0; }

    // The field at index; nullopt from size() on.
    std::optional<FormField> field(std::size_t index) const noexcept
    {
        const VqFormField *found = vq_form_field(get(), index);
        if (found == nullptr)
            return std::nullopt;
        return detail::form_field_of(*found);
    }

    // The first field whose key equals key exactly, compared in place; a
    // key holding a NUL byte matches nothing, as no stored key holds one.
    std::optional<FormField> find(std::string_view key) const noexcept
    {
        for (std::size_t i = 0, n = size(); i < n; ++i) {
            const VqFormField *candidate = vq_form_field(get(), i);
            if (detail::field_key_equals(*candidate, key))
                return detail::form_field_of(*candidate);
        }
        return std::nullopt;
    }

    // The value of find()'s field: nullopt when there is none or its value
    // was refused (find() tells the two apart).
    std::optional<CStringView> get(std::string_view key) const noexcept
    {
        const std::optional<FormField> found = find(key);
        return found ? found->value : std::nullopt;
    }

    // The value of find()'s field as a number from min to max, read with
    // std::from_chars: the whole value, in base 10 for an integer, no sign
    // but '-', no space; nullopt when absent, refused, malformed, out of
    // the type's range or out of [min, max] (NaN is never inside). For a
    // floating-point T, from_chars is the C++ library's own (libstdc++ 11
    // and later); for an integer, the header's.
    template <typename T>
    std::optional<T> value_as(std::string_view key, T min, T max) const noexcept
    {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>,
                      "value_as reads numbers: an integer or floating-point type");
        const std::optional<CStringView> text = get(key);
        if (!text || text->empty())
            return std::nullopt;
        T number{};
        const char *const end = text->data() + text->size();
        const std::from_chars_result read = std::from_chars(text->data(), end, number);
        if (read.ec != std::errc() || read.ptr != end || !(number >= min && number <= max))
            return std::nullopt;
        return number;
    }

    // No field was refused: every key and value is text.
    bool all_text() const noexcept
    {
        for (std::size_t i = 0, n = size(); i < n; ++i) {
            const VqFormField *field = vq_form_field(get(), i);
            if (field->key == nullptr || field->value == nullptr)
                return false;
        }
        return true;
    }

    // The fields in order: a random-access range of FormField values.
    using iterator = detail::IndexIterator<VqForm, FormField, detail::form_field_at>;

    iterator begin() const noexcept { return {get(), 0}; }
    iterator end() const noexcept { return {get(), size()}; }

    // The record, still owned by this form.
    using Owner::get;

private:
    using Parser = VqResult (*)(const CgiRequest *, const VqFormLimits *, VqForm **) noexcept;
    static inline FormParse run(Parser parser, const Request &request,
                                const VqFormLimits *limits) noexcept;
};

// A parse's result and the form it made, together:
//     auto [result, form] = velquarin::Form::parse(request);
struct FormParse {
    VqResult result;
    Form form;

    explicit operator bool() const noexcept { return result == VQ_OK; }
};

inline FormParse Form::run(Parser parser, const Request &request,
                           const VqFormLimits *limits) noexcept
{
    VqForm *form = nullptr;
    const VqResult result = parser(request.get(), limits, &form);
    return {result, Form(form)};
}

inline FormParse Form::parse(const Request &request) noexcept
{
    return run(vq_form_parse, request, nullptr);
}

inline FormParse Form::parse(const Request &request, const VqFormLimits &limits) noexcept
{
    return run(vq_form_parse, request, &limits);
}

inline FormParse Form::parse_lossy(const Request &request) noexcept
{
    return run(vq_form_parse_lossy, request, nullptr);
}

inline FormParse Form::parse_lossy(const Request &request, const VqFormLimits &limits) noexcept
{
    return run(vq_form_parse_lossy, request, &limits);
}

} // namespace velquarin

// ---- multipart/form-data uploads ---------------------------------------
// These need the companion library: link with -lvelquarin-web
// (pkg-config velquarin-web) when a program uses them.

namespace velquarin {

// One part of a multipart form. name, filename and content_type are owned
// by the Multipart that gave the part; data views the request body. Both
// live while the Multipart and the Request live.
struct Part {
    CStringView name;
    std::optional<CStringView> filename;     // absent: a text field
    std::optional<CStringView> content_type; // absent: no Content-Type line
    std::string_view data;                   // the content, any bytes, not a copy
};

namespace detail {

// index must be below the parse's count.
inline Part part_at(const VqMultipart *multipart, std::size_t index) noexcept
{
    const VqMultipartPart *part = vq_multipart_get_part(multipart, index);
    return {CStringView(part->name), optional_view_of(part->filename),
            optional_view_of(part->content_type), std::string_view(part->data, part->length)};
}

} // namespace detail

// Owns what vq_multipart_parse() made and releases it with
// vq_multipart_free(), which wipes it; release() hands it to a caller who
// does the same. The body stays the Request's. Move-only; empty after a
// move and after a refused parse. A random-access range of Part in body
// order.
class Multipart : public detail::Owner<VqMultipart, vq_multipart_free> {
public:
    using iterator = detail::IndexIterator<VqMultipart, Part, detail::part_at>;

    using Owner::Owner;

    iterator begin() const noexcept { return iterator(get(), 0); }
    iterator end() const noexcept { return iterator(get(), size()); }
    std::size_t size() const noexcept { return vq_multipart_count(get()); }
    bool empty() const noexcept { return size() == 0; }
    // index must be below size().
    Part operator[](std::size_t index) const noexcept { return detail::part_at(get(), index); }

    // The first part named name, as vq_multipart_find(); a name holding a
    // NUL byte names no part.
    std::optional<Part> find(std::string_view name) const noexcept
    {
        for (const Part part : *this)
            if (std::string_view(part.name) == name)
                return part;
        return std::nullopt;
    }

    // The text fields (the parts without a filename) as a Form, as
    // vq_multipart_form() and vq_multipart_form_lossy() make it, under
    // limits (VQ_FORM_LIMITS_DEFAULTS when nullptr); file parts stay here.
    FormParse form(const VqFormLimits *limits = nullptr) const noexcept
    {
        VqForm *made = nullptr;
        const VqResult result = vq_multipart_form(get(), limits, &made);
        return {result, Form(made)};
    }
    FormParse form_lossy(const VqFormLimits *limits = nullptr) const noexcept
    {
        VqForm *made = nullptr;
        const VqResult result = vq_multipart_form_lossy(get(), limits, &made);
        return {result, Form(made)};
    }

    // The parse, still owned by this object.
    using Owner::get;
};

// A parse's result code and what it made, together:
//     auto [result, form] = velquarin::parse_multipart(request);
struct MultipartResult {
    VqResult result;
    Multipart multipart;

    explicit operator bool() const noexcept { return result == VQ_OK; }
};

// vq_multipart_parse() over the request's body; limits NULL: the defaults.
inline MultipartResult parse_multipart(const Request &request,
                                       const VqMultipartLimits *limits = nullptr) noexcept
{
    VqMultipart *parts = nullptr;
    const VqResult result = vq_multipart_parse(request.get(), limits, &parts);
    return {result, Multipart(parts)};
}

inline MultipartResult parse_multipart(const Request &request,
                                       const VqMultipartLimits &limits) noexcept
{
    return parse_multipart(request, &limits);
}

} // namespace velquarin

#endif /* VELQUARIN_HPP */
