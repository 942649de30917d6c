// SPDX-License-Identifier: ISC
#include "support/child_report.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velquarin_test {

std::string bytes_field(const char *bytes, std::size_t length)
{
    if (bytes == nullptr)
        return "null";
    constexpr std::size_t kLongest = 4096;
    if (length <= kLongest)
        return "\"" + escape_bytes(std::string_view(bytes, length)) + "\"";
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < length; ++i) {
        // The cast keeps a byte above 0x7F from being sign-extended into the upper bits of the
        // hash.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3u;
    }
    // The longest summary is 52 characters, with a 20-digit length and 16 hash digits, so it fits.
    char summary[64];
    std::snprintf(summary, sizeof summary, "<%zu bytes, fnv1a %016llx>", length,
                  static_cast<unsigned long long>(hash));
    return summary;
}

std::string bytes_field(std::string_view bytes)
{
    return bytes_field(bytes.data(), bytes.size());
}

std::string text_field(const char *text)
{
    return bytes_field(text, text != nullptr ? std::strlen(text) : 0);
}

std::string ChildReport::text() const
{
    std::string out;
    for (const auto &[key, value] : fields_)
        out += key + "=" + value + "\n";
    return out;
}

ChildReport ChildReport::parse(std::string_view text)
{
    ChildReport report;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::size_t equals = line.find('=');
        // Only the first '=' splits: "a=b=c" gives key a and value b=c. A line without one is
        // skipped, and a repeated key keeps its last value.
        if (equals != std::string_view::npos)
            report.fields_[std::string(line.substr(0, equals))] =
                std::string(line.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return report;
}

std::string ChildReport::get(const std::string &key) const
{
    const auto found = fields_.find(key);
    return found != fields_.end() ? found->second : "(missing)";
}

} // namespace velquarin_test
