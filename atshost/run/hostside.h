/* What a simulator does with the plug-in's outputs and with the driver's
 * horn, where the plug-in can tell the simulators apart: the sound
 * commands, the horn numbering, the handles it returns, the unload. */
#pragma once
#include <cstdint>
#include <string>

#include "backend/pluginhost.h"
#include "run/route.h"

/* "Continue": the host's own mark on a one-shot it has started. */
enum { SOUND_CONTINUE = 2 };

/* One sound element as the host plays it. */
struct HostSound {
    int32_t lastSeen = 0; /* the host's copy starts at 0, as its array does */
    bool looping = false;
    int32_t volume = 0;   /* the loop's value, -9999 ... 0 */
};

enum SoundCommand {
    SOUND_NOTHING,
    SOUND_ONCE,   /* a new one-shot started; the host writes "continue" back */
    SOUND_LOOP,   /* a loop started */
    SOUND_VOLUME, /* the loop goes on at another volume */
    SOUND_STOP,   /* the loop stopped */
    SOUND_INVALID /* a value the host does not know */
};

/* What the host does in this frame with the value the plug-in left in the
 * element. BVE 4 plays what the element says; openBVE acts only on a value
 * that differs from the last frame's, so a loop standing from the start
 * is never heard. */
SoundCommand HostSoundStep(HostProfile profile, HostSound &sound, int32_t value);
/* "loop at 50 %", for the timeline. */
std::string SoundCommandText(SoundCommand command, int32_t value);

/* The number HornBlow is given for a horn: BVE 4's 0, 1, 2 or openBVE's 1, 2, 3. */
int32_t HornTypeFor(HostProfile profile, int32_t horn);

/* The handles the host applies to the train: a value the plug-in returns
 * out of range is replaced by the driver's (openBVE; the brake passes
 * unchecked there) or held at the nearest end of the range (BVE 4). */
HandleCommand AppliedHandles(HostProfile profile, const HandleCommand &returned,
                             const HandleCommand &driver, int32_t brakeNotches,
                             int32_t powerNotches);

/* The end of a run: BVE 4 calls Dispose, openBVE frees the library without. */
void UnloadPlugin(PluginHost &host, HostProfile profile);
