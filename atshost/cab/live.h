/* The live cab's rooms in the run's loop: the driver who is the page, the
 * frame messages that show the page each frame, and the pacer that holds
 * the frames to real time at the page's rate, pauses and steps them, and
 * ends the run when the pages are gone. */
#pragma once
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cab/session.h"
#include "run/controls.h"
#include "run/timeline.h"

/* The run must end before its day is over: the pages are gone. */
struct CabStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/* Works the controls as the page's messages say, before each frame; a
 * beacon placed goes into the run's own route, ahead of the train. */
class LiveDriver : public Driver {
public:
    LiveDriver(CabSession &session, Controls &controls, World &world, Route &route,
               Happenings &happened);
    void Act() override;
    void OnFrame(const FrameView &) override {}
    bool DoorsOpen() const { return doorsOpen_; }
    bool HornHeld(int horn) const { return horns_[horn]; }

private:
    void Do(const PageMessage &message);
    void Handles(DriverAction action);

    CabSession &session_;
    Controls &controls_;
    World &world_;
    Route &route_;
    Happenings &happened_;
    bool doorsOpen_ = false;
    bool horns_[3] = {};
};

/* The frame message of docs/cab.md, at most about 30 a second of wall
 * time: the sound commands and timeline lines of the frames held back go
 * with the next one; while paused every frame goes. */
class FrameMessages : public FrameObserver {
public:
    FrameMessages(CabSession &session, const Route &route, const World &world,
                  const LiveDriver &driver, const TrainDat &train);
    /* A timeline line, as run prints it, for the next message. */
    void AddLine(const TimelineEntry &line);
    void OnFrame(const FrameView &frame) override;
    /* While paused: the frame being seen, unless the page has it as
     * paused already. Only while that frame's observers are called. */
    void ShowPaused();

private:
    void Send(const FrameView &frame);
    nlohmann::json Host(const FrameView &frame) const;
    nlohmann::json Ahead(const FrameView &frame) const;
    nlohmann::json Beacon(const RouteBeacon *beacon, double location) const;

    CabSession &session_;
    const Route &route_;
    const World &world_;
    const LiveDriver &driver_;
    const TrainDat &train_;
    const FrameView *latest_ = nullptr;
    bool held_ = false, sentPaused_ = false;
    nlohmann::json sounds_ = nlohmann::json::array(), lines_ = nlohmann::json::array();
    std::chrono::steady_clock::time_point sent_;
    float lastSpeed_ = 0;
    int32_t lastElapsed_ = 0;
    double acceleration_ = 0;
};

/* After each frame, waits until the wall clock has caught up with the
 * frame's time at the rate; while paused, until a step or run. Throws
 * CabStop when the pages are gone; stopIfAsked, called as it waits,
 * throws what ends the run from outside (Ctrl-C). */
class Pacer : public FrameObserver {
public:
    Pacer(CabSession &session, FrameMessages &frames, std::function<void()> stopIfAsked);
    void OnFrame(const FrameView &frame) override;

private:
    CabSession &session_;
    FrameMessages &frames_;
    std::function<void()> stopIfAsked_;
    unsigned changes_ = ~0u;
    std::chrono::steady_clock::time_point origin_;
    int32_t originElapsed_ = 0;
};
