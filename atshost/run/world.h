/* The route's world: the track with its gradients, beacons and signals,
 * the host's clock and the train that moves along it under the handles
 * the host applies. What it does to the plug-in (beacons passed, aspects
 * changed) it calls on it, and tells in the run's happenings. */
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "backend/pluginhost.h"
#include "run/frame.h"
#include "run/route.h"

class World {
public:
    World(const Route &route, PluginHost &plugin, Happenings &happened);

    /* From the route's origin to the start, every beacon at or behind it:
     * the simulator moves the train there in one go before the first frame. */
    void PassStartBeacons();
    /* One frame's time: the train moves under the applied handles, passes
     * beacons, and the signals change as the route has them. */
    void Advance(const HandleCommand &applied);
    /* Puts the train at a stand at a place, as a jump does, passing the
     * beacons between; the run goes on in a new segment. */
    void JumpTo(double location);
    void SetClock(double seconds);
    /* The route's end: its time or its place reached. */
    bool Ended() const;
    /* The signal ahead shows this aspect from now on, as a live driver
     * places it: the plug-in sees SetSignal, the timeline a line. */
    void ShowSignal(int32_t aspect);
    /* The aspect last given to SetSignal; none before the first. */
    std::optional<int32_t> SignalShown() const { return shown_; }
    /* The signal data the beacon gives when passed now: its named
     * signal's aspect, or its own number. */
    int32_t BeaconSignal(const RouteBeacon &beacon) const;
    /* A mark on the plot here and now. */
    void Mark(const std::string &label);

    ATS_VEHICLESTATE State() const;
    double Location() const { return location_; }
    int32_t Elapsed() const { return elapsed_; }
    double Distance() const { return distance_; }
    int Segment() const { return segment_; }
    /* Run time, s: the host's clock may jump back at a jump to a station. */
    double Seconds() const { return elapsed_ / 1000.0; }

private:
    int32_t NextStep();
    uint32_t NextRandom();
    double GradientAt(double location) const;
    double Acceleration(const HandleCommand &handles) const;
    void Move(double dt, const HandleCommand &handles);
    void PassBeacons(double before);
    void Pass(std::vector<const RouteBeacon *> &passed, bool forwards);
    void ChangeSignals();

    const Route &route_;
    PluginHost &plugin_;
    Happenings &happened_;
    int32_t time_;        /* the host's clock, ms */
    int32_t elapsed_ = 0; /* ms since the start */
    double location_, speed_; /* m, m/s */
    double distance_ = 0; /* m run since the start */
    int segment_ = 0;     /* jumps and restarts so far */
    std::vector<int32_t> aspects_;
    std::vector<size_t> changesDone_;
    std::optional<int32_t> shown_;
    uint32_t rng_;
};
