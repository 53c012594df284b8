/* Scratch folders of the desk host, on every platform: a new folder of its
 * own under the system's temporary folder, removed by the caller. */
#pragma once
#include <filesystem>
#include <string>

/* Empty with error set when no folder could be made. */
std::filesystem::path ScratchFolder(const std::string &prefix, std::string &error);
