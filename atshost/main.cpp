/* atshost: the plug-in on the desk. Runs the real plug-in along a scripted
 * route, checks a configuration file, and documents every key. */
#if defined(_WIN32)
#include <windows.h>
#endif

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>

#include "check/checker.h"
#include "check/keydoc.h"
#include "backend/pluginhost.h"
#include "output/report.h"
#include "output/scratch.h"
#include "output/thinning.h"
#include "output/trace.h"
#include "run/hostside.h"
#include "run/route.h"
#include "run/runner.h"
#include "train/atscfg.h"
#include "train/folder.h"

namespace fs = std::filesystem;

namespace {

enum { EXIT_FAILED = 1, EXIT_TROUBLE = 2, EXIT_INTERRUPTED = 130 };

/* Ctrl-C or a request to terminate during a run: the run stops at its next
 * frame by an exception, so that on the way out the plug-in is unloaded
 * and the run's scratch folder removed. */
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

void StopIfInterrupted()
{
    if (gInterrupted)
        throw Interrupted();
}

/* The library a run loads without --dll: the native build, or on Windows
 * the DLL beside atshost.exe. */
std::string DefaultLibrary()
{
#if defined(_WIN32)
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (fs::path(std::wstring(self, length)).parent_path() / "Varn_Zad1.dll").string();
#else
    return NATIVE_LIBRARY;
#endif
}

/* The file version in a Windows DLL's version resource, with a blank. */
std::string DllFileVersion(const std::string &path)
{
#if defined(_WIN32)
    std::wstring file = fs::path(path).wstring();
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

struct RunArgs {
    std::string route, dll, bridge, library = DefaultLibrary(), cfg, csv, plot, report, train,
        plotX = "distance", profile;
    double gaugeInterval = 30;
    bool quiet = false, noCauses = false;
};

/* The simulator finds the plug-in's configuration by the DLL's own file
 * name, so a renamed DLL reads another file there than in this run. */
void WarnOfRenamedDll(const std::string &dll)
{
    std::string name = fs::path(dll).filename().string();
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "varn_zad1.dll")
        std::fprintf(stderr,
                     "atshost: warning: %s is not named Varn_Zad1.dll: in the simulator it would "
                     "not find Varn_Zad1.cfg, it looks for its configuration by its own file name\n",
                     name.c_str());
}

/* An output file that the run could not write is found before the run. */
bool CheckOutputPath(const char *option, const std::string &path, std::string &error)
{
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (fs::is_directory(path, ec)) {
        error = std::string(option) + " " + path + ": is a folder";
        return false;
    }
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        error = std::string(option) + " " + path + ": no folder " + parent.string();
        return false;
    }
    bool existed = fs::exists(path, ec);
    bool writable = static_cast<bool>(std::ofstream(path, std::ios::app));
    if (!existed)
        fs::remove(path, ec);
    if (!writable)
        error = std::string(option) + " " + path + ": cannot be written";
    return writable;
}

bool CheckOutputs(const RunArgs &args, std::string &error)
{
    if (!args.csv.empty() && !CheckOutputPath("--csv", args.csv, error))
        return false;
    if (args.plot.empty())
        return true;
    std::string unavailable = PlotUnavailable(PlotFormatOf(args.plot));
    if (!unavailable.empty()) {
        error = "--plot " + args.plot + ": " + unavailable;
        return false;
    }
    return CheckOutputPath("--plot", args.plot, error);
}

std::unique_ptr<PluginHost> LoadNative(const RunArgs &args, const fs::path &folder,
                                       std::string &error)
{
    fs::copy_file(args.library, folder / "Varn_Zad1.dll");
    return LoadNativePlugin((folder / "Varn_Zad1.dll").string(), error);
}

/* A folder of the run's own: the library as Varn_Zad1.dll and the
 * configuration beside it as Varn_Zad1.cfg, where the plug-in looks. */
std::unique_ptr<PluginHost> LoadForRun(const RunArgs &args, const Route &route,
                                       const fs::path &folder, std::string &error)
{
    fs::copy_file(route.cfgPath, folder / "Varn_Zad1.cfg");
    if (args.dll.empty())
        return LoadNative(args, folder, error);
    int bits = PeMachineBits(args.dll);
    if (!bits) {
        error = args.dll + " is not a 32- or 64-bit Windows DLL";
        return nullptr;
    }
    fs::copy_file(args.dll, folder / "Varn_Zad1.dll");
#if defined(_WIN32)
    /* In this process: only a DLL of its own machine loads. */
    int ownBits = sizeof(void *) == 8 ? 64 : 32;
    if (bits != ownBits) {
        error = args.dll + " is a " + std::to_string(bits) + "-bit DLL; this atshost.exe loads " +
                std::to_string(ownBits) + "-bit DLLs (the " + std::to_string(bits) +
                "-bit atshost.exe is in the package's " + (bits == 64 ? "x64" : "top") + " folder)";
        return nullptr;
    }
    return LoadNativePlugin((folder / "Varn_Zad1.dll").string(), error);
#else
    std::string bridge = args.bridge;
    if (bridge.empty()) {
        fs::path beside = fs::path(args.dll).parent_path() / "atsbridge.exe";
        bridge = PeMachineBits(beside.string()) == bits
                     ? beside.string()
                     : std::string(bits == 64 ? WIN64_BUILD_DIR : WIN32_BUILD_DIR) + "/atsbridge.exe";
    }
    if (PeMachineBits(bridge) != bits) {
        error = "no " + std::to_string(bits) + "-bit bridge at " + bridge + " (give --bridge)";
        return nullptr;
    }
    fs::copy_file(bridge, folder / "atsbridge.exe");
    std::unique_ptr<PluginHost> dll = LoadWinePlugin((folder / "atsbridge.exe").string(),
                                                     (folder / "Varn_Zad1.dll").string(), error);
    if (!dll)
        return nullptr;
    /* The native library beside it, in a folder of its own with the same
     * configuration, runs in step and tells the causes. */
    fs::create_directory(folder / "native");
    fs::copy_file(route.cfgPath, folder / "native" / "Varn_Zad1.cfg");
    std::unique_ptr<PluginHost> native = LoadNative(args, folder / "native", error);
    if (!native)
        return nullptr;
    return InStep(std::move(dll), std::move(native));
#endif
}

/* Under Wine the native library runs beside the DLL; a Windows host loads
 * the DLL alone, which tells no causes. */
const char *InStepNote(const RunArgs &args)
{
#if defined(_WIN32)
    (void)args;
    return "";
#else
    return args.dll.empty() ? "" : "; the native library in step tells the causes";
#endif
}

void PrintCfgFindings(const Route &route)
{
    CheckOptions options;
    options.powerNotches = route.train.powerNotches;
    for (const Diagnostic &d : CheckCfg(route.cfg, options))
        if (d.severity != SEV_NOTE)
            std::printf("%s\n", FormatDiagnostic(route.cfgPath, d).c_str());
}

int Run(const RunArgs &args)
{
    Route route;
    TrainFolder trainFolder;
    std::string cfg = args.cfg;
    if (!args.train.empty()) {
        trainFolder = ReadTrainFolder(args.train);
        if (!trainFolder.hasTrainDat || !trainFolder.train.accepted || !trainFolder.hasCfg) {
            std::fprintf(stderr, "atshost: %s: %s (atshost check --train tells why)\n",
                         args.train.c_str(),
                         trainFolder.hasCfg ? "no train.dat that the simulator accepts"
                                       : "no plug-in configuration beside the DLL that ats.cfg names");
            return EXIT_TROUBLE;
        }
        if (cfg.empty())
            cfg = trainFolder.cfgPath;
    }
    try {
        route = LoadRoute(args.route, cfg, args.train.empty() ? nullptr : &trainFolder.train);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return EXIT_TROUBLE;
    }
    if (!args.profile.empty())
        HostProfileNamed(args.profile, route.profile);
    std::string error;
    if (!CheckOutputs(args, error)) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    if (!args.dll.empty())
        WarnOfRenamedDll(args.dll);
    ElementNames names;
    if (!args.train.empty())
        names = TrainElementNames(args.train);
    std::vector<TraceColumn> columns = TraceColumnsOf(route, names);
    std::ofstream csv;
    if (!args.csv.empty()) {
        csv.open(args.csv);
        if (!csv) {
            std::fprintf(stderr, "atshost: --csv %s: cannot be written\n", args.csv.c_str());
            return EXIT_TROUBLE;
        }
        WriteTraceCsvHeader(columns, csv);
    }
    PrintCfgFindings(route);
    fs::path folder = ScratchFolder("atshost-", error);
    if (folder.empty()) {
        std::fprintf(stderr, "atshost: cannot make a folder for the run: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    ScratchGuard removeFolder(folder); /* after the plug-in, declared below, is unloaded */
    std::unique_ptr<PluginHost> host;
    try {
        host = LoadForRun(args, route, folder, error);
    } catch (const fs::filesystem_error &e) {
        error = e.what();
    }
    if (!host) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    std::printf("%s\nplug-in: %s backend, interface version 0x%08x; configuration %s%s; "
                "host %s\n",
                route.title.empty() ? route.file.c_str() : route.title.c_str(),
                host->Backend().c_str(), static_cast<unsigned>(host->GetPluginVersion()),
                route.cfgPath.c_str(), InStepNote(args), HostProfileName(route.profile));
    /* The timeline and the trace are written as the run goes, and a plot
     * or a report keeps the frames thinned to what a screen can show, so
     * that a long run needs no more memory than a short one. */
    RunOptions options;
    options.gaugeInterval = args.gaugeInterval;
    options.causes = !args.noCauses;
    std::vector<TimelineEntry> lines;
    options.onTimeline = [&](const TimelineEntry &e) {
        StopIfInterrupted();
        if (!args.quiet)
            std::printf("%s\n", FormatTimelineEntry(e).c_str());
        if (!args.report.empty())
            lines.push_back(e);
    };
    Thinning thinned(columns);
    options.onFrame = [&](const TraceFrame &f) {
        StopIfInterrupted();
        if (csv.is_open())
            WriteTraceCsvFrame(columns, f, csv);
        if (!args.report.empty() || !args.plot.empty())
            thinned.Add(f);
    };
    options.elementNames = names;
    RunResult run;
    try {
        host->Load();
        run = RunRoute(route, *host, options);
        UnloadPlugin(*host, route.profile);
    } catch (const StepMismatch &e) {
        std::fprintf(stderr, "atshost: the DLL and the native library differ: %s\n", e.what());
        return EXIT_TROUBLE;
    }
    thinned.Finish();
    run.frames = thinned.Frames();
    run.timeline = std::move(lines);
    host.reset();

    int status = 0;
    if (csv.is_open()) {
        csv.close();
        if (!csv) {
            std::fprintf(stderr, "atshost: %s: cannot be written\n", args.csv.c_str());
            status = EXIT_TROUBLE;
        }
    }
    PlotOptions plot;
    plot.byTime = args.plotX == "time";
    if (!args.plot.empty() && !WritePlot(route, run, args.plot, plot, error)) {
        std::fprintf(stderr, "atshost: plot not written: %s\n", error.c_str());
        status = EXIT_TROUBLE;
    }
    if (!args.report.empty() && !WriteReport(route, run, thinned, args.report, error)) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        status = EXIT_TROUBLE;
    }
    for (const ExpectResult &r : run.expectations)
        std::printf("%s\n", FormatExpectation(route, r).c_str());
    if (!run.expectations.empty())
        std::printf("expectations met: %d of %zu\n",
                    static_cast<int>(run.expectations.size()) - run.Failed(),
                    run.expectations.size());
    return run.Failed() ? EXIT_FAILED : status;
}

/* Whatever stops a run, it leaves through here: what stopped it in one
 * line, and an exit status of its own. */
int RunToTheEnd(const RunArgs &args)
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    try {
        return Run(args);
    } catch (const Interrupted &) {
        std::fprintf(stderr, "atshost: interrupted; the plot and the report are not written\n");
        return EXIT_INTERRUPTED;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "atshost: the run stopped: out of memory\n");
        return EXIT_TROUBLE;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "atshost: the run stopped: %s\n", e.what());
        return EXIT_TROUBLE;
    }
}

struct CheckArgs {
    std::vector<std::string> files;
    std::string train, route;
    bool werror = false;
    int powerNotches = 0;
};

int CheckTrain(const std::string &folder, bool werror)
{
    TrainFolder checked = CheckTrainFolder(folder);
    std::vector<Diagnostic> found;
    for (const TrainDiagnostic &t : checked.diagnostics) {
        std::printf("%s\n", FormatDiagnostic((fs::path(folder) / t.file).string(), t.d).c_str());
        found.push_back(t.d);
    }
    return CheckStatus(found, werror);
}

int Check(const CheckArgs &args)
{
    int status = 0;
    CheckOptions options;
    options.powerNotches = args.powerNotches;
    if (!args.route.empty()) {
        try {
            options.powerNotches = LoadRoute(args.route, "").train.powerNotches;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return EXIT_TROUBLE;
        }
    }
    if (!args.train.empty()) {
        std::error_code ec;
        if (!fs::is_directory(args.train, ec)) {
            std::fprintf(stderr, "%s: not a folder\n", args.train.c_str());
            return EXIT_TROUBLE;
        }
        status = CheckTrain(args.train, args.werror);
    }
    for (const std::string &path : args.files) {
        CfgFile file;
        std::string error;
        if (!LoadCfg(path, file, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = EXIT_TROUBLE;
            continue;
        }
        std::vector<Diagnostic> found = CheckCfg(file, options);
        for (const Diagnostic &d : found)
            std::printf("%s\n", FormatDiagnostic(path, d).c_str());
        if (status != EXIT_TROUBLE)
            status = std::max(status, CheckStatus(found, args.werror));
    }
    return status;
}

/* atshost's version, and what the library that a run loads says of itself. */
std::string VersionText()
{
    std::string text = "atshost " ATSHOST_VERSION "\n";
    std::string library = DefaultLibrary(), error;
    std::unique_ptr<PluginHost> host = LoadNativePlugin(library, error);
    if (!host)
        return text + "plug-in library " + library + ": not loaded (" + error + ")";
    char version[16];
    std::snprintf(version, sizeof version, "0x%08x", static_cast<unsigned>(host->GetPluginVersion()));
    return text + "plug-in library " + library + ": " + DllFileVersion(library) +
           "interface version " + version;
}

} // namespace

int main(int argc, char **argv)
{
#if defined(_WIN32)
    /* The timeline's arrows and units are UTF-8. */
    SetConsoleOutputCP(CP_UTF8);
#endif
    CLI::App app{"atshost: drive the Varn_Zad1 plug-in on the desk, check its configuration, "
                 "list its keys"};
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText, "atshost's version and the plug-in library's");
    app.footer("Exit status: 0 when every expectation of a run is met (check: no errors), 1 when "
               "one failed (check: an error), 2 on a usage, file or route error, or when a run "
               "cannot go on (a line says why), 130 when a run is interrupted (Ctrl-C).");

    RunArgs run;
    CLI::App *runCommand = app.add_subcommand(
        "run", "run a route scenario (TOML) through the plug-in; every table and field of a "
               "scenario is described in docs/routes.md");
    runCommand->add_option("route", run.route, "route scenario")->required()->check(CLI::ExistingFile);
#if defined(_WIN32)
    const char *dllHelp = "the plug-in DLL, loaded into this process";
    const char *libraryHelp = "the plug-in DLL without --dll";
#else
    const char *dllHelp = "the Windows DLL, run under Wine through the bridge";
    const char *libraryHelp = "the native library (without --dll)";
    runCommand->add_option("--bridge", run.bridge, "the bridge program for --dll (default: beside it, or the build's)")
        ->check(CLI::ExistingFile);
#endif
    runCommand->add_option("--dll", run.dll, dllHelp)->check(CLI::ExistingFile);
    runCommand->add_option("--library", run.library, libraryHelp)
        ->capture_default_str()
        ->check(CLI::ExistingFile);
    runCommand->add_option("--cfg", run.cfg, "configuration in place of the scenario's")
        ->check(CLI::ExistingFile);
    runCommand->add_option("--train", run.train,
                           "a train folder: its train.dat in place of the scenario's [train], "
                           "its plug-in configuration in place of the scenario's")
        ->check(CLI::ExistingDirectory);
    runCommand->add_option("--csv", run.csv, "write a trace of every frame");
    runCommand->add_option("--plot", run.plot,
                           "write the plot: FILE.svg as SVG, FILE.png as PNG (through gnuplot)");
    runCommand->add_option("--plot-x", run.plotX, "the plot's x axis")
        ->capture_default_str()
        ->check(CLI::IsMember({"distance", "time"}));
    runCommand->add_option("--report", run.report,
                           "write the run as one self-contained HTML page (charts, lanes, cab at a cursor)");
    runCommand->add_option("--gauge-interval", run.gaugeInterval,
                           "seconds between two timeline lines of one gauge")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    runCommand->add_flag("--quiet", run.quiet, "no timeline, only the expectations");
    runCommand->add_flag("--no-causes", run.noCauses,
                         "leave the causes of the handles out, as a host without the native "
                         "library gives them");
    runCommand->add_option("--host", run.profile,
                           "behave like this simulator, in place of the scenario's [host] profile")
        ->check(CLI::IsMember({"bve4", "openbve"}));

    CheckArgs check;
    CLI::App *checkCommand = app.add_subcommand("check", "check configuration files or a train folder");
    checkCommand->add_option("files", check.files, "configuration files");
    checkCommand->add_option("--train", check.train,
                             "a train folder: train.dat, ats.cfg, the plug-in's configuration, "
                             "the cab and sound.cfg checked against each other");
    checkCommand->add_flag("--werror", check.werror, "warnings count as errors");
    checkCommand->add_option("--power-notches", check.powerNotches,
                             "the train's power notch count, for the per-notch lists");
    checkCommand->add_option("--route", check.route,
                             "a route scenario whose train gives the power notch count")
        ->check(CLI::ExistingFile);

    bool markdown = false;
    CLI::App *keysCommand = app.add_subcommand("keys", "list every configuration key");
    keysCommand->add_flag("--markdown", markdown, "as docs/configuration.md");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        /* Help and version are no error; any usage error is one status. */
        return app.exit(e) == 0 ? 0 : EXIT_TROUBLE;
    }
    if (*runCommand)
        return RunToTheEnd(run);
    if (*checkCommand) {
        if (check.files.empty() && check.train.empty()) {
            std::fprintf(stderr, "atshost check: give configuration files or --train DIR\n");
            return EXIT_TROUBLE;
        }
        return Check(check);
    }
    std::fputs((markdown ? KeysMarkdown() : KeysText()).c_str(), stdout);
    return 0;
}
