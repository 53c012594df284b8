/* atshost replay: reads the recording, then summarises it (--info) or
 * replays it on the native library in a folder of its own, where each
 * recorded configuration is written before the call that reads it. */
#include "replay/command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "backend/pluginhost.h"
#include "cli.h"
#include "output/scratch.h"
#include "recorder/recording.h"
#include "output/report.h"
#include "output/thinning.h"
#include "output/trace.h"
#include "replay/frames.h"
#include "replay/replay.h"
#include "run/runner.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

/* A difference is a failure of the kind a failed expectation is. */
enum { EXIT_DIFFERS = EXIT_FAILED };

// The size limit is looked at first; with other end reasons, whether Dispose was recorded decides
// the words.
const char *Ending(const RecordingSummary &s)
{
    switch (s.endReason) {
    case rec::END_SIZE_LIMIT: return "stopped at the recorder's size limit";
    default: return s.disposed ? "ended with Dispose" : "unloaded without Dispose";
    }
}

// Prints what the summary holds even when reading ended in an error, then reports that error and
// returns the trouble status. The reader must already be past its header, as ReplayCommand leaves
// it.
int Info(const ReplayArgs &args, RecordingReader &reader)
{
    RecordingSummary s = SummariseRecording(reader);
    // The width in bits comes from the recorded pointer size: 4 bytes print as 32-bit.
    std::printf("%s: recorded in %s (%d-bit)\n", args.recording.c_str(),
                s.program.empty() ? "an unnamed program" : s.program.c_str(), s.pointerBytes * 8);
    std::printf("%zu calls, %zu frames over %.1f s of the host's clock (%.3f s to %.3f s), "
                "%.1f m to %.1f m\n",
                s.calls, s.frames, s.runSeconds, s.firstTime / 1000.0, s.lastTime / 1000.0,
                s.firstLocation, s.lastLocation);
    std::printf("%zu initialisations, %zu of them after the first frame (jumps or restarts); "
                "%zu configuration%s; %s\n",
                s.initialisations, s.jumps, s.configurations, s.configurations == 1 ? "" : "s",
                Ending(s));
    if (!s.error.empty()) {
        std::fprintf(stderr, "atshost: %s: %s\n", args.recording.c_str(), s.error.c_str());
        return EXIT_TROUBLE;
    }
    return 0;
}

/* The configuration beside every copy of the plug-in; none for nullptr. */
void WriteConfigs(const std::vector<fs::path> &folders, const std::string *text)
{
    // With an error code remove does not throw, and a file that is not there is no error, so
    // nullptr may be given several times running.
    std::error_code ec;
    // Binary mode writes the text byte for byte, without changing line ends on Windows, and
    // truncation leaves nothing of a longer configuration that was there before.
    for (const fs::path &folder : folders)
        if (text)
            std::ofstream(folder / "Varn_Zad1.cfg", std::ios::binary | std::ios::trunc) << *text;
        else
            fs::remove(folder / "Varn_Zad1.cfg", ec);
}

// Reads in binary so that the bytes stay as they are; a file that cannot be opened gives an empty
// text.
std::string TextOf(const std::string &path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* The recording as a route for the run's observers: the configuration that
 * names the elements (--cfg, or the first recorded) and the train's notches
 * from the recorded vehicle data. */
Route RecordedRoute(const ReplayArgs &args, const std::vector<uint8_t> &bytes)
{
    Route route;
    route.file = args.recording;
    route.title = "replay of " + args.recording;
    // A reader of its own over the bytes, so that the search for the configuration and the vehicle
    // data does not move the reader used for the replay. ReplayCommand reports a bad header from
    // that other reader.
    RecordingReader reader(bytes);
    reader.ReadHeader();
    RecordedCall call;
    // With --cfg the configuration counts as found from the start, so recorded ones are passed
    // over here.
    bool cfgFound = !args.cfg.empty(), specFound = false;
    if (cfgFound)
        route.cfg = ParseCfg(TextOf(args.cfg));
    // Stops as soon as both are found. A recording that lacks one of them is read to its end, and
    // that part of the route keeps its defaults.
    while ((!cfgFound || !specFound) && reader.Next(call)) {
        if (call.tag == rec::TAG_CONFIG && !cfgFound) {
            route.cfg = ParseCfg(call.config);
            cfgFound = true;
        }
        if (call.tag == rec::TAG_SPEC && !specFound) {
            route.train.brakeNotches = call.spec.brakeNotches;
            route.train.powerNotches = call.spec.powerNotches;
            specFound = true;
        }
    }
    route.cfgPath = args.cfg.empty() ? "as recorded" : args.cfg;
    return route;
}

// Loads the plug-in, connects the callbacks, runs the replay and then writes the report. Calls and
// frames go from Replay to ReplayFrames, which passes them to the observers, and these feed the
// printed timeline, the CSV and the thinning. The callbacks hold this function's locals by
// reference, so they must not be used after it returns.
int Again(const ReplayArgs &args, RecordingReader &reader, const fs::path &folder, const Route &route)
{
    std::string error;
    std::vector<fs::path> cfgFolders;
    std::unique_ptr<PluginHost> host =
        LoadPluginIn({args.library, args.dll, args.bridge}, folder, cfgFolders, error);
    if (!host) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    ReplayOptions options;
    // Without --cfg the callback writes each configuration when the replay asks for it, and
    // nullptr removes the file. With --cfg the one text is written here, before the first call,
    // and writeConfig stays unset.
    if (args.cfg.empty()) {
        options.writeConfig = [&](const std::string *text) { WriteConfigs(cfgFolders, text); };
    } else {
        std::string text = TextOf(args.cfg);
        WriteConfigs(cfgFolders, &text);
    }
    std::printf("%s, recorded in %s\nplug-in: %s backend, %s\n", route.title.c_str(),
                reader.HostProgram().c_str(), host->Backend().c_str(),
                FullPath(args.dll.empty() ? args.library : args.dll).c_str());
    /* The timeline, the trace and the report as a run gives them. */
    std::ofstream csv;
    RunResult run;
    // The columns are set first because the CSV header, the thinning and the frame rows all use
    // this list and have to agree on it.
    run.columns = TraceColumnsOf(route);
    if (!args.csv.empty()) {
        csv.open(PathFromUtf8(args.csv));
        WriteTraceCsvHeader(run.columns, csv);
    }
    // Keeps a bounded number of frames however long the recording is. It is fed when a report was
    // asked for, as are the timeline lines.
    Thinning thinned(run.columns);
    std::vector<TimelineEntry> lines;
    RunOptions seen;
    seen.causes = !args.noCauses;
    seen.onTimeline = [&](const TimelineEntry &e) {
        if (!args.quiet)
            std::printf("%s\n", FormatTimelineEntry(e).c_str());
        if (!args.report.empty())
            lines.push_back(e);
    };
    seen.onFrame = [&](const TraceFrame &f) {
        if (csv.is_open())
            WriteTraceCsvFrame(run.columns, f, csv);
        if (!args.report.empty())
            thinned.Add(f);
    };
    RunObservers observers(route, seen, run);
    // Takes the host and the route by reference and the observers by pointer, so it is declared
    // after them and is destroyed before the observers.
    ReplayFrames frames(route, *host, seen.causes, observers.All());
    options.onCall = [&](const RecordedCall &call) { frames.Call(call); };
    options.onFrame = [&](const RecordedCall &frame, const HandleCommand &handles) {
        frames.Frame(frame, handles);
    };
    // Another configuration is expected to change the answers, so the replay goes on past a
    // difference; with the recorded ones it stops at the first.
    options.goOn = !args.cfg.empty();
    options.onDifference = [](const ReplayDifference &d) {
        std::printf("frame %zu at %.3f s, %.1f m: %s\n", d.frame, d.time / 1000.0, d.location,
                    d.what.c_str());
    };
    ReplayResult result;
    // End tells the observers that no frame follows, and must come after Replay has returned. A
    // mismatch between the DLL and the library ends the command here, before a report is written.
    try {
        result = Replay(reader, *host, options);
        frames.End();
        host->Settle();
    } catch (const StepMismatch &e) {
        std::fprintf(stderr, "atshost: the DLL and the plug-in's code in step differ: %s\n", e.what());
        return EXIT_TROUBLE;
    }
    // The plug-in is released before the report is made. ReplayFrames still refers to the host, so
    // it must not be given calls or frames from here on.
    host.reset();
    if (!args.report.empty()) {
        // Finish comes once, after the last frame and before Frames is read. The report gets the
        // kept frames in run.frames, and the thinning itself for the buckets that stand for what
        // lies between them.
        thinned.Finish();
        run.frames = thinned.Frames();
        run.timeline = std::move(lines);
        if (!WriteReport(route, run, thinned, args.report, error)) {
            std::fprintf(stderr, "atshost: %s\n", error.c_str());
            return EXIT_TROUBLE;
        }
    }
    // With --cfg the differences are counted, as in "3 differences"; without it there can be one
    // at most, so no number is given.
    std::string outcome = result.differences == 0 ? "no difference"
                          : args.cfg.empty()      ? "stopped at the first difference"
                                                  : std::to_string(result.differences) + " differences";
    std::printf("%s: %zu frames replayed%s: %s\n", args.recording.c_str(), result.frames,
                args.cfg.empty() ? "" : (" with " + args.cfg).c_str(), outcome.c_str());
    // An error in the recording outranks a difference: the frames replayed up to that point are
    // still counted in the line above, but the status is the one for trouble.
    if (!result.error.empty()) {
        std::fprintf(stderr, "atshost: %s: %s\n", args.recording.c_str(), result.error.c_str());
        return EXIT_TROUBLE;
    }
    return result.differences ? EXIT_DIFFERS : 0;
}

} // namespace

int ReplayCommand(const ReplayArgs &args)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRecordingFile(args.recording, bytes, error)) {
        std::fprintf(stderr, "atshost: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    // Must come before the next line, which moves the bytes into the reader and leaves none here
    // to search.
    Route route = RecordedRoute(args, bytes);
    RecordingReader reader(std::move(bytes));
    if (!reader.ReadHeader()) {
        std::fprintf(stderr, "atshost: %s: %s\n", args.recording.c_str(), reader.Error().c_str());
        return EXIT_TROUBLE;
    }
    // Info needs neither the plug-in nor a folder, so it returns before either is made.
    if (args.info)
        return Info(args, reader);
    fs::path folder = ScratchFolder("atshost-replay-", error);
    if (folder.empty()) {
        std::fprintf(stderr, "atshost: cannot make a folder for the replay: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    // Starts as trouble, so a filesystem error caught below leaves the right status without
    // setting it.
    int status = EXIT_TROUBLE;
    try {
        status = Again(args, reader, folder, route);
    } catch (const fs::filesystem_error &e) {
        std::fprintf(stderr, "atshost: %s\n", e.what());
    }
    std::error_code ec;
    // By now Again has returned or thrown and its host is gone; Windows would refuse to delete a
    // DLL that is still loaded. The error code keeps a failed removal from changing the status.
    fs::remove_all(folder, ec);
    return status;
}

CLI::App *AddReplayCommand(CLI::App &app, ReplayArgs &args)
{
    // Set before the options are added, because capture_default_str copies the value into the help
    // text at that moment. The options write into args when the command line is parsed, so args
    // must live until then.
    args.library = DefaultLibrary();
    CLI::App *command = app.add_subcommand(
        "replay", "make the calls of a recording (made by the recorder in a train folder) "
                  "again on the plug-in, and name the first frame where its answers differ");
    // ExistingFile is checked during parsing, so a wrong path is refused before ReplayCommand
    // runs.
    command->add_option("recording", args.recording, "the recording (.atsrec)")
        ->required()
        ->check(ExistingFile());
    command->add_flag("--info", args.info, "say what the recording holds, replay nothing");
    command->add_flag("--quiet", args.quiet, "no timeline, only the differences");
    command->add_option("--csv", args.csv, "write a trace of every frame, as run does");
    command->add_option("--report", args.report,
                        "write the replay as one self-contained HTML page, as run does");
    command->add_flag("--no-causes", args.noCauses,
                      "leave the causes of the handles and the refused actions out");
    command->add_option("--cfg", args.cfg,
                        "this configuration in place of the recorded ones: every difference is "
                        "shown, the replay goes on")
        ->check(ExistingFile());
#if defined(_WIN32)
    command->add_option("--library", args.library, "the plug-in DLL without --dll")
        ->capture_default_str()
        ->check(ExistingFile());
    command->add_option("--dll", args.dll, "the plug-in DLL, loaded into this process")
        ->check(ExistingFile());
#else
    command->add_option("--library", args.library, "the native library (without --dll)")
        ->capture_default_str()
        ->check(ExistingFile());
    command->add_option("--dll", args.dll,
                        "the Windows DLL, run under Wine through the bridge in step with the "
                        "native library")
        ->check(ExistingFile());
    // Offered where the DLL runs under Wine; on Windows the DLL is loaded directly and args.bridge
    // stays empty.
    command->add_option("--bridge", args.bridge,
                        "the bridge program for --dll (default: beside it, or the build's)")
        ->check(ExistingFile());
#endif

    return command;
}
