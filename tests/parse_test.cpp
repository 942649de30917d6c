// SPDX-License-Identifier: ISC
// Form parsing and lookup on request records built in memory.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/heap_copy.h"

using namespace velquarin_test;

namespace {

// A record as the read operations leave it: a GET with a query string, or
// a POST whose body may hold NUL bytes.
CgiRequest *make_request(const char *query, const std::string &body = {})
{
    auto *request = g_new0(CgiRequest, 1);
    request->method = body.empty() ? CGI_REQUEST_METHOD_GET : CGI_REQUEST_METHOD_POST;
    request->content_type_str = g_strdup("");
    request->query_str = g_strdup(query);
    request->data_length = body.size();
    request->data = static_cast<char *>(g_malloc0(body.size() + 1));
    std::memcpy(request->data, body.data(), body.size());
    return request;
}

struct RequestDeleter {
    void operator()(CgiRequest *r) const { cgi_request_free(r); }
};
using Request = std::unique_ptr<CgiRequest, RequestDeleter>;

// A key or value as the record holds it; nullopt for NULL, a text that
// did not decode.
using Text = std::optional<std::string>;
using Pairs = std::vector<std::pair<Text, Text>>;

Text text_of(const char *text)
{
    return text != nullptr ? Text(text) : std::nullopt;
}

Pairs pairs_of(const CgiRequest *request)
{
    Pairs pairs;
    for (GList *link = cgi_request_get_parsed_data(request); link != nullptr; link = link->next) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        pairs.emplace_back(text_of(pair->key), text_of(pair->value));
    }
    return pairs;
}

// A GET's query string, or a POST's body beside it.
struct Case {
    const char *query = "";
    std::string body = "";
    Pairs expected = {};
};

void expect_parsed(const Case &row)
{
    SCOPED_TRACE("query " + describe(row.query) + " body \"" + row.body + "\"");
    Request request(make_request(row.query, row.body));
    ASSERT_EQ(cgi_request_parse(request.get()), CGI_REQUEST_OK);
    EXPECT_EQ(pairs_of(request.get()), row.expected);
}

TEST(Parse, Table)
{
    const Case rows[] = {
        {.query = "a=1&b=2&a=3", .expected = {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
        {.query = "q=red+apples&tag=two%20words",
         .expected = {{"q", "red apples"}, {"tag", "two words"}}},
        {.query = "a=1&&b=2&", .expected = {{"a", "1"}, {"b", "2"}}},
        {.query = "&a=1", .expected = {{"a", "1"}}},
        {.query = "flag&x=1", .expected = {{"x", "1"}}},
        {.query = "a=1;b=2", .expected = {{"a", "1;b=2"}}},
        {.query = "a=%26%3D&b%3Dc=d", .expected = {{"a", "&="}, {"b=c", "d"}}},
        {.query = "=v", .expected = {{"", "v"}}},
        {.query = "k=", .expected = {{"k", ""}}},
        {.query = "k=a=b", .expected = {{"k", "a=b"}}},
        {.query = "k=%zz&m=2", .expected = {{"k", std::nullopt}, {"m", "2"}}},
        {.query = "%zz=1", .expected = {{std::nullopt, "1"}}},
        {.query = "name=%C3%A9", .expected = {{"name", std::nullopt}}},
        {.query = "=&=&=", .expected = {{"", ""}, {"", ""}, {"", ""}}},
        {.query = ""},
        {.query = "noequals"},
        // The body wins over the query string when it is not empty...
        {.query = "y=2", .body = "x=1", .expected = {{"x", "1"}}},
        // ...and ends at its first NUL byte.
        {.body = std::string("a=1\0b=2", 7), .expected = {{"a", "1"}}},
        {.body = std::string("\0a=1", 4)},
        // Keys and values on either side of a block's length, with more of
        // the body after them or at its very end.
        {.body = "k=abcdefghij+l%21&k=abcdefghij+lm%21&bad=ab%4&z=ab%00cd&e=x%41+",
         .expected = {{"k", "abcdefghij l!"},
                      {"k", "abcdefghij lm!"},
                      {"bad", std::nullopt},
                      {"z", "ab"},
                      {"e", "xA "}}},
    };
    for (const Case &row : rows)
        expect_parsed(row);
}

// A segment without '=' is no pair, even when the next segment's '=' is
// near: the '&' and that '=' in one block, wherever the block starts, after
// segments shorter and longer than a block.
TEST(Parse, AnEqualsSignAfterTheAmpersandBelongsToTheNextPair)
{
    std::vector<Case> rows;
    for (std::size_t flag = 0; flag <= 40; ++flag) {
        const std::string name(flag, 'f');
        for (const std::size_t key : {0u, 1u, 5u, 14u}) {
            const std::string next(key, 'k');
            rows.push_back({.body = name + '&' + next + "=v&tail=" + std::string(20, 't'),
                            .expected = {{next, "v"}, {"tail", std::string(20, 't')}}});
        }
        // The pair before ends in the same block as the flag.
        rows.push_back({.body = "a=1&" + name + "&b=2&c=" + std::string(16, 'c'),
                        .expected = {{"a", "1"}, {"b", "2"}, {"c", std::string(16, 'c')}}});
    }
    for (const Case &row : rows)
        expect_parsed(row);
}

TEST(Parse, BodyIsSplitWhateverTheContentType)
{
    Request request(make_request("", "x=1"));
    request->content_type = CGI_CONTENT_TYPE_APPLICATION_JSON;
    ASSERT_EQ(cgi_request_parse(request.get()), CGI_REQUEST_OK);
    EXPECT_EQ(pairs_of(request.get()), (Pairs{{"x", "1"}}));
}

TEST(Parse, SecondParseIsRefusedOnlyOnceThereArePairs)
{
    Request empty(make_request("nothing"));
    EXPECT_EQ(cgi_request_parse(empty.get()), CGI_REQUEST_OK);
    EXPECT_EQ(cgi_request_parse(empty.get()), CGI_REQUEST_OK);
    EXPECT_EQ(cgi_request_get_parsed_data(empty.get()), nullptr);

    Request parsed(make_request("a=1"));
    ASSERT_EQ(cgi_request_parse(parsed.get()), CGI_REQUEST_OK);
    GList *before = cgi_request_get_parsed_data(parsed.get());
    EXPECT_EQ(cgi_request_parse(parsed.get()), CGI_REQUEST_ERROR_ALREADY_PARSED);
    EXPECT_EQ(cgi_request_get_parsed_data(parsed.get()), before);
    EXPECT_EQ(pairs_of(parsed.get()), (Pairs{{"a", "1"}}));
}

TEST(Parse, NullRequestOrSourceIsHarmless)
{
    EXPECT_EQ(cgi_request_parse(nullptr), CGI_REQUEST_ERROR_INVALID_ARGUMENT);

    // Records no read operation makes: no query string, or a length without data.
    Request no_query(make_request(nullptr));
    EXPECT_EQ(cgi_request_parse(no_query.get()), CGI_REQUEST_OK);
    EXPECT_EQ(cgi_request_get_parsed_data(no_query.get()), nullptr);

    Request no_data(make_request("a=1"));
    g_free(no_data->data);
    no_data->data = nullptr;
    no_data->data_length = 3;
    EXPECT_EQ(cgi_request_parse(no_data.get()), CGI_REQUEST_OK);
    EXPECT_EQ(cgi_request_get_parsed_data(no_data.get()), nullptr);
}

TEST(GetValue, Table)
{
    Request request(make_request("a=1&b=2&a=3&k=%zz&%zz=null-key&e="));
    ASSERT_EQ(cgi_request_parse(request.get()), CGI_REQUEST_OK);
    struct Lookup {
        const char *key;
        const char *expected;
    };
    const Lookup rows[] = {
        {"a", "1"}, // the first of duplicates
        {"b", "2"},
        {"A", nullptr},        // exact and case-sensitive
        {"k", nullptr},        // the key exists, its value did not decode
        {nullptr, "null-key"}, // a null key matches the pair whose key did not decode
        {"e", ""},
        {"missing", nullptr},
    };
    for (const Lookup &row : rows) {
        SCOPED_TRACE("key " + describe(row.key));
        EXPECT_EQ(describe(cgi_request_get_value(request.get(), row.key)), describe(row.expected));
    }
    EXPECT_EQ(cgi_request_get_value(nullptr, "a"), nullptr);

    Request unparsed(make_request("a=1"));
    EXPECT_EQ(cgi_request_get_value(unparsed.get(), "a"), nullptr);
}

// Pairs stay in source order however many there are.
TEST(Parse, ManyPairsKeepTheirOrder)
{
    std::string body;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        body += "k" + std::to_string(i) + "=" + std::to_string(i) + "&";
    Request request(make_request("", body));
    ASSERT_EQ(cgi_request_parse(request.get()), CGI_REQUEST_OK);
    GList *pairs = cgi_request_get_parsed_data(request.get());
    ASSERT_EQ(g_list_length(pairs), static_cast<guint>(count));
    int i = 0;
    for (GList *link = pairs; link != nullptr; link = link->next, ++i) {
        const auto *pair = static_cast<const CgiRequestPair *>(link->data);
        ASSERT_EQ(std::string(pair->value), std::to_string(i));
        ASSERT_EQ(link->prev == nullptr, i == 0);
    }
}

} // namespace
