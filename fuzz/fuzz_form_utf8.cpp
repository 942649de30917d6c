// SPDX-License-Identifier: ISC
// The companion's UTF-8 form parse against the independent model, through
// the core's real read: the input as the QUERY_STRING of a GET and as the
// body of a POST on stdin. Both the strict and the lossy parse; lookups by
// key; and limits drawn from the input's first byte, which must refuse
// exactly when the model's counts exceed them, with the first limit the
// text exceeds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <velquarin-web.h>

#include "check.h"
#include "env_var.h"
#include "fuzz_target.h"
#include "input_text.h"
#include "stdin_feed.h"
#include "support/utf8_form_model.h"

using namespace velquarin_fuzz;
using velquarin_test::ModelField;

namespace {

// A side as the record holds it: its text, or nullopt where refused.
std::optional<std::string> side(const char *text, std::size_t length)
{
    require(text != nullptr || length == 0, "a refused side has no length");
    if (text == nullptr)
        return std::nullopt;
    require(text[length] == '\0', "a key or value ends in a NUL at its length");
    require(std::string_view(text, length).find('\0') == std::string_view::npos,
            "a key or value holds no NUL before its length");
    return std::string(text, length);
}

// The limits an input asks for: none, or small ones its fields may exceed.
VqFormLimits limits_of(std::uint8_t choice)
{
    if (choice < 128)
        return {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    return {static_cast<std::size_t>(choice & 7), static_cast<std::size_t>(choice >> 3 & 3) * 3,
            static_cast<std::size_t>(choice >> 5 & 3) * 5};
}

// What the model says the limits give: VQ_OK or the first one exceeded.
VqResult model_limits(std::string_view source, const VqFormLimits &limits)
{
    std::size_t fields = 0;
    for (const velquarin_test::FormSegment &segment : velquarin_test::form_segments(source)) {
        if (++fields > limits.max_fields)
            return VQ_ERROR_FORM_TOO_MANY_FIELDS;
        // Decoded as the lossy parse does, a bad escape kept: every byte
        // but an escape's digits counts.
        if (velquarin_test::model_percent_decode(segment.key, true)->size() > limits.max_key_length)
            return VQ_ERROR_FORM_KEY_TOO_LONG;
        if (velquarin_test::model_percent_decode(segment.value, true)->size() >
            limits.max_value_length)
            return VQ_ERROR_FORM_VALUE_TOO_LONG;
    }
    return VQ_OK;
}

void check_form(const VqForm *form, const std::vector<ModelField> &model)
{
    require(vq_form_count(form) == model.size(), "one field per segment holding '='");
    for (std::size_t i = 0; i < model.size(); ++i) {
        const VqFormField *field = vq_form_field(form, i);
        require(field != nullptr, "every field up to the count is there");
        require(side(field->key, field->key_length) == model[i].key.text, "the key is the model's");
        require(side(field->value, field->value_length) == model[i].value.text,
                "the value is the model's");
        require(field->status == model[i].status, "the status is the model's");
    }
    require(vq_form_field(form, model.size()) == nullptr, "no field past the count");
    // Lookups walk the fields, so a long input checks its first keys only.
    for (std::size_t i = 0; i < model.size() && i < 32; ++i) {
        if (!model[i].key.text)
            continue;
        std::size_t first = 0;
        while (model[first].key.text != model[i].key.text)
            ++first;
        const VqFormField *found = vq_form_find(form, model[i].key.text->c_str());
        require(found == vq_form_field(form, first), "lookup finds the first field with the key");
        require(vq_form_get(form, model[i].key.text->c_str()) == found->value,
                "get gives the found field's value");
    }
}

void parse_both(const CgiRequest *request, std::string_view source, const VqFormLimits &limits)
{
    const VqResult limited = model_limits(source, limits);
    for (const bool lossy : {false, true}) {
        VqForm *form = nullptr;
        const VqResult result = lossy ? vq_form_parse_lossy(request, &limits, &form)
                                      : vq_form_parse(request, &limits, &form);
        require(result == limited, "the limits refuse exactly as the model counts");
        require((form != nullptr) == (result == VQ_OK), "a record exactly when the parse succeeds");
        if (form != nullptr)
            check_form(form, velquarin_test::model_form(source, lossy));
        vq_form_free(form);
    }
}

void as_query_string(std::string_view input, const VqFormLimits &limits)
{
    const std::string_view query = until_nul(input);
    CgiEnvironment &env = cgi_environment();
    env.method.set("GET");
    env.query_string.set(query);
    env.content_length.unset();
    env.content_type.unset();
    CgiRequest *request = nullptr;
    require(cgi_request_read(&request) == CGI_REQUEST_OK, "a GET is read");
    parse_both(request, query, limits);
    cgi_request_free(request);
}

void as_body(const std::uint8_t *data, std::size_t size, const VqFormLimits &limits)
{
    CgiEnvironment &env = cgi_environment();
    env.method.set("POST");
    env.query_string.set("from=query");
    env.content_length.set(std::to_string(size));
    env.content_type.set("application/x-www-form-urlencoded");
    feed_stdin(data, size);
    CgiRequest *request = nullptr;
    require(cgi_request_read(&request) == CGI_REQUEST_OK, "a POST with its whole body is read");
    parse_both(request, size != 0 ? until_nul(as_bytes(data, size)) : "from=query", limits);
    cgi_request_free(request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const VqFormLimits limits = limits_of(size != 0 ? data[0] : 0);
    as_query_string(as_bytes(data, size), limits);
    as_body(data, size, limits);
    return 0;
}
