// SPDX-License-Identifier: ISC
// Form parsing through the real read path: the input once as the
// QUERY_STRING of a GET, once as the body of a POST on stdin (where the
// query string must be ignored unless the body is empty).
#include <cstring>
#include <string>
#include <string_view>

#include <velquarin.h>

#include "check.h"
#include "check_pairs.h"
#include "env_var.h"
#include "fuzz_target.h"
#include "input_text.h"
#include "stdin_feed.h"

using namespace velquarin_fuzz;

namespace {

constexpr std::string_view kQueryBesideBody = "from=query";

void parse_as_query_string(std::string_view input)
{
    const std::string_view query = until_nul(input);
    CgiEnvironment &env = cgi_environment();
    env.method.set("GET");
    env.query_string.set(query);
    env.content_length.unset();
    env.content_type.unset();

    CgiRequest *request = nullptr;
    require(cgi_request_read(&request) == CGI_REQUEST_OK && request != nullptr, "a GET is read");
    require(query == cgi_request_get_query_str(request), "the query string is copied whole");
    require(cgi_request_get_data_length(request) == 0 && cgi_request_get_data(request) != nullptr &&
                *cgi_request_get_data(request) == '\0',
            "a GET has an empty body");
    require(cgi_request_parse(request) == CGI_REQUEST_OK, "a fresh GET parses");
    check_parsed_pairs(request, query);
    cgi_request_free(request);
}

void parse_as_body(const std::uint8_t *data, std::size_t size)
{
    CgiEnvironment &env = cgi_environment();
    env.method.set("POST");
    env.query_string.set(kQueryBesideBody);
    env.content_length.set(std::to_string(size));
    env.content_type.set("application/x-www-form-urlencoded");
    feed_stdin(data, size);

    CgiRequest *request = nullptr;
    require(cgi_request_read(&request) == CGI_REQUEST_OK && request != nullptr,
            "a POST with its whole body on stdin is read");
    require(cgi_request_get_data_length(request) == size &&
                std::memcmp(cgi_request_get_data(request), data, size) == 0 &&
                cgi_request_get_data(request)[size] == '\0',
            "the body is every byte of stdin, NUL-terminated");
    require(cgi_request_parse(request) == CGI_REQUEST_OK, "a fresh POST parses");
    // Form text ends at the body's first NUL; an empty body falls back to
    // the query string.
    check_parsed_pairs(request, size != 0 ? until_nul(as_bytes(data, size)) : kQueryBesideBody);
    cgi_request_free(request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    parse_as_query_string(as_bytes(data, size));
    parse_as_body(data, size);
    return 0;
}
