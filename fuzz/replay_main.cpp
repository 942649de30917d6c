// SPDX-License-Identifier: ISC
// Runs a fuzz target's LLVMFuzzerTestOneInput over files without libFuzzer,
// so the seed corpus and every saved crash are replayed by each test run.
//   replay_<target> <file or directory>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "fuzz_target.h"

namespace fs = std::filesystem;

namespace {

// The files named, and the regular files inside each directory named, in
// a fixed order.
bool collect_inputs(int argc, char **argv, std::vector<fs::path> *inputs)
{
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const fs::directory_entry &entry : fs::directory_iterator(path, error)) {
                if (entry.is_regular_file())
                    inputs->push_back(entry.path());
            }
        } else if (fs::is_regular_file(path, error)) {
            inputs->push_back(path);
        } else {
            std::fprintf(stderr, "replay: no such file or directory: %s\n", argv[i]);
            return false;
        }
        if (error) {
            std::fprintf(stderr, "replay: cannot list %s\n", argv[i]);
            return false;
        }
    }
    std::sort(inputs->begin(), inputs->end());
    return true;
}

bool read_file(const fs::path &path, std::vector<std::uint8_t> *bytes)
{
    std::ifstream file(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<fs::path> inputs;
    if (!collect_inputs(argc, argv, &inputs))
        return 2;
    // An empty corpus would make this test pass without testing anything.
    if (inputs.empty()) {
        std::fputs("replay: no inputs\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    for (const fs::path &input : inputs) {
        if (!read_file(input, &bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 2;
        }
        std::printf("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush(stdout);
        // libFuzzer never passes a null pointer, not even for an empty input.
        static const std::uint8_t kEmpty = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
    }
    std::printf("replay: %zu inputs passed\n", inputs.size());
    return 0;
}
