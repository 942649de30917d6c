// SPDX-License-Identifier: ISC
// The meta-variables of RFC 3875, 4.1 that the core does not read, each
// handed out only when it is of its form.
#include <cstdlib>
#include <string_view>

#include "velquarin-web.h"
#include "web/environment/variable_forms.h"

namespace vq {
namespace {

const char *variable_of_form(const char *name, bool (*of_form)(std::string_view) noexcept) noexcept
{
    const char *value = std::getenv(name);
    return value != nullptr && of_form(value) ? value : nullptr;
}

int port_variable(const char *name) noexcept
{
    const char *value = std::getenv(name);
    return value != nullptr ? port_number(value) : -1;
}

} // namespace
} // namespace vq

extern "C" {

const char *vq_request_remote_addr(void) noexcept
{
    return vq::variable_of_form("REMOTE_ADDR", vq::is_ip_address);
}

const char *vq_request_path_info(void) noexcept
{
    return vq::variable_of_form("PATH_INFO", vq::is_script_path);
}

const char *vq_request_script_name(void) noexcept
{
    return vq::variable_of_form("SCRIPT_NAME", vq::is_script_path);
}

const char *vq_request_server_name(void) noexcept
{
    return vq::variable_of_form("SERVER_NAME", vq::is_server_name);
}

const char *vq_request_server_protocol(void) noexcept
{
    return vq::variable_of_form("SERVER_PROTOCOL", vq::is_protocol);
}

const char *vq_request_uri(void) noexcept
{
    return vq::variable_of_form("REQUEST_URI", vq::is_request_target);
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
