// SPDX-License-Identifier: ISC
#include "support/leak_check.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQUARIN_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro where Clang answers __has_feature.
#define VELQUARIN_TEST_LSAN 1
#endif
#ifdef VELQUARIN_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace velquarin_test {

std::optional<bool> leaks_found()
{
#ifdef VELQUARIN_TEST_LSAN
    // The recoverable check returns nonzero on leaks and lets the process go on, so the caller
    // decides.
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return std::nullopt;
#endif
}

} // namespace velquarin_test
