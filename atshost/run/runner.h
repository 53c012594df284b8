/* Runs a route scenario in a closed loop with a loaded plug-in: the
 * plug-in's effective handles drive the train, the train's position passes
 * the beacons, the driver acts and reacts, and everything that changed is
 * recorded for the timeline, the trace and the expectations. */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "backend/pluginhost.h"
#include "run/elements.h"
#include "run/expectations.h"
#include "run/frame.h"
#include "run/route.h"
#include "run/timeline.h"
#include "run/trace_frames.h"
#include "run/words.h"

struct RunResult {
    std::vector<TimelineEntry> timeline;
    std::vector<TraceColumn> columns;
    std::vector<TraceFrame> frames;
    std::vector<ExpectResult> expectations;
    std::vector<Mark> marks;
    int Failed() const;
};

struct RunOptions {
    /* Gauges (needles, counters, wiper blade, drops) change often: the
     * timeline shows each at most once in this many seconds. */
    double gaugeInterval = 30.0;
    ElementNames elementNames;
    /* Name the causes of the handles where the plug-in tells them. */
    bool causes = true;
    /* Given, each timeline line and each frame goes there as the run goes
     * and is not kept in the result: memory stays flat however long the
     * run is. A line or a frame goes out once nothing can change it any
     * more: a gauge's change held back by the interval, or chatter being
     * folded, is still added to the frame where it happened. */
    std::function<void(const TimelineEntry &)> onTimeline;
    std::function<void(const TraceFrame &)> onFrame;
    /* More that see each frame, after the run's own. */
    std::vector<FrameObserver *> observers;
};

/* The run's own observers, wired to its result and to the options' sinks:
 * the trace, the timeline and the expectations. Whatever makes the frames
 * gives each of them to these in turn. */
class RunObservers {
public:
    /* result.columns are the trace's columns; the result must outlive these. */
    RunObservers(const Route &route, const RunOptions &options, RunResult &result);
    /* In the order they must see each frame: the trace marks the frames
     * where an expectation was checked, and holds each until the
     * timeline's line for it is done. */
    std::vector<FrameObserver *> All();

private:
    Expectations expectations_;
    TraceRecorder trace_;
    TimelineFold timeline_;
};

/* The plug-in must have been loaded (Load called) with the route's
 * configuration beside it. */
RunResult RunRoute(const Route &route, PluginHost &host, const RunOptions &options = {});
