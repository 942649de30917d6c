// SPDX-License-Identifier: ISC
// This library's multipart parser over the records multipart_compare.py
// writes (see multipart_peer.go): one JSON line a record, the result code
// and the parts, strings in hex, contents as length and SHA-256.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <glib.h>

#include "velquarin-web.h"

namespace {

// A record is a four-byte length, lowest byte first, and then that many bytes. End of input and a
// record cut short both give false, which ends the loop in main.
bool read_record(std::string &out)
{
    unsigned char length[4];
    if (std::fread(length, 1, 4, stdin) != 4)
        return false;
    std::uint32_t size = 0;
    // Going from the last byte down puts the highest one in first: the bytes 2c 01 00 00 give 1,
    // then 1 * 256 + 44 = 300.
    for (int i = 3; i >= 0; --i)
        size = size << 8 | length[i];
    out.resize(size);
    return size == 0 || std::fread(out.data(), 1, size, stdin) == size;
}

std::string hex_or_null(const char *text)
{
    // A missing string becomes a bare JSON null, which keeps it apart from an empty one, written
    // as "".
    if (text == nullptr)
        return "null";
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char *p = text; *p != '\0'; ++p) {
        // Where char is signed, a byte such as 0xc3 would be negative and index before the table;
        // as unsigned it gives "c3".
        const auto byte = static_cast<unsigned char>(*p);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out + "\"";
}

} // namespace

int main()
{
    std::string content_type;
    std::string body;
    while (read_record(content_type) && read_record(body)) {
        VqMultipart *multipart = nullptr;
        // The content type is passed as a C string and so ends at its first NUL byte, while the
        // body goes with its length and may hold NUL bytes.
        const VqResult result = vq_multipart_parse_bytes(content_type.c_str(), body.data(),
                                                         body.size(), nullptr, &multipart);
        std::string line = "{\"result\":" + std::to_string(result) + ",\"parts\":[";
        for (std::size_t i = 0; i < vq_multipart_count(multipart); ++i) {
            const VqMultipartPart *part = vq_multipart_get_part(multipart, i);
            gchar *digest = g_compute_checksum_for_data(
                G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(part->data), part->length);
            // The leading std::string makes the following + operators join strings instead of
            // adding to pointers. It also copies the digest, so g_free may follow.
            line += std::string(i != 0 ? "," : "") + "{\"name\":" + hex_or_null(part->name) +
                    ",\"filename\":" + hex_or_null(part->filename) +
                    ",\"content_type\":" + hex_or_null(part->content_type) +
                    ",\"length\":" + std::to_string(part->length) + ",\"digest\":\"" + digest +
                    "\"}";
            g_free(digest);
        }
        vq_multipart_free(multipart);
        line += "]}\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
