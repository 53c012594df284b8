/* What the commands of atshost share. */
#include "cli.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <vector>

#include "backend/pluginhost.h"
#include "train/atscfg.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

CLI::Validator Existing(bool folder)
{
    return CLI::Validator(
        [folder](std::string &name) {
            std::error_code ec;
            fs::file_status status = fs::status(PathFromUtf8(name), ec);
            if (!fs::exists(status))
                return std::string(folder ? "Directory" : "File") + " does not exist: " + name;
            if (fs::is_directory(status) != folder)
                return std::string(folder ? "Directory is actually a file: "
                                          : "File is actually a directory: ") +
                       name;
            return std::string();
        },
        folder ? "DIR" : "FILE");
}



} // namespace

CLI::Validator ExistingFile() { return Existing(false); }
CLI::Validator ExistingFolder() { return Existing(true); }

std::string DefaultLibrary()
{
#if defined(_WIN32)
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return PathToUtf8(fs::path(std::wstring(self, length)).parent_path() / "Varn_Zad1.dll");
#else
    return NATIVE_LIBRARY;
#endif
}

std::string DllFileVersion(const std::string &path)
{
#if defined(_WIN32)
    std::wstring file = PathFromUtf8(path).wstring();
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    std::vector<char> info(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (size && GetFileVersionInfoW(file.c_str(), 0, size, info.data()) &&
        VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed)
        return "Varn_Zad1 " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
               std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
               std::to_string(HIWORD(fixed->dwFileVersionLS)) + ", ";
#endif
    (void)path;
    return "";
}


std::string FullPath(const std::string &file)
{
    std::error_code ec;
    return PathToUtf8(fs::absolute(PathFromUtf8(file), ec));
}


#if defined(_WIN32)
int OwnBits() { return sizeof(void *) == 8 ? 64 : 32; }

std::string DllProblem(const std::string &path)
{
    std::error_code ec;
    bool beside = path == DefaultLibrary();
    if (!fs::is_regular_file(PathFromUtf8(path), ec))
        return beside ? "no Varn_Zad1.dll beside atshost.exe (" + path +
                            "): keep the package's files together, or give --dll"
                      : path + ": no such file";
    int bits = PeMachineBits(path);
    if (!bits)
        return path + " is not a Windows DLL (no 32- or 64-bit PE header)";
    if (bits != OwnBits())
        return path + " is a " + std::to_string(bits) + "-bit DLL; this atshost.exe loads " +
               std::to_string(OwnBits()) + "-bit DLLs (the " + std::to_string(bits) +
               "-bit atshost.exe is in the package's " + (bits == 64 ? "x64" : "top") + " folder)";
    return "";
}

#endif
