/* A replay seen as a run: each recorded frame, made again, as a FrameView
 * for a run's observers (the timeline, the trace, the report), and the
 * recorded calls between two frames as what happened in between: the
 * driver's handles, keys, horn and doors, the beacons and signals, the
 * initialisations (a jump or a restart after the first frame). */
#pragma once
#include <cstdint>
#include <vector>

#include "backend/pluginhost.h"
#include "replay/recording.h"
#include "run/frame.h"
#include "run/host_calls.h"
#include "run/route.h"

class ReplayFrames {
public:
    /* causes: ask the plug-in for the requests and refusals, as a run does. */
    ReplayFrames(const Route &route, PluginHost &host, bool causes, std::vector<FrameObserver *> observers);
    /* A call other than a frame, just made. */
    void Call(const RecordedCall &call);
    /* A frame just made, and what the plug-in answered. */
    void Frame(const RecordedCall &frame, const HandleCommand &handles);
    void End();

private:
    void Did(const std::string &what, bool refusable);
    void Mark(const std::string &label);

    const Route &route_;
    PluginHost &host_;
    bool causes_;
    std::vector<FrameObserver *> observers_;
    Happenings happened_;
    HandleCommand driver_ = {0, 0, 0, 0};
    FrameOutputs outputs_;
    std::vector<AtsRequest> requests_;
    std::vector<AtsRefusal> refusals_;
    size_t number_ = 0;
    int32_t elapsed_ = 0, lastTime_ = 0; /* ms: the run's own time, and the host's clock */
    double distance_ = 0, lastLocation_ = 0;
    int segment_ = 0;
    bool framed_ = false, initialised_ = false;
};
