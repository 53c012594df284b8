/*
 * Reproduces how the two simulators treat what a plug-in hands back: sound values, handle
 * positions and the final unload. HostSoundStep compares an element's value with the HostSound
 * kept from the previous frame, updates that state and returns the command to report, so it needs
 * one HostSound per element and calls in frame order. The other functions keep no state and differ
 * only by profile.
 */
#include "run/hostside.h"

#include <algorithm>

SoundCommand HostSoundStep(HostProfile profile, HostSound &sound, int32_t value)
{
    bool changed = value != sound.lastSeen;
    // A one-shot is remembered as "continue", the mark the host writes back. A plug-in that writes
    // "once" again next frame therefore counts as a change and starts the sound anew.
    sound.lastSeen = value == SoundPlayOnce ? SOUND_CONTINUE : value;
    if (profile == PROFILE_OPENBVE && !changed)
        return SOUND_NOTHING;
    if (value == SoundStop) {
        if (!sound.looping)
            return SOUND_NOTHING;
        sound.looping = false;
        return SOUND_STOP;
    }
    if (value >= SoundStop + 1 && value <= SoundPlayLooping) {
        // A loop left standing at the same value is no new command, even for BVE 4, which gets
        // past the check for a change.
        if (sound.looping && sound.volume == value)
            return SOUND_NOTHING;
        bool was = sound.looping;
        sound.looping = true;
        sound.volume = value;
        return was ? SOUND_VOLUME : SOUND_LOOP;
    }
    if (value == SoundPlayOnce)
        return SOUND_ONCE;
    // An unknown value is reported in the frame it appears and stays quiet while it stands.
    if (value == SOUND_CONTINUE || !changed)
        return SOUND_NOTHING;
    return SOUND_INVALID;
}

std::string SoundCommandText(SoundCommand command, int32_t value)
{
    // Volumes run from -9999 to 0, so -5000 gives 50 % and 0 gives 100 %; the division drops
    // fractions.
    std::string percent = std::to_string((value - SoundStop) / 100) + " %";
    switch (command) {
    case SOUND_ONCE: return "plays once";
    case SOUND_LOOP: return value == SoundPlayLooping ? "loop" : "loop at " + percent;
    case SOUND_VOLUME: return "volume " + percent;
    case SOUND_STOP: return "stop";
    case SOUND_INVALID: return std::to_string(value) + " (no sound command: ignored)";
    case SOUND_NOTHING: break;
    }
    return "";
}

int32_t HornTypeFor(HostProfile profile, int32_t horn)
{
    return profile == PROFILE_OPENBVE ? horn + 1 : horn;
}

namespace {

int32_t Applied(HostProfile profile, int32_t value, int32_t driver, int32_t min, int32_t max)
{
    // With 5 power notches and the driver at 3, a returned 9 becomes 3 in openBVE and 5 in BVE 4.
    if (value >= min && value <= max)
        return value;
    return profile == PROFILE_OPENBVE ? driver : std::clamp(value, min, max);
}

} // namespace

HandleCommand AppliedHandles(HostProfile profile, const HandleCommand &returned,
                             const HandleCommand &driver, int32_t brakeNotches,
                             int32_t powerNotches)
{
    HandleCommand applied = returned;
    applied.reverser = Applied(profile, returned.reverser, driver.reverser, -1, 1);
    applied.power = Applied(profile, returned.power, driver.power, 0, powerNotches);
    // The upper end is one above the service notches, which is the emergency position.
    if (profile == PROFILE_BVE4)
        applied.brake = std::clamp(returned.brake, 0, brakeNotches + 1);
    return applied;
}

void UnloadPlugin(PluginHost &host, HostProfile profile)
{
    if (profile == PROFILE_BVE4)
        host.Dispose();
}
