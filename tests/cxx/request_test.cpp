// SPDX-License-Identifier: ISC
// velquarin::Request over the C record: a read's result and request
// together under each restriction, ownership across moves (a double free
// or a leak fails the sanitizer and memcheck builds), the pairs as a range
// against the C list, and lookups that tell an absent key from a value
// that did not decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <version>

#include "support/cgi_input.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;
using velquarin_test::CgiInput;
using namespace std::string_literals;

// Checks the C++ request owner and the views it gives out against the C record underneath. A test
// describes a request to CgiInput, which has to be in place while the read runs, and then
// questions the resulting vq::Request, in places comparing it with the C functions called on the
// same record. Pairs and values exist only once a parse has run, so those tests start from
// parsed_get, which reads and parses in one go. Views point into the record, so the owner must
// outlive them.
std::optional<std::string_view> optional_of(const char *text)
{
    // Null and empty stay distinct: null becomes nullopt, while an empty string becomes a present,
    // empty view. Building a string_view from a null pointer would be undefined.
    return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

// A GET request with this query string, read and parsed.
vq::Request parsed_get(const char *query)
{
    // The variables are the method, content type, query string and content length, in that order.
    // They go away when this helper returns, yet the record stays usable.
    const CgiInput input({"GET", nullptr, query, nullptr}, "");
    auto [result, request] = vq::Request::read();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_EQ(result, vq::Result::ok);
    EXPECT_EQ(request.parse(), vq::Result::ok);
    // The explicit move is needed: request is a structured binding that names a part of the read's
    // result, not a local object, so return would not move it by itself.
    return std::move(request);
}

// ---- Reading ----------------------------------------------------------------

TEST(CxxRequestRead, ResultAndRequestComeTogether)
{
    // Both records set a limit of three bytes. The lambdas below capture them by reference, so
    // they must live as long as the table.
    const CgiRequestRestrict own_c{CGI_REQUEST_METHOD_NONE, 3};
    const vq::Restriction own_cxx{vq::Method::post, 3};
    struct Case {
        const char *name;
        velquarin_test::CgiVariables<const char *> variables;
        std::string body;
        // Kept as a callable so that the read happens in the loop, after the row's CgiInput has
        // been set up, and not while the table is being built.
        std::function<vq::ReadResult()> read;
        vq::Result result;
        std::string data; // the body read, when result is ok
    };
    // The limit is inclusive: with three allowed, a length of 3 is read and 4 is refused. A length
    // of "abc" is a content length error, whereas a valid length of 10 with only three bytes sent
    // is a read error. HEAD is refused even by the defaults, which accept both GET and POST.
    const Case cases[] = {
        {"GET, defaults",
         {"GET", nullptr, "a=1", nullptr},
         "",
         [] { return vq::Request::read(); },
         vq::Result::ok,
         ""},
        {"POST, defaults",
         {"POST", nullptr, nullptr, "3"},
         "a=1",
         [] { return vq::Request::read(); },
         vq::Result::ok,
         "a=1"},
        {"HEAD, defaults",
         {"HEAD", nullptr, nullptr, nullptr},
         "",
         [] { return vq::Request::read(); },
         vq::Result::error_method,
         ""},
        {"POST, restricted to GET",
         {"POST", nullptr, nullptr, "3"},
         "a=1",
         [] { return vq::Request::read(CGI_REQUEST_RESTRICT_GET); },
         vq::Result::error_method,
         ""},
        {"GET, restricted to GET",
         {"GET", nullptr, nullptr, nullptr},
         "",
         [] { return vq::Request::read(CGI_REQUEST_RESTRICT_GET); },
         vq::Result::ok,
         ""},
        {"GET, restricted to POST",
         {"GET", nullptr, nullptr, nullptr},
         "",
         [] { return vq::Request::read(CGI_REQUEST_RESTRICT_POST); },
         vq::Result::error_method,
         ""},
        {"POST, restricted to POST",
         {"POST", nullptr, nullptr, "2"},
         "xy",
         [] { return vq::Request::read(CGI_REQUEST_RESTRICT_POST); },
         vq::Result::ok,
         "xy"},
        {"POST, explicit defaults",
         {"POST", nullptr, nullptr, "abc"},
         "",
         [] { return vq::Request::read(CGI_REQUEST_RESTRICT_DEFAULTS); },
         vq::Result::error_content_length,
         ""},
        {"own C record, over its limit",
         {"POST", nullptr, nullptr, "4"},
         "a=12",
         [&] { return vq::Request::read(own_c); },
         vq::Result::error_content_length,
         ""},
        {"own C++ record, at its limit",
         {"POST", nullptr, nullptr, "3"},
         "a=1",
         [&] { return vq::Request::read(own_cxx); },
         vq::Result::ok,
         "a=1"},
        {"own C++ record refuses GET",
         {"GET", nullptr, nullptr, nullptr},
         "",
         [&] { return vq::Request::read(own_cxx); },
         vq::Result::error_method,
         ""},
        {"body ends early",
         {"POST", nullptr, nullptr, "10"},
         "a=1",
         [] { return vq::Request::read(); },
         vq::Result::error_read,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CgiInput input(c.variables, c.body);
        auto [result, request] = c.read();
        EXPECT_EQ(result, c.result);
        // The owner holds a record exactly when the read succeeded, so a caller may test either
        // one.
        EXPECT_EQ(static_cast<bool>(request), result == vq::Result::ok);
        // After a failed read the owner is empty and answers with an empty view, which is why
        // failing rows expect "" even when a body was sent.
        EXPECT_EQ(request.data(), c.data);
    }
}

TEST(CxxRequestRead, StagesOneByOne)
{
    {
        const CgiInput input({"POST", "text/plain", "q=1", "5"}, "a=b&c");
        auto [result, request] = vq::Request::read_headers();
        ASSERT_EQ(result, vq::Result::ok);
        // The pointer is compared because an unread body and an empty one are equal as views; only
        // the null pointer tells them apart.
        EXPECT_EQ(request.data().data(), nullptr); // the body stage has not run
        EXPECT_EQ(request.read_body(CGI_REQUEST_RESTRICT_POST), vq::Result::ok);
        EXPECT_EQ(request.data(), "a=b&c");
        EXPECT_EQ(request.content_type(), vq::ContentType::text_plain);
    }
    {
        // A failing body stage releases the record: the owner is left empty
        // and its destructor has nothing to free a second time.
        const CgiInput input({"POST", nullptr, nullptr, "5"}, "a=b&c");
        auto [result, request] = vq::Request::read_headers();
        ASSERT_EQ(result, vq::Result::ok);
        // The limit of 100 leaves room for the five bytes, so it is the method, POST against GET,
        // that makes this stage fail.
        EXPECT_EQ(request.read_body(vq::Restriction{vq::Method::get, 100}),
                  vq::Result::error_method);
        EXPECT_FALSE(request);
    }
    {
        const CgiInput input({"PUT", nullptr, nullptr, nullptr}, "");
        auto [result, request] = vq::Request::read_headers();
        EXPECT_EQ(result, vq::Result::error_method);
        EXPECT_FALSE(request);
        // The failed header stage left no record, and a later stage called on the empty owner
        // reports an invalid argument, just as parse() does.
        EXPECT_EQ(request.read_body(), vq::Result::error_invalid_argument);
    }
}

TEST(CxxRequestRead, AccessorsReturnTheRecordsFields)
{
    // The length is given because a string built from the literal alone would stop at the zero
    // byte and hold three bytes instead of eight.
    const std::string body("k=v\0tail", 8);
    const CgiInput input({"POST", "text/html; charset=utf-8", "q=1", "8"}, body);
    auto [result, request] = vq::Request::read();
    ASSERT_EQ(result, vq::Result::ok);
    CgiRequest *record = request.get();
    EXPECT_EQ(request.method(), vq::Method::post);
    EXPECT_EQ(request.content_type(), vq::ContentType::other);
    EXPECT_EQ(request.content_type_str(), "text/html; charset=utf-8");
    EXPECT_EQ(request.query_str(), "q=1");
    // Every byte of the body, borrowed from the record.
    EXPECT_EQ(request.data(), body);
    // Equal addresses show that the view borrows the record's own bytes, so it must not be used
    // after the record is released.
    EXPECT_EQ(request.data().data(), record->data);
    EXPECT_EQ(request.data_length(), 8u);
    EXPECT_EQ(request.query_str().data(), record->query_str);
}

TEST(CxxRequestRead, AnEmptyRequestAnswersNeutrally)
{
    vq::Request request;
    EXPECT_FALSE(request);
    EXPECT_EQ(request.method(), vq::Method::none);
    EXPECT_EQ(request.content_type(), vq::ContentType::other);
    EXPECT_TRUE(request.content_type_str().empty());
    EXPECT_TRUE(request.query_str().empty());
    EXPECT_TRUE(request.data().empty());
    EXPECT_TRUE(request.pairs().empty());
    // Equal ends mean that a loop over the pairs of an empty owner runs zero times and needs no
    // test beforehand.
    EXPECT_EQ(request.pairs().begin(), request.pairs().end());
    EXPECT_TRUE(request.value("a").absent());
    EXPECT_EQ(request.parse(), vq::Result::error_invalid_argument);
}

TEST(CxxRequestRead, ParseResultsPassThrough)
{
    // The helper has already parsed once, so the next parse is the second and is refused because a
    // pair was stored. The query "flag" has no '=' and stores none.
    vq::Request request = parsed_get("a=1");
    EXPECT_EQ(request.parse(), vq::Result::error_already_parsed);
    // Nothing found: parsing again is allowed and finds nothing again.
    vq::Request nothing = parsed_get("flag");
    EXPECT_EQ(nothing.parse(), vq::Result::ok);
}

// ---- Ownership --------------------------------------------------------------

TEST(CxxRequestOwnership, MovesHandTheRecordOver)
{
    vq::Request first = parsed_get("a=1");
    // The address is kept to show that the moves below pass on this very record and not a copy of
    // it.
    CgiRequest *record = first.get();
    ASSERT_NE(record, nullptr);

    vq::Request second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), record);
    EXPECT_EQ(*second.value("a"), "1");

    // Assigning over a held record releases it (a leak otherwise).
    vq::Request third = parsed_get("b=2");
    third = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_EQ(third.get(), record);

    // Moving into itself keeps the record.
    vq::Request &same = third;
    // An assignment that released its old record before taking the new one would free the record
    // it is about to keep. Going through a reference also avoids the compiler warning for a
    // visible self-move.
    third = std::move(same);
    EXPECT_EQ(third.get(), record);
    EXPECT_EQ(*third.value("a"), "1");

    // Moved-from owners are reusable.
    first = std::move(third);
    EXPECT_EQ(first.get(), record);
}

TEST(CxxRequestOwnership, ReleaseAndReset)
{
    vq::Request request = parsed_get("a=1");
    // From here until reset() takes it back, the raw pointer is the only hold on the record and no
    // destructor will free it.
    CgiRequest *record = request.release();
    EXPECT_FALSE(request);
    ASSERT_NE(record, nullptr);

    request.reset(record);
    EXPECT_EQ(request.get(), record);
    request.reset(record); // the same record again: kept, not freed
    // Reads through the record, so a reset() that had freed it would show up here as a use of
    // freed memory.
    EXPECT_EQ(*request.value("a"), "1");

    request.reset();
    EXPECT_FALSE(request);

    // A record taken over from the C interface.
    const CgiInput input({"GET", nullptr, "c=3", nullptr}, "");
    CgiRequest *raw = nullptr;
    ASSERT_EQ(cgi_request_read(&raw), CGI_REQUEST_OK);
    // The owner takes over the raw pointer, so no cgi_request_free may follow; its destructor
    // releases the record.
    vq::Request adopted(raw);
    EXPECT_EQ(adopted.query_str(), "c=3");
}

// ---- Pairs ------------------------------------------------------------------

TEST(CxxRequestPairs, TheRangeIsTheCList)
{
    // No expected pairs are written down, since the C list supplies them. The queries cover text
    // that does not decode on either side or both, empty keys and values, pieces without '=', an
    // empty query, and escaped separators and zero bytes.
    const char *queries[] = {
        "a=1&b=2&a=3",
        "k=%zz&%zz=v&%zz=%zz",
        "=v&k=&k=a=b",
        "flag&x=1&&",
        "",
        "a=%26%3D&b%3Dc=d",
        "q=red+apples&tag=two%20words&x%00y=z%00w",
    };
    for (const char *query : queries) {
        SCOPED_TRACE(query);
        const vq::Request request = parsed_get(query);
        const vq::Pairs pairs = request.pairs();
        auto it = pairs.begin();
        std::size_t count = 0;
        // The C list and the range advance in step. The assertion inside stops the test before a
        // range that is too short is dereferenced at its end, and the check after the loop catches
        // one that is too long.
        for (const GList *link = cgi_request_get_parsed_data(request.get()); link != nullptr;
             link = link->next, ++it, ++count) {
            ASSERT_NE(it, pairs.end());
            const auto *c_pair = static_cast<const CgiRequestPair *>(link->data);
            const vq::Pair pair = *it;
            EXPECT_EQ(pair.key, optional_of(c_pair->key));
            EXPECT_EQ(pair.value, optional_of(c_pair->value));
            // Views of the record's own strings, not copies.
            EXPECT_EQ(pair.key ? pair.key->data() : nullptr, c_pair->key);
        }
        EXPECT_EQ(it, pairs.end());
        EXPECT_EQ(static_cast<std::size_t>(std::distance(pairs.begin(), pairs.end())), count);
        EXPECT_EQ(pairs.empty(), count == 0);
    }
}

TEST(CxxRequestPairs, IsAForwardRange)
{
    const vq::Request request = parsed_get("a=1&b=%zz&a=3");
    const vq::Pairs pairs = request.pairs();

    // Multi-pass: a copy of an iterator stays where it was.
    auto first = pairs.begin();
    auto kept = first;
    auto old = first++;
    EXPECT_EQ(old, kept);
    EXPECT_EQ((*kept).key, "a");
    EXPECT_EQ((*first).key, "b");
    EXPECT_EQ(++kept, first);

    // Two passes see the same pairs.
    std::vector<std::string> seen;
    for (int pass = 0; pass < 2; ++pass) {
        for (const vq::Pair pair : pairs)
            seen.push_back(std::string(pair.key.value_or("-")) + "=" +
                           std::string(pair.value.value_or("-")));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=-", "a=3", "a=1", "b=-", "a=3"}));

    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(),
                            [](const vq::Pair &pair) { return pair.key == "a"; }),
              2);
#if __cplusplus >= 202002L
    static_assert(std::ranges::forward_range<vq::Pairs>);
#endif
    // libc++ 14 has the range concepts but not yet their algorithms.
#if defined(__cpp_lib_ranges)
    // A borrowed range: the iterator found in a temporary range is usable.
    const auto undecodable = std::ranges::find_if(
        request.pairs(), [](const vq::Pair &pair) { return !pair.value.has_value(); });
    ASSERT_NE(undecodable, pairs.end());
    EXPECT_EQ((*undecodable).key, "b");
    EXPECT_EQ(std::ranges::distance(request.pairs()), 3);
#endif
}

// ---- Lookup -----------------------------------------------------------------

TEST(CxxRequestValue, TellsAbsentFromUndecodable)
{
    const vq::Request request = parsed_get("k=%zz&a=1&a=2&=empty&%zz=v&x=&n=x%00y");
    enum class Found { absent, undecodable, decoded };
    struct Case {
        const char *name;
        std::string_view key;
        Found found;
        std::string_view text;
    };
    // The lengths given with the zero-byte keys matter: without them, "a\0b" would shrink to "a"
    // and wrongly find "1". Duplicates answer with the first value, and n=x%00y reads as "x"
    // because the decoded zero byte ends the string.
    const Case cases[] = {
        {"first of duplicates", "a", Found::decoded, "1"},
        {"value did not decode", "k", Found::undecodable, ""},
        {"no such key", "missing", Found::absent, ""},
        {"empty key", "", Found::decoded, "empty"},
        {"empty value", "x", Found::decoded, ""},
        {"escaped zero ends the value", "n", Found::decoded, "x"},
        {"exact: a prefix is no match", "ab", Found::absent, ""},
        {"exact: case counts", "A", Found::absent, ""},
        // A key is compared in place, so a view need not end in a NUL...
        {"view into a longer text", std::string_view("abc", 1), Found::decoded, "1"},
        // ...and a view holding one matches no decoded key.
        {"key holding a NUL byte", std::string_view("a\0b", 3), Found::absent, ""},
        {"key ending in a NUL byte", std::string_view("a\0", 2), Found::absent, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vq::FormValue value = request.value(c.key);
        EXPECT_EQ(value.absent(), c.found == Found::absent);
        EXPECT_EQ(value.undecodable(), c.found == Found::undecodable);
        EXPECT_EQ(value.has_value(), c.found == Found::decoded);
        EXPECT_EQ(static_cast<bool>(value), c.found == Found::decoded);
        // Dereferencing is defined in all three states and gives an empty view when nothing was
        // decoded, unlike a std::optional.
        EXPECT_EQ(*value, c.text);
        EXPECT_EQ(std::string_view(value.value_or("fallback")),
                  c.found == Found::decoded ? c.text : "fallback");
        // A fallback given as a view keeps its own length, so one byte of "fb" comes back as "f".
        EXPECT_EQ(value.value_or(std::string_view("fb", 1)),
                  c.found == Found::decoded ? c.text : "f");
        // Where C can ask (a key without NUL bytes), it finds the same
        // string: absent and undecodable both look like NULL there.
        if (c.key.find('\0') == std::string_view::npos) {
            // The C function needs a terminated string, which a view into a longer text lacks. A
            // key with a zero byte is left out because C would see only the part before it.
            const std::string key(c.key);
            // These are char pointers, so the addresses are compared and not the text: both
            // lookups must return the record's own string, or both null.
            EXPECT_EQ(value.c_str(), cgi_request_get_value(request.get(), key.c_str()));
        }
    }
}

} // namespace
