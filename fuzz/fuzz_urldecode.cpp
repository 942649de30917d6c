// SPDX-License-Identifier: ISC
// Decoding against the model: NULL exactly on an invalid escape, never
// longer than its input, and otherwise the model's bytes.
#include <cstring>
#include <optional>
#include <string>

#include <velquarin.h>

#include "check.h"
#include "fuzz_target.h"
#include "input_text.h"
#include "support/form_model.h"

using namespace velquarin_fuzz;
using velquarin_test::model_decode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(until_nul(as_bytes(data, size)));
    const std::optional<std::string> expected = model_decode(text);

    char *decoded = cgi_util_str_urldecode(text.c_str());
    require((decoded == nullptr) == !expected.has_value(),
            "decode is NULL exactly when an escape is invalid");
    if (decoded != nullptr) {
        require(std::strlen(decoded) <= text.size(), "decoded text is never longer than its input");
        require(*expected == decoded, "decoded text matches the model");
    }
    cgi_util_zero_free_str(decoded);
    return 0;
}
