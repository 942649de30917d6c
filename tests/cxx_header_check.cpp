// SPDX-License-Identifier: ISC
// The public header must compile as C++ with -Wall -Wextra -pedantic -Werror.
#include "velquarin.h"

static_assert(sizeof(CgiRequestMethod) == 4 && sizeof(CgiContentType) == 4 &&
              sizeof(CgiRequestResult) == 4);
