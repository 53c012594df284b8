/*
 * Turns a driver's action into calls on the plug-in, in one fixed order, and adds one line about
 * them to happened_. The brake, power and reverser set here are remembered as the driver left
 * them, and Handles gives them out. Actions for later wait in pending_ with a due time on the
 * world's elapsed clock. A key press queues its own release there, so the key stays down until
 * ApplyDue is called at or after that time.
 */
#include "run/controls.h"

#include <cmath>

#include "check/keyinfo.h"
#include "run/causes.h"
#include "run/words.h"

namespace {

// Rounds to the nearest millisecond; the cast alone would cut 289.9999 down to 289 instead of
// giving 290.
int32_t Milliseconds(double seconds) { return static_cast<int32_t>(std::lround(seconds * 1000)); }

} // namespace

Controls::Controls(const Route &route, HostCalls &host, World &world, Happenings &happened)
    : route_(route), host_(host), world_(world), happened_(happened)
{
}

HandleCommand Controls::Handles() const { return HandleCommand{brake_, power_, reverser_, 0}; }

/* A jump to a station as the simulator makes it: the plug-in is
 * initialised, the beacons on the way arrive, brake and power go to full
 * service and 0 (reported only if they change, the reverser not at all),
 * and the clock shows the station's time. */
std::string Controls::Jump(const Station &to)
{
    const Train &train = route_.train;
    PluginHost &plugin = host_.plugin;
    plugin.Initialize(train.initMode);
    std::string did = "jump to " + to.name + ": initialize " + std::to_string(train.initMode);
    world_.JumpTo(to.at);
    if (brake_ != train.brakeNotches) {
        brake_ = train.brakeNotches;
        plugin.SetBrake(brake_);
        did += ", brake " + std::to_string(brake_);
    }
    if (power_ != 0) {
        power_ = 0;
        plugin.SetPower(0);
        did += ", power 0";
    }
    world_.SetClock(to.time);
    world_.Mark(to.name);
    return did + ", clock " + Fixed(to.time, 2) + " s";
}

/* " (TPWS reset refused: ...)" for what the plug-in refused of the call
 * just made, where it tells. */
std::string Controls::Refused()
{
    // Refusals that the host cannot tell read the same as none: nothing is added to the line.
    if (!host_.Refusals(refusals_) || refusals_.empty())
        return "";
    std::string text;
    // The opening bracket comes with the first refusal only, so two of them read " (A; B)".
    for (const AtsRefusal &r : refusals_)
        text += (text.empty() ? " (" : "; ") + RefusalText(r);
    return text + ")";
}

// The order matters where an action holds several parts. A jump or restart comes first, so a brake
// of 4 in the same action replaces the full service that the jump set. Refused is asked straight
// after a call, before the next one, because it tells of the call just made.
void Controls::Apply(const DriverAction &a, const std::string &cause)
{
    PluginHost &plugin = host_.plugin;
    std::vector<std::string> did;
    if (a.jump)
        did.push_back(Jump(route_.stations[*a.jump]));
    if (a.restart)
        did.push_back(Jump(Station{"the start", route_.startLocation, route_.startTime}));
    if (a.initialize) {
        plugin.Initialize(*a.initialize);
        did.push_back("initialize " + std::to_string(*a.initialize));
    }
    if (a.reverser) {
        plugin.SetReverser(*a.reverser);
        reverser_ = *a.reverser;
        did.push_back("reverser " + ReverserText(*a.reverser) + Refused());
    }
    if (a.brake) {
        plugin.SetBrake(*a.brake);
        brake_ = *a.brake;
        did.push_back("brake " + std::to_string(*a.brake));
    }
    if (a.power) {
        plugin.SetPower(*a.power);
        power_ = *a.power;
        did.push_back("power " + std::to_string(*a.power) + Refused());
    }
    for (int32_t key : a.keysDown) {
        plugin.KeyDown(key);
        did.push_back("key " + HostKeyText(key) + " down" + Refused());
    }
    // A press is a key down now and a separate release later: held for 0.5 s from 12000 ms, it is
    // due at 12500 ms. The release is told as "driver", whatever caused the press.
    for (int32_t key : a.keyPresses) {
        plugin.KeyDown(key);
        did.push_back("key " + HostKeyText(key) + " pressed" + Refused());
        DriverAction release;
        release.keysUp.push_back(key);
        Later(release, a.hold, "driver");
    }
    for (int32_t key : a.keysUp) {
        plugin.KeyUp(key);
        did.push_back("key " + HostKeyText(key) + " up");
    }
    if (a.horn) {
        int32_t type = host_.Horn(*a.horn);
        did.push_back(std::string("horn ") + HornName(*a.horn) + " (type " + std::to_string(type) +
                      ")");
    }
    if (a.doors) {
        a.doors > 0 ? plugin.DoorOpen() : plugin.DoorClose();
        did.push_back(a.doors > 0 ? "doors open" : "doors close");
    }
    std::string text = cause + ":";
    // Compares addresses, not texts, so that an earlier entry with the same text as the last still
    // gets its comma. The loop must therefore take d by reference.
    for (const std::string &d : did)
        text += " " + d + (&d == &did.back() ? "" : ",");
    if (!a.note.empty()) {
        text += " (" + a.note + ")";
        world_.Mark(a.note);
    }
    happened_.lines.push_back(text);
}

void Controls::Later(const DriverAction &action, double seconds, const std::string &cause)
{
    pending_.push_back({world_.Elapsed() + Milliseconds(seconds), action, cause});
}

void Controls::ApplyDue()
{
    // The entry is copied and erased before Apply, which may itself add to pending_ and move its
    // storage. After an erase i stays, since the next entry has moved into its place. The size is
    // read again on each turn, so an entry added meanwhile is looked at in the same call.
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].due <= world_.Elapsed()) {
            Pending p = pending_[i];
            pending_.erase(pending_.begin() + static_cast<long>(i));
            Apply(p.action, p.cause);
        } else {
            i++;
        }
    }
}
