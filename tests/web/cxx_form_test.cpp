// SPDX-License-Identifier: ISC
// velquarin::Form over the companion's C calls: the parse and the record
// it owns, fields by index, by key and as a range against the C calls,
// value_as() at the edges of its range and of the type's, and ownership
// across moves (a double free or a leak fails the sanitizer and memcheck
// builds).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/cgi_input.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;
using velquarin_test::CgiInput;
using namespace std::string_literals;

vq::Request read_get(const char *query)
{
    const CgiInput input({"GET", nullptr, query, nullptr}, "");
    auto [result, request] = vq::Request::read();
    EXPECT_EQ(result, vq::Result::ok);
    return std::move(request);
}

vq::Form parsed(const char *query)
{
    const vq::Request request = read_get(query);
    auto [result, form] = vq::Form::parse(request);
    EXPECT_EQ(result, VQ_OK);
    return std::move(form);
}

TEST(CxxForm, FieldsAsTheCCallsGiveThem)
{
    const vq::Request request = read_get("name=Ren%C3%A9e&k=%FF&%zz=v&a=1&a=2&flag");
    const vq::FormParse parse = vq::Form::parse(request);
    ASSERT_TRUE(parse);
    const vq::Form &form = parse.form;
    ASSERT_EQ(form.size(), 5u);
    for (std::size_t i = 0; i < form.size(); ++i) {
        const VqFormField *c = vq_form_field(form.get(), i);
        const std::optional<vq::FormField> field = form.field(i);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->key.has_value(), c->key != nullptr);
        EXPECT_EQ(field->value.has_value(), c->value != nullptr);
        if (field->key) {
            EXPECT_EQ(field->key->c_str(), c->key); // a view, not a copy
        }
        if (field->value) {
            EXPECT_EQ(field->value->c_str(), c->value);
        }
        EXPECT_EQ(static_cast<VqFormFieldStatus>(field->status), c->status);
    }
    EXPECT_FALSE(form.field(5));
    EXPECT_EQ(*form.get("name"), "Ren\xC3\xA9"
                                 "e");
    EXPECT_EQ(form.find("k")->status, vq::FieldStatus::not_utf8);
    EXPECT_FALSE(form.get("k")); // found, but its value was refused...
    EXPECT_TRUE(form.find("k"));
    EXPECT_FALSE(form.find("absent")); // ...unlike an absent key
    EXPECT_EQ(*form.get("a"), "1");
    EXPECT_FALSE(form.find("flag"));
    // A key with a NUL byte is no stored key; nor is one that is cut.
    EXPECT_FALSE(form.find("a\0"s));
    EXPECT_FALSE(form.find(std::string_view("name", 3)));
    EXPECT_FALSE(form.all_text());
    EXPECT_TRUE(parsed("a=1&b=%C3%A9").all_text());
}

TEST(CxxForm, TheFieldsAreARandomAccessRange)
{
    const vq::Form form = parsed("a=1&b=2&c=%FF&d=4");
    std::vector<std::string> keys;
    for (const vq::FormField &field : form)
        keys.emplace_back(field.key.value_or(vq::CStringView("?")));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(form.end() - form.begin(), 4);
    EXPECT_EQ(*form.begin()[3].value, "4");
    EXPECT_EQ(
        std::count_if(form.begin(), form.end(), [](const vq::FormField &f) { return f.is_text(); }),
        3);
    auto last = form.end();
    --last;
    EXPECT_EQ(*(*last).key, "d");
    EXPECT_TRUE(form.begin() < last && last - 3 == form.begin());
#if __cplusplus >= 202002L
    static_assert(std::random_access_iterator<vq::Form::iterator>);
#endif
    // libc++ 14 has the range concepts but not yet their algorithms.
#if defined(__cpp_lib_ranges)
    EXPECT_EQ(std::ranges::distance(form), 4);
#endif
}

TEST(CxxForm, ValueAsReadsTheWholeValueInsideItsRange)
{
    const vq::Form form = parsed("n=42&neg=-7&big=99999999999999999999&sp=+4&plus=%2B4&hex=0x10"
                                 "&empty=&tail=12abc&lead=%204&max=2147483647&over=2147483648"
                                 "&f=2.5&nan=nan&bad=%FF");
    EXPECT_EQ(form.value_as<int>("n", 0, 100), 42);
    EXPECT_EQ(form.value_as<int>("n", 0, 42), 42);  // max is inside
    EXPECT_EQ(form.value_as<int>("n", 42, 50), 42); // and so is min
    EXPECT_FALSE(form.value_as<int>("n", 0, 41));
    EXPECT_FALSE(form.value_as<int>("n", 43, 100));
    EXPECT_EQ(form.value_as<int>("neg", -10, 10), -7);
    EXPECT_FALSE(form.value_as<unsigned>("neg", 0u, 10u));
    EXPECT_FALSE(form.value_as<long long>("big", LLONG_MIN, LLONG_MAX)); // the type's range
    EXPECT_EQ(form.value_as<int>("max", 0, INT_MAX), INT_MAX);
    EXPECT_FALSE(form.value_as<int>("over", 0, INT_MAX));
    EXPECT_EQ(form.value_as<std::int64_t>("over", 0, INT64_MAX), 2147483648);
    for (const char *malformed : {"sp", "plus", "hex", "empty", "tail", "lead", "bad", "absent"})
        EXPECT_FALSE(form.value_as<int>(malformed, INT_MIN, INT_MAX)) << malformed;
#if defined(__cpp_lib_to_chars) // floating-point from_chars: libstdc++ 11 has it, libc++ 14 not
    EXPECT_EQ(form.value_as<double>("f", 0.0, 10.0), 2.5);
    EXPECT_FALSE(form.value_as<double>("f", 3.0, 10.0));
    EXPECT_FALSE(form.value_as<double>("nan", -1e308, 1e308));
#endif
}

TEST(CxxForm, ResultsAndLimits)
{
    const vq::Request request = read_get("a=1&b=%FF&c=333");
    EXPECT_EQ(vq::Form::parse(request, {2, 10, 10}).result, VQ_ERROR_FORM_TOO_MANY_FIELDS);
    EXPECT_EQ(vq::Form::parse(request, {3, 10, 2}).result, VQ_ERROR_FORM_VALUE_TOO_LONG);
    const vq::FormParse refused = vq::Form::parse(request, {3, 0, 10});
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.result, VQ_ERROR_FORM_KEY_TOO_LONG);
    EXPECT_FALSE(refused.form);
    EXPECT_TRUE(refused.form.empty());

    auto [result, lossy] = vq::Form::parse_lossy(request, {3, 10, 10});
    ASSERT_EQ(result, VQ_OK);
    EXPECT_EQ(*lossy.get("b"), "\xEF\xBF\xBD");
    EXPECT_EQ(lossy.find("b")->status, vq::FieldStatus::replaced);
    EXPECT_TRUE(lossy.all_text());
    EXPECT_EQ(*vq::Form::parse_lossy(request).form.get("c"), "333");

    // An empty request is no argument.
    EXPECT_EQ(vq::Form::parse(vq::Request()).result, VQ_ERROR_INVALID_ARGUMENT);
}

TEST(CxxForm, OwnsItsRecordAcrossMoves)
{
    vq::Form form = parsed("a=1");
    VqForm *const record = form.get();
    vq::Form moved(std::move(form));
    EXPECT_FALSE(form); // NOLINT(bugprone-use-after-move): empty after a move
    EXPECT_EQ(moved.get(), record);
    vq::Form assigned = parsed("b=2");
    assigned = std::move(moved); // releases b=2
    EXPECT_EQ(assigned.get(), record);
    EXPECT_EQ(*assigned.get("a"), "1");
    vq::Form &same = assigned;
    assigned = std::move(same); // a self-move keeps the record
    EXPECT_EQ(assigned.get(), record);
    VqForm *released = assigned.release();
    EXPECT_FALSE(assigned);
    vq_form_free(released);
    assigned.reset(parsed("c=3").release());
    EXPECT_EQ(*assigned.get("c"), "3");
    assigned.reset();
    EXPECT_EQ(assigned.size(), 0u);
    EXPECT_FALSE(assigned.get("c"));
}

} // namespace
