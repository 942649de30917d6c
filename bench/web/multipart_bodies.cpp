// SPDX-License-Identifier: ISC
// Benchmark bodies: fixed bytes from a fixed generator, so each run times
// the same input.
#include "multipart_bodies.h"

#include <cstdint>

namespace velquarin_bench {
namespace {

std::string binary(std::size_t size)
{
    std::string out(size, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (char &c : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 56);
    }
    return out;
}

std::string head(const std::string &name, const char *extra = "")
{
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"" + extra + "\r\n\r\n";
}

std::string close()
{
    return std::string("--") + kBoundary + "--\r\n";
}

} // namespace

std::string multipart_body(Shape shape, std::size_t size)
{
    std::string body;
    switch (shape) {
    case Shape::one_file:
        body = head("upload", "; filename=\"photo.jpg\"\r\nContent-Type: image/jpeg") +
               binary(size) + "\r\n";
        break;
    case Shape::tiny_parts:
        for (std::size_t i = 0; body.size() < size; ++i)
            body += head("f" + std::to_string(i % 1000)) + "v\r\n";
        break;
    case Shape::boundary_bytes: {
        // Every prefix of the delimiter, and the whole boundary followed by
        // a byte that makes it content, over and over.
        std::string content;
        const std::string delimiter = std::string("\r\n--") + kBoundary;
        for (std::size_t i = 0; content.size() < size; ++i)
            content +=
                i % 7 == 0 ? delimiter + "x" : delimiter.substr(0, 1 + i % (delimiter.size() - 1));
        body = head("f") + content + "\r\n";
        break;
    }
    case Shape::long_header:
        body =
            head("f",
                 ("\r\nContent-Type: text/plain; x=\"" + std::string(size, 'h') + "\"").c_str()) +
            "v\r\n";
        break;
    case Shape::small_form:
        for (std::size_t i = 0; i < 1000; ++i)
            body += head("field" + std::to_string(i)) +
                    std::string(8 + i % 33, static_cast<char>('a' + i % 26)) + "\r\n";
        break;
    }
    return body + close();
}

} // namespace velquarin_bench
