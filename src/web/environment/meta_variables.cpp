// SPDX-License-Identifier: ISC
// The meta-variables of RFC 3875, 4.1 that the core does not read, each
// handed out only when it is of its form.
#include <cstdlib>
#include <string_view>

#include "velquarin-web.h"
#include "web/environment/variable_forms.h"

namespace vq {
namespace {

// Reads server-set variables through getenv and answers null, -1 or 0 when a value is missing or
// fails its check. The text getters name a variable and a Form, variable_of_form fetches the
// value, and of_form picks the matching check. Ports go through port_variable instead, and HTTPS
// is tested directly. Nothing is cached or copied, so a returned pointer is the environment's own
// string and lasts no longer than that entry does.
enum class Form { ip_address, script_path, server_name, protocol, request_target };

bool of_form(Form form, std::string_view value) noexcept
{
    switch (form) {
    case Form::ip_address:
        return is_ip_address(value);
    case Form::script_path:
        return is_script_path(value);
    case Form::server_name:
        return is_server_name(value);
    case Form::protocol:
        return is_protocol(value);
    case Form::request_target:
        return is_request_target(value);
    }
    return false;
}

const char *variable_of_form(const char *name, Form form) noexcept
{
    const char *value = std::getenv(name);
    return value != nullptr && of_form(form, value) ? value : nullptr;
}

int port_variable(const char *name) noexcept
{
    const char *value = std::getenv(name);
    // -1 stands for both an unset variable and a malformed port; callers cannot tell them apart.
    return value != nullptr ? port_number(value) : -1;
}

} // namespace
} // namespace vq

extern "C" {

const char *vq_request_remote_addr(void) noexcept
{
    return vq::variable_of_form("REMOTE_ADDR", vq::Form::ip_address);
}

const char *vq_request_path_info(void) noexcept
{
    // An empty PATH_INFO passes is_script_path, so the caller gets "" when it is set but empty,
    // and null when it is unset or does not start with '/'.
    return vq::variable_of_form("PATH_INFO", vq::Form::script_path);
}

const char *vq_request_script_name(void) noexcept
{
    return vq::variable_of_form("SCRIPT_NAME", vq::Form::script_path);
}

const char *vq_request_server_name(void) noexcept
{
    return vq::variable_of_form("SERVER_NAME", vq::Form::server_name);
}

const char *vq_request_server_protocol(void) noexcept
{
    return vq::variable_of_form("SERVER_PROTOCOL", vq::Form::protocol);
}

const char *vq_request_uri(void) noexcept
{
    return vq::variable_of_form("REQUEST_URI", vq::Form::request_target);
}

int vq_request_remote_port(void) noexcept
{
    return vq::port_variable("REMOTE_PORT");
}

int vq_request_server_port(void) noexcept
{
    return vq::port_variable("SERVER_PORT");
}

int vq_request_https(void) noexcept
{
    const char *value = std::getenv("HTTPS");
    return value != nullptr && vq::is_on(value) ? 1 : 0;
}

} // extern "C"
