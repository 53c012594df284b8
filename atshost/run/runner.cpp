#include "run/runner.h"

#include <algorithm>

#include "run/loop.h"
#include "run/script_driver.h"

int RunResult::Failed() const
{
    return static_cast<int>(std::count_if(expectations.begin(), expectations.end(),
                                          [](const ExpectResult &r) { return !r.passed; }));
}

/* The route's world and script driver, with the timeline, the trace and
 * the expectations watching. Lines and frames go to the options' sinks
 * where given, else into the result. */
RunResult RunRoute(const Route &route, PluginHost &plugin, const RunOptions &options)
{
    RunResult result;
    result.columns = TraceColumnsOf(route, options.elementNames);
    Happenings happened;
    HostCalls host(plugin, route, options.causes);
    World world(route, plugin, happened);
    Controls controls(route, host, world, happened);
    ScriptDriver driver(route, world, controls);
    TraceRecorder trace(result.columns, [&](TraceFrame &f) {
        if (options.onFrame)
            options.onFrame(f);
        else
            result.frames.push_back(std::move(f));
    });
    TimelineFold timeline(route, result.columns, options.gaugeInterval, result.marks,
                      [&](TimelineEntry &line) {
                          trace.LineDone(line);
                          if (!line.items.empty() && options.onTimeline)
                              options.onTimeline(line);
                          else if (!line.items.empty())
                              result.timeline.push_back(std::move(line));
                      });
    Expectations expectations(route, result.expectations);
    RunRooms rooms{world, host, controls, driver, happened, {&trace, &timeline, &expectations}};
    RunLoop(route, rooms);
    return result;
}
