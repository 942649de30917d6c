// SPDX-License-Identifier: ISC
// What the C++ interface allocates and releases, seen from the allocator
// (support/allocator_front, support/release_audit): a text that may not
// end in a NUL byte is copied, and the copy goes back wiped; a text that
// does end in one is not copied at all; an owner that lets go of a record
// or string releases it through the wiping release.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/allocator_front.h"
#include "support/cgi_input.h"
#include "support/release_audit.h"
#include "support/stdout_capture.h"
#include "velquarin.hpp"

namespace {

namespace vq = velquarin;
using velquarin_test::AuditReport;

// Plain text every transform keeps as it is, so a copy that was not wiped
// still holds it wherever it went.
constexpr std::string_view kSecret = "Cx7-sekrit-Q2vR9mT4-copy";

class CxxCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(velquarin_test::allocator_front_in_path())
            << "malloc and free are not this program's: the audit would see nothing";
    }
};

// The releases, and the secrets left in them, of one call.
AuditReport audited(const std::function<void()> &call)
{
    velquarin_test::audit_reset(kSecret);
    {
        const velquarin_test::ArmedAudit audit;
        call();
    }
    return velquarin_test::audit_report();
}

// What a wrapper that forgot the wipe would do: the audit must see it.
char *unwiped_copy_decode(std::string_view text)
{
    char *copy = g_strndup(text.data(), text.size());
    char *result = cgi_util_str_urldecode(copy);
    g_free(copy);
    return result;
}

TEST_F(CxxCopies, AViewIsCopiedAndTheCopyWiped)
{
    const std::string text = "user=" + std::string(kSecret);
    // The same bytes followed by more: the view does not end in a NUL.
    const std::string longer = text + "&more";
    const std::string_view view(longer.data(), text.size());
    velquarin_test::StdoutCapture capture; // stdout's buffer exists before the audit

    struct Case {
        const char *name;
        std::function<void(vq::Text)> cxx; // the call, its result kept past the audit
        std::function<void(const char *)> c;
    };
    vq::String kept;
    int printed = 0;
    const Case cases[] = {
        {"url_decode", [&](vq::Text t) { kept = vq::url_decode(t); },
         [&](const char *t) { kept = vq::String(cgi_util_str_urldecode(t)); }},
        {"url_encode", [&](vq::Text t) { kept = vq::url_encode(t); },
         [&](const char *t) { kept = vq::String(cgi_util_str_urlencode(t)); }},
        {"html_escape", [&](vq::Text t) { kept = vq::html_escape(t); },
         [&](const char *t) { kept = vq::String(cgi_util_str_htmlescape(t)); }},
        {"print_escaped", [&](vq::Text t) { printed = vq::response::print_escaped(t); },
         [&](const char *t) { printed = cgi_response_print_html_escaped(t); }},
        {"status", [&](vq::Text t) { printed = vq::response::status(t); },
         [&](const char *t) { printed = cgi_response_print_status(t); }},
        {"content_type", [&](vq::Text t) { printed = vq::response::content_type(t); },
         [&](const char *t) { printed = cgi_response_print_content_type(t); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AuditReport by_c = audited([&] { c.c(text.c_str()); });
        kept.reset();
        const AuditReport from_c_string = audited([&] { c.cxx(text.c_str()); });
        kept.reset();
        const AuditReport from_string = audited([&] { c.cxx(text); });
        kept.reset();
        const AuditReport from_c_view = audited([&] { c.cxx(vq::CStringView(text.c_str())); });
        kept.reset();
        const AuditReport from_view = audited([&] { c.cxx(view); });
        kept.reset();
        ASSERT_FALSE(by_c.overflowed || from_c_string.overflowed || from_string.overflowed ||
                     from_c_view.overflowed || from_view.overflowed);

        // No copy where the text ends in a NUL byte: the releases are the
        // C call's own.
        EXPECT_EQ(from_c_string.releases, by_c.releases);
        EXPECT_EQ(from_string.releases, by_c.releases);
        EXPECT_EQ(from_c_view.releases, by_c.releases);
        // One more for a view: its copy, which held the secret and went
        // back holding nothing of it.
        EXPECT_EQ(from_view.releases, by_c.releases + 1);
        EXPECT_GE(from_view.largest_usable, text.size() + 1);
        for (const AuditReport *report :
             {&by_c, &from_c_string, &from_string, &from_c_view, &from_view})
            EXPECT_TRUE(report->secret_hits.empty());
    }
    (void)printed;

    // The control: the same copy released without the wipe is seen.
    const AuditReport decode =
        audited([&] { kept = vq::String(cgi_util_str_urldecode(text.c_str())); });
    kept.reset();
    const AuditReport control = audited([&] { kept = vq::String(unwiped_copy_decode(view)); });
    kept.reset();
    EXPECT_EQ(control.releases, decode.releases + 1);
    ASSERT_EQ(control.secret_hits.size(), 1u);
}

// print() copies nothing; header() and redirect() hand C strings to the
// companion library, so a view that may not end in a NUL byte is copied,
// and the copy goes back wiped.
TEST_F(CxxCopies, HeaderAndPrintCopyOnlyAViewAndWipeIt)
{
    const std::string value = "id=" + std::string(kSecret) + "; HttpOnly";
    const std::string longer = value + "; more";
    const std::string_view view(longer.data(), value.size());
    velquarin_test::StdoutCapture capture;
    vq::response::print("warm"); // stdio has what it needs before the audit
    struct Row {
        const char *name;
        std::function<void()> call;
        std::size_t copies;
    };
    const Row rows[] = {
        {"header of a view", [&] { vq::response::header("Set-Cookie", view); }, 1},
        {"header of a string", [&] { vq::response::header("Set-Cookie", value); }, 0},
        {"redirect to a view", [&] { vq::response::redirect(view); }, 1},
        {"redirect to a string", [&] { vq::response::redirect(value); }, 0},
        {"print of a view", [&] { vq::response::print(view); }, 0},
        {"print of a string", [&] { vq::response::print(value); }, 0},
    };
    std::vector<AuditReport> reports;
    for (const Row &row : rows)
        reports.push_back(audited(row.call));
    // Judged once stdout is back, where gtest reports.
    EXPECT_NE(capture.finish().find(kSecret), std::string::npos);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(reports[i].releases, rows[i].copies);
        EXPECT_TRUE(reports[i].secret_hits.empty());
    }
}

TEST_F(CxxCopies, OwnersReleaseThroughTheWipe)
{
    const std::string body = "pw=" + std::string(kSecret);
    const std::string length = std::to_string(body.size());
    vq::Request held;
    const void *held_body = nullptr;
    {
        const velquarin_test::CgiInput input({"POST", nullptr, nullptr, length.c_str()}, body);
        auto [result, request] = vq::Request::read();
        ASSERT_EQ(result, vq::Result::ok);
        ASSERT_EQ(request.parse(), vq::Result::ok);
        held_body = request.data().data();
        held = std::move(request);
    }
    velquarin_test::audit_reset(kSecret);
    velquarin_test::audit_expect_release(held_body);
    {
        // Assigning over the owner lets go of its record: body, key and
        // value all go back, wiped.
        const velquarin_test::ArmedAudit audit;
        held = vq::Request();
    }
    AuditReport report = velquarin_test::audit_report();
    EXPECT_NE(velquarin_test::released_usable(held_body), 0u);
    EXPECT_GE(report.releases, 4u); // body, key, value, pair at least
    EXPECT_TRUE(report.secret_hits.empty());

    vq::String text = vq::url_decode(kSecret.data());
    const char *string_block = text.c_str();
    velquarin_test::audit_reset(kSecret);
    velquarin_test::audit_expect_release(string_block);
    {
        const velquarin_test::ArmedAudit audit;
        text = vq::url_encode("x");
    }
    report = velquarin_test::audit_report();
    EXPECT_NE(velquarin_test::released_usable(string_block), 0u);
    EXPECT_TRUE(report.secret_hits.empty());
}

} // namespace
