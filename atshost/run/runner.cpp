#include "run/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>

#include "run/causes.h"
#include "run/hostside.h"

namespace {

const double GRAVITY = 9.81;

std::string Fixed(double value, int decimals)
{
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ReverserText(int32_t position)
{
    return position == 1 ? "forward" : position == 0 ? "neutral" : position == -1 ? "reverse"
                                                                               : std::to_string(position);
}

std::string KeyText(int32_t code)
{
    const char *name = HostKeyName(code);
    return name ? name : "code " + std::to_string(code);
}

const char *BeaconMeaning(int32_t type)
{
    switch (type) {
    case 20: return "power gap";
    case 21: return "rain";
    case 22: return "filling point";
    case 23: return "door side";
    case 44000: return "AWS magnet";
    case 44001: return "AWS magnet, always warns";
    case 44002: return "TPWS overspeed sensor of a signal";
    case 44003: return "TPWS train stop";
    case 44004: return "TPWS overspeed sensor";
    }
    return nullptr;
}

const char *BeaconMark(int32_t type)
{
    switch (type) {
    case 20: return "gap";
    case 21: return "rain";
    case 22: return "filling";
    case 23: return "door side";
    case 44000: case 44001: return "AWS";
    case 44002: case 44004: return "TPWS OSS";
    case 44003: return "TPWS TSS";
    }
    return "beacon";
}

/* Bounds an expectation may leave open on either side. */
template <typename T, typename U>
bool Within(T x, const std::optional<U> &min, const std::optional<U> &max)
{
    return (!min || x >= *min) && (!max || x <= *max);
}

template <typename U, typename Show>
std::string RangeText(const std::optional<U> &min, const std::optional<U> &max, Show show)
{
    if (min && max && *min == *max)
        return show(*min);
    return (min ? "at least " + show(*min) : "") + (min && max ? " and " : "") +
           (max ? "at most " + show(*max) : "");
}

int Sign(double x) { return (x > 0) - (x < 0); }

/* Sound expectations read what the cab plays, not the raw value. */
bool SoundMatches(int32_t wanted, const HostSound &sound, int32_t raw)
{
    if (wanted == SoundStop)
        return !sound.looping;
    if (wanted > SoundStop && wanted <= SoundPlayLooping)
        return sound.looping && sound.volume == wanted;
    return raw == wanted;
}


struct Pending {
    int32_t due;
    DriverAction action;
    std::string cause;
};

/* A gauge's change that the interval holds back for now. */
struct HeldChange {
    size_t frame;
    int32_t time, value;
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

struct Gauge {
    int32_t shown = 0;
    int64_t at = INT64_MIN / 2; /* run time of the change last shown, ms */
    std::optional<HeldChange> held;
};

/* A frame that is not written yet: a later frame may still add to its line. */
struct HeldFrame {
    TraceFrame trace;
    TimelineEntry line;
};

class Run {
public:
    Run(const Route &route, PluginHost &host, const RunOptions &options)
        : route_(route), host_(host), options_(options), reactionsLeft_(route.reactions.size()),
          actionDone_(route.actions.size()), aspects_(route.signals.size()),
          changesDone_(route.signals.size())
    {
        result_.columns = TraceColumnsOf(route, options.elementNames);
        for (size_t i = 0; i < route.reactions.size(); i++)
            reactionsLeft_[i] = route.reactions[i].times;
        for (size_t i = 0; i < route.signals.size(); i++)
            aspects_[i] = route.signals[i].aspect;
        for (const Expectation &e : route.expectations)
            result_.expectations.push_back(ExpectResult{&e, false, false, ""});
        rng_ = route.seed ? route.seed : 1;
    }

    RunResult Go()
    {
        const Train &train = route_.train;
        host_.NewArrays(0, SoundStop);
        previousPanel_.assign(ATS_ARRAY_SIZE, 0);
        time_ = static_cast<int32_t>(std::lround(route_.startTime * 1000));
        location_ = route_.startLocation;
        speed_ = route_.startSpeed / 3.6;
        host_.SetVehicleSpec(ATS_VEHICLESPEC{train.brakeNotches, train.powerNotches, train.atsNotch,
                                             train.b67Notch, train.cars});
        host_.Initialize(train.initMode);
        DriverAction initial;
        initial.reverser = route_.startReverser;
        initial.brake = route_.startBrake;
        initial.power = route_.startPower;
        Apply(initial, "start");
        /* The simulator moves the train from the route's origin to the
         * start in one go: every beacon on the way arrives before the
         * first frame. */
        PassStartBeacons();
        for (;;) {
            DueDriverActions();
            Frame();
            if (Seconds() >= route_.untilTime ||
                (route_.untilLocation && location_ >= *route_.untilLocation))
                break;
            int32_t step = route_.frameMs;
            if (route_.jitterMs > 0)
                step += static_cast<int32_t>(NextRandom() % uint32_t(2 * route_.jitterMs + 1)) -
                        route_.jitterMs;
            double before = location_;
            Move(step / 1000.0);
            distance_ += std::fabs(location_ - before);
            time_ += step;
            elapsed_ += step;
            PassBeacons(before);
            ChangeSignals();
        }
        ShowHeldGauges();
        EndAllChatter();
        WriteFramesBefore(frames_);
        for (ExpectResult &r : result_.expectations)
            if (!r.reached)
                r.message = "never reached: the run ended first";
        return result_;
    }

private:
    uint32_t NextRandom()
    {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return rng_;
    }

    /* Run time, s: the clock may jump back at a jump to a station. */
    double Seconds() const { return elapsed_ / 1000.0; }
    float ReportedSpeed() const { return speed_ == 0 ? 0.0f : static_cast<float>(speed_ * 3.6); }

    const TraceColumn *Column(bool sound, int index) const
    {
        for (const TraceColumn &c : result_.columns)
            if (c.sound == sound && c.index == index)
                return &c;
        return nullptr;
    }

    std::string ElementLabel(bool sound, int index) const
    {
        const TraceColumn *c = Column(sound, index);
        return c ? c->label : std::string(sound ? "sound " : "panel ") + std::to_string(index);
    }

    double GradientAt(double location) const
    {
        double permille = 0;
        for (const Gradient &g : route_.gradients)
            if (g.at <= location)
                permille = g.permille;
        return permille;
    }

    /* The train's acceleration under the effective handles. A train at a
     * stand stays there unless its drive beats brake and resistance. */
    double Acceleration() const
    {
        const Train &t = route_.train;
        double top = t.topSpeed / 3.6;
        double traction = 0;
        if (handles_.reverser != 0 && handles_.power > 0) {
            traction = TractionOf(t, handles_.power, Sign(speed_) == Sign(handles_.reverser) ? speed_ : 0) *
                       Sign(handles_.reverser);
        }
        double brake = handles_.brake > t.brakeNotches
                           ? t.emergencyDeceleration
                           : t.serviceDeceleration * std::max(handles_.brake, 0) / t.brakeNotches;
        double ratio = speed_ / top;
        double resistance = t.resistance + (t.resistanceTop - t.resistance) * ratio * ratio;
        double drive = traction - GRAVITY * GradientAt(location_) / 1000;
        double oppose = brake + resistance;
        if (speed_ == 0)
            return std::fabs(drive) <= oppose ? 0 : drive - Sign(drive) * oppose;
        return drive - Sign(speed_) * oppose;
    }

    void Move(double dt)
    {
        double a = Acceleration();
        double next = speed_ + a * dt;
        if (speed_ != 0 && Sign(next) != Sign(speed_)) {
            /* Brakes and resistance stop the train; they never reverse it. */
            location_ += speed_ * (-speed_ / a) / 2;
            speed_ = 0;
            return;
        }
        location_ += (speed_ + next) / 2 * dt;
        speed_ = next;
    }

    /* A beacon is passed each time the train's position crosses it. */
    void PassBeacons(double before)
    {
        std::vector<const RouteBeacon *> passed;
        for (const RouteBeacon &b : route_.beacons)
            if ((before < b.at && location_ >= b.at) || (before >= b.at && location_ < b.at))
                passed.push_back(&b);
        Pass(passed, location_ >= before);
    }

    /* From the route's origin to the start, every beacon at or behind it. */
    void PassStartBeacons()
    {
        std::vector<const RouteBeacon *> passed;
        for (const RouteBeacon &b : route_.beacons)
            if (b.at >= 0 && b.at <= location_)
                passed.push_back(&b);
        Pass(passed, true);
    }

    void Pass(std::vector<const RouteBeacon *> &passed, bool forwards)
    {
        std::sort(passed.begin(), passed.end(), [forwards](const RouteBeacon *a, const RouteBeacon *b) {
            return forwards ? a->at < b->at : a->at > b->at;
        });
        for (const RouteBeacon *b : passed) {
            int32_t signal = b->signal;
            for (size_t i = 0; i < route_.signals.size(); i++)
                if (route_.signals[i].name == b->signalName)
                    signal = aspects_[i];
            host_.SetBeaconData(ATS_BEACONDATA{b->type, signal, 0.0f, b->optional});
            const char *meaning = BeaconMeaning(b->type);
            items_.push_back("beacon " + std::to_string(b->type) + " signal " +
                             std::to_string(signal) + " optional " + std::to_string(b->optional) +
                             (meaning ? std::string(" (") + meaning + ")" : ""));
            Mark(BeaconMark(b->type));
        }
    }

    void ChangeSignals()
    {
        for (size_t i = 0; i < route_.signals.size(); i++) {
            const RouteSignal &s = route_.signals[i];
            for (; changesDone_[i] < s.changes.size() &&
                   s.changes[changesDone_[i]].time <= Seconds();
                 changesDone_[i]++) {
                int32_t aspect = s.changes[changesDone_[i]].aspect;
                items_.push_back("signal " + s.name + " aspect " + std::to_string(aspects_[i]) +
                                 "→" + std::to_string(aspect));
                aspects_[i] = aspect;
                host_.SetSignal(aspect);
            }
        }
    }

    void Mark(const std::string &label)
    {
        result_.marks.push_back({distance_, Seconds(), label});
    }

    /* A jump to a station as the simulator makes it: the plug-in is
     * initialised, the beacons on the way arrive, brake and power go to
     * full service and 0 (reported only if they change, the reverser not
     * at all), and the clock shows the station's time. */
    std::string Jump(const Station &to)
    {
        const Train &train = route_.train;
        host_.Initialize(train.initMode);
        std::string did = "jump to " + to.name + ": initialize " + std::to_string(train.initMode);
        double before = location_;
        location_ = to.at;
        speed_ = 0;
        PassBeacons(before);
        if (driverBrake_ != train.brakeNotches) {
            driverBrake_ = train.brakeNotches;
            host_.SetBrake(driverBrake_);
            did += ", brake " + std::to_string(driverBrake_);
        }
        if (driverPower_ != 0) {
            driverPower_ = 0;
            host_.SetPower(0);
            did += ", power 0";
        }
        time_ = static_cast<int32_t>(std::lround(to.time * 1000));
        segment_++;
        Mark(to.name);
        return did + ", clock " + Fixed(to.time, 2) + " s";
    }

    /* " (TPWS reset refused: ...)" for what the plug-in refused of the
     * call just made, where it tells. */
    std::string Refused()
    {
        if (!options_.causes || !host_.Refusals(refusals_) || refusals_.empty())
            return "";
        std::string text;
        for (const AtsRefusal &r : refusals_)
            text += (text.empty() ? " (" : "; ") + RefusalText(r);
        return text + ")";
    }

    void Apply(const DriverAction &a, const std::string &cause)
    {
        std::vector<std::string> did;
        if (a.jump)
            did.push_back(Jump(route_.stations[*a.jump]));
        if (a.restart)
            did.push_back(Jump(Station{"the start", route_.startLocation, route_.startTime}));
        if (a.initialize) {
            host_.Initialize(*a.initialize);
            did.push_back("initialize " + std::to_string(*a.initialize));
        }
        if (a.reverser) {
            host_.SetReverser(*a.reverser);
            driverReverser_ = *a.reverser;
            did.push_back("reverser " + ReverserText(*a.reverser) + Refused());
        }
        if (a.brake) {
            host_.SetBrake(*a.brake);
            driverBrake_ = *a.brake;
            did.push_back("brake " + std::to_string(*a.brake));
        }
        if (a.power) {
            host_.SetPower(*a.power);
            driverPower_ = *a.power;
            did.push_back("power " + std::to_string(*a.power) + Refused());
        }
        for (int32_t key : a.keysDown) {
            host_.KeyDown(key);
            did.push_back("key " + KeyText(key) + " down" + Refused());
        }
        for (int32_t key : a.keyPresses) {
            host_.KeyDown(key);
            did.push_back("key " + KeyText(key) + " pressed" + Refused());
            DriverAction release;
            release.keysUp.push_back(key);
            pending_.push_back({elapsed_ + static_cast<int32_t>(std::lround(a.hold * 1000)),
                                release, "driver"});
        }
        for (int32_t key : a.keysUp) {
            host_.KeyUp(key);
            did.push_back("key " + KeyText(key) + " up");
        }
        if (a.horn) {
            int32_t type = HornTypeFor(route_.profile, *a.horn);
            host_.HornBlow(type);
            did.push_back(std::string("horn ") + HornName(*a.horn) + " (type " +
                          std::to_string(type) + ")");
        }
        if (a.doors) {
            a.doors > 0 ? host_.DoorOpen() : host_.DoorClose();
            did.push_back(a.doors > 0 ? "doors open" : "doors close");
        }
        std::string text = cause + ":";
        for (const std::string &d : did)
            text += " " + d + (&d == &did.back() ? "" : ",");
        if (!a.note.empty()) {
            text += " (" + a.note + ")";
            Mark(a.note);
        }
        items_.push_back(text);
    }

    void DueDriverActions()
    {
        for (size_t i = 0; i < route_.actions.size(); i++) {
            const TimedAction &ta = route_.actions[i];
            bool due = ta.when.atPlace ? location_ >= ta.when.value : Seconds() >= ta.when.value;
            if (due && !actionDone_[i]) {
                actionDone_[i] = true;
                Apply(ta.action, "driver");
            }
        }
        /* Each due entry is applied once; applying may add new ones. */
        for (size_t i = 0; i < pending_.size();) {
            if (pending_[i].due <= elapsed_) {
                Pending p = pending_[i];
                pending_.erase(pending_.begin() + static_cast<long>(i));
                Apply(p.action, p.cause);
            } else {
                i++;
            }
        }
    }

    void React(bool sound, int index, int32_t value)
    {
        for (size_t i = 0; i < route_.reactions.size(); i++) {
            const Reaction &r = route_.reactions[i];
            if (r.element.sound != sound || r.element.index != index || r.becomes != value ||
                Seconds() < r.from || Seconds() > r.until || reactionsLeft_[i] == 0)
                continue;
            if (reactionsLeft_[i] > 0)
                reactionsLeft_[i]--;
            pending_.push_back({elapsed_ + static_cast<int32_t>(std::lround(r.after * 1000)),
                                r.action, "reaction (line " + std::to_string(r.line) + ")"});
        }
    }

    /* Adds an item to the line of an earlier frame (its number in the
     * run), so that a line folded or held back still shows the moment it
     * happened; the current frame's items are still being gathered. The
     * frame is still held: nothing is written while an edit can reach it. */
    void AddItemAt(size_t frame, const std::string &item)
    {
        if (frame >= frames_) {
            items_.push_back(item);
            return;
        }
        HeldFrame &held = held_.at(frame - firstHeld_);
        held.trace.events += (held.trace.events.empty() ? "" : "; ") + item;
        held.line.items.push_back(item);
    }

    /* The oldest frame that a held-back gauge change or folded chatter
     * will still write to; the current one when there is none. */
    size_t OldestReached() const
    {
        size_t oldest = frames_;
        for (const TraceColumn &c : result_.columns) {
            const Gauge &g = gauges_[size_t(c.index)];
            if (!c.sound && g.held)
                oldest = std::min(oldest, g.held->frame);
        }
        for (const Chatter &c : chatter_)
            if (c.fold)
                oldest = std::min(oldest, c.fold->frame);
        return oldest;
    }

    /* Frames before the given one go to the trace, their lines to the
     * timeline: to the run's sinks when it has them, else into the result. */
    void WriteFramesBefore(size_t frame)
    {
        for (; firstHeld_ < frame; firstHeld_++) {
            HeldFrame &held = held_.front();
            if (options_.onFrame)
                options_.onFrame(held.trace);
            else
                result_.frames.push_back(std::move(held.trace));
            if (!held.line.items.empty() && options_.onTimeline)
                options_.onTimeline(held.line);
            else if (!held.line.items.empty())
                result_.timeline.push_back(std::move(held.line));
            held_.pop_front();
        }
    }

    /* A lamp that flips back and forth (a, b, a, b) is shown once as
     * blinking, and again when it has settled. */
    void LampChange(size_t slot, const std::string &label, int32_t old, int32_t now)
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

    void LampSettles(size_t slot, const std::string &label, int32_t now)
    {
        Flips &f = flips_[slot];
        if (!f.blinking || elapsed_ - f.at <= BLINK_GAP_MS)
            return;
        f = Flips{};
        items_.push_back(label + " steady at " + std::to_string(now));
    }

    /* A gauge is shown at most once per interval, each line at the frame
     * where its value changed; a change held back by the interval is shown
     * at its own frame once the interval is over, unless a later one
     * overtakes it. */
    void GaugeChange(size_t slot, const std::string &label, int32_t now, bool changed)
    {
        Gauge &g = gauges_[slot];
        bool due = int64_t(elapsed_) - g.at >= options_.gaugeInterval * 1000;
        if (changed && due)
            ShowGauge(g, label, frames_, elapsed_, now);
        else if (changed)
            g.held = HeldChange{frames_, elapsed_, now};
        else if (g.held && due)
            ShowGauge(g, label, g.held->frame, g.held->time, g.held->value);
    }

    void ShowGauge(Gauge &g, const std::string &label, size_t frame, int32_t time, int32_t value)
    {
        g.held.reset();
        if (value == g.shown)
            return;
        AddItemAt(frame, label + " " + std::to_string(g.shown) + "→" + std::to_string(value));
        g.shown = value;
        g.at = time;
    }

    void PanelChanges(const int32_t *now, std::vector<int32_t> &previous)
    {
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            const TraceColumn *column = Column(false, i);
            size_t slot = size_t(i);
            bool changed = now[i] != previous[i];
            if (changed)
                React(false, i, now[i]);
            if (column && column->gauge)
                GaugeChange(slot, column->label, now[i], changed);
            else if (column && column->blinks && changed)
                LampChange(slot, column->label, previous[i], now[i]);
            else if (column && column->blinks)
                LampSettles(slot, column->label, now[i]);
            else if (changed)
                items_.push_back(ElementLabel(false, i) + " " + std::to_string(previous[i]) + "→" +
                                 std::to_string(now[i]));
            previous[i] = now[i];
        }
    }

    /* Held-back gauge changes are shown when the run ends. */
    void ShowHeldGauges()
    {
        for (const TraceColumn &c : result_.columns) {
            Gauge &g = gauges_[size_t(c.index)];
            if (!c.sound && g.held)
                ShowGauge(g, c.label, g.held->frame, g.held->time, g.held->value);
        }
    }

    /* What the host does with each sound element this frame: it plays,
     * loops, stops, and turns a "play once" into "continue". Every start is
     * an event of its own, for the timeline, reactions and expectations. */
    void SoundCommands()
    {
        const int32_t *now = host_.Sound();
        bool first = frames_ == 0;
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            int32_t value = now[i];
            SoundCommand command = HostSoundStep(route_.profile, sounds_[size_t(i)], value);
            if (command == SOUND_ONCE) {
                host_.SetSound(i, SOUND_CONTINUE);
                onceCount_[size_t(i)]++;
                onceAt_[size_t(i)] = elapsed_;
            }
            if (command != SOUND_NOTHING) {
                React(true, i, command == SOUND_STOP ? SoundStop : value);
                items_.push_back(ElementLabel(true, i) + " " + SoundCommandText(command, value));
            } else if (first && route_.profile == PROFILE_OPENBVE && value == SoundPlayLooping &&
                       Column(true, i)) {
                items_.push_back(ElementLabel(true, i) +
                                 " loop from the start: not heard (the host acts only on changes)");
            }
        }
    }

    /* "name (what: causes)", each part left out when there is none. */
    static std::string WithCauses(const std::string &handle, const std::string &what,
                                  const std::string &causes)
    {
        std::string inside = what + (!what.empty() && !causes.empty() ? ": " : "") + causes;
        return handle + (inside.empty() ? "" : " (" + inside + ")");
    }

    enum { BRAKE, POWER, REVERSER };

    /* "brake 8 (emergency: AWS warning ...)" for the effective handle h. */
    std::string HandleLine(int h, int32_t value) const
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
     * chatter: from the third change on it is folded into one line, with
     * its count, at the frame where the folding began; true while folded.
     * A line covers at most CHATTER_SPAN, so that the frames it is written
     * to are held back for a bounded time however long the chatter goes
     * on: past that the line is closed and the next one begins. */
    bool Chatters(int h, int32_t old, int32_t now)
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
    std::string ChatterText(int h, const std::string &then) const
    {
        const Chatter &c = chatter_[h];
        const char *names[] = {"brake", "power", "reverser"};
        auto show = [h](int32_t v) { return h == REVERSER ? ReverserText(v) : std::to_string(v); };
        return std::string(names[h]) + " chattered between " + show(c.fold->a) + " and " +
               show(c.fold->b) + ": " + std::to_string(c.fold->changes) + " changes in " +
               Fixed((c.at - c.fold->start) / 1000.0, 1) + " s, " + then;
    }

    void EndChatter(int h, int32_t settled)
    {
        Chatter &c = chatter_[h];
        /* A single change folded is just that change. */
        AddItemAt(c.fold->frame, c.fold->changes == 1 ? HandleLine(h, settled)
                                                      : ChatterText(h, "then " + HandleLine(h, settled)));
        c = Chatter{};
    }

    /* The plug-in's own brakes are marked on the plot. */
    void MarkBrake(int h, int32_t brake)
    {
        int32_t b = route_.train.brakeNotches;
        if (h != BRAKE)
            return;
        if (brake > b)
            Mark("emergency");
        else if (brake == b && driverBrake_ < b)
            Mark("service brake"); /* applied by the plug-in, as overspeed does */
    }

    void HandleChanges(const HandleCommand &now)
    {
        const int32_t was[] = {handles_.brake, handles_.power, handles_.reverser};
        const int32_t is[] = {now.brake, now.power, now.reverser};
        for (int h = BRAKE; h <= REVERSER; h++) {
            Chatter &c = chatter_[h];
            if (is[h] != was[h] && !Chatters(h, was[h], is[h])) {
                items_.push_back(HandleLine(h, is[h]));
                MarkBrake(h, is[h]);
            } else if (is[h] == was[h] && c.fold && elapsed_ - c.at > CHATTER_GAP) {
                EndChatter(h, is[h]);
            }
        }
        handles_ = now;
    }

    /* Chatter still folded when the run ends. */
    void EndAllChatter()
    {
        const int32_t is[] = {handles_.brake, handles_.power, handles_.reverser};
        for (int h = BRAKE; h <= REVERSER; h++)
            if (chatter_[h].fold)
                EndChatter(h, is[h]);
    }

    void Frame()
    {
        ATS_VEHICLESTATE state = {};
        state.location = location_;
        state.speed = ReportedSpeed();
        state.time = time_;
        HandleCommand returned = host_.Elapse(state);
        if (options_.causes)
            causesKnown_ = host_.Requests(requests_);
        if (frames_ == 0)
            handles_ = HandleCommand{-1, -1, -2, 0}; /* so the first frame shows them all */
        HandleCommand out = AppliedHandles(route_.profile, returned,
                                           HandleCommand{driverBrake_, driverPower_, driverReverser_, 0},
                                           route_.train.brakeNotches, route_.train.powerNotches);
        OutOfRange(returned, out);
        HandleChanges(out);
        PanelChanges(host_.Panel(), previousPanel_);
        /* The trace shows the values as the plug-in left them, before the
         * host turns a "play once" into "continue". */
        HeldFrame held{TraceFrame{time_, location_, state.speed, out, driverBrake_, driverPower_,
                                  driverReverser_, {}, "",
                                  CausesText(requests_, ATS_REQUEST_BRAKE, out.brake),
                                  CausesText(requests_, ATS_REQUEST_POWER, out.power),
                                  CausesText(requests_, ATS_REQUEST_REVERSER, out.reverser),
                                  elapsed_, distance_, segment_, false},
                       TimelineEntry{time_, location_, state.speed, {}, frames_}};
        for (const TraceColumn &c : result_.columns)
            held.trace.columns.push_back(c.sound ? host_.Sound()[c.index] : host_.Panel()[c.index]);
        SoundCommands();
        held.trace.checked = CheckExpectations();
        for (const std::string &item : items_)
            held.trace.events += (held.trace.events.empty() ? "" : "; ") + item;
        held.line.items = std::move(items_);
        items_.clear();
        held_.push_back(std::move(held));
        frames_++;
        WriteFramesBefore(OldestReached());
    }

    /* A handle the plug-in returned that the host cannot apply as it is. */
    void OutOfRange(const HandleCommand &returned, const HandleCommand &applied)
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

    /* The device must hold one of the handles the expectation names (any
     * handle when it names none) at the notch in effect. */
    template <typename Check> void CheckCause(const Expectation &e, Check &check)
    {
        std::string wanted = std::string("cause ") + CauseSourceName(*e.cause);
        if (!causesKnown_) {
            check(false, "causes unknown (this plug-in does not list its requests)", wanted);
            return;
        }
        bool any = !e.brake && !e.power && !e.reverser;
        const struct { bool named; int32_t kind, effective; } handles[] = {
            {any || e.brake.has_value(), ATS_REQUEST_BRAKE, handles_.brake},
            {any || e.power.has_value(), ATS_REQUEST_POWER, handles_.power},
            {any || e.reverser.has_value(), ATS_REQUEST_REVERSER, handles_.reverser},
        };
        std::string held;
        bool found = false;
        for (const auto &h : handles) {
            if (!h.named)
                continue;
            for (const AtsRequest *r : CausesOf(requests_, h.kind, h.effective)) {
                if (!InEffect(*r, h.effective))
                    continue;
                found = found || r->source == *e.cause;
                held += (held.empty() ? "" : ", ") + std::string(CauseSourceName(r->source));
            }
        }
        check(found, "cause " + (held.empty() ? std::string("none") : held), wanted);
    }

    /* True when one was checked in this frame. */
    bool CheckExpectations()
    {
        bool any = false;
        for (ExpectResult &r : result_.expectations) {
            const Expectation &e = *r.expectation;
            bool due = e.when.atPlace ? location_ >= e.when.value : Seconds() >= e.when.value;
            if (r.reached || !due)
                continue;
            r.reached = true;
            any = true;
            r.frame = frames_;
            r.passed = true;
            std::string seen, failed;
            auto check = [&](bool ok, const std::string &what, const std::string &wanted) {
                seen += (seen.empty() ? "" : ", ") + what;
                if (!ok) {
                    r.passed = false;
                    failed += (failed.empty() ? "" : ", ") + what + " (expected " + wanted + ")";
                }
            };
            if (e.brake)
                check(handles_.brake == *e.brake, "brake " + std::to_string(handles_.brake),
                      std::to_string(*e.brake));
            if (e.power)
                check(handles_.power == *e.power, "power " + std::to_string(handles_.power),
                      std::to_string(*e.power));
            if (e.reverser)
                check(handles_.reverser == *e.reverser, "reverser " + ReverserText(handles_.reverser),
                      ReverserText(*e.reverser));
            if (e.element) {
                bool sound = e.element->sound;
                size_t index = size_t(e.element->index);
                int32_t v = sound ? host_.Sound()[index] : host_.Panel()[index];
                auto text = [sound](int32_t x) { return sound ? SoundText(x) : std::to_string(x); };
                if (sound && e.value && *e.value == SoundPlayOnce) {
                    /* Played once since the last such check of the element. */
                    bool played = onceCount_[index] > onceChecked_[index];
                    onceChecked_[index] = onceCount_[index];
                    check(played,
                          e.element->label + (played ? " played once at " +
                                                           Fixed(onceAt_[index] / 1000.0, 2) + " s"
                                                     : " not played"),
                          "played once");
                } else if (sound && e.value) {
                    const HostSound &playing = sounds_[index];
                    std::string heard = playing.looping ? SoundText(playing.volume) : "stop";
                    check(SoundMatches(*e.value, playing, v), e.element->label + " " + heard,
                          text(*e.value));
                } else if (e.value)
                    check(v == *e.value, e.element->label + " " + text(v), text(*e.value));
                else
                    check(Within(v, e.valueMin, e.valueMax), e.element->label + " " + text(v),
                          RangeText(e.valueMin, e.valueMax,
                                    [](int32_t x) { return std::to_string(x); }));
            }
            if (e.cause)
                CheckCause(e, check);
            double kmh = ReportedSpeed();
            if (e.speedMin || e.speedMax)
                check(Within(kmh, e.speedMin, e.speedMax), "speed " + Fixed(kmh, 1) + " km/h",
                      RangeText(e.speedMin, e.speedMax, [](double x) { return Fixed(x, 1); }) +
                          " km/h");
            std::string where = "at " + Fixed(Seconds(), 2) + " s " + Fixed(location_, 1) + " m: ";
            r.message = where + (r.passed ? seen : failed);
        }
        return any;
    }

    const Route &route_;
    PluginHost &host_;
    RunOptions options_;
    RunResult result_;
    int32_t time_ = 0;
    int32_t elapsed_ = 0; /* ms since the start */
    size_t frames_ = 0;   /* frames made so far */
    double distance_ = 0; /* m run since the start */
    int segment_ = 0;     /* jumps and restarts so far */
    std::deque<HeldFrame> held_; /* the latest frames, from number firstHeld_ on */
    size_t firstHeld_ = 0;
    std::vector<HostSound> sounds_ = std::vector<HostSound>(ATS_ARRAY_SIZE);
    std::vector<long> onceCount_ = std::vector<long>(ATS_ARRAY_SIZE),
                      onceChecked_ = std::vector<long>(ATS_ARRAY_SIZE);
    std::vector<int32_t> onceAt_ = std::vector<int32_t>(ATS_ARRAY_SIZE);
    int32_t lastOutOfRange_[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    double location_ = 0, speed_ = 0; /* m, m/s */
    HandleCommand handles_ = {};
    int32_t driverBrake_ = 0, driverPower_ = 0, driverReverser_ = 0;
    std::vector<int32_t> previousPanel_;
    std::vector<Gauge> gauges_ = std::vector<Gauge>(ATS_ARRAY_SIZE);
    std::vector<int> reactionsLeft_;
    std::vector<bool> actionDone_;
    std::vector<int32_t> aspects_;
    std::vector<size_t> changesDone_;
    std::vector<Pending> pending_;
    struct Flips {
        int32_t before = INT32_MIN; /* the value before the last change */
        int32_t at = INT32_MIN / 2; /* run time of the last change, ms */
        int flipsBack = 0;
        bool blinking = false;
    };
    enum { CHATTER_GAP = 2000, CHATTER_SPAN = 60000 };
    Chatter chatter_[3];
    std::vector<Flips> flips_ = std::vector<Flips>(ATS_ARRAY_SIZE);
    std::vector<std::string> items_;
    std::vector<AtsRequest> requests_;
    std::vector<AtsRefusal> refusals_;
    bool causesKnown_ = false;
    uint32_t rng_;
};

} // namespace

std::vector<TraceColumn> TraceColumnsOf(const Route &route, const ElementNames &names)
{
    std::vector<TraceColumn> columns;
    std::map<std::pair<bool, int>, size_t> columnOf;
    for (const CfgUse &use : CfgUses(route.cfg)) {
        if (use.kind != SLOT_PANEL && use.kind != SLOT_SOUND)
            continue;
        if (use.index < 0 || use.index >= ATS_ARRAY_SIZE)
            continue;
        bool sound = use.kind == SLOT_SOUND;
        int index = static_cast<int>(use.index);
        auto found = columnOf.find({sound, index});
        if (found == columnOf.end()) {
            columnOf[{sound, index}] = columns.size();
            columns.push_back({sound, index, "", false, false});
            found = columnOf.find({sound, index});
        }
        TraceColumn &column = columns[found->second];
        column.label += (column.label.empty() ? "" : "/") + use.label;
        column.gauge = column.gauge || (InfoOf(use.key).flags & KEY_GAUGE);
        column.blinks = column.blinks || SlotForm(use.key, 1).find("blink") != std::string::npos;
    }
    for (TraceColumn &c : columns) {
        auto named = names.find({c.sound, c.index});
        c.label = std::string(c.sound ? "sound " : "panel ") + std::to_string(c.index) + " " +
                  c.label + (named == names.end() ? "" : " (" + named->second + ")");
    }
    return columns;
}

int RunResult::Failed() const
{
    return static_cast<int>(std::count_if(expectations.begin(), expectations.end(),
                                          [](const ExpectResult &r) { return !r.passed; }));
}

RunResult RunRoute(const Route &route, PluginHost &host, const RunOptions &options)
{
    return Run(route, host, options).Go();
}

std::string SoundText(int32_t value)
{
    return value == SoundPlayLooping ? "loop" : value == SoundPlayOnce ? "once"
                                            : value == SoundStop       ? "stop"
                                                                       : std::to_string(value);
}

std::string FormatTimelineEntry(const TimelineEntry &e)
{
    char head[96];
    snprintf(head, sizeof head, "%8.2f s %9.1f m %6.1f km/h", e.time / 1000.0, e.location, e.speed);
    std::string line = head;
    for (const std::string &item : e.items)
        line += "  " + item;
    return line;
}

std::string FormatExpectation(const Route &route, const ExpectResult &r)
{
    const Expectation &e = *r.expectation;
    return route.file + ":" + std::to_string(e.line) + ": " + (r.passed ? "ok" : "FAILED") + " " +
           r.message + (e.note.empty() ? "" : " — " + e.note);
}
