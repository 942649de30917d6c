// The three restriction records callers pass to the body stage.
#include "velquarin.h"

namespace {
constexpr int64_t kFourMebibytes = 4 * 1024 * 1024;
}

extern "C" {
const CgiRequestRestrict CGI_REQUEST_RESTRICT_DEFAULTS = {CGI_REQUEST_METHOD_NONE, kFourMebibytes};
const CgiRequestRestrict CGI_REQUEST_RESTRICT_POST = {CGI_REQUEST_METHOD_POST, kFourMebibytes};
const CgiRequestRestrict CGI_REQUEST_RESTRICT_GET = {CGI_REQUEST_METHOD_GET, kFourMebibytes};
}
