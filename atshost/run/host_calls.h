/* The simulator's side of a run: what it calls on the plug-in each frame
 * and what it makes of the answers, as the host profile says — the
 * handles it applies, what it plays of each sound element, the "continue"
 * it writes over a one-shot it has started. */
#pragma once
#include <vector>

#include "backend/pluginhost.h"
#include "run/frame.h"
#include "run/route.h"
#include "run/world.h"

/* What the plug-in left in the host's arrays at the latest frame, the
 * panel of the frame before, and what the host does with each sound as
 * its profile plays them: a run's host and a replay keep them alike. */
class FrameOutputs {
public:
    /* After an Elapse: the arrays taken, each sound stepped. */
    void Take(const PluginHost &plugin, HostProfile profile);
    const int32_t *Panel() const { return panel_.data(); }
    const int32_t *PreviousPanel() const { return previousPanel_.data(); }
    const int32_t *Sound() const { return sound_.data(); }
    const SoundCommand *Commands() const { return commands_.data(); }
    const HostSound *Playing() const { return playing_.data(); }

private:
    /* The host's own arrays start all 0, as NewArrays made them. */
    std::vector<int32_t> panel_ = std::vector<int32_t>(ATS_ARRAY_SIZE),
                         previousPanel_ = std::vector<int32_t>(ATS_ARRAY_SIZE),
                         sound_ = std::vector<int32_t>(ATS_ARRAY_SIZE);
    std::vector<SoundCommand> commands_ = std::vector<SoundCommand>(ATS_ARRAY_SIZE);
    std::vector<HostSound> playing_ = std::vector<HostSound>(ATS_ARRAY_SIZE);
};

class HostCalls {
public:
    /* causes: ask the plug-in for the requests in force after each frame. */
    HostCalls(PluginHost &plugin, const Route &route, bool causes);

    /* Fresh arrays, the vehicle data and the first initialisation. */
    void Start();
    /* One Elapse with the train's state and the host's answer to it; the
     * FrameView's fields from here hold until the next call. */
    void Frame(const ATS_VEHICLESTATE &state, const HandleCommand &driver);
    /* The last frame as the host made it, with where the world had the
     * train and what happened since the frame before. */
    FrameView View(size_t number, const World &world, const HandleCommand &driver,
                   const Happenings &happened) const;
    const HandleCommand &Applied() const { return applied_; }
    /* HornBlow with the profile's number for the horn. */
    int32_t Horn(int32_t horn);
    /* What the plug-in refused of the call just made; false where it does
     * not tell, or the run does not ask. */
    bool Refusals(std::vector<AtsRefusal> &out);

    /* For the calls that the driver and the world make as they come: the
     * handles, keys, doors, beacons and signals. */
    PluginHost &plugin;

private:
    const Route &route_;
    bool causes_;
    ATS_VEHICLESTATE state_ = {};
    HandleCommand returned_ = {}, applied_ = {};
    FrameOutputs outputs_;
    std::vector<AtsRequest> requests_;
    bool causesKnown_ = false;
};
