/* atshost cab: the plug-in driven live from a page in the browser, on a
 * train folder's own cab (docs/cab.md). */
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "cli.h"

struct CabArgs {
    std::string train, route, dll, bridge, library = DefaultLibrary(), profile;
    uint16_t port = 0;
    bool open = false, paused = false;
    int rate = 1;
};

CLI::App *AddCabCommand(CLI::App &app, CabArgs &args);
/* The run itself (cab/drive.cpp): the server, the page's driver, the
 * plug-in. Whatever ends the run, it leaves through here with its exit
 * status. */
int CabCommand(CabArgs args);
