/* The trace: every frame's handles, the elements the configuration names
 * and the frame's timeline line, as the CSV, the plot and the report show
 * them. */
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "run/elements.h"
#include "run/expectations.h"
#include "run/frame.h"
#include "run/timeline.h"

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

/* Takes each frame's values as the plug-in left them, and gives the frame
 * out once the timeline's line for it is done. */
class TraceRecorder : public FrameObserver {
public:
    /* The expectations must see each frame before the recorder does. */
    TraceRecorder(const std::vector<TraceColumn> &columns, const Expectations &expectations,
                  std::function<void(TraceFrame &)> onFrame);
    void OnFrame(const FrameView &frame) override;
    /* The line of the oldest frame held, done: the frame goes out with it. */
    void LineDone(const TimelineEntry &line);

private:
    const std::vector<TraceColumn> &columns_;
    const Expectations &expectations_;
    std::function<void(TraceFrame &)> onFrame_;
    std::deque<TraceFrame> held_;
};
