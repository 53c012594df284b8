/* atshost run: a route scenario through the plug-in, with its timeline,
 * trace, plot and report. */
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli.h"

struct RunArgs {
    std::string route, dll, bridge, library = DefaultLibrary(), cfg, csv, plot, report, train,
        plotX = "distance", profile;
    double gaugeInterval = 30;
    bool quiet = false, noCauses = false;
    std::vector<std::string> only, hide; /* each a comma-separated list */
};

CLI::App *AddRunCommand(CLI::App &app, RunArgs &args);
/* Whatever stops a run, it leaves through here: what stopped it in one
 * line, and an exit status of its own. */
int RunCommand(const RunArgs &args);
