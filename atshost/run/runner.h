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
};

/* The plug-in must have been loaded (Load called) with the route's
 * configuration beside it. */
RunResult RunRoute(const Route &route, PluginHost &host, const RunOptions &options = {});
