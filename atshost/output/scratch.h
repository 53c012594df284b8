/* Scratch folders of the desk host, on every platform: a new folder of its
 * own under the system's temporary folder, removed by the caller. */
#pragma once
#include <filesystem>
#include <string>
#include <utility>

/* Empty with error set when no folder could be made. */
std::filesystem::path ScratchFolder(const std::string &prefix, std::string &error);

/* Removes the folder and all in it when it goes, however its scope is
 * left: by a return or by an exception. */
class ScratchGuard {
public:
    explicit ScratchGuard(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~ScratchGuard();
    ScratchGuard(const ScratchGuard &) = delete;
    ScratchGuard &operator=(const ScratchGuard &) = delete;

private:
    std::filesystem::path folder_;
};
