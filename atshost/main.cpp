/* atshost: the plug-in on the desk. Runs the real plug-in along a scripted
 * route, checks a configuration file or a train folder, replays a
 * recording, drives the train live from a browser, and documents every
 * key. Each command lives in its own room; this file only dispatches. */
#if defined(_WIN32)
#include <windows.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "backend/pluginhost.h"
#include "cab/command.h"
#include "check/command.h"
#include "check/keydoc.h"
#include "cli.h"
#include "replay/command.h"
#include "run/command.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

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

int Main(const std::vector<std::string> &arguments)
{
#if defined(_WIN32)
    /* Everything printed is UTF-8: the timeline's arrows and units, and
     * file names as typed, in a console as in a file the output goes to. */
    SetConsoleOutputCP(CP_UTF8);
#endif
    CLI::App app{"atshost: drive the Varn_Zad1 plug-in on the desk, check its configuration, "
                 "replay a simulator's run, drive the train live in the browser, list its keys"};
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText, "atshost's version and the plug-in library's");
    app.footer("Exit status: 0 when every expectation of a run is met (check: no errors), 1 when "
               "one failed (check: an error; replay: a difference), 2 on a usage, file or route error, or when a run "
               "cannot go on (a line says why), 130 when a run is interrupted (Ctrl-C); cab ends "
               "with 0 when its page is closed.");

    RunArgs run;
    CLI::App *runCommand = AddRunCommand(app, run);
    CheckArgs check;
    CLI::App *checkCommand = AddCheckCommand(app, check);
    ReplayArgs replay;
    CLI::App *replayCommand = AddReplayCommand(app, replay);
    CabArgs cab;
    CLI::App *cabCommand = AddCabCommand(app, cab);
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
        return RunCommand(run);
    if (*checkCommand)
        return CheckCommand(check);
    if (*replayCommand)
        return ReplayCommand(replay);
    if (*cabCommand)
        return CabCommand(cab);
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

