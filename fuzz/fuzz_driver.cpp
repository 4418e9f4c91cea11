// Runs a fuzz target without a fuzzing engine: every file given (or every file in a folder
// given), then a fixed number of inputs from a seeded generator that mutates those files. With
// the sanitizers of the asan preset this catches reads past the end and other memory faults on
// every test run; built with clang's -fsanitize=fuzzer instead, the same target is a real
// coverage-guided fuzzer (this driver is then left out).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs one input from a heap block of exactly its size, so a read past the end is caught.
void runOne(const std::vector<uint8_t>& input)
{
    auto* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty())
        std::copy(input.begin(), input.end(), copy);
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    long generated = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--generated=", 0) == 0) {
            generated = std::strtol(arg.c_str() + 12, nullptr, 10);
            continue;
        }
        const std::filesystem::path path(arg);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    seeds.push_back(readFile(entry.path()));
        } else {
            seeds.push_back(readFile(path));
        }
    }
    for (const auto& seed : seeds)
        runOne(seed);
    if (seeds.empty())
        seeds.push_back({});

    // Mutations of the seeds: flip, insert, delete and cut bytes, always from the same seed.
    std::mt19937 random(12345);
    for (long n = 0; n < generated; ++n) {
        std::vector<uint8_t> input = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
            switch (random() % 4) {
            case 0:
                if (at < input.size()) input[at] = uint8_t(random());
                break;
            case 1:
                input.insert(input.begin() + long(at), uint8_t(random()));
                break;
            case 2:
                if (at < input.size()) input.erase(input.begin() + long(at));
                break;
            default:
                input.resize(at);
                break;
            }
        }
        runOne(input);
    }
    std::printf("%zu seed inputs and %ld generated inputs ran\n", seeds.size(), generated);
    return 0;
}
