/*
 * Simulates the train along its route and tells the plug-in what it meets. Each Advance moves the
 * train under the applied handles, then reports the beacons crossed and the signal changes due.
 * Both go to the plug-in as calls and to happened_ as lines, beacons also as marks. Inside, speed_
 * is in m/s; the route and the plug-in's state use km/h.
 */
#include "run/world.h"

#include <algorithm>
#include <cmath>

#include "run/words.h"

namespace {

const double GRAVITY = 9.81;

int Sign(double x) { return (x > 0) - (x < 0); }


} // namespace

// The generator's state must not be 0, since shifts and exclusive-ors would keep it there for
// good; a seed of 0 therefore becomes 1.
World::World(const Route &route, PluginHost &plugin, Happenings &happened)
    : route_(route), plugin_(plugin), happened_(happened),
      time_(static_cast<int32_t>(std::lround(route.startTime * 1000))),
      location_(route.startLocation), speed_(route.startSpeed / 3.6),
      aspects_(route.signals.size()), changesDone_(route.signals.size()),
      rng_(route.seed ? route.seed : 1)
{
    for (size_t i = 0; i < route.signals.size(); i++)
        aspects_[i] = route.signals[i].aspect;
}

ATS_VEHICLESTATE World::State() const
{
    ATS_VEHICLESTATE state = {};
    state.location = location_;
    state.speed = speed_ == 0 ? 0.0f : static_cast<float>(speed_ * 3.6);
    state.time = time_;
    return state;
}

bool World::Ended() const
{
    return Seconds() >= route_.untilTime ||
           (route_.untilLocation && location_ >= *route_.untilLocation);
}

void World::Mark(const std::string &label)
{
    happened_.marks.push_back({distance_, Seconds(), label});
}

uint32_t World::NextRandom()
{
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

/* A frame lasts the route's frame time, give or take its jitter, as a
 * simulator's frames do. */
int32_t World::NextStep()
{
    int32_t step = route_.frameMs;
    // The remainder covers both ends: with a frame of 20 ms and a jitter of 5, 0 to 10 less 5
    // gives steps of 15 to 25 ms.
    if (route_.jitterMs > 0)
        step += static_cast<int32_t>(NextRandom() % uint32_t(2 * route_.jitterMs + 1)) -
                route_.jitterMs;
    return step;
}

void World::Advance(const HandleCommand &applied)
{
    int32_t step = NextStep();
    double before = location_;
    Move(step / 1000.0, applied);
    // Running backwards adds to the distance too, so it never shrinks.
    distance_ += std::fabs(location_ - before);
    time_ += step;
    elapsed_ += step;
    // Beacons come before signal changes, so one crossed in the step where its signal changes
    // still carries the old aspect.
    PassBeacons(before);
    ChangeSignals();
}

void World::JumpTo(double location)
{
    double before = location_;
    location_ = location;
    speed_ = 0;
    segment_++;
    // Beacons between the old and the new place count as passed, in the order of the jump's
    // direction; distance_ stays as it was.
    PassBeacons(before);
}

void World::SetClock(double seconds)
{
    time_ = static_cast<int32_t>(std::lround(seconds * 1000));
}

double World::GradientAt(double location) const
{
    // The last entry in list order that lies at or before the place wins, so gradients must be
    // sorted by place. Before the first one the track is level.
    double permille = 0;
    for (const Gradient &g : route_.gradients)
        if (g.at <= location)
            permille = g.permille;
    return permille;
}

/* The train's acceleration under the handles. A train at a stand stays
 * there unless its drive beats brake and resistance. */
double World::Acceleration(const HandleCommand &handles) const
{
    const Train &t = route_.train;
    double top = t.topSpeed / 3.6;
    double traction = 0;
    if (handles.reverser != 0 && handles.power > 0) {
        // A train standing or rolling against the reverser gets the traction for speed 0.
        traction = TractionOf(t, handles.power, Sign(speed_) == Sign(handles.reverser) ? speed_ : 0) *
                   Sign(handles.reverser);
    }
    // With 8 notches, brake 4 gives half the service deceleration and 9 the emergency one; a
    // negative notch counts as 0.
    double brake = handles.brake > t.brakeNotches
                       ? t.emergencyDeceleration
                       : t.serviceDeceleration * std::max(handles.brake, 0) / t.brakeNotches;
    // Resistance grows with the square of speed: at half the top speed it is a quarter of the way
    // from resistance to resistanceTop.
    double ratio = speed_ / top;
    double resistance = t.resistance + (t.resistanceTop - t.resistance) * ratio * ratio;
    double drive = traction - GRAVITY * GradientAt(location_) / 1000;
    double oppose = brake + resistance;
    if (speed_ == 0)
        return std::fabs(drive) <= oppose ? 0 : drive - Sign(drive) * oppose;
    return drive - Sign(speed_) * oppose;
}

void World::Move(double dt, const HandleCommand &handles)
{
    double a = Acceleration(handles);
    double next = speed_ + a * dt;
    // At 1 m/s and -2 m/s², a step of 1 s would end at -1 m/s. The train stops after 0.5 s
    // instead, 0.25 m on, and stands for the rest of the step.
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
void World::PassBeacons(double before)
{
    std::vector<const RouteBeacon *> passed;
    // The place itself belongs to the far side: for a beacon at 100, moving from 99 to 100 passes
    // it, going on to 101 does not, and backing from 100 to 99 passes it again.
    for (const RouteBeacon &b : route_.beacons)
        if ((before < b.at && location_ >= b.at) || (before >= b.at && location_ < b.at))
            passed.push_back(&b);
    Pass(passed, location_ >= before);
}

void World::PassStartBeacons()
{
    std::vector<const RouteBeacon *> passed;
    // Includes a beacon exactly at the start, which the first move forwards will not count as
    // crossed.
    for (const RouteBeacon &b : route_.beacons)
        if (b.at >= 0 && b.at <= location_)
            passed.push_back(&b);
    Pass(passed, true);
}

void World::Pass(std::vector<const RouteBeacon *> &passed, bool forwards)
{
    // Beacons crossed in one step are sent in the order the train meets them; the order of two at
    // the same place is not fixed.
    std::sort(passed.begin(), passed.end(), [forwards](const RouteBeacon *a, const RouteBeacon *b) {
        return forwards ? a->at < b->at : a->at > b->at;
    });
    for (const RouteBeacon *b : passed) {
        int32_t signal = BeaconSignal(*b);
        plugin_.SetBeaconData(ATS_BEACONDATA{b->type, signal, 0.0f, b->optional});
        const char *meaning = BeaconMeaning(b->type);
        happened_.lines.push_back("beacon " + std::to_string(b->type) + " signal " +
                                  std::to_string(signal) + " optional " +
                                  std::to_string(b->optional) +
                                  (meaning ? std::string(" (") + meaning + ")" : ""));
        Mark(BeaconMark(b->type));
    }
}

int32_t World::BeaconSignal(const RouteBeacon &beacon) const
{
    for (size_t i = 0; i < route_.signals.size(); i++)
        if (route_.signals[i].name == beacon.signalName)
            return aspects_[i];
    // No signal has the beacon's name, so its own fixed value is sent.
    return beacon.signal;
}

void World::ShowSignal(int32_t aspect)
{
    happened_.lines.push_back("signal ahead aspect " +
                              (shown_ ? std::to_string(*shown_) + "→" : std::string()) +
                              std::to_string(aspect));
    shown_ = aspect;
    plugin_.SetSignal(aspect);
}

void World::ChangeSignals()
{
    for (size_t i = 0; i < route_.signals.size(); i++) {
        const RouteSignal &s = route_.signals[i];
        // Changes must be listed by time, as one not yet due holds back those after it. Several
        // due in one frame are all sent in turn, and the count in changesDone_ keeps each from
        // being sent twice, even if the clock is set back.
        for (; changesDone_[i] < s.changes.size() && s.changes[changesDone_[i]].time <= Seconds();
             changesDone_[i]++) {
            int32_t aspect = s.changes[changesDone_[i]].aspect;
            happened_.lines.push_back("signal " + s.name + " aspect " + std::to_string(aspects_[i]) +
                                      "→" + std::to_string(aspect));
            aspects_[i] = aspect;
            shown_ = aspect;
            plugin_.SetSignal(aspect);
        }
    }
}
