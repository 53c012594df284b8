/* atshost cab's run: the train folder's plug-in loaded as run --train
 * loads it, the route (or a straight track) for a day, the server and the
 * page's driver in the run's loop, and on every way out the page told why
 * and the plug-in unloaded. */
#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>
#else
#include <spawn.h>
#endif

#include <cstdio>
#include <new>

#include "cab/command.h"
#include "cab/layout.h"
#include "cab/live.h"
#include "cab/server.h"
#include "cab_assets.h"
#include "run/hostside.h"
#include "run/loop.h"
#include "run/runner.h"
#include "run/words.h"
#include "train/trainfile.h"

#if !defined(_WIN32)
// Drives a train live from a browser page. CabCommand reads the train and route and loads the
// plug-in, Serve starts the local server and waits for a page, and Drive runs the simulation loop
// with the page as driver. The route prepared at the start is shared by these stages. Endings
// travel up as exceptions: Drive and Serve turn the expected ones into a reason for the page and
// an exit status, and CabCommand unloads the plug-in after them.
extern char **environ;
#endif

using nlohmann::json;

namespace {

/* Without a route the train runs on a straight level track without beacons. */
const char *STRAIGHT_TRACK = "title = \"a straight level track\"\n";

/* The route the cab runs: its beacons, signals and track, no script, and
 * a day to run. */
bool CabRoute(const CabArgs &args, const TrainFolder &train, Route &route)
{
    try {
        if (!args.route.empty()) {
            route = LoadRoute(args.route, train.cfgPath, &train.train);
        } else {
            // ParseRoute takes text, so the train's cfg is read here; the path is set by hand
            // because CabCommand later gives route.cfgPath to LoadForRun.
            std::string cfg;
            if (!TrainReadFile(train.cfgPath, cfg)) {
                std::fprintf(stderr, "atshost: %s: cannot be read\n", train.cfgPath.c_str());
                return false;
            }
            route = ParseRoute(STRAIGHT_TRACK, cfg, "straight track", &train.train);
            route.cfgPath = train.cfgPath;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    // A route file may bring its own end and scripted steps; they are dropped after loading, which
    // leaves the driving to the page.
    route.untilTime = ROUTE_MAX_SECONDS;
    route.untilLocation.reset();
    route.actions.clear();
    route.reactions.clear();
    route.expectations.clear();
    // Applied after the route is loaded, so --host wins over the route's own profile. The option's
    // check has already limited the name to bve4 or openbve, so the result is not tested.
    if (!args.profile.empty())
        HostProfileNamed(args.profile, route.profile);
    return true;
}

// Puts the style and script into the page at their marks, giving one document. The script's mark
// is sought after the style has gone in, so the style must not contain that mark.
std::string Page()
{
    std::string page = CAB_PAGE;
    for (auto [mark, text] :
         {std::pair("/*CAB_STYLE*/", CAB_STYLE), std::pair("/*CAB_SCRIPT*/", CAB_SCRIPT)}) {
        size_t at = page.find(mark);
        if (at != std::string::npos)
            page.replace(at, std::string(mark).size(), text);
    }
    return page;
}

/* What the timeline calls each element, without its "panel N ". */
json Names(const std::vector<TraceColumn> &columns)
{
    json names = {{"panel", json::object()}, {"sound", json::object()}};
    for (const TraceColumn &c : columns) {
        // Finds the second space: in "panel 12 Speed" the inner find gives 5, the outer one 8, and
        // the name starts at 9. A label without a second space is kept whole.
        size_t after = c.label.find(' ', c.label.find(' ') + 1);
        names[c.sound ? "sound" : "panel"][std::to_string(c.index)] =
            after == std::string::npos ? c.label : c.label.substr(after + 1);
    }
    return names;
}

json Hello(const CabArgs &args, const Route &route, const CabLayout &layout,
           const std::vector<TraceColumn> &columns)
{
    json beacons = json::array();
    for (const RouteBeacon &b : route.beacons) {
        // Can be null, which is sent as JSON null, because building a JSON string from a null
        // pointer is undefined.
        const char *meaning = BeaconMeaning(b.type);
        beacons.push_back({{"at", b.at},
                           {"type", b.type},
                           {"signal", b.signalName.empty() ? json(b.signal) : json(b.signalName)},
                           {"optional", b.optional},
                           {"meaning", meaning ? json(meaning) : json(nullptr)}});
    }
    return {{"type", "hello"},
            {"title", route.title.empty() ? route.file : route.title},
            {"train", FullPath(args.train)},
            {"plugin", FullPath(args.dll.empty() ? args.library : args.dll)},
            {"profile", HostProfileName(route.profile)},
            {"frameMs", route.frameMs},
            {"notches", {{"power", route.train.powerNotches}, {"brake", route.train.brakeNotches}}},
            {"panel", CabLayoutJson(layout, "/train/")},
            {"sounds", CabSoundsJson(layout, "/train/")},
            {"names", Names(columns)},
            {"route", {{"straight", args.route.empty()}, {"beacons", beacons}}}};
}

/* The default browser, started without a shell; it is not waited for. */
void OpenBrowser(const std::string &address)
{
#if defined(_WIN32)
    /* The address is ASCII: widened a byte a character. */
    std::wstring url(address.begin(), address.end());
    HINSTANCE opened = ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success by a value above 32; the HINSTANCE is no real handle.
    if (reinterpret_cast<INT_PTR>(opened) <= 32)
        std::fprintf(stderr, "atshost: cab: the browser could not be started; open %s\n",
                     address.c_str());
#else
    std::string program = "xdg-open";
    char *argv[] = {program.data(), const_cast<char *>(address.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        std::fprintf(stderr, "atshost: cab: xdg-open could not be started; open %s\n",
                     address.c_str());
#endif
}

/* The run in the loop until its day is over or the pages are gone; what
 * ended it, for the page. */
std::string Drive(Route &route, PluginHost &plugin, CabSession &session, const TrainDat &train,
                  const ElementNames &names)
{
    RunResult result;
    result.columns = TraceColumnsOf(route, names);
    Happenings happened;
    HostCalls host(plugin, route, true);
    World world(route, plugin, happened);
    Controls controls(route, host, world, happened);
    LiveDriver driver(session, controls, world, route, happened);
    FrameMessages frames(session, route, world, driver, train);
    Pacer pacer(session, frames, StopIfInterrupted);
    RunOptions options;
    options.elementNames = names;
    options.onTimeline = [&frames](const TimelineEntry &e) { frames.AddLine(e); };
    options.onFrame = [](const TraceFrame &) {}; /* a day of frames is not kept */
    RunObservers own(route, options, result);
    RunRooms rooms{world, host, controls, driver, happened, own.All()};
    rooms.observers.push_back(&frames);
    rooms.observers.push_back(&pacer);
    try {
        // CabStop is an ordinary ending and becomes the returned text; Interrupted and
        // StepMismatch pass through to Serve, which gives them another exit status.
        RunLoop(route, rooms);
    } catch (const CabStop &stop) {
        return stop.what();
    }
    return "the day is over";
}

/* Waits for the first page; Interrupted on Ctrl-C. */
void WaitForPage(CabSession &session)
{
    // The simulation does not start until a page is there. Each turn passes a deadline 100 ms
    // ahead, so Ctrl-C is looked for between short waits.
    while (!session.PageConnected()) {
        StopIfInterrupted();
        session.Take(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    }
}

int Serve(const CabArgs &args, Route &route, PluginHost &host, const TrainFolder &train)
{
    ElementNames names = TrainElementNames(args.train);
    CabLayout layout = ReadCabLayout(args.train);
    CabInbox inbox;
    CabServer server({Page(), args.train, CabLayoutFiles(layout)}, inbox);
    std::string error;
    if (!server.Start(args.port, error)) {
        std::fprintf(stderr, "atshost: cab: %s\n", error.c_str());
        return EXIT_TROUBLE;
    }
    // Asks the server for its port, as args.port may be 0 for any free one.
    std::string address = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    std::printf("cab: %s\n%s\n", address.c_str(),
                PluginLine(host, {args.library, args.dll, args.bridge}, route).c_str());
    PrintCfgFindings(route);
    // Output to a pipe is normally held in a buffer; without the flush a program waiting for the
    // address might not see it until the run ends.
    std::fflush(stdout);
    if (args.open)
        OpenBrowser(address);
    CabSession session(inbox, server, route.train,
                       Hello(args, route, layout, TraceColumnsOf(route, names)), args.paused,
                       args.rate);
    int status = 0;
    std::string why;
    try {
        WaitForPage(session);
        why = Drive(route, host, session, train.train, names);
    } catch (const Interrupted &) {
        why = "interrupted";
        status = EXIT_INTERRUPTED;
    } catch (const StepMismatch &e) {
        why = std::string("the DLL and the plug-in's code in step differ: ") + e.what();
        std::fprintf(stderr, "atshost: %s\n", why.c_str());
        status = EXIT_TROUBLE;
    }
    // Sent while the server still runs, since the page is reached through it.
    session.SendAll({{"type", "end"}, {"why", why}});
    server.Stop();
    std::printf("cab: the run ended: %s\n", why.c_str());
    return status;
}

} // namespace

// Until LoadForRun succeeds there is no host to unload, so failures return at once. After that a
// failure must go on to the unloading block, so add no early return there.
int CabCommand(CabArgs args)
{
    CatchInterrupts();
    TrainFolder train;
    if (!ReadTrainToRun(args.train, train))
        return EXIT_TROUBLE;
    UseTrainDll(train, args.train, args.library, args.dll);
    Route route;
    if (!CabRoute(args, train, route))
        return EXIT_TROUBLE;
    if (!args.dll.empty())
        WarnOfRenamedDll(args.dll);
    RunPlugin plugin;
    if (!LoadForRun({args.library, args.dll, args.bridge}, route.cfgPath, plugin))
        return EXIT_TROUBLE;
    PluginHost *host = plugin.host.get();
    // Stays at trouble unless Serve returns, so the handlers below need only print.
    int status = EXIT_TROUBLE;
    try {
        host->Load();
        status = Serve(args, route, *host, train);
    } catch (const std::bad_alloc &) {
        // This handler must come first: bad_alloc derives from std::exception, and the handler
        // below would take it.
        std::fprintf(stderr, "atshost: the run stopped: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "atshost: the run stopped: %s\n", e.what());
    }
    // Runs after a failed run too. Settle follows the unloading calls because a host that streams
    // its calls, as PipelinedStep does, may still have answers to compare; a mismatch can show as
    // late as here, and then replaces even a status of 0.
    try {
        UnloadPlugin(*host, route.profile);
        host->Settle();
    } catch (const StepMismatch &e) {
        std::fprintf(stderr, "atshost: the DLL and the plug-in's code in step differ: %s\n", e.what());
        return EXIT_TROUBLE;
    }
    return status;
}
