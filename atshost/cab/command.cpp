/* atshost cab's command line. The server is in the Linux build only: the
 * Windows build has no threads to run it in beside the run. */
#include "cab/command.h"

#include <cstdio>

CLI::App *AddCabCommand(CLI::App &app, CabArgs &args)
{
    CLI::App *command = app.add_subcommand(
        "cab", "drive the train live in the browser, on its own cab; docs/cab.md says how");
    command->add_option("route", args.route,
                        "a route scenario: its beacons, signals, gaps, rain and gradients (none: a "
                        "straight level track)")
        ->check(ExistingFile());
    command->add_option("--train", args.train, "the train folder")->required()->check(ExistingFolder());
    command->add_option("--dll", args.dll, "the Windows DLL, run under Wine through the bridge")
        ->check(ExistingFile());
    command->add_option("--library", args.library, "the native library (without --dll)")
        ->capture_default_str()
        ->check(ExistingFile());
    command
        ->add_option("--bridge", args.bridge,
                     "the bridge program for --dll (default: beside it, or the build's)")
        ->check(ExistingFile());
    command->add_option("--port", args.port, "the port on 127.0.0.1 (0: a free one)")->capture_default_str();
    command->add_flag("--open", args.open, "open the page in the default browser");
    command->add_option("--host", args.profile, "behave like this simulator")
        ->check(CLI::IsMember({"bve4", "openbve"}));
    command->add_option("--rate", args.rate, "start at this rate of time")
        ->capture_default_str()
        ->check(CLI::IsMember({1, 2, 4, 8}));
    command->add_flag("--paused", args.paused, "start paused");
    return command;
}

int CabCommand(const CabArgs &args)
{
#if defined(_WIN32)
    (void)args;
    std::fprintf(stderr, "atshost: cab is in the Linux build of atshost (docs/cab.md)\n");
    return EXIT_TROUBLE;
#else
    return DriveCab(args);
#endif
}
