/* SPDX-License-Identifier: ISC */
// The entry point every target defines; libFuzzer or the replay driver
// calls it once per input.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
