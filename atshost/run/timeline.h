/* The timeline: a line for each frame with a visible change, and its
 * causes. What changes often is folded so that the line stays readable: a
 * gauge is shown at most once in an interval, a blinking lamp once as
 * blinking, a chattering handle as one line with its count. A folded
 * change is still shown at the frame where it happened, so a frame's line
 * is done only when nothing can add to it any more. */
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/frame.h"
#include "run/elements.h"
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

/* A lamp whose value flips back within this many ms is blinking. */
enum { BLINK_GAP_MS = 2000 };

std::string FormatTimelineEntry(const TimelineEntry &entry);

class TimelineFold : public FrameObserver {
public:
    /* Every frame's line goes to lineDone once it is done, in the order of
     * the frames, empty or not. The marks of the plot go to marks: those
     * the frame brings, and the plug-in's own brakes where a line shows
     * them, so that a brake folded into chatter is not marked again. */
    TimelineFold(const Route &route, const std::vector<TraceColumn> &columns, double gaugeInterval,
             std::vector<Mark> &marks, std::function<void(TimelineEntry &)> lineDone);
    void OnFrame(const FrameView &frame) override;
    /* Shows what is still held back or folded, and gives out every line. */
    void OnEnd() override;

private:
    enum { BRAKE, POWER, REVERSER };
    enum { CHATTER_GAP = 2000, CHATTER_SPAN = 60000 };

    /* A gauge's change that the interval holds back for now. */
    struct HeldChange {
        size_t frame;
        int32_t time, value;
    };
    struct Gauge {
        int32_t shown = 0;
        int64_t at = INT64_MIN / 2; /* run time of the change last shown, ms */
        std::optional<HeldChange> held;
    };
    struct Flips {
        int32_t before = INT32_MIN; /* the value before the last change */
        int32_t at = INT32_MIN / 2; /* run time of the last change, ms */
        int flipsBack = 0;
        bool blinking = false;
    };
    struct ChatterFold {
        size_t frame;
        int32_t start;
        int changes;
        int32_t a, b; /* the two values it flips between */
    };
    struct Chatter {
        int32_t before = INT32_MIN; /* the value before the last change */
        int32_t at = INT32_MIN / 2; /* run time of the last change, ms */
        int flipsBack = 0;
        std::optional<ChatterFold> fold;
    };

    const TraceColumn *Column(bool sound, int index) const;
    std::string ElementLabel(bool sound, int index) const;
    void AddItemAt(size_t frame, const std::string &item);
    size_t OldestReached() const;
    void GiveLinesBefore(size_t frame);
    void OutOfRange(const HandleCommand &returned, const HandleCommand &applied);
    std::string HandleLine(int h, int32_t value) const;
    bool Chatters(int h, int32_t old, int32_t now);
    std::string ChatterText(int h, const std::string &then) const;
    void EndChatter(int h, int32_t settled);
    void MarkBrake(int h, int32_t brake, int32_t driverBrake);
    void HandleChanges(const HandleCommand &now, int32_t driverBrake);
    void LampChange(size_t slot, const std::string &label, int32_t old, int32_t now);
    void LampSettles(size_t slot, const std::string &label, int32_t now);
    void GaugeChange(size_t slot, const std::string &label, int32_t now, bool changed);
    void ShowGauge(Gauge &g, const std::string &label, size_t frame, int32_t time, int32_t value);
    void PanelChanges(const int32_t *now, const int32_t *previous);
    void SoundLines(const FrameView &frame);

    const Route &route_;
    const std::vector<TraceColumn> &columns_;
    double gaugeInterval_;
    std::vector<Mark> &marks_;
    std::function<void(TimelineEntry &)> lineDone_;
    size_t frames_ = 0;     /* frames seen so far */
    int32_t elapsed_ = 0;   /* of the latest frame, ms since the start */
    double distance_ = 0;   /* likewise, m run */
    std::deque<TimelineEntry> held_; /* the latest lines, from frame firstHeld_ on */
    size_t firstHeld_ = 0;
    std::vector<std::string> items_; /* of the frame being seen */
    /* The handles last shown; none at first, so the first frame shows them all. */
    HandleCommand handles_ = {-1, -1, -2, 0};
    std::vector<AtsRequest> requests_; /* of the latest frame */
    int32_t lastOutOfRange_[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    Chatter chatter_[3];
    std::vector<Gauge> gauges_ = std::vector<Gauge>(ATS_ARRAY_SIZE);
    std::vector<Flips> flips_ = std::vector<Flips>(ATS_ARRAY_SIZE);
    /* Each element's column, or none: looked up for every element in
     * every frame. */
    std::vector<const TraceColumn *> columnOf_[2] = {
        std::vector<const TraceColumn *>(ATS_ARRAY_SIZE),
        std::vector<const TraceColumn *>(ATS_ARRAY_SIZE)};
};
