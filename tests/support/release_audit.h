/* SPDX-License-Identifier: ISC */
// Looks for a secret in every heap block released while the audit is armed,
// over the block's whole usable size: bytes past a string's terminator or
// past the size that was asked for count as much as the string itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velquarin_test {

// One released block that held the secret (or the marker).
struct AuditHit {
    const void *block;
    std::size_t usable;  // malloc_usable_size of the block
    std::size_t offset;  // where the text starts in the block
    std::string context; // the text and a few bytes either side of it
};

// What the armed windows since the last audit_reset() saw.
struct AuditReport {
    std::size_t releases = 0;       // blocks released while armed
    std::size_t largest_usable = 0; // the largest of them
    std::vector<AuditHit> secret_hits;
    std::vector<AuditHit> marker_hits;
    bool overflowed = false; // a fixed table was full: the report is partial
};

// Starts a new audit for secret and, optionally, a marker: text that is
// not secret but shows that a particular block went through the scanner.
// Forgets earlier hits and expected releases. Call it disarmed.
void audit_reset(std::string_view secret, std::string_view marker = {});

// Only releases between these two are scanned. Arm around the calls under
// audit alone, never around the test's own copies of the secret.
void audit_arm() noexcept;
void audit_disarm() noexcept;

// Arms for its own lifetime.
class ArmedAudit {
public:
    ArmedAudit() noexcept { audit_arm(); }
    ~ArmedAudit() { audit_disarm(); }
    ArmedAudit(const ArmedAudit &) = delete;
    ArmedAudit &operator=(const ArmedAudit &) = delete;
};

// Notes a block whose release an armed window must see; released_usable()
// then tells whether it did.
void audit_expect_release(const void *block);

// The usable size the block had when an armed window saw its release, or 0
// when no armed window saw it go.
std::size_t released_usable(const void *block);

// Call it disarmed.
AuditReport audit_report();

// Live memory that may still hold the secret: every block allocated while
// armed since the last audit_reset() and not released yet (usable size
// scanned), and the memory stdio keeps for stdin and stdout for the life
// of the process, as io::stream_memory() names it. Call it disarmed.
std::vector<AuditHit> audit_live_memory();

// True when bytes contain text.
bool contains(std::string_view bytes, std::string_view text);

} // namespace velquarin_test
