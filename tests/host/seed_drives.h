/* The fuzzers' seed drives, as the host-level cases that replay them read
 * them: each a configuration and the host's calls. */
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/drive_script.h"

struct SeedDrive {
    std::string name, config;
    std::vector<DriveCall> calls;
};

/* In the order of their file names; a failure of the calling test when
 * there are none or one is not a drive. */
std::vector<SeedDrive> SeedDrives();

/* The calls a drive's bytes stand for. */
std::vector<DriveCall> ReadDrive(const std::vector<uint8_t> &drive);

std::vector<uint8_t> ReadBytes(const std::filesystem::path &path);
