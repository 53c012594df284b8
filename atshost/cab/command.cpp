/* atshost cab's command line. */
#include "cab/command.h"

// Adds the cab subcommand and ties each option to a field of args, which the later parse writes,
// so args must still exist when app parses. Bad values such as a rate of 3 are refused during the
// parse, before the run begins.
CLI::App *AddCabCommand(CLI::App &app, CabArgs &args)
{
    CLI::App *command = app.add_subcommand(
        "cab", "drive the train live in the browser, on its own cab; docs/cab.md says how");
    command->add_option("route", args.route,
                        "a route scenario: its beacons, signals, gaps, rain and gradients (none: a "
                        "straight level track)")
        ->check(ExistingFile());
    command->add_option("--train", args.train, "the train folder")->required()->check(ExistingFolder());
    AddPluginOptions(*command, args.library, args.dll, args.bridge);
    // The default shown in the help is the value args holds at this point.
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
