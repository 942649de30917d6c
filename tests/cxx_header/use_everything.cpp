// SPDX-License-Identifier: ISC
// Calls everything velquarin.hpp declares, so that compiling this file
// under every standard, compiler and exception mode compiles the whole
// header; its checks are static, nothing here is run. Without std::string
// (WITHOUT_STD_STRING) the object shows what the header itself needs from
// other objects.
#include <velquarin.hpp>

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>

namespace vq = velquarin;

// Owners move and never copy.
static_assert(!std::is_copy_constructible_v<vq::Request> &&
              !std::is_copy_assignable_v<vq::Request>);
// These traits also cover the destructor, as they construct and destroy an object: a destructor
// that may throw fails here too.
static_assert(std::is_nothrow_move_constructible_v<vq::Request> &&
              std::is_nothrow_move_assignable_v<vq::Request>);
static_assert(!std::is_copy_constructible_v<vq::String> && !std::is_copy_assignable_v<vq::String>);
static_assert(std::is_nothrow_move_constructible_v<vq::String> &&
              std::is_nothrow_move_assignable_v<vq::String>);

// A temporary String hands out no view of the bytes it is about to wipe.
template <typename T, typename = void> struct HasView : std::false_type {};
// The template argument picks the value category under test: std::declval gives an lvalue for
// const vq::String & and an rvalue for plain vq::String. Where view() can't be called on that
// category, std::void_t drops this specialization and the false primary remains.
template <typename T>
struct HasView<T, std::void_t<decltype(std::declval<T>().view())>> : std::true_type {};
template <typename T, typename = void> struct HasCString : std::false_type {};
template <typename T>
struct HasCString<T, std::void_t<decltype(std::declval<T>().c_str())>> : std::true_type {};
// The positive half is the control: were view() renamed, the negated half alone would still pass,
// for the wrong reason.
static_assert(HasView<const vq::String &>::value && !HasView<vq::String>::value);
static_assert(HasCString<const vq::String &>::value && !HasCString<vq::String>::value);
// The implicit conversion is a separate path from view() and c_str(), so it needs its own pair of
// checks.
static_assert(!std::is_convertible_v<vq::String &&, std::string_view>);
static_assert(std::is_convertible_v<const vq::String &, std::string_view>);

// The scoped enumerations share the C types' representation.
static_assert(
    std::is_same_v<std::underlying_type_t<vq::Method>, std::underlying_type_t<CgiRequestMethod>>);
// Only the size is compared here, which is weaker than the exact underlying type asked of
// vq::Method above.
static_assert(sizeof(vq::Result) == sizeof(CgiRequestResult));

// A CStringView is a std::string_view that keeps its NUL: it cannot lose
// its end; the pairs' views still convert to plain ones.
template <typename T, typename = void> struct CanRemoveSuffix : std::false_type {};
// The call is tried on a non-const lvalue because remove_suffix changes the view it is called on;
// a const T would give false for std::string_view too.
template <typename T>
struct CanRemoveSuffix<T, std::void_t<decltype(std::declval<T &>().remove_suffix(1))>>
    : std::true_type {};
static_assert(std::is_base_of_v<std::string_view, vq::CStringView>);
// Plain std::string_view must yield true, which proves that the detector can find the member at
// all.
static_assert(!CanRemoveSuffix<vq::CStringView>::value && CanRemoveSuffix<std::string_view>::value);
static_assert(std::is_convertible_v<decltype(vq::Pair::key), std::optional<std::string_view>>);
// std::is_same_v is exact: a return type of std::string_view would fail, although it is the base
// of CStringView.
static_assert(std::is_same_v<decltype(std::declval<vq::Request &>().query_str()), vq::CStringView>);

// What every text function takes.
static_assert(std::is_convertible_v<const char *, vq::Text>);
static_assert(std::is_convertible_v<const std::string &, vq::Text>);
static_assert(std::is_convertible_v<std::string_view, vq::Text>);
static_assert(std::is_convertible_v<const vq::String &, vq::Text>);
// CStringView is also a std::string_view through its base. An ambiguous conversion makes
// is_convertible false, so this fails if a new Text constructor fits both equally well.
static_assert(std::is_convertible_v<vq::CStringView, vq::Text>);

using PairIterator = vq::Pairs::iterator;
// An iterator without the nested types that std::iterator_traits reads has no value_type there and
// stops the build. std::count_if in use_request depends on the same traits.
static_assert(std::is_same_v<std::iterator_traits<PairIterator>::value_type, vq::Pair>);
#if __cplusplus >= 202002L
// Concepts and ranges exist from C++20 on, so these checks are left out of a C++17 build.
static_assert(std::forward_iterator<PairIterator>);
static_assert(std::ranges::forward_range<vq::Pairs>);
// A borrowed range lets its iterators outlive the range object. use_request relies on it:
// std::ranges::find_if on the temporary from pairs() would otherwise return std::ranges::dangling,
// which can't be compared with end().
static_assert(std::ranges::borrowed_range<vq::Pairs> && std::ranges::view<vq::Pairs>);
#endif

// Every call is noexcept.
static_assert(
    noexcept(vq::Request::read()) &&noexcept(vq::url_decode("")) &&noexcept(vq::response::print(
        "")) &&noexcept(vq::response::printf("%s", "")) &&noexcept(vq::response::header("a", "b")));

// With external linkage these uncalled functions are still emitted into the object; static ones
// could be dropped as unused. Declaring them first satisfies -Wmissing-declarations.
int use_request();
int use_strings();
long long use_response();
long long use_std_string();

int use_request()
{
    // The bindings name the members of a hidden ReadResult held by value, so request stays an
    // owner that can be moved from and assigned to further down.
    auto [result, request] = vq::Request::read();
    if (!request)
        return static_cast<int>(result);
    // A restriction must be accepted both as a constant of the C interface and as a
    // brace-initialized vq::Restriction; read_body below gets the same two forms.
    vq::ReadResult restricted = vq::Request::read(CGI_REQUEST_RESTRICT_POST);
    vq::ReadResult own = vq::Request::read(vq::Restriction{vq::Method::get, 1024});
    vq::ReadResult staged = vq::Request::read_headers();
    // The three read_body calls cover its argument forms and are no model for an order of calls at
    // run time.
    int total = static_cast<int>(staged.request.read_body());
    total += static_cast<int>(staged.request.read_body(CGI_REQUEST_RESTRICT_GET));
    total += static_cast<int>(staged.request.read_body(vq::Restriction{vq::Method::none, 1}));
    if (restricted && own)
        total += 1;

    if (request.parse() != vq::Result::ok)
        return 1;
    total += request.method() == vq::Method::post ? 1 : 0;
    total += request.content_type() == vq::ContentType::text_html ? 1 : 0;
    total += static_cast<int>(request.content_type_str().size() + request.query_str().size() +
                              request.data().size() + request.data_length());
    // Both iterators must come from one range, so the pairs are kept in a variable rather than
    // asked for twice. The lambda counts pairs that have a key but no value.
    const vq::Pairs pairs = request.pairs();
    total += static_cast<int>(std::count_if(pairs.begin(), pairs.end(), [](const vq::Pair &pair) {
        return pair.key.has_value() && !pair.value.has_value();
    }));
    // The loop variable is a copy, which compiles whether the iterator yields a value or a
    // reference.
    for (const vq::Pair pair : request.pairs())
        total += static_cast<int>(pair.key.value_or("").size());
#if __cplusplus >= 202002L
    total += static_cast<int>(std::ranges::distance(request.pairs()));
    // An empty optional compares unequal to "x", so the lambda needs no has_value() test first.
    total += std::ranges::find_if(request.pairs(), [](const vq::Pair &pair) {
                 return pair.value == "x";
             }) != request.pairs().end();
#endif
    const vq::FormValue name = request.value("name");
    // The bools promote to int in the sum, so all four queries are used and none draws a warning
    // for a discarded result.
    total += name.absent() + name.undecodable() + name.has_value() + static_cast<bool>(name);
    // The fallback may be a C string or a view. The first result is wrapped in std::string_view
    // before its size is asked, so it may be either; the second must have size() itself.
    total += static_cast<int>((*name).size() + std::string_view(name.value_or("?")).size() +
                              name.value_or(std::string_view("?")).size());
    total += name.c_str() != nullptr;

    // Moving out and back uses both the move constructor and the move assignment, and leaves
    // request owning the record again.
    vq::Request moved = std::move(request);
    request = std::move(moved);
    // Between release() and reset() no object owns the record, so a return placed between them
    // would leak it.
    CgiRequest *raw = request.release();
    request.reset(raw);
    total += request.get() != nullptr;
    return total;
}

int use_strings()
{
    const vq::String decoded = vq::url_decode("a+b");
    // The view covers "a b" of a longer literal: the byte after its end is '&', not NUL.
    vq::String encoded = vq::url_encode(std::string_view("a b&c", 3));
    vq::String escaped = vq::html_escape(decoded.view());
    vq::String again = vq::html_escape(decoded);
    escaped = std::move(again);
    encoded.reset();
    // After release() the string is the caller's, and it goes to cgi_util_zero_free_str, as a
    // string from the C interface does. escaped no longer holds it, so its destructor can't free
    // it again.
    char *raw = escaped.release();
    cgi_util_zero_free_str(raw);
    // This compiles because decoded is an lvalue, and the view holds good while decoded lives.
    const std::string_view view = decoded;
    return static_cast<int>(view.size() + decoded.view().size()) + (decoded.c_str() != nullptr) +
           static_cast<bool>(encoded);
}

// Adding each result to a returned sum uses them all, so a [[nodiscard]] on one of them draws no
// warning.
long long use_response()
{
    long long total = vq::response::status();
    total += vq::response::status("404 Not Found");
    total += vq::response::content_type("text/html");
    total += vq::response::content_length(12UL);
    total += vq::response::header("Cache-Control", "no-store");
    total += vq::response::redirect("/done");
    // Text arguments convert one by one, so a view and a C string may stand in the same call.
    total += vq::response::redirect(std::string_view("/done"), "302 Found");
    total += vq::response::end_headers();
    total += vq::response::print("body");
    // The length counts, not the literal's end: the text here is "bo".
    total += vq::response::print(std::string_view("body", 2));
    total += vq::response::print_escaped("<b>");
    total += vq::response::printf("%d %s\n", 42, "x");
    return total;
}

#ifndef WITHOUT_STD_STRING
// Only this definition depends on WITHOUT_STD_STRING. The declaration above stays in both builds,
// which is harmless as nothing calls the function.
long long use_std_string()
{
    const std::string text = "a b";
    const vq::String encoded = vq::url_encode(text);
    long long total = vq::response::print(text) + vq::response::print_escaped(text);
    total += vq::response::header("X-A", text) + vq::response::status(text);
    return total + static_cast<bool>(encoded);
}
#endif

// ---- Cookies and the CGI environment (the companion library) ----------------

static_assert(!std::is_copy_constructible_v<vq::Cookies> &&
              !std::is_copy_assignable_v<vq::Cookies>);
static_assert(std::is_nothrow_move_constructible_v<vq::Cookies> &&
              std::is_nothrow_move_assignable_v<vq::Cookies>);
static_assert(sizeof(vq::CookieResult) == sizeof(VqResult));
static_assert(std::is_same_v<std::iterator_traits<vq::Cookies::iterator>::value_type, vq::Cookie>);
#if __cplusplus >= 202002L
// Cookies owns its entries, so unlike Pairs it is not required to be a view or a borrowed range.
static_assert(std::forward_iterator<vq::Cookies::iterator>);
static_assert(std::ranges::forward_range<vq::Cookies>);
#endif
// The operand of noexcept is not evaluated, so no call is made here.
static_assert(noexcept(vq::Cookies::read()) &&noexcept(vq::response::cookie("a", "b")) &&noexcept(
    vq::environment::header("User-Agent")) &&noexcept(vq::environment::cross_origin()));

int use_cookies();
int use_environment();

int use_cookies()
{
    auto [result, cookies] = vq::Cookies::read();
    if (!cookies)
        return static_cast<int>(result);
    vq::CookiesRead parsed = vq::Cookies::parse("a=1; b=2", vq::CookieLimits{64, 1024});
    int total = parsed ? 1 : 0;
    total += static_cast<int>(cookies.size()) + cookies.empty();
    for (const vq::Cookie cookie : cookies)
        total += static_cast<int>(cookie.name.size() + cookie.value.size());
    total += static_cast<int>(std::distance(cookies.begin(), cookies.end()));
    total += static_cast<int>(cookies.value("a").value_or("").size());
    // The view is the "a" of "ab", a name with no NUL byte after it.
    total += cookies.value(std::string_view("ab", 1)).has_value();

    // The members are set one at a time because designated initializers are not part of C++17.
    vq::CookieOptions options;
    options.path = "/app";
    options.domain = "example.org";
    options.max_age = 60;
    options.expires = 1;
    options.same_site = vq::SameSite::strict;
    options.secure = true;
    options.http_only = false;
    // Browsers accept a __Host- name only with Path=/ and no Domain, so this call goes without the
    // options above, which set both otherwise.
    total += vq::response::cookie("__Host-sid", "v");
    total += vq::response::cookie(std::string_view("pref"), std::string_view("1"), options);
    // A browser matches a cookie by name, domain and path, hence the same options for deleting it
    // as for setting it.
    total += vq::response::delete_cookie("pref", options);
    total += vq::response::delete_cookie("__Host-sid");

    vq::Cookies moved = std::move(cookies);
    cookies = std::move(moved);
    VqCookies *raw = cookies.release();
    cookies.reset(raw);
    total += cookies.get() != nullptr;
    return total;
}

int use_environment()
{
    int total = vq::environment::https() ? 1 : 0;
    total += vq::environment::cross_origin() ? 1 : 0;
    // A braced list in a range-based for must deduce one element type, so this also proves that
    // header() returns the same type as the named variables.
    for (const auto &text :
         {vq::environment::remote_addr(), vq::environment::path_info(),
          vq::environment::script_name(), vq::environment::server_name(),
          vq::environment::server_protocol(), vq::environment::request_uri(),
          vq::environment::header("User-Agent"), vq::environment::header(std::string_view("Host"))})
        total += static_cast<int>(text.value_or("").size());
    // An absent port counts as 0.
    total +=
        vq::environment::remote_port().value_or(0) + vq::environment::server_port().value_or(0);
    return total;
}

// ---- Forms as UTF-8 text (libvelquarin-web) ------------------------------------

static_assert(!std::is_copy_constructible_v<vq::Form> && !std::is_copy_assignable_v<vq::Form>);
static_assert(std::is_nothrow_move_constructible_v<vq::Form> &&
              std::is_nothrow_move_assignable_v<vq::Form>);
static_assert(sizeof(vq::FieldStatus) == sizeof(VqFormFieldStatus));
#if __cplusplus >= 202002L
// Form is held to a stronger iterator category than Pairs and Cookies, in line with its access by
// index through field().
static_assert(std::random_access_iterator<vq::Form::iterator>);
#endif

// The request is const on purpose: parsing a form from it must not need write access.
long long use_form(const vq::Request &request)
{
    auto [result, form] = vq::Form::parse(request);
    vq::FormParse limited = vq::Form::parse(request, VQ_FORM_LIMITS_DEFAULTS);
    vq::FormParse lossy = vq::Form::parse_lossy(request);
    const VqFormLimits limits = {10, 20, 30};
    lossy = vq::Form::parse_lossy(request, limits);
    // result is added without a cast, so it must convert to an integer by itself, which a scoped
    // enumeration such as vq::Result does not.
    long long total = result + static_cast<bool>(limited) + static_cast<long long>(form.size());
    total += form.empty() + form.all_text() + static_cast<bool>(form.get("a"));
    if (const std::optional<vq::FormField> field = form.field(0))
        total += field->is_text() + static_cast<int>(field->status) +
                 static_cast<long long>(field->key.value_or(vq::CStringView()).size());
    total += static_cast<bool>(form.find(std::string_view("k", 1)));
    // A template body is fully checked only when instantiated, so value_as is used with a signed
    // and an unsigned type.
    total += form.value_as<int>("n", -5, 5).value_or(0);
    total += form.value_as<unsigned long>("u", 0UL, 9UL).value_or(0UL);
    total +=
        std::count_if(form.begin(), form.end(), [](const vq::FormField &f) { return f.is_text(); });
    // The pointer passes from lossy.form to moved and from there to vq_form_free. Each release()
    // leaves its owner empty, so no destructor frees that form again and the last term of the sum
    // is 0.
    vq::Form moved = std::move(limited.form);
    moved.reset(lossy.form.release());
    vq_form_free(moved.release());
    return total + (form.get() != nullptr) + static_cast<bool>(moved);
}
