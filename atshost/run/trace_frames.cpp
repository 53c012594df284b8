/*
 * Builds one trace record per frame and holds it until its timeline line is finished. OnFrame
 * queues the record with its events empty; LineDone fills them in and passes the record on. The
 * two are matched by order alone, so LineDone must come once for every frame, oldest first, empty
 * lines included.
 */
#include "run/trace_frames.h"

#include "run/causes.h"

TraceRecorder::TraceRecorder(const std::vector<TraceColumn> &columns,
                             const Expectations &expectations,
                             std::function<void(TraceFrame &)> onFrame)
    : columns_(columns), expectations_(expectations), onFrame_(std::move(onFrame))
{
}

void TraceRecorder::OnFrame(const FrameView &f)
{
    const HandleCommand &out = f.applied;
    TraceFrame trace{f.time, f.location, f.speed, out, f.driver.brake, f.driver.power,
                     f.driver.reverser, {}, "",
                     CausesText(f.requests, ATS_REQUEST_BRAKE, out.brake),
                     CausesText(f.requests, ATS_REQUEST_POWER, out.power),
                     CausesText(f.requests, ATS_REQUEST_REVERSER, out.reverser),
                     f.elapsed, f.distance, f.segment, expectations_.CheckedLatest()};
    /* The values as the plug-in left them, before the host turns a "play
     * once" into "continue". */
    for (const TraceColumn &c : columns_)
        trace.columns.push_back(c.sound ? f.sound[c.index] : f.panel[c.index]);
    held_.push_back(std::move(trace));
}

void TraceRecorder::LineDone(const TimelineEntry &line)
{
    TraceFrame &trace = held_.front();
    for (const std::string &item : line.items)
        trace.events += (trace.events.empty() ? "" : "; ") + item;
    // The callback gets a reference into held_, which ends with the pop below: it must copy or
    // move what it keeps.
    onFrame_(trace);
    held_.pop_front();
}
