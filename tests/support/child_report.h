/* SPDX-License-Identifier: ISC */
// The text a child sends back to its parent: one "key=value" line per
// fact, with byte strings escaped so that a line holds any bytes.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "support/escape_bytes.h"

namespace velquarin_test {

// The escaped bytes in quotes, or null for a null pointer. More than 4 KiB
// are summed up as their length and FNV-1a hash, to keep reports small.
std::string bytes_field(const char *bytes, std::size_t length);
std::string bytes_field(std::string_view bytes);
std::string text_field(const char *text);

class ChildReport {
public:
    void set(const std::string &key, const std::string &value) { fields_[key] = value; }
    void set(const std::string &key, long long value) { fields_[key] = std::to_string(value); }

    // The text sent over the pipe, and its reading on the other side.
    std::string text() const;
    static ChildReport parse(std::string_view text);

    // The value, or "(missing)" when the child did not report the key.
    std::string get(const std::string &key) const;
    bool has(const std::string &key) const { return fields_.count(key) != 0; }

private:
    std::map<std::string, std::string> fields_;
};

} // namespace velquarin_test
