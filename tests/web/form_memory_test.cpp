// SPDX-License-Identifier: ISC
// What a form parse allocates, as its manual states: nothing at all when a
// limit refuses the request (the limits are checked before anything is
// allocated), and otherwise one block of at most the source's bytes plus
// 40 bytes per field and 64 (20 and 40 on 32-bit targets).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/allocator_front.h"
#include "velquarin-web.h"

namespace {

struct Allocations {
    std::size_t count = 0;
    std::size_t bytes = 0;
};

Allocations g_seen;

void note_allocation(const void *, std::size_t size)
{
    ++g_seen.count;
    g_seen.bytes += size;
}

// The parse of source alone, its allocations counted.
Allocations parse_counted(const std::string &source, const VqFormLimits &limits, bool lossy,
                          VqResult *result)
{
    CgiRequest request = {};
    request.data = const_cast<char *>(source.c_str());
    request.data_length = source.size();
    VqForm *form = nullptr;
    g_seen = {};
    const velquarin_test::AllocatorObserver observer = {nullptr, note_allocation};
    velquarin_test::observe_allocator(&observer);
    *result = lossy ? vq_form_parse_lossy(&request, &limits, &form)
                    : vq_form_parse(&request, &limits, &form);
    velquarin_test::observe_allocator(nullptr);
    vq_form_free(form);
    return g_seen;
}

constexpr bool kWide = sizeof(void *) == 8;
constexpr std::size_t kPerField = kWide ? 40 : 20;
constexpr std::size_t kFixed = kWide ? 64 : 40;

std::string form_of(std::size_t fields, const std::string &value)
{
    std::string source;
    for (std::size_t i = 0; i < fields; ++i)
        source += (i != 0 ? "&k" : "k") + std::to_string(i) + '=' + value;
    return source;
}

class FormMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(velquarin_test::allocator_front_in_path())
            << "malloc is not this program's: nothing would be counted";
    }
};

TEST_F(FormMemory, ARefusedRequestAllocatesNothing)
{
    const std::string source = form_of(5000, "v%C3%A9");
    const VqFormLimits limits[] = {{4999, 64, 64}, {5000, 2, 64}, {5000, 64, 2}};
    for (const VqFormLimits &limit : limits) {
        for (const bool lossy : {false, true}) {
            VqResult result = VQ_OK;
            const Allocations seen = parse_counted(source, limit, lossy, &result);
            EXPECT_NE(result, VQ_OK);
            EXPECT_EQ(seen.count, 0u);
        }
    }
}

TEST_F(FormMemory, OneBlockWithinTheStatedBound)
{
    const std::string values[] = {"", "v", "%C3%A9%E2%82%AC", std::string(100, 'x'), "%FF%00%zz"};
    for (const std::string &value : values) {
        for (const std::size_t fields : {0u, 1u, 100u, 10000u}) {
            SCOPED_TRACE(std::to_string(fields) + " fields of \"" + value + '"');
            const std::string source = form_of(fields, value);
            VqResult result = VQ_ERROR_INVALID_ARGUMENT;
            const Allocations seen =
                parse_counted(source, {SIZE_MAX, SIZE_MAX, SIZE_MAX}, false, &result);
            ASSERT_EQ(result, VQ_OK);
            EXPECT_EQ(seen.count, 1u);
            EXPECT_LE(seen.bytes, source.size() + 1 + kPerField * fields + kFixed);
            // The lossy parse: at most three times the source.
            const Allocations lossy =
                parse_counted(source, {SIZE_MAX, SIZE_MAX, SIZE_MAX}, true, &result);
            ASSERT_EQ(result, VQ_OK);
            EXPECT_EQ(lossy.count, 1u);
            EXPECT_LE(lossy.bytes, 3 * source.size() + 1 + kPerField * fields + kFixed);
        }
    }
}

} // namespace
