// SPDX-License-Identifier: ISC
// The limits a multipart parse keeps to unless told otherwise: no looser
// than Go's since its CVE-2023-24536 fix (1000 parts, 10,000 header lines).
#include "velquarin-web.h"

extern "C" {

const VqMultipartLimits VQ_MULTIPART_LIMITS_DEFAULT = {
    1000,    // parts
    10,      // header lines a part: 10,000 in all at most
    8192,    // bytes a header line
    1048576, // bytes of header lines in all
};

} // extern "C"
