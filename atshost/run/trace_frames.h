/* The trace: every frame's handles, the elements the configuration names
 * and the frame's timeline line, as the CSV, the plot and the report show
 * them. */
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "run/elements.h"
#include "run/frame.h"
#include "run/timeline.h"

struct TraceFrame {
    int32_t time;
    double location;
    float speed;
    HandleCommand handles;
    int32_t driverBrake, driverPower, driverReverser;
    std::vector<int32_t> columns; /* parallel to RunResult::columns */
    std::string events;
    /* Why each effective handle is where it is, the request in effect
     * first; empty when the plug-in cannot tell. */
    std::string brakeCause, powerCause, reverserCause;
};

/* Takes each frame's values as the plug-in left them, and gives the frame
 * out once the timeline's line for it is done. */
class TraceRecorder : public FrameObserver {
public:
    TraceRecorder(const std::vector<TraceColumn> &columns,
                  std::function<void(TraceFrame &)> onFrame);
    void OnFrame(const FrameView &frame) override;
    /* The line of the oldest frame held, done: the frame goes out with it. */
    void LineDone(const TimelineEntry &line);

private:
    const std::vector<TraceColumn> &columns_;
    std::function<void(TraceFrame &)> onFrame_;
    std::deque<TraceFrame> held_;
};
