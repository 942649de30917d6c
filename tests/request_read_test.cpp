// SPDX-License-Identifier: ISC
// Reading the request: every read runs in a forked child with its own CGI
// environment and a pipe as stdin, and reports what it saw.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/cgi_variables.h"
#include "support/child_process.h"
#include "support/child_report.h"
#include "support/leak_check.h"
#include "velquarin.h"

namespace {

using namespace std::chrono_literals;
using velquarin_test::bytes_field;
using velquarin_test::ChildOutcome;
using velquarin_test::ChildReport;
using velquarin_test::EnvSetting;
using velquarin_test::for_each_variable;
using velquarin_test::StdinFeed;
using velquarin_test::text_field;

using Fields = std::map<std::string, std::string>;

// Which entry the child calls. Body runs the header stage first, as a caller
// of the two stages would.
enum class Call {
    // The header stage alone. Nothing after it reads the body, so a row can name stdin_left and
    // prove that this stage takes no byte from stdin.
    Headers,
    // The default. The body stage runs only when the header stage returned CGI_REQUEST_OK;
    // otherwise the header stage's result becomes the row's result.
    Body,
    ReadRestricted,
    Read,
    // The library gets nullptr in place of the address of the child's pointer. That pointer cannot
    // change then, so with a null start the report says "null".
    HeadersNullArgument,
    BodyNullArgument,
    // The address passed is valid but no header stage has filled the pointer behind it, so with a
    // null start the body stage finds no record.
    BodyOnNullRecord,
    BodyTwice, // cgi_request_read, then the body stage again on the same record
    ReadRestrictedNullArgument,
    ReadNullArgument,
};

// What the caller's pointer holds before the call: null, a value that is
// no record at all (any use of it faults), or a record of the caller's own
// that the call must neither read nor release.
enum class Start { Null, Unmapped, Earlier };

// Each variable set to its text, or unset.
using Env = velquarin_test::CgiVariables<std::optional<std::string>>;

// One call in a child and what it must report. A row names only what
// differs from these defaults: the body stage after the header stage, no
// restriction, the caller's pointer null, no variable set, stdin closed
// with nothing sent, and success with a new record.
struct Row {
    // A bare pointer, not a copy. A name taken with c_str() must come from a string that outlives
    // check_rows, so the tests keep their case tables alive and loop over them by reference.
    const char *name = "";
    Call call = Call::Body;
    const CgiRequestRestrict *restriction = nullptr; // null: none given
    Start start = Start::Null;
    Env env = {};
    StdinFeed feed = {};
    // Set: the child reads what stdin still holds (feed closed), which must
    // be these bytes.
    std::optional<std::string> stdin_left = std::nullopt;
    // Compared as decimal text, because the child can hand its findings back only through the
    // report.
    int result = CGI_REQUEST_OK;
    // Judged by address: "initial" means the call left the pointer alone, "new" that it stored
    // another non-null one. With a null start, check_row turns "initial" into "null", so one row
    // text serves each start value.
    const char *pointer = "new"; // "null", "initial" or "new"
    // Only the keys listed here are compared. Record fields are reported just for a new record, so
    // rows that end with "null" or "initial" leave this empty.
    Fields expect = {};          // further report fields
};

// A limit below zero refuses even an empty body: a POST announcing 0 bytes fails, since 0 is
// greater than -1. CGI_REQUEST_METHOD_NONE lets both GET and POST through.
constexpr CgiRequestRestrict kAnyNegative = {CGI_REQUEST_METHOD_NONE, -1};
// The limit is inclusive, so a POST of length 0 passes and one of length 1 or more does not.
constexpr CgiRequestRestrict kAnyZero = {CGI_REQUEST_METHOD_NONE, 0};
constexpr CgiRequestRestrict kAnyFive = {CGI_REQUEST_METHOD_NONE, 5};
// With the largest signed 64-bit limit, no length that fits the type is over it. A refusal under
// this restriction must come from the check of the number itself or of its fit in a size.
constexpr CgiRequestRestrict kAnyMax = {CGI_REQUEST_METHOD_NONE, INT64_MAX};
constexpr CgiRequestRestrict kPostMax = {CGI_REQUEST_METHOD_POST, INT64_MAX};
// Shows the order of the checks. A POST fails with the method error, not the length error, and a
// GET succeeds although no length could meet this limit.
constexpr CgiRequestRestrict kGetNegative = {CGI_REQUEST_METHOD_GET, INT64_MIN};
// Callers may store any 32-bit value as the method; none of these is a
// request's method, so each refuses every request.
constexpr CgiRequestRestrict kUnknownMethod = {static_cast<CgiRequestMethod>(7), INT64_MAX};
// Every bit of a 32-bit value set, which is -1 if taken as signed. The limit is at its maximum, so
// the refusal can only be due to the method.
constexpr CgiRequestRestrict kAllOnesMethod = {static_cast<CgiRequestMethod>(0xFFFFFFFFu),
                                               INT64_MAX};

// ---- The child's side ------------------------------------------------------

CgiRequest *unmapped_record()
{
    // PROT_NONE makes a read or a write anywhere in the page fault. The child then dies by a
    // signal instead of exiting, and check_row fails on the outcome, so a library that looks at
    // the caller's old pointer is caught.
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A nonzero exit code makes check_row fail the row instead of testing with a bad pointer.
    // _exit leaves without running the exit handlers and stdio flushes the child inherited from
    // the parent.
    if (page == MAP_FAILED)
        _exit(5);
    // Moving 64 bytes in keeps the addresses just before the pointer inside the page as well, so a
    // release that looks in front of the block faults just as a field access does.
    return reinterpret_cast<CgiRequest *>(static_cast<char *>(page) + 64);
}

// Builds a complete record of the caller's own with a value in each field but parsed_data, so that
// earlier_intact can notice a change. The caller owns it and releases it with cgi_request_free.
CgiRequest *earlier_record()
{
    // Zeroed memory leaves parsed_data null, which earlier_intact relies on.
    auto *record = g_new0(CgiRequest, 1);
    record->method = CGI_REQUEST_METHOD_POST;
    record->content_type = CGI_CONTENT_TYPE_TEXT_PLAIN;
    // The three texts are separate heap copies because cgi_request_free releases the record later;
    // string literals could not be freed.
    record->content_type_str = g_strdup("earlier/type");
    record->query_str = g_strdup("earlier=1");
    record->data = g_strdup("earlier body");
    // The length of "earlier body" without its terminating NUL: 7 letters, a space and 4 letters.
    // It must change together with the text above and with earlier_intact.
    record->data_length = 12;
    return record;
}

// Must run before the record is freed, and its values must match those in earlier_record. Texts
// are compared by content, and g_strcmp0 accepts null, so a field reset to null gives "no" rather
// than a crash.
bool earlier_intact(const CgiRequest *record)
{
    return record->method == CGI_REQUEST_METHOD_POST &&
           record->content_type == CGI_CONTENT_TYPE_TEXT_PLAIN &&
           g_strcmp0(record->content_type_str, "earlier/type") == 0 &&
           g_strcmp0(record->query_str, "earlier=1") == 0 &&
           g_strcmp0(record->data, "earlier body") == 0 && record->data_length == 12 &&
           record->parsed_data == nullptr;
}

CgiRequest *initial_pointer(Start start)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when Start grows. The return after the switch covers a value outside the enumeration.
    switch (start) {
    case Start::Null:
        return nullptr;
    case Start::Unmapped:
        return unmapped_record();
    case Start::Earlier:
        return earlier_record();
    }
    return nullptr;
}

// Everything the accessors say about a record.
void describe_record(const CgiRequest *request, ChildReport *report)
{
    // Enumerators travel as their numbers; headers_only produces the same text with
    // std::to_string, so the two sides compare equal.
    report->set("method", cgi_request_get_method(request));
    report->set("content_type", cgi_request_get_content_type(request));
    report->set("content_type_str", text_field(cgi_request_get_content_type_str(request)));
    report->set("query_str", text_field(cgi_request_get_query_str(request)));
    const uint64_t length = cgi_request_get_data_length(request);
    const char *data = cgi_request_get_data(request);
    report->set("data_length", static_cast<long long>(length));
    // A null pointer and an empty buffer give different texts here. That difference separates a
    // record fresh from the header stage, whose data is null, from one whose body stage read zero
    // bytes.
    report->set("data", bytes_field(data, static_cast<std::size_t>(length)));
    // Looks one byte past the counted length, at data[5] for the body "hello". The library must
    // allocate that extra NUL, so data_length does not include it. The field is absent when there
    // is no data.
    if (data != nullptr)
        report->set("data_terminated", data[length] == '\0' ? "yes" : "no");
    // Reading a request must not split it into pairs; headers_only expects "null" here for each
    // record.
    report->set("parsed_data", cgi_request_get_parsed_data(request) == nullptr ? "null" : "set");
}

// Read from the descriptor, not through stdio: a byte the library took
// past the body, into stdio's buffer or its own, is missing here.
std::string rest_of_stdin()
{
    std::string rest;
    char chunk[65536];
    ssize_t n = 0;
    // Runs until read returns 0 at end of file, or -1 on an error. It would wait forever on a pipe
    // whose writing end stays open, so a row that names stdin_left needs a feed that is closed.
    while ((n = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0)
        rest.append(chunk, static_cast<std::size_t>(n));
    return rest;
}

// The body stage after an earlier call, whose result is reported as key.
CgiRequestResult body_stage_after(CgiRequestResult earlier, const char *key,
                                  const CgiRequestRestrict *restriction, CgiRequest **request,
                                  ChildReport *report)
{
    // Reported before the early return, so a failure of the first call stays visible under its own
    // key and is not mistaken for a result of the body stage.
    report->set(key, earlier);
    if (earlier != CGI_REQUEST_OK)
        return earlier;
    return cgi_request_read_body_restricted(request, restriction);
}

// Maps a row's call to one library entry, or two in a row. The variants with a null argument pass
// nullptr and leave the child's own pointer out of the call.
CgiRequestResult call_library(Call call, const CgiRequestRestrict *restriction,
                              CgiRequest **request, ChildReport *report)
{
    switch (call) {
    case Call::Headers:
        return cgi_request_read_headers(request);
    case Call::Body:
        // The header stage runs while the arguments are evaluated, so it is finished before
        // body_stage_after starts. What is passed on is the address of the pointer, not its value,
        // so the body stage sees the record just stored whatever order the arguments are evaluated
        // in.
        return body_stage_after(cgi_request_read_headers(request), "headers_result", restriction,
                                request, report);
    case Call::ReadRestricted:
        return cgi_request_read_restricted(request, restriction);
    case Call::Read:
        return cgi_request_read(request);
    case Call::HeadersNullArgument:
        return cgi_request_read_headers(nullptr);
    case Call::BodyNullArgument:
        return cgi_request_read_body_restricted(nullptr, restriction);
    case Call::BodyOnNullRecord:
        return cgi_request_read_body_restricted(request, restriction);
    case Call::BodyTwice:
        // The first call is cgi_request_read, which takes no restriction. The row's restriction
        // therefore applies to the second call alone, and a refusing one cannot stop the first
        // body from being read.
        return body_stage_after(cgi_request_read(request), "first_result", restriction, request,
                                report);
    case Call::ReadRestrictedNullArgument:
        return cgi_request_read_restricted(nullptr, restriction);
    case Call::ReadNullArgument:
        return cgi_request_read(nullptr);
    }
    return CGI_REQUEST_ERROR_INVALID_ARGUMENT;
}

// The child's whole run, in an order that matters: call the library, describe the record, check
// the caller's earlier record, drain stdin, release, and look for leaks last, when nothing should
// be left allocated. The returned text is what check_row parses.
std::string read_in_child(const Row &row)
{
    ChildReport report;
    // Kept apart from request because the call may overwrite that one. The address is needed
    // afterwards to tell whether the pointer changed and to release the earlier record.
    CgiRequest *const initial = initial_pointer(row.start);
    CgiRequest *request = initial;

    // call_library may add a field of its own to the same report. That happens before this set
    // runs, since arguments are evaluated first.
    report.set("result", call_library(row.call, row.restriction, &request, &report));
    // Null is tested first, so an untouched null pointer reads "null" and "initial" appears only
    // for a start that was not null.
    report.set("pointer", request == nullptr ? "null" : request == initial ? "initial" : "new");
    // An unchanged pointer is left out because the unmapped one would fault on the first accessor,
    // and the earlier record is checked on its own below.
    if (request != nullptr && request != initial)
        describe_record(request, &report);
    // The library does not own this record even when it replaced the pointer, so the child frees
    // it here, after the check that reads it. The release further down skips a pointer equal to
    // initial, which prevents a double free.
    if (row.start == Start::Earlier) {
        report.set("earlier_intact", earlier_intact(initial) ? "yes" : "no");
        cgi_request_free(initial);
    }
    if (row.stdin_left)
        report.set("stdin_left", bytes_field(rest_of_stdin()));
    // After a failed body stage request is null, and cgi_request_free accepts that. An unmapped
    // start that was left alone equals initial and is not freed.
    if (request != initial)
        cgi_request_free(request);
    // Catches a record that a failing stage dropped instead of releasing.
    if (const std::optional<bool> leaked = velquarin_test::leaks_found())
        report.set("leaks", *leaked ? "leaked" : "none");
    return report.text();
}

// ---- The parent's side -----------------------------------------------------

// Every variable the library reads, so the child needs nothing cleared first.
std::vector<EnvSetting> settings(const Env &env)
{
    std::vector<EnvSetting> settings;
    // Unset variables are passed on too, as entries without a value. This keeps an absent variable
    // apart from one set to an empty text, which the method, length and query rows test
    // separately.
    for_each_variable(env, [&settings](const char *name, const std::optional<std::string> &value) {
        settings.push_back({name, value});
    });
    return settings;
}

// A default-made string_view has a null data pointer, which bytes_field would report as "null".
// Swapping in an empty view with a real pointer makes an expected empty text match an empty
// buffer.
std::string field_of(std::string_view bytes)
{
    return bytes_field(bytes.data() != nullptr ? bytes : std::string_view("", 0));
}

// Runs one row in a forked child and compares the report. The child works on a copy of the
// parent's memory, so the lambda can use the row by reference, while results come back only as
// text.
void check_row(const Row &row)
{
    SCOPED_TRACE(row.name);
    const ChildOutcome outcome = velquarin_test::run_in_child(
        {}, settings(row.env), row.feed, [&row] { return read_in_child(row); });
    // A fault in the child, such as a touch of the unmapped record, shows up here as an abnormal
    // exit. The assertion leaves only this function, so check_rows goes on with the next row.
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0)
        << "child " << velquarin_test::describe(outcome);
    const ChildReport report = ChildReport::parse(outcome.report);

    EXPECT_EQ(report.get("result"), std::to_string(row.result));
    // A pointer that started null and was left alone reads as null.
    const std::string pointer =
        row.start == Start::Null && std::string(row.pointer) == "initial" ? "null" : row.pointer;
    EXPECT_EQ(report.get("pointer"), pointer);
    // body_stage_after writes this field for Call::Body. If the header stage had failed, the row's
    // result would not be the body stage's at all. Rows with Call::BodyTwice name first_result
    // themselves.
    if (row.call == Call::Body) {
        EXPECT_EQ(report.get("headers_result"), "0");
    }
    if (row.start == Start::Earlier) {
        EXPECT_EQ(report.get("earlier_intact"), "yes");
    }
    // The child sets this field only when leaks_found gave an answer; without one the row passes
    // on its other checks.
    if (report.has("leaks")) {
        EXPECT_EQ(report.get("leaks"), "none");
    }
    if (row.stdin_left) {
        EXPECT_EQ(report.get("stdin_left"), field_of(*row.stdin_left));
    }
    for (const auto &[key, value] : row.expect)
        EXPECT_EQ(report.get(key), value) << "report field " << key;
}

void check_rows(const std::vector<Row> &rows)
{
    for (const Row &row : rows)
        check_row(row);
}

// The accessors' view of a record with these header fields.
Fields headers_only(CgiRequestMethod method, CgiContentType type, std::string_view type_str,
                    std::string_view query)
{
    // A record straight from the header stage: no buffer at all, hence "null" rather than an empty
    // text, and a length of 0. with_body replaces these entries for a record that went through the
    // body stage.
    return {{"method", std::to_string(method)},
            {"content_type", std::to_string(type)},
            {"content_type_str", field_of(type_str)},
            {"query_str", field_of(query)},
            {"data", "null"},
            {"data_length", "0"},
            {"parsed_data", "null"}};
}

// Takes the map by value, so the caller's fields stay as they are. This is also the one place that
// expects data_terminated, which the child reports only for a non-null buffer.
Fields with_body(Fields fields, std::string_view body)
{
    fields["data"] = field_of(body);
    fields["data_length"] = std::to_string(body.size());
    fields["data_terminated"] = "yes";
    return fields;
}

// After the body stage a GET holds an empty, terminated buffer instead of a null pointer, so code
// that uses the data need not treat a GET differently.
Fields get_record()
{
    return with_body(headers_only(CGI_REQUEST_METHOD_GET, CGI_CONTENT_TYPE_OTHER, "", ""), "");
}

Fields post_record(std::string_view body)
{
    return with_body(headers_only(CGI_REQUEST_METHOD_POST, CGI_CONTENT_TYPE_OTHER, "", ""), body);
}

// Adds a field or overwrites one already there, in a copy. Used for report entries that do not
// describe the record, such as first_result.
Fields plus(Fields fields, const std::string &key, const std::string &value)
{
    fields[key] = value;
    return fields;
}

// The last value is keep_open: false closes the pipe after the last piece, which gives
// rest_of_stdin the end of file it waits for and lets a short body be noticed.
StdinFeed closed_after(std::vector<std::string> pieces, std::chrono::milliseconds pause = 0ms)
{
    return {std::move(pieces), pause, false};
}

Env get_env()
{
    return {.method = "GET"};
}

// std::nullopt leaves CONTENT_LENGTH unset, which is a different case from an empty text, though a
// POST is refused for both.
Env post_env(std::optional<std::string> content_length)
{
    return {.method = "POST", .content_length = std::move(content_length)};
}

// Every case needs a forked child; where children cannot run at all the
// whole suite is skipped, visibly, instead of timing out case by case.
class ForkedChildren : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The static makes the probe run once per test program. The three fixture names are
        // aliases of this one class, so they share its answer, and the skip in SetUp keeps the
        // test body from running.
        static const bool usable = velquarin_test::forked_children_finish();
        if (!usable)
            GTEST_SKIP() << "a forked child that exits at once was not reaped in time";
    }
};

using ReadHeaders = ForkedChildren;
using ReadBody = ForkedChildren;
using ReadBothStages = ForkedChildren;

// ---- Header stage ------------------------------------------------------------

TEST_F(ReadHeaders, MethodDecidesResultAndCallerPointer)
{
    std::vector<Row> rows;
    // Each case is repeated for the three start values: on success the old value is replaced
    // without being read or released, on refusal it stays. That makes 3 times 10 rows, and one
    // more for the null argument.
    for (const Start start : {Start::Null, Start::Unmapped, Start::Earlier}) {
        rows.push_back(
            {.name = "GET makes a record without a body",
             .call = Call::Headers,
             .start = start,
             .env = get_env(),
             .expect = headers_only(CGI_REQUEST_METHOD_GET, CGI_CONTENT_TYPE_OTHER, "", "")});
        // CONTENT_LENGTH announces the five bytes that are waiting, yet all five must still be on
        // stdin afterwards; taking them is left to the body stage.
        rows.push_back(
            {.name = "POST makes a record and leaves stdin unread",
             .call = Call::Headers,
             .start = start,
             .env = post_env("5"),
             .feed = closed_after({"hello"}),
             .stdin_left = "hello",
             .expect = headers_only(CGI_REQUEST_METHOD_POST, CGI_CONTENT_TYPE_OTHER, "", "")});
        // The method must match exactly: other cases, an empty text and a space before or after
        // are refused like an unknown method. The names are string literals, so the pointers stay
        // valid.
        for (const char *method : {"HEAD", "get", "Post", "PUT", "", "GET ", " GET"}) {
            rows.push_back({.name = method,
                            .call = Call::Headers,
                            .start = start,
                            .env = {.method = method},
                            .result = CGI_REQUEST_ERROR_METHOD,
                            .pointer = "initial"});
        }
        rows.push_back({.name = "absent method",
                        .call = Call::Headers,
                        .start = start,
                        .result = CGI_REQUEST_ERROR_METHOD,
                        .pointer = "initial"});
    }
    rows.push_back({.name = "null pointer argument",
                    .call = Call::HeadersNullArgument,
                    .env = get_env(),
                    .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
                    .pointer = "null"});
    check_rows(rows);
}

TEST_F(ReadHeaders, ClassifiesContentTypeAndCopiesItWhole)
{
    struct Case {
        std::optional<std::string> content_type;
        CgiContentType type;
    };
    // Only the exact lower-case text selects a type. A parameter, capitals or a trailing space
    // give CGI_CONTENT_TYPE_OTHER, while the text itself is still copied in full. An absent
    // variable reads as an empty text, not as null.
    const Case cases[] = {
        {"text/html", CGI_CONTENT_TYPE_TEXT_HTML},
        {"text/plain", CGI_CONTENT_TYPE_TEXT_PLAIN},
        {"text/xml", CGI_CONTENT_TYPE_TEXT_XML},
        {"application/json", CGI_CONTENT_TYPE_APPLICATION_JSON},
        {"text/html; charset=utf-8", CGI_CONTENT_TYPE_OTHER},
        {"TEXT/HTML", CGI_CONTENT_TYPE_OTHER},
        {"text/html ", CGI_CONTENT_TYPE_OTHER},
        {"application/x-www-form-urlencoded", CGI_CONTENT_TYPE_OTHER},
        {"", CGI_CONTENT_TYPE_OTHER},
        {std::nullopt, CGI_CONTENT_TYPE_OTHER},
    };
    std::vector<Row> rows;
    // By reference, because the row's name points into the case's own string. With a copy per turn
    // the names would dangle by the time check_rows uses them.
    for (const Case &c : cases) {
        rows.push_back({.name = c.content_type ? c.content_type->c_str() : "absent",
                        .call = Call::Headers,
                        .env = {.method = "GET", .content_type = c.content_type},
                        .expect = headers_only(CGI_REQUEST_METHOD_GET, c.type,
                                               c.content_type.value_or(""), "")});
    }
    check_rows(rows);
}

TEST_F(ReadHeaders, CopiesQueryStringOrEmpty)
{
    // The query is kept as raw bytes: "%41" and "+" stay undecoded, and bytes that are not ASCII
    // or not valid UTF-8 pass through. Absent gives an empty text.
    const std::optional<std::string> queries[] = {
        "a=1&b=2", "q=red+apples&x=%41", "", "\xc3\xa9=\x7f\x80", std::nullopt,
    };
    std::vector<Row> rows;
    for (const auto &query : queries) {
        // A POST without CONTENT_LENGTH is accepted here, since the header stage does not judge
        // the length; the body stage would refuse it.
        rows.push_back(
            {.name = query ? query->c_str() : "absent",
             .call = Call::Headers,
             .env = {.method = "POST", .content_type = "text/plain", .query_string = query},
             .expect = headers_only(CGI_REQUEST_METHOD_POST, CGI_CONTENT_TYPE_TEXT_PLAIN,
                                    "text/plain", query.value_or(""))});
    }
    check_rows(rows);
}

// ---- Body stage --------------------------------------------------------------

TEST_F(ReadBody, NullArgumentsTouchNothing)
{
    // In the third row a POST meets the GET restriction, which would give the method error if
    // there were a record. The missing record is reported first, and "hello" stays on stdin in
    // each case.
    check_rows({
        {.name = "null pointer argument",
         .call = Call::BodyNullArgument,
         .env = post_env("5"),
         .feed = closed_after({"hello"}),
         .stdin_left = "hello",
         .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
         .pointer = "null"},
        {.name = "pointer to null, POST",
         .call = Call::BodyOnNullRecord,
         .env = post_env("5"),
         .feed = closed_after({"hello"}),
         .stdin_left = "hello",
         .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
         .pointer = "null"},
        {.name = "pointer to null, refusing restriction",
         .call = Call::BodyOnNullRecord,
         .restriction = &CGI_REQUEST_RESTRICT_GET,
         .env = post_env("5"),
         .feed = closed_after({"hello"}),
         .stdin_left = "hello",
         .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
         .pointer = "null"},
    });
}

// A second body stage would lose the first body unwiped or take bytes that
// are not this request's: it is refused and the record stays as it was.
TEST_F(ReadBody, SecondBodyStageIsRefused)
{
    // Unlike the other body stage failures, this one keeps the record, so pointer stays at its
    // default "new". For the first row the first call takes 5 of the 9 bytes, and "TAIL" must
    // survive the refused second call. In the last row the invalid argument wins over the method
    // error.
    check_rows({
        {.name = "POST",
         .call = Call::BodyTwice,
         .env = post_env("5"),
         .feed = closed_after({"helloTAIL"}),
         .stdin_left = "TAIL",
         .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
         .expect = plus(post_record("hello"), "first_result", "0")},
        {.name = "GET",
         .call = Call::BodyTwice,
         .env = get_env(),
         .feed = closed_after({"hello"}),
         .stdin_left = "hello",
         .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
         .expect = plus(get_record(), "first_result", "0")},
        {.name = "POST, again under a refusing restriction",
         .call = Call::BodyTwice,
         .restriction = &CGI_REQUEST_RESTRICT_GET,
         .env = post_env("5"),
         .feed = closed_after({"hello"}),
         .stdin_left = "",
         .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
         .expect = plus(post_record("hello"), "first_result", "0")},
    });
}

TEST_F(ReadBody, RestrictionDecidesMethod)
{
    struct Case {
        const CgiRequestRestrict *restriction;
        int get_result;
        int post_result;
    };
    // A POST of five bytes under each restriction, and a GET that sends the
    // same bytes: a GET never looks at the limit, its length or stdin.
    const Case cases[] = {
        {nullptr, CGI_REQUEST_OK, CGI_REQUEST_OK},
        {&CGI_REQUEST_RESTRICT_DEFAULTS, CGI_REQUEST_OK, CGI_REQUEST_OK},
        {&CGI_REQUEST_RESTRICT_POST, CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_OK},
        {&CGI_REQUEST_RESTRICT_GET, CGI_REQUEST_OK, CGI_REQUEST_ERROR_METHOD},
        {&kAnyFive, CGI_REQUEST_OK, CGI_REQUEST_OK},
        {&kAnyZero, CGI_REQUEST_OK, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {&kAnyNegative, CGI_REQUEST_OK, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {&kGetNegative, CGI_REQUEST_OK, CGI_REQUEST_ERROR_METHOD},
        {&kUnknownMethod, CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_ERROR_METHOD},
        {&kAllOnesMethod, CGI_REQUEST_ERROR_METHOD, CGI_REQUEST_ERROR_METHOD},
    };
    std::vector<Row> rows;
    for (const Case &c : cases) {
        // A refusal in the body stage releases the record the header stage made and sets the
        // caller's pointer to null, so there is no record left to describe.
        const bool get_ok = c.get_result == CGI_REQUEST_OK;
        rows.push_back({.name = "GET",
                        .restriction = c.restriction,
                        .env = {.method = "GET", .content_length = "5"},
                        .feed = closed_after({"hello"}),
                        .stdin_left = "hello",
                        .result = c.get_result,
                        .pointer = get_ok ? "new" : "null",
                        .expect = get_ok ? get_record() : Fields{}});
        // Success takes 5 of the 9 bytes and leaves "TAIL". A refusal must leave all 9, which
        // shows that method and limit are judged before anything is read.
        const bool post_ok = c.post_result == CGI_REQUEST_OK;
        rows.push_back({.name = "POST",
                        .restriction = c.restriction,
                        .env = post_env("5"),
                        .feed = closed_after({"helloTAIL"}),
                        .stdin_left = post_ok ? "TAIL" : "helloTAIL",
                        .result = c.post_result,
                        .pointer = post_ok ? "new" : "null",
                        .expect = post_ok ? post_record("hello") : Fields{}});
    }
    check_rows(rows);
}

TEST_F(ReadBody, GetIgnoresContentLength)
{
    std::vector<Row> rows;
    // Not a number, negative, beyond 64 bits, and one over the default limit: under the same
    // restriction a POST fails with each of these.
    for (const char *length : {"abc", "-1", "99999999999999999999", "4194305"}) {
        rows.push_back(
            {.name = length,
             .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
             .env = {.method = "GET", .query_string = "a=1", .content_length = length},
             .feed = closed_after({"body on stdin"}),
             .stdin_left = "body on stdin",
             .expect = with_body(
                 headers_only(CGI_REQUEST_METHOD_GET, CGI_CONTENT_TYPE_OTHER, "", "a=1"), "")});
    }
    // A POST announcing 12 bytes would be over this limit; a GET is not held to it.
    rows.push_back({.name = "GET under a limit of 0",
                    .restriction = &kAnyZero,
                    .env = {.method = "GET", .content_length = "12"},
                    .feed = closed_after({"body on stdin"}),
                    .stdin_left = "body on stdin",
                    .expect = get_record()});
    check_rows(rows);
}

TEST_F(ReadBody, ContentLengthIsAWholeDecimalNumber)
{
    struct Case {
        std::optional<std::string> length;
        int result;
        std::string body; // what a successful read holds
    };
    // 16 bytes: 12 of "hello world!" and 4 of "TAIL". A length of 12 therefore leaves "TAIL" and a
    // length of 16 leaves nothing.
    const std::string sent = "hello world!TAIL";
    // Leading blanks, one sign and leading zeros are accepted, and the number is decimal: "012" is
    // twelve, not octal ten. Anything after the last digit is refused, even a space. "-0" is zero
    // and so not negative.
    const Case cases[] = {
        {"12", CGI_REQUEST_OK, "hello world!"},
        {" 12", CGI_REQUEST_OK, "hello world!"},
        {"\t 12", CGI_REQUEST_OK, "hello world!"},
        {"+12", CGI_REQUEST_OK, "hello world!"},
        {"012", CGI_REQUEST_OK, "hello world!"},
        {"0000000000000000000000012", CGI_REQUEST_OK, "hello world!"},
        {"1", CGI_REQUEST_OK, "h"},
        {"16", CGI_REQUEST_OK, sent},
        {"0", CGI_REQUEST_OK, ""},
        {"-0", CGI_REQUEST_OK, ""},
        {"+0", CGI_REQUEST_OK, ""},
        {"12 ", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"12abc", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {" ", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"+", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"-", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"-1", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        // Below -1 the value as a size would be a huge buffer, not a refusal.
        {"-2", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"-12", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"-9223372036854775808", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"0x10", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"abc", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"1.5", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"1e3", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {"++12", CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
        {std::nullopt, CGI_REQUEST_ERROR_CONTENT_LENGTH, ""},
    };
    std::vector<Row> rows;
    for (const Case &c : cases) {
        // One flag decides three expectations. For length "1" the body is "h" and the other 15
        // bytes stay on stdin; for a refused length the pointer is null and stdin is complete.
        const bool ok = c.result == CGI_REQUEST_OK;
        rows.push_back({.name = c.length ? c.length->c_str() : "absent",
                        .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
                        .env = post_env(c.length),
                        .feed = closed_after({sent}),
                        // Exactly the announced bytes are taken; a refused
                        // length takes none.
                        .stdin_left = ok ? sent.substr(c.body.size()) : sent,
                        .result = c.result,
                        .pointer = ok ? "new" : "null",
                        .expect = ok ? post_record(c.body) : Fields{}});
    }
    check_rows(rows);
}

TEST_F(ReadBody, LengthBeyondSigned64BitsIsRefusedNotClamped)
{
    // Clamped to INT64_MAX these would pass a limit of INT64_MAX and ask for
    // an impossible buffer; they are refused as what they are.
    const char *lengths[] = {"99999999999999999999", "9223372036854775808", "18446744073709551616",
                             "-9223372036854775809"};
    struct Case {
        const CgiRequestRestrict *restriction;
        int result;
    };
    // The rows with an INT64_MAX limit matter most: the limit cannot refuse a clamped value there,
    // so the overflow itself has to be noticed.
    const Case cases[] = {
        {nullptr, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {&CGI_REQUEST_RESTRICT_DEFAULTS, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {&CGI_REQUEST_RESTRICT_POST, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {&kAnyMax, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        {&kPostMax, CGI_REQUEST_ERROR_CONTENT_LENGTH},
        // The method is judged before the length.
        {&CGI_REQUEST_RESTRICT_GET, CGI_REQUEST_ERROR_METHOD},
    };
    std::vector<Row> rows;
    // The lengths lie just outside the range or wrap badly: 9223372036854775808 is INT64_MAX plus
    // 1, 18446744073709551616 is 2 to the 64th and would wrap to 0, and the negative one is one
    // below INT64_MIN.
    for (const char *length : lengths) {
        for (const Case &c : cases) {
            rows.push_back({.name = length,
                            .restriction = c.restriction,
                            .env = post_env(length),
                            .feed = closed_after({"abc"}),
                            .stdin_left = "abc",
                            .result = c.result,
                            .pointer = "null"});
        }
    }
    check_rows(rows);
}

// Where size_t has 32 bits a length can fit the signed 64-bit range and
// the limit but not a size, or leave no room for the terminating NUL. Cut
// to a size, SIZE_MAX + 4 would read a body of 3 bytes and pass; every
// such length is refused before anything is allocated or read.
TEST_F(ReadBody, LengthBeyondSizeMaxIsRefused)
{
    // With a 64-bit size_t this is 18446744073709551615, already beyond the signed range. With 32
    // bits it is 4294967295, which fits, but adding one for the NUL would wrap to an allocation of
    // 0 bytes.
    std::vector<std::string> lengths = {std::to_string(SIZE_MAX)};
    // With a 64-bit size_t the sums below would wrap to 0 and 3, which are valid lengths, and the
    // rows would wrongly expect a refusal.
    if (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        lengths.push_back(std::to_string(std::uint64_t{SIZE_MAX} + 1));
        lengths.push_back(std::to_string(std::uint64_t{SIZE_MAX} + 4));
    }
    std::vector<Row> rows;
    // The names point into these strings, so lengths must be complete before this loop; a later
    // push_back could move them.
    for (const std::string &length : lengths) {
        for (const CgiRequestRestrict *restriction : {&kAnyMax, &kPostMax}) {
            rows.push_back({.name = length.c_str(),
                            .restriction = restriction,
                            .env = post_env(length),
                            .feed = closed_after({"abc"}),
                            .stdin_left = "abc",
                            .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
                            .pointer = "null"});
        }
    }
    check_rows(rows);
}

TEST_F(ReadBody, LimitIsInclusive)
{
    // Equal to max_content_length in the three exported restrictions, so the literal lengths in
    // this test must follow if that limit changes.
    constexpr std::size_t kFourMebibytes = 4194304;
    // One byte more than the limit, so the same text serves for the body that just fits, the one
    // that is too long and the byte that must stay behind.
    std::string big(kFourMebibytes + 1, '\0');
    // The pattern repeats every 23 bytes, which does not divide the usual power-of-two buffer
    // sizes. A block lost or doubled therefore shows: byte 0 is 'a' but byte 4096 is 'c', as 4096
    // leaves 2 when divided by 23.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    const std::string exact = big.substr(0, kFourMebibytes);
    // The rows come at each limit from both sides: 4194304 passes and 4194305 fails, 5 passes and
    // 6 fails, 0 passes under 0 and fails under -1. Where the length fits, the byte after the body
    // must still be on stdin.
    check_rows({
        {.name = "4194304 under the defaults",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("4194304"),
         .feed = closed_after({big}),
         .stdin_left = big.substr(kFourMebibytes),
         .expect = post_record(exact)},
        {.name = "4194304 under no restriction",
         .call = Call::Read,
         .env = post_env("4194304"),
         .feed = closed_after({exact}),
         .expect = post_record(exact)},
        {.name = "4194305 under the defaults",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("4194305"),
         .feed = closed_after({big}),
         .stdin_left = big,
         .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
         .pointer = "null"},
        {.name = "4194305 under POST",
         .restriction = &CGI_REQUEST_RESTRICT_POST,
         .env = post_env("4194305"),
         .feed = closed_after({big}),
         .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
         .pointer = "null"},
        {.name = "5 under a limit of 5",
         .restriction = &kAnyFive,
         .env = post_env("5"),
         .feed = closed_after({"hello!"}),
         .stdin_left = "!",
         .expect = post_record("hello")},
        {.name = "6 under a limit of 5",
         .restriction = &kAnyFive,
         .env = post_env("6"),
         .feed = closed_after({"hello!"}),
         .stdin_left = "hello!",
         .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
         .pointer = "null"},
        {.name = "0 under a limit of 0",
         .restriction = &kAnyZero,
         .env = post_env("0"),
         .feed = closed_after({"x"}),
         .stdin_left = "x",
         .expect = post_record("")},
        {.name = "0 under a negative limit",
         .restriction = &kAnyNegative,
         .env = post_env("0"),
         .feed = closed_after({"x"}),
         .stdin_left = "x",
         .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
         .pointer = "null"},
    });
}

TEST_F(ReadBody, JoinsABodySentInPieces)
{
    // The pieces add up to the announced 12 bytes, for instance 3, 5 and 4. In the last row 6
    // bytes come from the first piece and 6 from the second, which leaves "ne" and then "xt". The
    // row with stdin kept open names no stdin_left, as draining it would not end.
    check_rows({
        {.name = "three pieces, then EOF",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("12"),
         .feed = closed_after({"hel", "lo wo", "rld!"}, 50ms),
         .expect = post_record("hello world!")},
        {.name = "eight pieces, then EOF",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("12"),
         .feed = closed_after({"h", "e", "l", "l", "o", " ", "wo", "rld!"}, 20ms),
         .expect = post_record("hello world!")},
        // The read ends when the announced bytes are in, not at end of file.
        {.name = "three pieces, stdin kept open",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("12"),
         .feed = {.pieces = {"hel", "lo wo", "rld!"}, .pause = 50ms, .keep_open = true},
         .expect = post_record("hello world!")},
        {.name = "pieces beyond the body stay on stdin",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("12"),
         .feed = closed_after({"hello ", "world!ne", "xt"}, 30ms),
         .stdin_left = "next",
         .expect = post_record("hello world!")},
    });
}

TEST_F(ReadBody, ShortBodyFailsAndReleasesTheRecord)
{
    // End of file before the announced length is a read error, even when a single byte is missing.
    // The partial body is not handed out: the pointer becomes null, and the leak check notices a
    // record or buffer that was not released. The first row also shows that the 4 bytes sent are
    // used up.
    check_rows({
        {.name = "10 announced, 4 sent",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("10"),
         .feed = closed_after({"abcd"}),
         .stdin_left = "",
         .result = CGI_REQUEST_ERROR_READ,
         .pointer = "null"},
        {.name = "10 announced, 4 sent in two pieces",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("10"),
         .feed = closed_after({"ab", "cd"}, 50ms),
         .result = CGI_REQUEST_ERROR_READ,
         .pointer = "null"},
        {.name = "10 announced, 9 sent",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("10"),
         .feed = closed_after({"abcdefghi"}),
         .result = CGI_REQUEST_ERROR_READ,
         .pointer = "null"},
        {.name = "3 announced, nothing sent",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("3"),
         .result = CGI_REQUEST_ERROR_READ,
         .pointer = "null"},
        {.name = "through cgi_request_read",
         .call = Call::Read,
         .env = post_env("10"),
         .feed = closed_after({"abcd"}),
         .result = CGI_REQUEST_ERROR_READ,
         .pointer = "null"},
    });
}

TEST_F(ReadBody, KeepsNulBytesInTheBody)
{
    // The explicit length is needed because a string made from the bare literal would end at the
    // first NUL. The seventh byte is itself a NUL that belongs to the body, so the terminator is a
    // further one at data[7].
    const std::string body("a\0b\0\0c\0", 7);
    const std::string leading_nul("\0xyz", 4);
    check_rows({
        {.name = "NUL bytes inside",
         .restriction = &CGI_REQUEST_RESTRICT_DEFAULTS,
         .env = post_env("7"),
         .feed = closed_after({body + "TAIL"}),
         .stdin_left = "TAIL",
         .expect = post_record(body)},
        {.name = "NUL byte first",
         .call = Call::Read,
         .env = post_env("4"),
         .feed = closed_after({leading_nul}),
         .expect = post_record(leading_nul)},
    });
}

// ---- The two calls that run both stages ------------------------------------

TEST_F(ReadBothStages, ResultAndCallerPointer)
{
    std::vector<Row> rows;
    // Call::ReadRestricted gets a null restriction in this loop, so both entries must behave
    // alike.
    for (const Call call : {Call::Read, Call::ReadRestricted}) {
        for (const Start start : {Start::Null, Start::Unmapped, Start::Earlier}) {
            rows.push_back({.name = "GET",
                            .call = call,
                            .start = start,
                            .env = get_env(),
                            .feed = closed_after({"x"}),
                            .stdin_left = "x",
                            .expect = get_record()});
            rows.push_back({.name = "POST",
                            .call = call,
                            .start = start,
                            .env = post_env("3"),
                            .feed = closed_after({"a=1"}),
                            .expect = post_record("a=1")});
            // The header stage fails before it stores a record, so the caller's pointer keeps its
            // old value, whichever of the three that was.
            rows.push_back({.name = "HEAD: the header stage refuses",
                            .call = call,
                            .start = start,
                            .env = {.method = "HEAD", .content_length = "3"},
                            .feed = closed_after({"a=1"}),
                            .stdin_left = "a=1",
                            .result = CGI_REQUEST_ERROR_METHOD,
                            .pointer = "initial"});
            rows.push_back({.name = "absent method",
                            .call = call,
                            .start = start,
                            .result = CGI_REQUEST_ERROR_METHOD,
                            .pointer = "initial"});
            // The header stage has already replaced the caller's pointer when the length is
            // refused, so the result is null and not the old value. A caller that still owns an
            // earlier record needs its own copy of that pointer, as read_in_child keeps in
            // initial.
            rows.push_back({.name = "bad length",
                            .call = call,
                            .start = start,
                            .env = post_env("3x"),
                            .feed = closed_after({"a=1"}),
                            .stdin_left = "a=1",
                            .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
                            .pointer = "null"});
            rows.push_back({.name = "absent length",
                            .call = call,
                            .start = start,
                            .env = post_env(std::nullopt),
                            .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
                            .pointer = "null"});
            rows.push_back({.name = "short body",
                            .call = call,
                            .start = start,
                            .env = post_env("10"),
                            .feed = closed_after({"abcd"}),
                            .result = CGI_REQUEST_ERROR_READ,
                            .pointer = "null"});
        }
    }
    // Only the restricted entry takes a restriction, so these rows are not repeated for
    // cgi_request_read.
    for (const Start start : {Start::Null, Start::Unmapped, Start::Earlier}) {
        // The same result code as for HEAD, but the pointer ends as null: here the header stage
        // accepted the POST and the body stage refused it. The result alone does not tell a caller
        // which of the two happened.
        rows.push_back({.name = "POST under the GET restriction",
                        .call = Call::ReadRestricted,
                        .restriction = &CGI_REQUEST_RESTRICT_GET,
                        .start = start,
                        .env = post_env("3"),
                        .feed = closed_after({"a=1"}),
                        .stdin_left = "a=1",
                        .result = CGI_REQUEST_ERROR_METHOD,
                        .pointer = "null"});
        rows.push_back({.name = "GET under the POST restriction",
                        .call = Call::ReadRestricted,
                        .restriction = &CGI_REQUEST_RESTRICT_POST,
                        .start = start,
                        .env = get_env(),
                        .result = CGI_REQUEST_ERROR_METHOD,
                        .pointer = "null"});
        rows.push_back({.name = "POST over a caller's limit",
                        .call = Call::ReadRestricted,
                        .restriction = &kAnyFive,
                        .start = start,
                        .env = post_env("6"),
                        .feed = closed_after({"abcdef"}),
                        .result = CGI_REQUEST_ERROR_CONTENT_LENGTH,
                        .pointer = "null"});
    }
    // The request in the environment is a good one, so the refusal comes from the argument alone,
    // and the body must remain on stdin.
    rows.push_back({.name = "read_restricted, null pointer argument",
                    .call = Call::ReadRestrictedNullArgument,
                    .env = post_env("3"),
                    .feed = closed_after({"a=1"}),
                    .stdin_left = "a=1",
                    .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
                    .pointer = "null"});
    rows.push_back({.name = "read, null pointer argument",
                    .call = Call::ReadNullArgument,
                    .env = post_env("3"),
                    .feed = closed_after({"a=1"}),
                    .stdin_left = "a=1",
                    .result = CGI_REQUEST_ERROR_INVALID_ARGUMENT,
                    .pointer = "null"});
    check_rows(rows);
}

TEST_F(ReadBothStages, FillsEveryField)
{
    // The JSON body is exactly 13 bytes long. Body and query both stay raw text, and parsed_data
    // is still expected to be null, since splitting into pairs is a separate call.
    check_rows({
        {.name = "POST with type and query",
         .call = Call::Read,
         .env = {.method = "POST",
                 .content_type = "application/json",
                 .query_string = "id=7",
                 .content_length = "13"},
         .feed = closed_after({"{\"a\":[1,2,3]}"}),
         .expect =
             with_body(headers_only(CGI_REQUEST_METHOD_POST, CGI_CONTENT_TYPE_APPLICATION_JSON,
                                    "application/json", "id=7"),
                       "{\"a\":[1,2,3]}")},
        {.name = "GET with charset",
         .call = Call::ReadRestricted,
         .restriction = &CGI_REQUEST_RESTRICT_GET,
         .env = {.method = "GET",
                 .content_type = "text/html; charset=utf-8",
                 .query_string = "q=%41"},
         .expect = with_body(headers_only(CGI_REQUEST_METHOD_GET, CGI_CONTENT_TYPE_OTHER,
                                          "text/html; charset=utf-8", "q=%41"),
                             "")},
    });
}

// ---- Accessors and release without a record -------------------------------

TEST(RequestRecord, AccessorsAnswerNullRequestWithZero)
{
    // A failed read can leave the caller with a null pointer, so each accessor has an answer for
    // it: zero, null or the neutral enumerator. These calls run in the test program itself, not in
    // a child, so a crash would end the whole run.
    EXPECT_EQ(cgi_request_get_method(nullptr), CGI_REQUEST_METHOD_NONE);
    EXPECT_EQ(cgi_request_get_content_type(nullptr), CGI_CONTENT_TYPE_OTHER);
    EXPECT_EQ(cgi_request_get_content_type_str(nullptr), nullptr);
    EXPECT_EQ(cgi_request_get_query_str(nullptr), nullptr);
    EXPECT_EQ(cgi_request_get_data_length(nullptr), 0u);
    EXPECT_EQ(cgi_request_get_data(nullptr), nullptr);
    EXPECT_EQ(cgi_request_get_parsed_data(nullptr), nullptr);
    // Has no result to check; returning at all is the test. read_in_child depends on it when it
    // releases the pointer after a failed read.
    cgi_request_free(nullptr);
}

TEST(RequestRecord, ExportedRestrictions)
{
    // CGI_REQUEST_METHOD_NONE in a restriction means that GET and POST are both allowed, as the
    // rows of RestrictionDecidesMethod show.
    EXPECT_EQ(CGI_REQUEST_RESTRICT_DEFAULTS.method, CGI_REQUEST_METHOD_NONE);
    EXPECT_EQ(CGI_REQUEST_RESTRICT_DEFAULTS.max_content_length, 4194304);
    EXPECT_EQ(CGI_REQUEST_RESTRICT_POST.method, CGI_REQUEST_METHOD_POST);
    EXPECT_EQ(CGI_REQUEST_RESTRICT_POST.max_content_length, 4194304);
    EXPECT_EQ(CGI_REQUEST_RESTRICT_GET.method, CGI_REQUEST_METHOD_GET);
    EXPECT_EQ(CGI_REQUEST_RESTRICT_GET.max_content_length, 4194304);
}

} // namespace
