// SPDX-License-Identifier: ISC
// Every header line either library writes is held to one rule: a value
// may hold any byte but a control one (the tab excepted), a name must be a
// token. A refused line prints nothing at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/stdout_capture.h"
#include "velquarin-web.h"

namespace {

struct Printed {
    int result;
    std::string bytes;
};

Printed capture(const std::function<int()> &call)
{
    velquarin_test::StdoutCapture file;
    const int result = call();
    return {result, file.finish()};
}

bool is_control(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

struct HeaderCall {
    const char *name;
    std::string prefix; // what the call prints before the value
    std::function<int(const char *)> print;
};

const HeaderCall kCalls[] = {
    {"cgi_response_print_status", "Status: ", cgi_response_print_status},
    {"cgi_response_print_content_type", "Content-Type: ", cgi_response_print_content_type},
    {"vq_response_print_header",
     "X-Note: ", [](const char *value) { return vq_response_print_header("X-Note", value); }},
};

// Each byte from 0x01 to 0x7F at the start, inside and at the end of a
// value (0x00 would end the C string, so it cannot be inside one).
TEST(HeaderLine, ValueRefusesEveryControlByteButTheTab)
{
    for (const HeaderCall &call : kCalls) {
        for (unsigned byte = 1; byte < 0x80; ++byte) {
            const std::string raw(1, static_cast<char>(byte));
            for (const std::string &value : {raw + "ab", "a" + raw + "b", "ab" + raw}) {
                SCOPED_TRACE(std::string(call.name) + " byte " + std::to_string(byte) + " at " +
                             std::to_string(value.find(raw[0])));
                const Printed printed = capture([&] { return call.print(value.c_str()); });
                if (is_control(static_cast<unsigned char>(byte))) {
                    EXPECT_EQ(printed.result, -1);
                    EXPECT_EQ(printed.bytes, "");
                } else {
                    const std::string line = call.prefix + value + "\r\n";
                    EXPECT_EQ(printed.result, static_cast<int>(line.size()));
                    EXPECT_EQ(printed.bytes, line);
                }
            }
        }
    }
}

TEST(HeaderLine, BytesFromTheUpperHalfPass)
{
    const Printed printed = capture([] {
        return vq_response_print_header("X-Name", "Ren\xc3\xa9"
                                                  "e");
    });
    EXPECT_EQ(printed.bytes, "X-Name: Ren\xc3\xa9"
                             "e\r\n");
}

TEST(HeaderLine, NameMustBeAToken)
{
    struct Row {
        const char *name;
        bool accepted;
    };
    const Row rows[] = {
        {"X-Frame-Options", true},
        {"!#$%&'*+-.^_`|~09azAZ", true},
        {"", false},
        {"X Note", false},
        {"X:Note", false},
        {"X\tNote", false},
        {"Ren\xc3\xa9", false},
        {"(x)", false},
        {"a/b", false},
        {"a\"b", false},
        {"a@b", false},
        {"a\rb", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Printed printed = capture([&] { return vq_response_print_header(row.name, "v"); });
        if (row.accepted) {
            EXPECT_EQ(printed.bytes, std::string(row.name) + ": v\r\n");
        } else {
            EXPECT_EQ(printed.result, -1);
            EXPECT_EQ(printed.bytes, "");
        }
    }
}

TEST(HeaderLine, NullNameOrValueIsRefused)
{
    EXPECT_EQ(capture([] { return vq_response_print_header(nullptr, "v"); }).result, -1);
    EXPECT_EQ(capture([] { return vq_response_print_header("X-Note", nullptr); }).result, -1);
}

} // namespace
