/* The recorded calls told as a run's timeline tells a route's: the same
 * words, so that filters and the report read them alike. */
#include "replay/frames.h"

#include <algorithm>
#include <cmath>

#include "recorder/recording.h"
#include "run/causes.h"
#include "run/hostside.h"
#include "run/words.h"

// Keeps references to the route and the host and plain pointers to the observers, owning none of
// them: all must outlive this object.
ReplayFrames::ReplayFrames(const Route &route, PluginHost &host, bool causes,
                           std::vector<FrameObserver *> observers)
    : route_(route), host_(host), causes_(causes), observers_(std::move(observers))
{
}

/* What the driver did, with what a device refused of it. */
void ReplayFrames::Did(const std::string &what, bool refusable)
{
    std::string text = "driver: " + what;
    // causes_ is tested first, so the host is not asked for refusals when causes are off. Two
    // refusals A and B after power 3 give "driver: power 3 (A; B)".
    if (refusable && causes_ && host_.Refusals(refusals_) && !refusals_.empty()) {
        std::string refused;
        for (const AtsRefusal &r : refusals_)
            refused += (refused.empty() ? " (" : "; ") + RefusalText(r);
        text += refused + ")";
    }
    happened_.lines.push_back(text);
}

void ReplayFrames::Mark(const std::string &label)
{
    // Time and distance are those of the last frame, since calls are told before the frame they
    // lead up to.
    happened_.marks.push_back({distance_, elapsed_ / 1000.0, label});
}

void ReplayFrames::Call(const RecordedCall &call)
{
    // Lines and marks gather in happened_ until the next Frame hands them on. The three handle
    // calls also update driver_, which keeps its values from frame to frame.
    const int32_t v = call.value;
    switch (call.tag) {
    case rec::TAG_POWER:
        driver_.power = v;
        Did("power " + std::to_string(v), true);
        break;
    case rec::TAG_BRAKE:
        driver_.brake = v;
        Did("brake " + std::to_string(v), false);
        break;
    case rec::TAG_REVERSER:
        driver_.reverser = v;
        Did("reverser " + ReverserText(v), true);
        break;
    case rec::TAG_KEY_DOWN: Did("key " + HostKeyText(v) + " down", true); break;
    case rec::TAG_KEY_UP: Did("key " + HostKeyText(v) + " up", false); break;
    case rec::TAG_HORN: Did("horn (type " + std::to_string(v) + ")", false); break;
    case rec::TAG_DOOR_OPEN: Did("doors open", true); break;
    case rec::TAG_DOOR_CLOSE: Did("doors close", false); break;
    case rec::TAG_SIGNAL: happened_.lines.push_back("signal aspect " + std::to_string(v)); break;
    case rec::TAG_BEACON: {
        const ATS_BEACONDATA &b = call.beacon;
        // The meaning may be null; then the line ends after the optional value, without brackets.
        const char *meaning = BeaconMeaning(b.type);
        happened_.lines.push_back("beacon " + std::to_string(b.type) + " signal " +
                                  std::to_string(b.signal) + " optional " + std::to_string(b.optional) +
                                  (meaning ? std::string(" (") + meaning + ")" : ""));
        Mark(BeaconMark(b.type));
        break;
    }
    // An initialize before the first frame starts the run and leaves no line or mark.
    case rec::TAG_INITIALIZE:
        /* After the first frame: a jump or a restart, a new segment. */
        if (framed_) {
            initialised_ = true;
            Did("initialize " + std::to_string(v), false);
            Mark("initialize " + std::to_string(v));
        }
        break;
    default: break;
    }
}

void ReplayFrames::Frame(const RecordedCall &frame, const HandleCommand &handles)
{
    const ATS_VEHICLESTATE &state = frame.state;
    // The first frame of a new segment adds no time or distance, as the leap is not travel. After
    // a jump from 1000 ms to 500000 ms elapsed_ stays as it was, and a next frame at 500016 adds
    // 16.
    if (framed_ && initialised_) {
        segment_++;
    } else if (framed_) {
        // A clock that steps back adds nothing, while rolling backwards still counts as distance:
        // 120.0 to 119.5 adds 0.5 m.
        elapsed_ += std::max(0, state.time - lastTime_);
        distance_ += std::fabs(state.location - lastLocation_);
    }
    initialised_ = false;
    framed_ = true;
    // Stored on each frame, the first of a segment included, so that the next difference is
    // measured within the segment.
    lastTime_ = state.time;
    lastLocation_ = state.location;
    // Taken before the view is built, because the view reads its panels, sounds and commands from
    // outputs_.
    outputs_.Take(host_, route_.profile);
    bool causesKnown = causes_ && host_.Requests(requests_);
    FrameView view{number_,          state.time,         elapsed_,
                   state.location,   distance_,          segment_,
                   state.speed,      handles,            handles,
                   driver_,          outputs_.Panel(),   outputs_.PreviousPanel(),
                   outputs_.Sound(), outputs_.Commands(), outputs_.Playing(),
                   requests_,        causesKnown,        happened_};
    for (FrameObserver *observer : observers_)
        observer->OnFrame(view);
    // Cleared after the last observer has seen it, so an event is told with one frame, the first
    // that follows it.
    happened_ = {};
    number_++;
}

void ReplayFrames::End()
{
    for (FrameObserver *observer : observers_)
        observer->OnEnd();
}
