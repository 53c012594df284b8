#include "output/scratch.h"

#include <random>

#include "utf8path.h"

namespace fs = std::filesystem;

std::filesystem::path ScratchFolder(const std::string &prefix, std::string &error)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder: " + ec.message();
        return {};
    }
    /* create_directory fails on a name that exists, so a folder someone
     * else made under a guessed name is never taken over. */
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        fs::path folder = base / (prefix + std::to_string(random() % 1000000000));
        if (fs::create_directory(folder, ec))
            return folder;
    }
    error = "cannot make a folder in " + PathToUtf8(base) + (ec ? ": " + ec.message() : "");
    return {};
}

ScratchGuard::~ScratchGuard()
{
    std::error_code ec;
    if (!folder_.empty())
        fs::remove_all(folder_, ec);
}
