/* atshost check: configuration files and train folders, finding by
 * finding. */
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

struct CheckArgs {
    std::vector<std::string> files;
    std::string train, route;
    bool werror = false;
    int powerNotches = 0;
};

CLI::App *AddCheckCommand(CLI::App &app, CheckArgs &args);
int CheckCommand(const CheckArgs &args);
