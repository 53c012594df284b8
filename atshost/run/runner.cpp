/*
 * Builds the world, controls, driver and observers for one route run, hands them to RunLoop and
 * returns the result. Each frame passes the expectations, the trace and the timeline; finished
 * lines and frames go to the options' sinks or, without one, into the result.
 */
#include "run/runner.h"

#include <algorithm>

#include "run/loop.h"
#include "run/script_driver.h"

// An empty list gives 0, the same as a run where everything passed.
int RunResult::Failed() const
{
    return static_cast<int>(std::count_if(expectations.begin(), expectations.end(),
                                          [](const ExpectResult &r) { return !r.passed; }));
}

// The timeline's callback captures this, so the object must stay where it was built.
RunObservers::RunObservers(const Route &route, const RunOptions &options, RunResult &result)
    : expectations_(route, result.expectations),
      trace_(result.columns, expectations_,
             [&options, &result](TraceFrame &f) {
                 if (options.onFrame)
                     options.onFrame(f);
                 else
                     result.frames.push_back(std::move(f));
             }),
      timeline_(route, result.columns, options.gaugeInterval, result.marks,
                [this, &options, &result](TimelineEntry &line) {
                    // Needed for lines without items too, as the trace holds each frame until its
                    // line is done; it must precede the move below, which empties the line.
                    trace_.LineDone(line);
                    if (!line.items.empty() && options.onTimeline)
                        options.onTimeline(line);
                    else if (!line.items.empty())
                        result.timeline.push_back(std::move(line));
                })
{
}

std::vector<FrameObserver *> RunObservers::All() { return {&expectations_, &trace_, &timeline_}; }

/* The route's world and script driver, watched by the run's own observers
 * and the options' others. */
RunResult RunRoute(const Route &route, PluginHost &plugin, const RunOptions &options)
{
    RunResult result;
    // Must be filled before RunObservers, which passes the columns on.
    result.columns = TraceColumnsOf(route, options.elementNames);
    Happenings happened;
    HostCalls host(plugin, route, options.causes);
    World world(route, plugin, happened);
    Controls controls(route, host, world, happened);
    ScriptDriver driver(route, world, controls);
    RunObservers own(route, options, result);
    RunRooms rooms{world, host, controls, driver, happened, own.All()};
    rooms.observers.insert(rooms.observers.end(), options.observers.begin(), options.observers.end());
    RunLoop(route, rooms);
    return result;
}
