#include "run/timeline.h"

#include <algorithm>
#include <cstdio>

#include "run/causes.h"
#include "run/words.h"

namespace {

/* "name (what: causes)", each part left out when there is none. */
std::string WithCauses(const std::string &handle, const std::string &what, const std::string &causes)
{
    std::string inside = what + (!what.empty() && !causes.empty() ? ": " : "") + causes;
    return handle + (inside.empty() ? "" : " (" + inside + ")");
}

} // namespace

std::string FormatTimelineEntry(const TimelineEntry &e)
{
    char head[96];
    snprintf(head, sizeof head, "%8.2f s %9.1f m %6.1f km/h", e.time / 1000.0, e.location, e.speed);
    std::string line = head;
    for (const std::string &item : e.items)
        line += "  " + item;
    return line;
}

TimelineFold::TimelineFold(const Route &route, const std::vector<TraceColumn> &columns, double gaugeInterval,
                   std::vector<Mark> &marks, std::function<void(TimelineEntry &)> lineDone)
    : route_(route), columns_(columns), gaugeInterval_(gaugeInterval), marks_(marks),
      lineDone_(std::move(lineDone))
{
    for (const TraceColumn &c : columns)
        if (!columnOf_[c.sound][size_t(c.index)])
            columnOf_[c.sound][size_t(c.index)] = &c;
}

/* The frame's line: what happened before it, then what the host made of
 * the plug-in's answer — handles out of range, the handles, the panel and
 * the sounds. */
void TimelineFold::OnFrame(const FrameView &f)
{
    elapsed_ = f.elapsed;
    distance_ = f.distance;
    requests_ = f.requests;
    items_ = f.happened.lines;
    marks_.insert(marks_.end(), f.happened.marks.begin(), f.happened.marks.end());
    OutOfRange(f.returned, f.applied);
    HandleChanges(f.applied, f.driver.brake);
    PanelChanges(f.panel, f.previousPanel);
    SoundLines(f);
    held_.push_back(TimelineEntry{f.time, f.location, f.speed, std::move(items_), frames_});
    items_.clear();
    frames_++;
    GiveLinesBefore(OldestReached());
}

void TimelineFold::OnEnd()
{
    for (const TraceColumn &c : columns_) {
        Gauge &g = gauges_[size_t(c.index)];
        if (!c.sound && g.held)
            ShowGauge(g, c.label, g.held->frame, g.held->time, g.held->value);
    }
    const int32_t is[] = {handles_.brake, handles_.power, handles_.reverser};
    for (int h = BRAKE; h <= REVERSER; h++)
        if (chatter_[h].fold)
            EndChatter(h, is[h]);
    GiveLinesBefore(frames_);
}

const TraceColumn *TimelineFold::Column(bool sound, int index) const
{
    return columnOf_[sound][size_t(index)];
}

std::string TimelineFold::ElementLabel(bool sound, int index) const
{
    const TraceColumn *c = Column(sound, index);
    return c ? c->label : std::string(sound ? "sound " : "panel ") + std::to_string(index);
}

/* Adds an item to the line of an earlier frame (its number in the run), so
 * that a line folded or held back still shows the moment it happened; the
 * current frame's items are still being gathered. The line is still held:
 * none is given out while an edit can reach it. */
void TimelineFold::AddItemAt(size_t frame, const std::string &item)
{
    if (frame >= frames_) {
        items_.push_back(item);
        return;
    }
    held_.at(frame - firstHeld_).items.push_back(item);
}

/* The oldest frame that a held-back gauge change or folded chatter will
 * still write to; the next one when there is none. */
size_t TimelineFold::OldestReached() const
{
    size_t oldest = frames_;
    for (const TraceColumn &c : columns_) {
        const Gauge &g = gauges_[size_t(c.index)];
        if (!c.sound && g.held)
            oldest = std::min(oldest, g.held->frame);
    }
    for (const Chatter &c : chatter_)
        if (c.fold)
            oldest = std::min(oldest, c.fold->frame);
    return oldest;
}

void TimelineFold::GiveLinesBefore(size_t frame)
{
    for (; firstHeld_ < frame; firstHeld_++) {
        lineDone_(held_.front());
        held_.pop_front();
    }
}

/* A handle the plug-in returned that the host cannot apply as it is. */
void TimelineFold::OutOfRange(const HandleCommand &returned, const HandleCommand &applied)
{
    const char *names[] = {"brake", "power", "reverser"};
    int32_t was[] = {returned.brake, returned.power, returned.reverser};
    int32_t is[] = {applied.brake, applied.power, applied.reverser};
    for (int k = 0; k < 3; k++) {
        bool out = was[k] != is[k];
        if (out && lastOutOfRange_[k] != was[k]) /* once, not every frame */
            items_.push_back(std::string(names[k]) + " " + std::to_string(was[k]) +
                             " returned out of range: the host applies " + std::to_string(is[k]));
        lastOutOfRange_[k] = out ? was[k] : INT32_MIN;
    }
}

/* "brake 8 (emergency: AWS warning ...)" for the effective handle h. */
std::string TimelineFold::HandleLine(int h, int32_t value) const
{
    int32_t b = route_.train.brakeNotches;
    if (h == BRAKE) {
        std::string what = value > b ? "emergency" : value == b ? "full service"
                                               : value == 0     ? "released"
                                                                : "";
        return WithCauses("brake " + std::to_string(value), what,
                          CausesText(requests_, ATS_REQUEST_BRAKE, value));
    }
    if (h == POWER)
        return WithCauses("power " + std::to_string(value), "",
                          CausesText(requests_, ATS_REQUEST_POWER, value));
    return WithCauses("reverser " + ReverserText(value), "",
                      CausesText(requests_, ATS_REQUEST_REVERSER, value));
}

/* A handle that flips back and forth (a, b, a, b) within the gap is
 * chatter: from the third change on it is folded into one line, with its
 * count, at the frame where the folding began; true while folded. A line
 * covers at most CHATTER_SPAN, so that the frames it is written to are
 * held back for a bounded time however long the chatter goes on: past that
 * the line is closed and the next one begins. */
bool TimelineFold::Chatters(int h, int32_t old, int32_t now)
{
    Chatter &c = chatter_[h];
    if (c.fold) {
        bool same = now == c.fold->a || now == c.fold->b;
        if (same && elapsed_ - c.at <= CHATTER_GAP) {
            if (elapsed_ - c.fold->start >= CHATTER_SPAN) {
                AddItemAt(c.fold->frame, ChatterText(h, "goes on"));
                c.fold = ChatterFold{frames_, elapsed_, 0, c.fold->a, c.fold->b};
            }
            c.fold->changes++;
            c.at = elapsed_;
            return true;
        }
        EndChatter(h, old);
    }
    bool back = now == c.before && elapsed_ - c.at <= CHATTER_GAP;
    c.flipsBack = back ? c.flipsBack + 1 : 0;
    c.before = old;
    c.at = elapsed_;
    if (c.flipsBack < 2)
        return false;
    c.fold = ChatterFold{frames_, elapsed_, 1, old, now};
    return true;
}

/* "power chattered between 0 and 1: 59 changes in 5.8 s, then ..." */
std::string TimelineFold::ChatterText(int h, const std::string &then) const
{
    const Chatter &c = chatter_[h];
    const char *names[] = {"brake", "power", "reverser"};
    auto show = [h](int32_t v) { return h == REVERSER ? ReverserText(v) : std::to_string(v); };
    return std::string(names[h]) + " chattered between " + show(c.fold->a) + " and " +
           show(c.fold->b) + ": " + std::to_string(c.fold->changes) + " changes in " +
           Fixed((c.at - c.fold->start) / 1000.0, 1) + " s, " + then;
}

void TimelineFold::EndChatter(int h, int32_t settled)
{
    Chatter &c = chatter_[h];
    /* A single change folded is just that change. */
    AddItemAt(c.fold->frame, c.fold->changes == 1 ? HandleLine(h, settled)
                                                  : ChatterText(h, "then " + HandleLine(h, settled)));
    c = Chatter{};
}

/* The plug-in's own brakes are marked on the plot. */
void TimelineFold::MarkBrake(int h, int32_t brake, int32_t driverBrake)
{
    int32_t b = route_.train.brakeNotches;
    if (h != BRAKE)
        return;
    if (brake > b)
        marks_.push_back({distance_, elapsed_ / 1000.0, "emergency"});
    else if (brake == b && driverBrake < b) /* applied by the plug-in, as overspeed does */
        marks_.push_back({distance_, elapsed_ / 1000.0, "service brake"});
}

void TimelineFold::HandleChanges(const HandleCommand &now, int32_t driverBrake)
{
    const int32_t was[] = {handles_.brake, handles_.power, handles_.reverser};
    const int32_t is[] = {now.brake, now.power, now.reverser};
    for (int h = BRAKE; h <= REVERSER; h++) {
        Chatter &c = chatter_[h];
        if (is[h] != was[h] && !Chatters(h, was[h], is[h])) {
            items_.push_back(HandleLine(h, is[h]));
            MarkBrake(h, is[h], driverBrake);
        } else if (is[h] == was[h] && c.fold && elapsed_ - c.at > CHATTER_GAP) {
            EndChatter(h, is[h]);
        }
    }
    handles_ = now;
}

/* A lamp that flips back and forth (a, b, a, b) is shown once as blinking,
 * and again when it has settled. */
void TimelineFold::LampChange(size_t slot, const std::string &label, int32_t old, int32_t now)
{
    Flips &f = flips_[slot];
    bool back = now == f.before && elapsed_ - f.at <= BLINK_GAP_MS;
    f.flipsBack = back ? f.flipsBack + 1 : 0;
    f.before = old;
    f.at = elapsed_;
    if (f.blinking)
        return;
    f.blinking = f.flipsBack >= 2;
    items_.push_back(label + " " +
                     (f.blinking ? "blinking" : std::to_string(old) + "→" + std::to_string(now)));
}

void TimelineFold::LampSettles(size_t slot, const std::string &label, int32_t now)
{
    Flips &f = flips_[slot];
    if (!f.blinking || elapsed_ - f.at <= BLINK_GAP_MS)
        return;
    f = Flips{};
    items_.push_back(label + " steady at " + std::to_string(now));
}

/* A gauge is shown at most once per interval, each line at the frame where
 * its value changed; a change held back by the interval is shown at its
 * own frame once the interval is over, unless a later one overtakes it. */
void TimelineFold::GaugeChange(size_t slot, const std::string &label, int32_t now, bool changed)
{
    Gauge &g = gauges_[slot];
    bool due = int64_t(elapsed_) - g.at >= gaugeInterval_ * 1000;
    if (changed && due)
        ShowGauge(g, label, frames_, elapsed_, now);
    else if (changed)
        g.held = HeldChange{frames_, elapsed_, now};
    else if (g.held && due)
        ShowGauge(g, label, g.held->frame, g.held->time, g.held->value);
}

void TimelineFold::ShowGauge(Gauge &g, const std::string &label, size_t frame, int32_t time,
                         int32_t value)
{
    g.held.reset();
    if (value == g.shown)
        return;
    AddItemAt(frame, label + " " + std::to_string(g.shown) + "→" + std::to_string(value));
    g.shown = value;
    g.at = time;
}

void TimelineFold::PanelChanges(const int32_t *now, const int32_t *previous)
{
    for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
        const TraceColumn *column = Column(false, i);
        size_t slot = size_t(i);
        bool changed = now[i] != previous[i];
        if (column && column->gauge)
            GaugeChange(slot, column->label, now[i], changed);
        else if (column && column->blinks && changed)
            LampChange(slot, column->label, previous[i], now[i]);
        else if (column && column->blinks)
            LampSettles(slot, column->label, now[i]);
        else if (changed)
            items_.push_back(ElementLabel(false, i) + " " + std::to_string(previous[i]) + "→" +
                             std::to_string(now[i]));
    }
}

/* Every start, change and stop the host made of a sound element is a line
 * of its own. */
void TimelineFold::SoundLines(const FrameView &f)
{
    for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
        int32_t value = f.sound[i];
        SoundCommand command = f.commands[i];
        if (command != SOUND_NOTHING)
            items_.push_back(ElementLabel(true, i) + " " + SoundCommandText(command, value));
        else if (f.number == 0 && route_.profile == PROFILE_OPENBVE && value == SoundPlayLooping &&
                 Column(true, i))
            items_.push_back(ElementLabel(true, i) +
                             " loop from the start: not heard (the host acts only on changes)");
    }
}
