/* atshost replay: a recording of the simulator's calls made again on the
 * plug-in, or summarised. */
#pragma once
#include <CLI/CLI.hpp>
#include <string>

struct ReplayArgs {
    std::string recording;
    std::string cfg;     /* the calls again with this configuration throughout */
    std::string library; /* the native library */
    std::string dll, bridge; /* the DLL instead, in step with the library */
    std::string csv, report;  /* the trace and the report of the replay, as a run writes them */
    bool quiet = false, noCauses = false;
    bool info = false;
};

CLI::App *AddReplayCommand(CLI::App &app, ReplayArgs &args);
/* The exit status: 0 no difference, 1 a difference, 2 a recording or
 * library that cannot be used. */
int ReplayCommand(const ReplayArgs &args);
