// SPDX-License-Identifier: ISC
// The Cookie header's parse against the model (tests/support/
// cookie_model.h): the same result, the same cookies in the same order,
// and every name's lookup giving the model's first value. The first two
// bytes pick the limits (0: the default), so both refusals are reached.
#include <cstddef>
#include <string>
#include <string_view>

#include <velquarin-web.h>

#include "check.h"
#include "fuzz_target.h"
#include "input_text.h"
#include "support/cookie_model.h"

using namespace velquarin_fuzz;

namespace {

// Steps of 8 let one byte reach limits from 8 (byte 1) to 2040 (byte 255); 0 stays 0, which
// selects the default.
std::size_t limit_of(unsigned char byte)
{
    return byte == 0 ? 0 : static_cast<std::size_t>(byte) * 8;
}

// Maps the model's outcome to the library's code so the two can be compared directly; the return
// after the switch is reached only by a value outside the three cases.
VqResult result_of(velquarin_test::ModelCookieOutcome outcome)
{
    switch (outcome) {
    case velquarin_test::ModelCookieOutcome::Ok:
        return VQ_OK;
    case velquarin_test::ModelCookieOutcome::CookieTooLong:
        return VQ_ERROR_COOKIE_TOO_LONG;
    case velquarin_test::ModelCookieOutcome::HeaderTooLong:
        return VQ_ERROR_COOKIE_HEADER_TOO_LONG;
    }
    return VQ_ERROR_INVALID_ARGUMENT;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Both limit bytes must be there before data[0] and data[1] are read; the header may be empty.
    if (size < 2)
        return 0;
    const VqCookieLimits limits = {limit_of(data[0]), limit_of(data[1])};
    // The library gets a C string, which ends at its first NUL, so the model must be given the
    // same shortened text.
    const std::string header(until_nul(as_bytes(data + 2, size - 2)));
    velquarin_test::ModelCookieLimits model_limits;
    // A zero limit leaves the model's own default in place, to match the default the library takes
    // for 0.
    if (limits.max_cookie_length != 0)
        model_limits.cookie = limits.max_cookie_length;
    if (limits.max_header_length != 0)
        model_limits.header = limits.max_header_length;
    const velquarin_test::ModelCookies expected =
        velquarin_test::model_parse_cookies(header, model_limits);

    // Starts out null so that the check below can tell whether the parse stored a set.
    VqCookies *cookies = nullptr;
    const VqResult result = vq_cookies_parse(&cookies, header.c_str(), &limits);
    require(result == result_of(expected.outcome), "the result is the model's");
    require((cookies != nullptr) == (result == VQ_OK), "a set exactly when the result is VQ_OK");
    if (cookies == nullptr)
        return 0;
    require(vq_cookies_count(cookies) == expected.cookies.size(), "as many cookies as the model");
    for (std::size_t i = 0; i < expected.cookies.size(); ++i) {
        const VqCookie *cookie = vq_cookies_at(cookies, i);
        require(cookie != nullptr && expected.cookies[i].first == cookie->name &&
                    expected.cookies[i].second == cookie->value,
                "each cookie is the model's, in order");
        // With "a=1; a=2" both rounds look up "a" and must get "1", even when the cookie at hand
        // holds "2".
        require(*velquarin_test::model_cookie(expected, cookie->name) ==
                    vq_cookies_get(cookies, cookie->name),
                "a lookup finds the first cookie of the name");
    }
    require(vq_cookies_at(cookies, expected.cookies.size()) == nullptr, "nothing past the end");
    vq_cookies_free(cookies);
    return 0;
}
