// SPDX-License-Identifier: ISC
// The multipart bodies the benchmarks time, made the same way for this
// library and for Go's reader.
#pragma once

#include <cstddef>
#include <string>

namespace velquarin_bench {

inline constexpr const char *kMultipartType =
    "multipart/form-data; boundary=----BenchBoundary7MA4YWxk";
inline constexpr const char *kBoundary = "----BenchBoundary7MA4YWxk";

enum class Shape {
    one_file,       // one file part of binary content
    tiny_parts,     // as many 1-byte text fields as fit
    boundary_bytes, // one part whose content is full of boundary prefixes
    long_header,    // one part whose Content-Type line is most of the body
    small_form,     // 1000 text fields of 8 to 40 bytes
};

// A body of about size bytes of the shape (small_form ignores size).
std::string multipart_body(Shape shape, std::size_t size);

} // namespace velquarin_bench
