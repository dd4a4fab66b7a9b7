// Runs a fuzz target once over each saved input, without libFuzzer, so that the seed corpus
// and every input that ever failed are checked by the ordinary test builds too. Arguments are
// files or folders; with none, the target's seed corpus and regression folders.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& place) {
    std::vector<fs::path> files;
    if (fs::is_directory(place)) {
        for (const auto& item : fs::directory_iterator(place)) {
            if (item.is_regular_file() && item.path().filename().string().front() != '.') {
                files.push_back(item.path());
            }
        }
    } else if (fs::exists(place)) {
        files.push_back(place);
    }
    return files;
}

std::vector<char> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<fs::path> places(argv + 1, argv + argc);
    if (places.empty()) {
        places = {SORVANE_CORPUS_DIR, SORVANE_REGRESSIONS_DIR};
    }
    std::size_t count = 0;
    for (const fs::path& place : places) {
        for (const fs::path& file : inputs_in(place)) {
            const std::vector<char> bytes = contents(file);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count > 0 ? 0 : 1;
}
