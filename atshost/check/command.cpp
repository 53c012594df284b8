/* atshost check: each file or folder checked, each finding printed, and
 * one summary line for all. */
#include "check/command.h"

#include <cstdio>
#include <filesystem>

#include "check/cfgfile.h"
#include "check/checker.h"
#include "cli.h"
#include "run/route.h"
#include "train/folder.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

/* Prints the findings, and keeps what was read and found for the summary. */
void CheckTrain(const std::string &folder, std::vector<std::string> &read, std::vector<Diagnostic> &found)
{
    // Findings come first and file names second, in two separate loops: a file without findings
    // still has to reach the summary, which says what was read.
    TrainFolder checked = CheckTrainFolder(folder);
    for (const TrainDiagnostic &t : checked.diagnostics) {
        std::printf("%s\n", FormatDiagnostic(PathToUtf8(PathFromUtf8(folder) / PathFromUtf8(t.file)), t.d).c_str());
        // Kept without its file name: that has just been printed, and the summary and the exit
        // status take bare diagnostics.
        found.push_back(t.d);
    }
    for (const std::string &file : checked.filesRead)
        read.push_back(PathToUtf8(PathFromUtf8(folder) / PathFromUtf8(file)));
}

} // namespace

// The early returns all come before any checking, so those runs end without a summary line. Once
// checking has begun, one unreadable file no longer stops the others, and the summary is printed
// in every case.
int CheckCommand(const CheckArgs &args)
{
    if (args.files.empty() && args.train.empty()) {
        std::fprintf(stderr, "atshost check: give configuration files or --train DIR\n");
        return EXIT_TROUBLE;
    }
    int status = 0;
    CheckOptions options;
    options.powerNotches = args.powerNotches;
    // A route's own notch count replaces the one from --power-notches when both are given. Either
    // one reaches the single files through the options; the train folder is checked without it.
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
        // With an error code the test does not throw: a path that is missing or cannot be examined
        // counts as not a folder.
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
            // Remembered and not returned at once, so that the remaining files are still checked.
            // This file stays out of the summary's list, as it was not read.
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
    // Trouble outranks the findings: with one unreadable file and three errors in another the
    // result is EXIT_TROUBLE, not the 1 that the errors alone would give.
    return status == EXIT_TROUBLE ? status : CheckStatus(found, args.werror);
}


// The options are bound to the fields of args by reference and filled when the command line is
// parsed, so args has to outlive the parsing.
CLI::App *AddCheckCommand(CLI::App &app, CheckArgs &args)
{
    CLI::App *command = app.add_subcommand("check", "check configuration files or a train folder");
    // A name without dashes makes this positional: every bare argument lands in the list.
    command->add_option("files", args.files, "configuration files");
    command->add_option("--train", args.train,
                             "a train folder: train.dat, ats.cfg, the plug-in's configuration, "
                             "the cab and sound.cfg checked against each other");
    command->add_flag("--werror", args.werror, "warnings count as errors for the exit status");
    command->footer(
        "Each finding reads FILE:LINE: error|warning|note: message; a last line says what was "
        "read and how many findings of each kind. Errors are what breaks the train as written: "
        "a file that is missing, a line the plug-in ignores, a cab element that reads what the "
        "plug-in never writes or is of the wrong kind for the value, a sound that stays silent, "
        "a DLL the simulator cannot load. Warnings are likely mistakes that the train runs "
        "with; notes only inform. Exit status 1 with an error (with --werror, a warning too), 2 "
        "when a file cannot be read.");
    command->add_option("--power-notches", args.powerNotches,
                             "the train's power notch count, for the per-notch lists");
    command->add_option("--route", args.route,
                             "a route scenario whose train gives the power notch count")
        ->check(ExistingFile());

    return command;
}
