/*
 * Plays the simulator towards the plug-in: start-up calls once, then one Elapse a frame, whose
 * answers become the applied handles and the sound commands. Start comes before the first Frame,
 * and View describes the latest Frame, which is the only place that renews the state. A view holds
 * pointers and references into that state, so its contents do not outlast the next Frame.
 */
#include "run/host_calls.h"

#include <algorithm>

HostCalls::HostCalls(PluginHost &plugin, const Route &route, bool causes)
    : plugin(plugin), route_(route), causes_(causes)
{
}

void HostCalls::Start()
{
    const Train &train = route_.train;
    plugin.NewArrays(0, SoundStop);
    plugin.SetVehicleSpec(ATS_VEHICLESPEC{train.brakeNotches, train.powerNotches, train.atsNotch,
                                          train.b67Notch, train.cars});
    plugin.Initialize(train.initMode);
}

void HostCalls::Frame(const ATS_VEHICLESTATE &state, const HandleCommand &driver)
{
    state_ = state;
    returned_ = plugin.Elapse(state);
    if (causes_)
        causesKnown_ = plugin.Requests(requests_);
    applied_ = AppliedHandles(route_.profile, returned_, driver, route_.train.brakeNotches,
                              route_.train.powerNotches);
    // Taken before the loop below writes into the plug-in's array, so that Sound() keeps the value
    // the plug-in itself left; FrameSoundAfter works out the later one.
    outputs_.Take(plugin, route_.profile);
    /* A "play once" the host started becomes "continue" in its array. */
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        if (outputs_.Commands()[i] == SOUND_ONCE)
            plugin.SetSound(i, SOUND_CONTINUE);
}

/* The panel is kept by value: the last frame's is compared with this
 * one's. */
void FrameOutputs::Take(const PluginHost &plugin, HostProfile profile)
{
    // The swap keeps the last panel without copying it. Until the next line, panel_ holds the one
    // from two frames ago.
    previousPanel_.swap(panel_);
    std::copy(plugin.Panel(), plugin.Panel() + ATS_ARRAY_SIZE, panel_.begin());
    std::copy(plugin.Sound(), plugin.Sound() + ATS_ARRAY_SIZE, sound_.begin());
    for (size_t i = 0; i < size_t(ATS_ARRAY_SIZE); i++)
        commands_[i] = HostSoundStep(profile, playing_[i], sound_[i]);
}

FrameView HostCalls::View(size_t number, const World &world, const HandleCommand &driver,
                          const Happenings &happened) const
{
    return FrameView{number, state_.time, world.Elapsed(), state_.location, world.Distance(),
                     world.Segment(), state_.speed, returned_, applied_, driver, outputs_.Panel(),
                     outputs_.PreviousPanel(), outputs_.Sound(), outputs_.Commands(),
                     outputs_.Playing(), requests_, causesKnown_, happened};
}

int32_t HostCalls::Horn(int32_t horn)
{
    int32_t type = HornTypeFor(route_.profile, horn);
    plugin.HornBlow(type);
    return type;
}

bool HostCalls::Refusals(std::vector<AtsRefusal> &out)
{
    return causes_ && plugin.Refusals(out);
}

int32_t FrameSoundAfter(const FrameView &frame, int index)
{
    return frame.commands[index] == SOUND_ONCE ? SOUND_CONTINUE : frame.sound[index];
}
