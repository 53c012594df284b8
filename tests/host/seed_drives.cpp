/*
 * Turns each seed file into a replayable case. SeedDrives lists the folder, sorts the paths
 * because directory iteration has no fixed order, and reads each file whole. The first zero byte
 * splits it: the text before is the configuration, and the bytes after go through ReadDrive to
 * become calls.
 */
#include "seed_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<DriveCall> ReadDrive(const std::vector<uint8_t> &drive)
{
    DriveReader reader(drive.data(), drive.size());
    std::vector<DriveCall> calls;
    DriveCall call;
    while (reader.Next(call))
        calls.push_back(call);
    return calls;
}

std::vector<SeedDrive> SeedDrives()
{
    std::vector<fs::path> paths;
    for (const auto &entry : fs::directory_iterator(std::string(FUZZ_SEED_DIR) + "/drive"))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<SeedDrive> seeds;
    for (const fs::path &path : paths) {
        std::vector<uint8_t> bytes = ReadBytes(path);
        auto zero = std::find(bytes.begin(), bytes.end(), 0);
        // EXPECT_NE records the failure but does not leave the loop, so the skip below keeps zero
        // + 1 from stepping past the end.
        EXPECT_NE(zero, bytes.end()) << path;
        if (zero == bytes.end())
            continue;
        seeds.push_back({path.filename().string(), std::string(bytes.begin(), zero),
                         ReadDrive(std::vector<uint8_t>(zero + 1, bytes.end()))});
    }
    EXPECT_FALSE(seeds.empty());
    return seeds;
}
