/* Runs a fuzzer's inputs once each, for builds without libFuzzer: the files
 * named and the files in the folders named, in name order. Options (words
 * starting with '-') are libFuzzer's and are ignored, so that the same
 * command line replays a corpus with either kind of build. */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static bool RunFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fprintf(stderr, "Running: %s\n", path.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char **argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-')
            continue;
        fs::path path = argv[i];
        if (fs::is_directory(path)) {
            std::vector<fs::path> found;
            for (const auto &entry : fs::directory_iterator(path))
                if (entry.is_regular_file())
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(path);
        }
    }
    for (const fs::path &file : files)
        if (!RunFile(file))
            return 1;
    fprintf(stderr, "%zu inputs ran\n", files.size());
    return files.empty() ? 1 : 0;
}
