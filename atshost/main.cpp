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
#include <tuple>

#include "check/checker.h"
#include "check/keydoc.h"
#include "backend/pluginhost.h"
#include "output/report.h"
#include "output/scratch.h"
#include "output/thinning.h"
#include "output/trace.h"
#include "replay/command.h"
#include "run/filter.h"
#include "run/hostside.h"
#include "run/route.h"
#include "run/runner.h"
#include "train/atscfg.h"
#include "train/folder.h"
#include "utf8path.h"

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
    return PathToUtf8(fs::path(std::wstring(self, length)).parent_path() / "Varn_Zad1.dll");
#else
    return NATIVE_LIBRARY;
#endif
}

/* The file version in a Windows DLL's version resource, with a blank. */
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

struct RunArgs {
    std::string route, dll, bridge, library = DefaultLibrary(), cfg, csv, plot, report, train,
        plotX = "distance", profile;
    double gaugeInterval = 30;
    bool quiet = false, noCauses = false;
    std::vector<std::string> only, hide; /* each a comma-separated list */
};

/* The timeline's filter; false, with the message written, for a name in
 * --only or --hide that is none. */
bool ReadTimelineFilter(const RunArgs &args, std::vector<FilterName> &only,
                        std::vector<FilterName> &hide)
{
    std::string error;
    for (auto [option, lists, names] : {std::tuple("--only", &args.only, &only),
                                        std::tuple("--hide", &args.hide, &hide)})
        if (!ReadFilterNames(*lists, *names, error)) {
            std::fprintf(stderr, "atshost: %s %s\n", option, error.c_str());
            return false;
        }
    return true;
}

/* The simulator finds the plug-in's configuration by the DLL's own file
 * name, so a renamed DLL reads another file there than in this run. */
void WarnOfRenamedDll(const std::string &dll)
{
    std::string name = PathToUtf8(PathFromUtf8(dll).filename());
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "varn_zad1.dll")
        std::fprintf(stderr,
                     "atshost: warning: %s is not named Varn_Zad1.dll: in the simulator it would "
                     "not find Varn_Zad1.cfg, it looks for its configuration by its own file name\n",
                     name.c_str());
}

std::string FullPath(const std::string &file)
{
    std::error_code ec;
    return PathToUtf8(fs::absolute(PathFromUtf8(file), ec));
}

#if defined(_WIN32)
/* In this process only a DLL of its own machine loads. */
int OwnBits() { return sizeof(void *) == 8 ? 64 : 32; }
#endif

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
    return dll + " is for Windows (--dll runs it under Wine)";
#endif
}

/* run --train loads the DLL that the train's ats.cfg names, as the
 * simulator does, where this host can; otherwise one line says why not and
 * what the run loads in its place. --dll chooses another. */
void UseTrainDll(const TrainFolder &train, const std::string &folder, RunArgs &args)
{
    if (!args.dll.empty())
        return;
    std::string dll = TrainFindFile(folder, train.pluginName);
    std::string why = WhyNotTrainDll(dll, train.pluginName);
    if (why.empty())
        args.dll = dll;
    else
        std::fprintf(stderr, "atshost: note: the train's %s; this run loads %s\n", why.c_str(),
                     FullPath(args.library).c_str());
}

/* An output file that the run could not write is found before the run. */
bool CheckOutputPath(const char *option, const std::string &path, std::string &error)
{
    std::error_code ec;
    fs::path file = PathFromUtf8(path), parent = file.parent_path();
    if (fs::is_directory(file, ec)) {
        error = std::string(option) + " " + path + ": is a folder";
        return false;
    }
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        error = std::string(option) + " " + path + ": no folder " + PathToUtf8(parent);
        return false;
    }
    bool existed = fs::exists(file, ec);
    bool writable = static_cast<bool>(std::ofstream(file, std::ios::app));
    if (!existed)
        fs::remove(file, ec);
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

/* The library copied into the folder as Varn_Zad1.dll, and loaded there. */
std::unique_ptr<PluginHost> LoadCopy(const std::string &library, const fs::path &folder,
                                     std::string &error)
{
    fs::copy_file(PathFromUtf8(library), folder / "Varn_Zad1.dll");
    return LoadNativePlugin(PathToUtf8(folder / "Varn_Zad1.dll"), error);
}

#if defined(_WIN32)
/* Why this atshost.exe cannot load the DLL, in one line; empty when it
 * can. In this process only a DLL of its own machine loads. */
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
    std::unique_ptr<PluginHost> linked = truth ? LinkedPlugin(error) : nullptr;
    if (!linked)
        return nullptr;
    return InStep(std::move(truth), std::move(linked));
}
#endif

/* A folder of the run's own: the library as Varn_Zad1.dll and the
 * configuration beside it as Varn_Zad1.cfg, where the plug-in looks. */
std::unique_ptr<PluginHost> LoadForRun(const RunArgs &args, const Route &route,
                                       const fs::path &folder, std::string &error)
{
    fs::copy_file(PathFromUtf8(route.cfgPath), folder / "Varn_Zad1.cfg");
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
        bridge = PeMachineBits(beside) == bits
                     ? beside
                     : std::string(bits == 64 ? WIN64_BUILD_DIR : WIN32_BUILD_DIR) + "/atsbridge.exe";
    }
    if (PeMachineBits(bridge) != bits) {
        error = "no " + std::to_string(bits) + "-bit bridge at " + bridge + " (give --bridge)";
        return nullptr;
    }
    fs::copy_file(PathFromUtf8(bridge), folder / "atsbridge.exe");
    std::unique_ptr<PluginHost> dll = LoadWinePlugin(PathToUtf8(folder / "atsbridge.exe"),
                                                     PathToUtf8(folder / "Varn_Zad1.dll"), error);
    if (!dll)
        return nullptr;
    /* The native library beside it, in a folder of its own with the same
     * configuration, runs in step and tells the causes. */
    fs::create_directory(folder / "native");
    fs::copy_file(PathFromUtf8(route.cfgPath), folder / "native" / "Varn_Zad1.cfg");
    std::unique_ptr<PluginHost> native = LoadCopy(args.library, folder / "native", error);
    if (!native)
        return nullptr;
    return InStep(std::move(dll), std::move(native));
#endif
}

/* Who tells the causes: under Wine the native library beside the DLL, on
 * Windows the plug-in's code in atshost.exe beside it. */
const char *InStepNote(const RunArgs &args)
{
#if defined(_WIN32)
    (void)args;
    return "; the plug-in's code in atshost.exe runs in step and tells the causes";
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

int Run(RunArgs args)
{
    std::vector<FilterName> only, hide;
    if (!ReadTimelineFilter(args, only, hide))
        return EXIT_TROUBLE;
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
        UseTrainDll(trainFolder, args.train, args);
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
        csv.open(PathFromUtf8(args.csv));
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
    std::printf("%s\nplug-in: %s backend, %s, interface version 0x%08x; configuration %s%s; "
                "host %s\n",
                route.title.empty() ? route.file.c_str() : route.title.c_str(),
                host->Backend().c_str(), FullPath(args.dll.empty() ? args.library : args.dll).c_str(),
                static_cast<unsigned>(host->GetPluginVersion()),
                route.cfgPath.c_str(), InStepNote(args), HostProfileName(route.profile));
    /* The timeline and the trace are written as the run goes, and a plot
     * or a report keeps the frames thinned to what a screen can show, so
     * that a long run needs no more memory than a short one. */
    RunOptions options;
    options.gaugeInterval = args.gaugeInterval;
    options.causes = !args.noCauses;
    std::vector<TimelineEntry> lines;
    TimelineFilter filter(route, only, hide);
    options.onTimeline = [&](const TimelineEntry &e) {
        StopIfInterrupted();
        TimelineEntry shown = filter.Shown(e);
        if (!args.quiet && !shown.items.empty())
            std::printf("%s\n", FormatTimelineEntry(shown).c_str());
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
        std::fprintf(stderr, "atshost: the DLL and the plug-in's code in step differ: %s\n",
                     e.what());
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

/* Prints the findings, and keeps what was read and found for the summary. */
void CheckTrain(const std::string &folder, std::vector<std::string> &read, std::vector<Diagnostic> &found)
{
    TrainFolder checked = CheckTrainFolder(folder);
    for (const TrainDiagnostic &t : checked.diagnostics) {
        std::printf("%s\n", FormatDiagnostic(PathToUtf8(PathFromUtf8(folder) / PathFromUtf8(t.file)), t.d).c_str());
        found.push_back(t.d);
    }
    for (const std::string &file : checked.filesRead)
        read.push_back(PathToUtf8(PathFromUtf8(folder) / PathFromUtf8(file)));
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
    std::vector<std::string> read;
    std::vector<Diagnostic> found;
    if (!args.train.empty()) {
        std::error_code ec;
        if (!fs::is_directory(PathFromUtf8(args.train), ec)) {
            std::fprintf(stderr, "%s: not a folder\n", args.train.c_str());
            return EXIT_TROUBLE;
        }
        CheckTrain(args.train, read, found);
    }
    for (const std::string &path : args.files) {
        CfgFile file;
        std::string error;
        if (!LoadCfg(path, file, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = EXIT_TROUBLE;
            continue;
        }
        for (const Diagnostic &d : CheckCfg(file, options)) {
            std::printf("%s\n", FormatDiagnostic(path, d).c_str());
            found.push_back(d);
        }
        read.push_back(CheckedCfgLabel(path, file));
    }
    std::printf("%s\n", CheckSummary(read, found).c_str());
    return status == EXIT_TROUBLE ? status : CheckStatus(found, args.werror);
}

/* atshost's version, and what the library that a run loads says of itself. */
std::string VersionText()
{
    std::string text = "atshost " ATSHOST_VERSION "\n";
    std::string library = DefaultLibrary(), error;
#if defined(_WIN32)
    error = DllProblem(library);
    if (!error.empty())
        return text + "plug-in library not loaded: " + error;
#endif
    std::unique_ptr<PluginHost> host = LoadNativePlugin(library, error);
    if (!host)
        return text + "plug-in library " + library + ": not loaded (" + error + ")";
    char version[16];
    std::snprintf(version, sizeof version, "0x%08x", static_cast<unsigned>(host->GetPluginVersion()));
    return text + "plug-in library " + library + ": " + DllFileVersion(library) +
           "interface version " + version;
}

/* CLI11's own checks take a name through the ANSI code page on Windows;
 * these take it as every other file name here, with CLI11's messages. */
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

CLI::Validator ExistingFile() { return Existing(false); }
CLI::Validator ExistingFolder() { return Existing(true); }

int Main(const std::vector<std::string> &arguments)
{
#if defined(_WIN32)
    /* Everything printed is UTF-8: the timeline's arrows and units, and
     * file names as typed, in a console as in a file the output goes to. */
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
    runCommand->add_option("route", run.route, "route scenario")->required()->check(ExistingFile());
#if defined(_WIN32)
    const char *dllHelp = "the plug-in DLL, loaded into this process";
    const char *libraryHelp = "the plug-in DLL without --dll";
#else
    const char *dllHelp = "the Windows DLL, run under Wine through the bridge";
    const char *libraryHelp = "the native library (without --dll)";
    runCommand->add_option("--bridge", run.bridge, "the bridge program for --dll (default: beside it, or the build's)")
        ->check(ExistingFile());
#endif
    runCommand->add_option("--dll", run.dll, dllHelp)->check(ExistingFile());
    runCommand->add_option("--library", run.library, libraryHelp)
        ->capture_default_str()
        ->check(ExistingFile());
    runCommand->add_option("--cfg", run.cfg, "configuration in place of the scenario's")
        ->check(ExistingFile());
    runCommand->add_option("--train", run.train,
                           "a train folder: its train.dat in place of the scenario's [train], "
                           "its plug-in configuration in place of the scenario's, and the DLL "
                           "that its ats.cfg names where this host can load it")
        ->check(ExistingFolder());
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
    runCommand
        ->add_option("--only", run.only,
                     "the timeline shows only these; NAMES is a comma-separated list, and the "
                     "option may be repeated: each name is " + FilterNamesText() +
                         ". Filters change only what the timeline prints: the run, the "
                         "expectations, --csv and --report see everything")
        ->type_name("NAMES")
        ->allow_extra_args(false);
    runCommand
        ->add_option("--hide", run.hide,
                     "the timeline leaves these out, also those that --only names (names as "
                     "for --only)")
        ->type_name("NAMES")
        ->allow_extra_args(false);
    runCommand->add_flag("--no-causes", run.noCauses,
                         "leave the causes of the handles and the refused actions out, as a "
                         "host with the DLL alone gives them");
    runCommand->add_option("--host", run.profile,
                           "behave like this simulator, in place of the scenario's [host] profile")
        ->check(CLI::IsMember({"bve4", "openbve"}));

    CheckArgs check;
    CLI::App *checkCommand = app.add_subcommand("check", "check configuration files or a train folder");
    checkCommand->add_option("files", check.files, "configuration files");
    checkCommand->add_option("--train", check.train,
                             "a train folder: train.dat, ats.cfg, the plug-in's configuration, "
                             "the cab and sound.cfg checked against each other");
    checkCommand->add_flag("--werror", check.werror, "warnings count as errors for the exit status");
    checkCommand->footer(
        "Each finding reads FILE:LINE: error|warning|note: message; a last line says what was "
        "read and how many findings of each kind. Errors are what breaks the train as written: "
        "a file that is missing, a line the plug-in ignores, a cab element that reads what the "
        "plug-in never writes or is of the wrong kind for the value, a sound that stays silent, "
        "a DLL the simulator cannot load. Warnings are likely mistakes that the train runs "
        "with; notes only inform. Exit status 1 with an error (with --werror, a warning too), 2 "
        "when a file cannot be read.");
    checkCommand->add_option("--power-notches", check.powerNotches,
                             "the train's power notch count, for the per-notch lists");
    checkCommand->add_option("--route", check.route,
                             "a route scenario whose train gives the power notch count")
        ->check(ExistingFile());

    ReplayArgs replay;
    replay.library = DefaultLibrary();
    CLI::App *replayCommand = app.add_subcommand(
        "replay", "make the calls of a recording (made by the recorder in a train folder) "
                  "again on the plug-in, and name the first frame where its answers differ");
    replayCommand->add_option("recording", replay.recording, "the recording (.atsrec)")
        ->required()
        ->check(ExistingFile());
    replayCommand->add_flag("--info", replay.info, "say what the recording holds, replay nothing");
    replayCommand->add_option("--cfg", replay.cfg,
                              "this configuration in place of the recorded ones: every "
                              "difference is shown, the replay goes on")
        ->check(ExistingFile());
    replayCommand->add_option("--library", replay.library, "the native library")
        ->capture_default_str()
        ->check(ExistingFile());

    bool markdown = false;
    CLI::App *keysCommand = app.add_subcommand("keys", "list every configuration key");
    keysCommand->add_flag("--markdown", markdown, "as docs/configuration.md");

    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError &e) {
        /* Help and version are no error; any usage error is one status. */
        return app.exit(e) == 0 ? 0 : EXIT_TROUBLE;
    }
    if (*runCommand)
        return RunToTheEnd(run);
    if (*replayCommand)
        return ReplayCommand(replay);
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

} // namespace

#if defined(_WIN32)
/* The command line as typed, in UTF-16 (linked with -municode): main's
 * arguments would have gone through the ANSI code page. */
int wmain(int argc, wchar_t **argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; i++)
        arguments.push_back(PathToUtf8(fs::path(argv[i])));
    return Main(arguments);
}
#else
int main(int argc, char **argv)
{
    return Main(std::vector<std::string>(argv, argv + argc));
}
#endif
