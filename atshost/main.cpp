/* atshost: the plug-in on the desk. Runs the real plug-in along a scripted
 * route, checks a configuration file, and documents every key. */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "check/checker.h"
#include "check/keydoc.h"
#include "backend/pluginhost.h"
#include "output/trace.h"
#include "run/route.h"
#include "run/runner.h"
#include "train/atscfg.h"
#include "train/folder.h"

namespace fs = std::filesystem;

namespace {

enum { EXIT_FAILED = 1, EXIT_TROUBLE = 2 };

struct RunArgs {
    std::string route, dll, bridge, library = NATIVE_LIBRARY, cfg, csv, plot, train;
    double gaugeInterval = 30;
    bool quiet = false;
};

/* A folder of the run's own: the library as Varn_Zad1.dll and the
 * configuration beside it as Varn_Zad1.cfg, where the plug-in looks. */
std::unique_ptr<PluginHost> LoadForRun(const RunArgs &args, const Route &route,
                                       const fs::path &folder, std::string &error)
{
    fs::copy_file(route.cfgPath, folder / "Varn_Zad1.cfg");
    if (args.dll.empty()) {
        fs::copy_file(args.library, folder / "Varn_Zad1.dll");
        return LoadNativePlugin((folder / "Varn_Zad1.dll").string(), error);
    }
    int bits = PeMachineBits(args.dll);
    if (!bits) {
        error = args.dll + " is not a 32- or 64-bit Windows DLL";
        return nullptr;
    }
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
    fs::copy_file(args.dll, folder / "Varn_Zad1.dll");
    fs::copy_file(bridge, folder / "atsbridge.exe");
    return LoadWinePlugin((folder / "atsbridge.exe").string(), (folder / "Varn_Zad1.dll").string(),
                          error);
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
        route = LoadRoute(args.route, cfg);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return EXIT_TROUBLE;
    }
    if (!args.train.empty())
        UseTrainDat(route.train, trainFolder.train);
    PrintCfgFindings(route);
    char pattern[] = "/tmp/atshost-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "atshost: cannot make a folder for the run\n");
        return EXIT_TROUBLE;
    }
    fs::path folder = pattern;
    std::string error;
    std::unique_ptr<PluginHost> host;
    try {
        host = LoadForRun(args, route, folder, error);
    } catch (const fs::filesystem_error &e) {
        error = e.what();
    }
    if (!host) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        fs::remove_all(folder);
        return EXIT_TROUBLE;
    }
    std::printf("%s\nplug-in: %s backend, interface version 0x%08x; configuration %s\n",
                route.title.empty() ? route.file.c_str() : route.title.c_str(),
                host->Backend().c_str(), static_cast<unsigned>(host->GetPluginVersion()),
                route.cfgPath.c_str());
    host->Load();
    RunOptions options;
    options.gaugeInterval = args.gaugeInterval;
    if (!args.train.empty())
        options.elementNames = TrainElementNames(args.train);
    RunResult run = RunRoute(route, *host, options);
    host->Dispose();
    host.reset();
    fs::remove_all(folder);

    if (!args.quiet)
        for (const TimelineEntry &e : run.timeline)
            std::printf("%s\n", FormatTimelineEntry(e).c_str());
    int status = 0;
    if (!args.csv.empty() && !WriteTraceCsv(run, args.csv, error)) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        status = EXIT_TROUBLE;
    }
    if (!args.plot.empty() && !WritePlot(route, run, args.plot, error)) {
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

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"atshost: drive the Varn_Zad1 plug-in on the desk, check its configuration, "
                 "list its keys"};
    app.require_subcommand(1);

    RunArgs run;
    CLI::App *runCommand = app.add_subcommand("run", "run a route scenario (TOML) through the plug-in");
    runCommand->add_option("route", run.route, "route scenario")->required()->check(CLI::ExistingFile);
    runCommand->add_option("--dll", run.dll, "the Windows DLL, run under Wine through the bridge")
        ->check(CLI::ExistingFile);
    runCommand->add_option("--bridge", run.bridge, "the bridge program for --dll (default: beside it, or the build's)")
        ->check(CLI::ExistingFile);
    runCommand->add_option("--library", run.library, "the native library (without --dll)")
        ->capture_default_str()
        ->check(CLI::ExistingFile);
    runCommand->add_option("--cfg", run.cfg, "configuration in place of the scenario's")
        ->check(CLI::ExistingFile);
    runCommand->add_option("--train", run.train,
                           "a train folder: its train.dat in place of the scenario's [train], "
                           "its plug-in configuration in place of the scenario's")
        ->check(CLI::ExistingDirectory);
    runCommand->add_option("--csv", run.csv, "write a trace of every frame");
    runCommand->add_option("--plot", run.plot, "write speed against distance as a PNG (gnuplot)");
    runCommand->add_option("--gauge-interval", run.gaugeInterval,
                           "seconds between two timeline lines of one gauge")
        ->capture_default_str();
    runCommand->add_flag("--quiet", run.quiet, "no timeline, only the expectations");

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

    CLI11_PARSE(app, argc, argv);
    if (*runCommand)
        return Run(run);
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
