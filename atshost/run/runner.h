/* Runs a route scenario in a closed loop with a loaded plug-in: the
 * plug-in's effective handles drive the train, the train's position passes
 * the beacons, the driver acts and reacts, and everything that changed is
 * recorded for the timeline, the trace and the expectations. */
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/pluginhost.h"
#include "run/route.h"

/* One frame with a visible change, and its causes. */
struct TimelineEntry {
    int32_t time; /* ms on the host's clock */
    double location;
    float speed;
    std::vector<std::string> items;
    size_t frame; /* the frame's number in the run, from 0: its index into
                   * RunResult::frames when they are kept */
};

/* A column of the trace: an element that the configuration names. */
struct TraceColumn {
    bool sound;
    int index;
    std::string label; /* "panel 40 tpwsindicator=" */
    bool gauge;
    bool blinks; /* a lamp with a blink period: its flashing is folded */
};

struct TraceFrame {
    int32_t time; /* ms on the host's clock, which a jump may set back */
    double location; /* m, the route position, which a jump moves */
    float speed;
    HandleCommand handles;
    int32_t driverBrake, driverPower, driverReverser;
    std::vector<int32_t> columns; /* parallel to RunResult::columns */
    std::string events;
    /* Why each effective handle is where it is, the request in effect
     * first; empty when the plug-in cannot tell. */
    std::string brakeCause, powerCause, reverserCause;
    /* The run's own time and distance: they only grow, across jumps and
     * restarts too, which begin a new segment of the run. */
    int32_t runTime;  /* ms since the start */
    double distance;  /* m run since the start */
    int segment;      /* 0 until the first jump or restart */
    bool checked;     /* an expectation was checked in this frame */
};

struct ExpectResult {
    const Expectation *expectation;
    bool reached = false;
    bool passed = false;
    std::string message;
    size_t frame = 0; /* index into RunResult::frames where it was checked */
};

/* An event worth marking on the plot, where the run was: the plot's axes
 * are the run's own distance and time, which a jump does not set back. */
struct Mark {
    double distance; /* m run */
    double time;     /* s of run time */
    std::string label;
};

struct RunResult {
    std::vector<TimelineEntry> timeline;
    std::vector<TraceColumn> columns;
    std::vector<TraceFrame> frames;
    std::vector<ExpectResult> expectations;
    std::vector<Mark> marks;
    int Failed() const;
};

/* A lamp whose value flips back within this many ms is blinking. */
enum { BLINK_GAP_MS = 2000 };

/* What the train's own files call an element, by (sound?, index): the cab
 * element that shows it, the sound file it plays. */
using ElementNames = std::map<std::pair<bool, int>, std::string>;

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

/* The trace's columns: every panel and sound element the configuration
 * names, labelled after the settings that point at it and, where given,
 * after what the train's own files call it. */
std::vector<TraceColumn> TraceColumnsOf(const Route &route, const ElementNames &names = {});

/* The plug-in must have been loaded (Load called) with the route's
 * configuration beside it. */
RunResult RunRoute(const Route &route, PluginHost &host, const RunOptions &options = {});

std::string FormatTimelineEntry(const TimelineEntry &entry);
/* A sound's value in words: "loop", "once", "stop", or the volume. */
std::string SoundText(int32_t value);
std::string FormatExpectation(const Route &route, const ExpectResult &result);
