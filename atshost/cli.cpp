/* What the commands of atshost share. */
#include "cli.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "backend/pluginhost.h"
#include "check/checker.h"
#include "train/atscfg.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

// One body serves both checks: folder picks the wanted kind and the message wording. It is
// captured by value because the returned validator outlives this call.
CLI::Validator Existing(bool folder)
{
    return CLI::Validator(
        [folder](std::string &name) {
            std::error_code ec;
            // The error_code overload keeps a failed lookup from throwing. A path whose status
            // cannot be read then counts as not existing, so it gets the first message.
            fs::file_status status = fs::status(PathFromUtf8(name), ec);
            if (!fs::exists(status))
                return std::string(folder ? "Directory" : "File") + " does not exist: " + name;
            // Anything that exists and is not a directory passes as a file, so a device or pipe is
            // accepted too.
            if (fs::is_directory(status) != folder)
                return std::string(folder ? "Directory is actually a file: "
                                          : "File is actually a directory: ") +
                       name;
            // CLI11 takes an empty string as a pass and any other text as the error to show.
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
    // The returned length leaves out the terminator, so the string is built from exactly that many
    // characters before the program's own name is dropped.
    return PathToUtf8(fs::path(std::wstring(self, length)).parent_path() / "Varn_Zad1.dll");
#else
    return NATIVE_LIBRARY;
#endif
}

// The text ends in ", " so that a caller can put it straight in front of more text. Without a
// version resource, and on platforms other than Windows, it is empty.
std::string DllFileVersion(const std::string &path)
{
#if defined(_WIN32)
    std::wstring file = PathFromUtf8(path).wstring();
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    std::vector<char> info(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // A size of 0 stops the chain before the empty buffer is read. fixed points into info, so the
    // numbers must be taken while info lives. Each 32-bit half packs two numbers: an MS half of
    // 0x00010002 reads as "1.2". The fourth number, the low word of the LS half, is not shown.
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
    // The path is made absolute against the current folder without resolving links, and the file
    // need not exist.
    return PathToUtf8(fs::absolute(PathFromUtf8(file), ec));
}


#if defined(_WIN32)
int OwnBits() { return sizeof(void *) == 8 ? 64 : 32; }

std::string DllProblem(const std::string &path)
{
    std::error_code ec;
    // This compares text, so only the exact spelling that DefaultLibrary returns gets the advice
    // about the package; the same file written another way gets the plain message.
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

// The strings are bound by reference and written when the command line is parsed, so they must
// outlive the parse.
void AddPluginOptions(CLI::App &command, std::string &library, std::string &dll, std::string &bridge)
{
#if defined(_WIN32)
    const char *dllHelp = "the plug-in DLL, loaded into this process";
    const char *libraryHelp = "the plug-in DLL without --dll";
    (void)bridge;
#else
    const char *dllHelp = "the Windows DLL, run under Wine through the bridge";
    const char *libraryHelp = "the native library (without --dll)";
    command.add_option("--bridge", bridge, "the bridge program for --dll (default: beside it, or the build's)")
        ->check(ExistingFile());
#endif
    command.add_option("--dll", dll, dllHelp)->check(ExistingFile());
    // capture_default_str records library as it stands now, so the caller must set its default
    // before this call for the help to show it.
    command.add_option("--library", library, libraryHelp)->capture_default_str()->check(ExistingFile());
}

namespace {

/* The library copied into the folder as Varn_Zad1.dll, and loaded there. */
std::unique_ptr<PluginHost> LoadCopy(const std::string &library, const fs::path &folder,
                                     std::string &error)
{
    // This overload throws filesystem_error on failure, also when the target already exists, so
    // the folder must not hold a Varn_Zad1.dll yet. LoadForRun turns the exception into a message.
    fs::copy_file(PathFromUtf8(library), folder / "Varn_Zad1.dll");
    return LoadNativePlugin(PathToUtf8(folder / "Varn_Zad1.dll"), error);
}


#if defined(_WIN32)
/* The DLL in this process, and beside it in step the plug-in's code linked
 * into atshost.exe, which tells the causes and reads the same
 * configuration (backend/linked_host.cpp). */
std::unique_ptr<PluginHost> LoadInStep(const std::string &dll, const fs::path &folder,
                                       std::string &error)
{
    error = DllProblem(dll);
    if (!error.empty())
        return nullptr;
    std::unique_ptr<PluginHost> truth = LoadCopy(dll, folder, error);
    // The linked code is tried only once the DLL has loaded, so error still tells of the step that
    // failed. If this second step fails, returning releases the DLL's host as well.
    std::unique_ptr<PluginHost> linked = truth ? LinkedPlugin(error) : nullptr;
    if (!linked)
        return nullptr;
    return InStep(std::move(truth), std::move(linked));
}
#endif

} // namespace

std::unique_ptr<PluginHost> LoadPluginIn(const PluginChoice &args, const fs::path &folder,
                                         std::vector<fs::path> &cfgFolders, std::string &error)
{
    // Added before any step that can fail, so the list holds this folder even when the result is
    // null.
    cfgFolders.push_back(folder);
#if defined(_WIN32)
    return LoadInStep(args.dll.empty() ? args.library : args.dll, folder, error);
#else
    if (args.dll.empty())
        return LoadCopy(args.library, folder, error);
    int bits = PeMachineBits(args.dll);
    if (!bits) {
        error = args.dll + " is not a 32- or 64-bit Windows DLL";
        return nullptr;
    }
    fs::copy_file(PathFromUtf8(args.dll), folder / "Varn_Zad1.dll");
    std::string bridge = args.bridge;
    if (bridge.empty()) {
        std::string beside = PathToUtf8(PathFromUtf8(args.dll).parent_path() / "atsbridge.exe");
        // A bridge beside the DLL is taken only if its bitness equals the DLL's. For a 64-bit DLL
        // with a 32-bit bridge beside it, the choice falls to atsbridge.exe in WIN64_BUILD_DIR.
        bridge = PeMachineBits(beside) == bits
                     ? beside
                     : std::string(bits == 64 ? WIN64_BUILD_DIR : WIN32_BUILD_DIR) + "/atsbridge.exe";
    }
    // This covers a bridge given by the user as well as the build's, neither of which has been
    // compared with the DLL so far.
    if (PeMachineBits(bridge) != bits) {
        error = "no " + std::to_string(bits) + "-bit bridge at " + bridge + " (give --bridge)";
        return nullptr;
    }
    fs::copy_file(PathFromUtf8(bridge), folder / "atsbridge.exe");
    /* The native library beside it, in a folder of its own with the same
     * configuration, runs in step, answers the run and tells the causes;
     * the DLL's answers are compared as they come. */
    fs::create_directory(folder / "native");
    // The second copy reads its own configuration, so its folder must be listed too; otherwise the
    // pair would not start from the same settings.
    cfgFolders.push_back(folder / "native");
    std::unique_ptr<PluginHost> native = LoadCopy(args.library, folder / "native", error);
    if (!native)
        return nullptr;
    return InStepUnderWine(PathToUtf8(folder / "atsbridge.exe"), PathToUtf8(folder / "Varn_Zad1.dll"),
                           std::move(native), error);
#endif
}

std::unique_ptr<PluginHost> LoadWithCfg(const PluginChoice &choice, const std::string &cfgPath,
                                        const fs::path &folder, std::string &error)
{
    std::vector<fs::path> cfgFolders;
    std::unique_ptr<PluginHost> host = LoadPluginIn(choice, folder, cfgFolders, error);
    // The configuration goes in after loading, which is early enough because the plug-in reads it
    // at its first initialisation. With a DLL under Wine the file is written twice, once per
    // folder. The loop also runs when host is null.
    for (const fs::path &cfg : cfgFolders)
        fs::copy_file(PathFromUtf8(cfgPath), cfg / "Varn_Zad1.cfg");
    return host;
}

bool LoadForRun(const PluginChoice &choice, const std::string &cfgPath, RunPlugin &plugin)
{
    std::string error;
    fs::path folder = ScratchFolder("atshost-", error);
    if (folder.empty()) {
        std::fprintf(stderr, "atshost: cannot make a folder for the run: %s\n", error.c_str());
        return false;
    }
    // The guard is set before loading, so the folder is cleaned up on failure too. RunPlugin
    // declares folder before host, so host is destroyed first and the plug-in is released before
    // its files are removed.
    plugin.folder.emplace(folder);
    try {
        plugin.host = LoadWithCfg(choice, cfgPath, folder, error);
    } catch (const fs::filesystem_error &e) {
        // Failed copies arrive here as exceptions, failed loads as a null host with error filled.
        // Both end in the one message below. A throw leaves plugin.host as it was, so the caller
        // should pass a fresh RunPlugin.
        error = e.what();
    }
    if (!plugin.host)
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
    return plugin.host != nullptr;
}

namespace {

/* Who tells the causes: under Wine the native library beside the DLL, on
 * Windows the plug-in's code in atshost.exe beside it. */
const char *InStepNote(const PluginChoice &choice)
{
#if defined(_WIN32)
    (void)choice;
    return "; the plug-in's code in atshost.exe runs in step and tells the causes";
#else
    return choice.dll.empty() ? "" : "; the native library in step tells the causes";
#endif
}

/* Why this host cannot load the train's DLL at dll (as found for the name
 * that ats.cfg gives), or "" when it can. */
std::string WhyNotTrainDll(const std::string &dll, const std::string &named)
{
    if (dll.empty())
        return "'" + named + "' that ats.cfg names is not in the folder";
    int bits = PeMachineBits(dll);
    if (!bits)
        return dll + " is not a Windows DLL";
#if defined(_WIN32)
    if (bits != OwnBits())
        return dll + " is a " + std::to_string(bits) + "-bit DLL; this atshost.exe loads " +
               std::to_string(OwnBits()) + "-bit ones";
    return "";
#else
    // Every path through this branch gives a reason, so outside Windows UseTrainDll never picks
    // the train's DLL by itself; it takes an explicit --dll.
    return dll + " is for Windows (--dll runs it under Wine)";
#endif
}

// A signal handler may portably write only an object of this type, hence a flag instead of a bool
// or a direct stop.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

} // namespace

std::string PluginLine(PluginHost &host, const PluginChoice &choice, const Route &route)
{
    char version[16];
    // "0x", eight digits and the terminator take 11 bytes, so 16 are enough for any 32-bit value.
    std::snprintf(version, sizeof version, "0x%08x", static_cast<unsigned>(host.GetPluginVersion()));
    return "plug-in: " + host.Backend() + " backend, " +
           FullPath(choice.dll.empty() ? choice.library : choice.dll) + ", interface version " +
           version + "; configuration " + route.cfgPath + InStepNote(choice) + "; host " +
           HostProfileName(route.profile);
}

// train is overwritten even when the result is false. If both train.dat and the configuration are
// unusable, the message names the configuration.
bool ReadTrainToRun(const std::string &folder, TrainFolder &train)
{
    train = ReadTrainFolder(folder);
    if (train.hasTrainDat && train.train.accepted && train.hasCfg)
        return true;
    std::fprintf(stderr, "atshost: %s: %s (atshost check --train tells why)\n", folder.c_str(),
                 train.hasCfg ? "no train.dat that the simulator accepts"
                              : "no plug-in configuration beside the DLL that ats.cfg names");
    return false;
}

void UseTrainDll(const TrainFolder &train, const std::string &folder, const std::string &library,
                 std::string &dll)
{
    if (!dll.empty())
        return;
    // An empty result means the file was not found; WhyNotTrainDll turns that into a reason, so
    // dll is set only to a file that exists and fits.
    std::string found = TrainFindFile(folder, train.pluginName);
    std::string why = WhyNotTrainDll(found, train.pluginName);
    if (why.empty())
        dll = found;
    else
        std::fprintf(stderr, "atshost: note: the train's %s; this run loads %s\n", why.c_str(),
                     FullPath(library).c_str());
}

void WarnOfRenamedDll(const std::string &dll)
{
    std::string name = PathToUtf8(PathFromUtf8(dll).filename());
    std::string lower = name;
    // The cast matters because tolower is undefined for negative values, which the bytes of a
    // non-ASCII UTF-8 name can be where char is signed. name keeps its own case for the message.
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "varn_zad1.dll")
        std::fprintf(stderr,
                     "atshost: warning: %s is not named Varn_Zad1.dll: in the simulator it would "
                     "not find Varn_Zad1.cfg, it looks for its configuration by its own file name\n",
                     name.c_str());
}

void PrintCfgFindings(const Route &route)
{
    CheckOptions options;
    // The check needs the train's own count of power notches, so it is handed over from the route.
    options.powerNotches = route.train.powerNotches;
    for (const Diagnostic &d : CheckCfg(route.cfg, options))
        if (d.severity != SEV_NOTE)
            std::printf("%s\n", FormatDiagnostic(route.cfgPath, d).c_str());
}

void CatchInterrupts()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

void StopIfInterrupted()
{
    // The exception is thrown here, in ordinary code, because it must not leave a signal handler.
    // A run has to call this regularly, or Ctrl-C has no effect. The flag is not cleared, so later
    // calls throw again.
    if (gInterrupted)
        throw Interrupted();
}
