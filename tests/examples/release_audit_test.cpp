// SPDX-License-Identifier: ISC
// The example programs, the models users copy, run whole in this process
// under the released-block audit (support/release_audit): a secret in the
// request must be in no block they release, nor in one they keep. Each
// example's main is compiled here under another name (tests/CMakeLists.txt).
// The request's QUERY_STRING copy is released unwiped by design, so there
// the secret comes only percent-encoded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "support/allocator_front.h"
#include "support/cgi_input.h"
#include "support/escape_bytes.h"
#include "support/release_audit.h"
#include "support/stdout_capture.h"

extern "C" int guestbook_main(void);
int note_main();

namespace {

// Letters and digits only: URL encoding and HTML escaping keep it as it is,
// so every copy the examples make holds it whole.
constexpr std::string_view kSecret = "Ex4mpleSekritQ7wZ9";

std::string secret(std::string_view suffix)
{
    return std::string(kSecret) + std::string(suffix);
}

std::string describe(const std::vector<velquarin_test::AuditHit> &hits)
{
    std::string out;
    for (const velquarin_test::AuditHit &hit : hits)
        out += "\n  a block of " + std::to_string(hit.usable) + " usable bytes, at offset " +
               std::to_string(hit.offset) + ": \"" + velquarin_test::escape_bytes(hit.context) +
               '"';
    return out;
}

struct ExampleRun {
    const char *name;
    std::function<int()> main;
    const char *method;
    std::string query;
    std::string body;
    std::string must_print; // shows that the secret went through the example
};

class ExampleAudit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(velquarin_test::allocator_front_in_path())
            << "malloc and free are not this program's: the audit would see nothing";
        char dir[] = "/tmp/velquarin-guestbook-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        ::setenv("VELQUARIN_GUESTBOOK_DIR", dir, 1);
        ::setenv("SCRIPT_NAME", "/cgi-bin/note.cgi", 1);
    }
    void TearDown() override
    {
        ::unlink((dir_ + "/entries.txt").c_str());
        ::rmdir(dir_.c_str());
        ::unsetenv("VELQUARIN_GUESTBOOK_DIR");
        ::unsetenv("SCRIPT_NAME");
    }

    // Runs the example with the audit armed around it alone.
    void audit(const ExampleRun &run)
    {
        SCOPED_TRACE(run.name);
        velquarin_test::audit_reset(kSecret);
        const std::string length = std::to_string(run.body.size());
        const velquarin_test::CgiInput input(
            {run.method, "application/x-www-form-urlencoded", run.query.c_str(), length.c_str()},
            run.body);
        velquarin_test::StdoutCapture capture;
        velquarin_test::audit_arm();
        const int status = run.main();
        velquarin_test::audit_disarm();
        const std::string output = capture.finish();
        EXPECT_EQ(status, 0);
        EXPECT_NE(output.find(run.must_print), std::string::npos) << output;

        const velquarin_test::AuditReport report = velquarin_test::audit_report();
        EXPECT_FALSE(report.overflowed);
        EXPECT_GT(report.releases, 0u) << "the audit saw no release";
        EXPECT_TRUE(report.secret_hits.empty())
            << "released unwiped:" << describe(report.secret_hits);
        const std::vector<velquarin_test::AuditHit> live = velquarin_test::audit_live_memory();
        EXPECT_TRUE(live.empty()) << "kept:" << describe(live);
    }

    std::string dir_;
};

TEST_F(ExampleAudit, NoteWipesEveryCopy)
{
    audit({"POST: the note redirected to in the Location", note_main, "POST", "",
           "note=" + secret("+and+more"),
           "Location: /cgi-bin/note.cgi?note=" + secret("+and+more")});
    audit({"GET: the note shown", note_main, "GET",
           "note=" + velquarin_test::percent_encoded(secret(" shown")), "", secret(" shown")});
    // UTF-8 text, and a note refused for not being text, go through the
    // companion's form record, which must be wiped too.
    audit({"POST: a UTF-8 note", note_main, "POST", "", "note=Ren%C3%A9e+" + secret(""),
           "Location: /cgi-bin/note.cgi?note=Ren%c3%a9e+" + secret("")});
    audit({"POST: a note that is not UTF-8", note_main, "POST", "", "note=" + secret("%FF"),
           "The note is not UTF-8 text"});
}

TEST_F(ExampleAudit, GuestbookWipesEveryCopy)
{
    audit({"POST: an entry signed", guestbook_main, "POST", "",
           "name=" + secret("N") + "&message=" + secret("+message"), secret(" message")});
    audit({"GET: the entries shown", guestbook_main, "GET", "", "", secret("N")});
}

// The audit sees what a program of this kind would leave: a std::string
// holding the secret, released as it goes.
TEST_F(ExampleAudit, SeesAStringReleasedUnwiped)
{
    velquarin_test::audit_reset(kSecret);
    velquarin_test::audit_arm();
    {
        std::string location = "/cgi-bin/note.cgi?note=";
        location += secret(" in a string long enough for the heap");
        ASSERT_GT(location.size(), sizeof(std::string));
    }
    velquarin_test::audit_disarm();
    EXPECT_FALSE(velquarin_test::audit_report().secret_hits.empty());
}

} // namespace
