/* atshost run: reads the scenario (and the train folder), loads the
 * plug-in in a folder of its own, runs the route and writes what was asked
 * for. */
#include "run/command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <tuple>

#include "backend/pluginhost.h"
#include "output/report.h"
#include "output/thinning.h"
#include "output/trace.h"
#include "run/filter.h"
#include "run/hostside.h"
#include "run/route.h"
#include "run/runner.h"
#include "train/folder.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

/* The timeline's filter; false, with the message written, for a name in
 * --only or --hide that is none. */
bool ReadTimelineFilter(const RunArgs &args, std::vector<FilterName> &only,
                        std::vector<FilterName> &hide)
{
    std::string error;
    // Pairs each option with its raw lists and the place for the names read, so both go through
    // the same code and the message names the right option. The first bad name ends it.
    for (auto [option, lists, names] : {std::tuple("--only", &args.only, &only),
                                        std::tuple("--hide", &args.hide, &hide)})
        if (!ReadFilterNames(*lists, *names, error)) {
            std::fprintf(stderr, "atshost: %s %s\n", option, error.c_str());
            return false;
        }
    return true;
}

/* An output file that the run could not write is found before the run. */
bool CheckOutputPath(const char *option, const std::string &path, std::string &error)
{
    // With an error code these queries do not throw: a path that cannot be examined simply counts
    // as no folder or not there.
    std::error_code ec;
    fs::path file = PathFromUtf8(path), parent = file.parent_path();
    if (fs::is_directory(file, ec)) {
        error = std::string(option) + " " + path + ": is a folder";
        return false;
    }
    // A bare file name has an empty parent, which means the current folder, and needs no test.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        error = std::string(option) + " " + path + ": no folder " + PathToUtf8(parent);
        return false;
    }
    // Has to be asked before the trial opening, which creates a missing file. Opening to append
    // leaves the contents of an existing file whole, and only a file that the trial itself made is
    // removed again.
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
    // A plot may be impossible for its format whatever the path, so that is asked first; an empty
    // text means that it can be made.
    std::string unavailable = PlotUnavailable(PlotFormatOf(args.plot));
    if (!unavailable.empty()) {
        error = "--plot " + args.plot + ": " + unavailable;
        return false;
    }
    return CheckOutputPath("--plot", args.plot, error);
}

// Everything that can fail from wrong arguments comes before the plug-in is loaded. Then the run
// itself streams the timeline and the trace, and the plot, the report and the expectations follow
// once the plug-in is gone.
int Run(RunArgs args)
{
    std::vector<FilterName> only, hide;
    if (!ReadTimelineFilter(args, only, hide))
        return EXIT_TROUBLE;
    Route route;
    TrainFolder trainFolder;
    std::string cfg = args.cfg;
    if (!args.train.empty()) {
        if (!ReadTrainToRun(args.train, trainFolder))
            return EXIT_TROUBLE;
        // A configuration given with --cfg wins over the one in the train folder.
        if (cfg.empty())
            cfg = trainFolder.cfgPath;
        UseTrainDll(trainFolder, args.train, args.library, args.dll);
    }
    try {
        route = LoadRoute(args.route, cfg, args.train.empty() ? nullptr : &trainFolder.train);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return EXIT_TROUBLE;
    }
    // Must follow the loading of the route, as it replaces the profile that the route has just
    // set.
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
    // The same columns serve the header, each row and the thinned frames; changing them later
    // would put values under the wrong heading.
    std::vector<TraceColumn> columns = TraceColumnsOf(route, names);
    std::ofstream csv;
    if (!args.csv.empty()) {
        // The trace is opened and its header written before the run, since every frame adds its
        // row at once.
        csv.open(PathFromUtf8(args.csv));
        if (!csv) {
            std::fprintf(stderr, "atshost: --csv %s: cannot be written\n", args.csv.c_str());
            return EXIT_TROUBLE;
        }
        WriteTraceCsvHeader(columns, csv);
    }
    PrintCfgFindings(route);
    RunPlugin plugin;
    if (!LoadForRun({args.library, args.dll, args.bridge}, route.cfgPath, plugin))
        return EXIT_TROUBLE;
    // Another name for the plug-in's own pointer, not a second owner: the reset further down
    // empties it there too.
    std::unique_ptr<PluginHost> &host = plugin.host;
    std::printf("%s\n%s\n", route.title.empty() ? route.file.c_str() : route.title.c_str(),
                PluginLine(*host, {args.library, args.dll, args.bridge}, route).c_str());
    /* The timeline and the trace are written as the run goes, and a plot
     * or a report keeps the frames thinned to what a screen can show, so
     * that a long run needs no more memory than a short one. */
    RunOptions options;
    options.gaugeInterval = args.gaugeInterval;
    options.causes = !args.noCauses;
    std::vector<TimelineEntry> lines;
    TimelineFilter filter(route, only, hide);
    // The callbacks hold these local variables by reference, so all of them must live until the
    // run is over. An interrupt is noticed here and at each frame, and leaves through
    // RunCommand().
    options.onTimeline = [&](const TimelineEntry &e) {
        StopIfInterrupted();
        TimelineEntry shown = filter.Shown(e);
        if (!args.quiet && !shown.items.empty())
            std::printf("%s\n", FormatTimelineEntry(shown).c_str());
        // The report gets the entry as it was before filtering, also with --quiet. Without a
        // report nothing is stored, so the list does not grow with the run.
        if (!args.report.empty())
            lines.push_back(e);
    };
    Thinning thinned(columns);
    options.onFrame = [&](const TraceFrame &f) {
        StopIfInterrupted();
        if (csv.is_open())
            WriteTraceCsvFrame(columns, f, csv);
        // Frames are kept only when a plot or a report will use them.
        if (!args.report.empty() || !args.plot.empty())
            thinned.Add(f);
    };
    options.elementNames = names;
    RunResult run;
    try {
        // Load comes first and the unloading after the last frame, with the host still alive. A
        // mismatch in step is caught here for its own message; other exceptions go on to
        // RunCommand().
        host->Load();
        run = RunRoute(route, *host, options);
        UnloadPlugin(*host, route.profile);
        host->Settle();
    } catch (const StepMismatch &e) {
        std::fprintf(stderr, "atshost: the DLL and the plug-in's code in step differ: %s\n",
                     e.what());
        return EXIT_TROUBLE;
    }
    // The thinning has to be closed after the last frame and before its frames are taken.
    thinned.Finish();
    // The plot and the report read the run's result, so the thinned frames and the stored timeline
    // are put into it here.
    run.frames = thinned.Frames();
    run.timeline = std::move(lines);
    host.reset();

    // From here on a failed output does not end the command: the others are still written and the
    // expectations still printed, with the trouble kept for the exit code.
    int status = 0;
    if (csv.is_open()) {
        // Closing flushes what is still buffered, so a disk that filled up may show only now; the
        // stream's state also remembers any earlier failed write.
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
    // Failed() gives the number that was not met: with five expectations and one failure this
    // prints 4 of 5. A route without any prints no such line.
    if (!run.expectations.empty())
        std::printf("expectations met: %d of %zu\n",
                    static_cast<int>(run.expectations.size()) - run.Failed(),
                    run.expectations.size());
    // A failed expectation outranks an output that could not be written, so a script sees the
    // run's verdict first.
    return run.Failed() ? EXIT_FAILED : status;
}

} // namespace

int RunCommand(const RunArgs &args)
{
    // Set up before anything else, so that an interrupt during a long run is turned into the
    // orderly end below.
    CatchInterrupts();
    // The order of the handlers matters: running out of memory is also a std::exception, and the
    // general handler would take it if it came first.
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

// The options write straight into the fields of args when the command line is parsed, which
// happens after this returns, so args must outlive the parser.
CLI::App *AddRunCommand(CLI::App &app, RunArgs &args)
{
    CLI::App *command = app.add_subcommand(
        "run", "run a route scenario (TOML) through the plug-in; every table and field of a "
               "scenario is described in docs/routes.md");
    command->add_option("route", args.route, "route scenario")->required()->check(ExistingFile());
    AddPluginOptions(*command, args.library, args.dll, args.bridge);
    command->add_option("--cfg", args.cfg, "configuration in place of the scenario's")
        ->check(ExistingFile());
    command->add_option("--train", args.train,
                           "a train folder: its train.dat in place of the scenario's [train], "
                           "its plug-in configuration in place of the scenario's, and the DLL "
                           "that its ats.cfg names where this host can load it")
        ->check(ExistingFolder());
    command->add_option("--csv", args.csv, "write a trace of every frame");
    command->add_option("--plot", args.plot,
                           "write the plot: FILE.svg as SVG, FILE.png as PNG (through gnuplot)");
    // The default shown in the help is whatever the field holds at this moment; only the two
    // listed words are accepted.
    command->add_option("--plot-x", args.plotX, "the plot's x axis")
        ->capture_default_str()
        ->check(CLI::IsMember({"distance", "time"}));
    command->add_option("--report", args.report,
                           "write the run as one self-contained HTML page (charts, lanes, cab at a cursor)");
    command->add_option("--gauge-interval", args.gaugeInterval,
                           "seconds between two timeline lines of one gauge")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command->add_flag("--quiet", args.quiet, "no timeline, only the expectations");
    // One use of the option takes exactly one argument, with its commas. Otherwise a list option
    // would go on collecting, and in "--only aws route.toml" it would swallow the route.
    command
        ->add_option("--only", args.only,
                     "the timeline shows only these; NAMES is a comma-separated list, and the "
                     "option may be repeated: each name is " + FilterNamesText() +
                         ". Filters change only what the timeline prints: the run, the "
                         "expectations, --csv and --report see everything")
        ->type_name("NAMES")
        ->allow_extra_args(false);
    // Limited to one argument for the same reason as --only.
    command
        ->add_option("--hide", args.hide,
                     "the timeline leaves these out, also those that --only names (names as "
                     "for --only)")
        ->type_name("NAMES")
        ->allow_extra_args(false);
    command->add_flag("--no-causes", args.noCauses,
                         "leave the causes of the handles and the refused actions out, as a "
                         "host with the DLL alone gives them");
    // Because only these two names pass the parser, Run() can hand the value on without testing it
    // again; left out, the field is empty and the scenario's profile stays.
    command->add_option("--host", args.profile,
                           "behave like this simulator, in place of the scenario's [host] profile")
        ->check(CLI::IsMember({"bve4", "openbve"}));

    return command;
}
