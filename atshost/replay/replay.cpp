/* Replaying a recording: the simulator's calls again, the host's own writes
 * into its arrays where it made them, and after each frame and each call
 * that wrote into the host's arrays, the plug-in's answers against the
 * recorded ones. */
#include "replay/replay.h"

#include <vector>

#include "recorder/recording.h"
#include "run/runner.h"

namespace {

// Keeps two pairs of arrays side by side: the host's, which the plug-in really writes, and a copy
// built only from the recorded writes. Wherever the two disagree after a call, the plug-in behaved
// differently from the recording.
class Replayer {
public:
    Replayer(RecordingReader &reader, PluginHost &host, const ReplayOptions &options)
        : reader_(reader), host_(host), options_(options), panel_(ATS_ARRAY_SIZE, 0),
          sound_(ATS_ARRAY_SIZE, 0)
    {
    }

    ReplayResult Go()
    {
        RecordedCall call;
        while (reader_.Next(call)) {
            // A record of writes belongs to the call before it, so it has to reach the recorded
            // arrays before they are compared. Any other record shows that no more writes of that
            // call will come.
            if (call.tag != rec::TAG_WRITES)
                CompareAfterCall();
            if (!Make(call))
                break;
        }
        // When the file ends without an end record, the last call is still waiting for its
        // comparison. After an end record it has been made already and this one does nothing.
        if (!stopped_) {
            CompareAfterCall();
            result_.error = reader_.Error();
        }
        return result_;
    }

private:
    /* Makes the call; false once the replay stops. */
    bool Make(const RecordedCall &call)
    {
        switch (call.tag) {
        case rec::TAG_LOAD: host_.Load(); break;
        case rec::TAG_DISPOSE: host_.Dispose(); break;
        case rec::TAG_VERSION:
            if (host_.GetPluginVersion() != call.value)
                return Differ("GetPluginVersion gives another version than recorded");
            break;
        case rec::TAG_SPEC: host_.SetVehicleSpec(call.spec); break;
        case rec::TAG_INITIALIZE: host_.Initialize(call.value); break;
        case rec::TAG_CONFIG:
            if (options_.writeConfig)
                options_.writeConfig(call.configExists ? &call.config : nullptr);
            break;
        case rec::TAG_ELAPSE: return Frame(call);
        // Only the recorded copy changes here: the plug-in has already made its own writes into
        // the host's arrays during the call.
        case rec::TAG_WRITES:
            Apply(call.pluginPanel, panel_);
            Apply(call.pluginSound, sound_);
            break;
        case rec::TAG_HOST_WRITES: HostWrites(call); break;
        case rec::TAG_POWER: host_.SetPower(call.value); break;
        case rec::TAG_BRAKE: host_.SetBrake(call.value); break;
        case rec::TAG_REVERSER: host_.SetReverser(call.value); break;
        case rec::TAG_KEY_DOWN: host_.KeyDown(call.value); break;
        case rec::TAG_KEY_UP: host_.KeyUp(call.value); break;
        case rec::TAG_HORN: host_.HornBlow(call.value); break;
        case rec::TAG_DOOR_OPEN: host_.DoorOpen(); break;
        case rec::TAG_DOOR_CLOSE: host_.DoorClose(); break;
        case rec::TAG_SIGNAL: host_.SetSignal(call.value); break;
        case rec::TAG_BEACON: host_.SetBeaconData(call.beacon); break;
        case rec::TAG_END: return false;
        }
        if (options_.onCall)
            options_.onCall(call);
        /* The call's writes, if any, follow it: compared at the next call. */
        if (framed_ && call.tag != rec::TAG_CONFIG && call.tag != rec::TAG_WRITES &&
            call.tag != rec::TAG_HOST_WRITES) {
            // Before the first frame the plug-in has been given no arrays, so there is nothing to
            // compare. Configurations and lists of writes are not calls of the plug-in and must
            // not take the place of the call that is named in the message.
            compareDue_ = true;
            lastCall_ = call.tag;
        }
        return true;
    }

    /* The host's own writes, into its arrays as into the recorded ones. */
    void HostWrites(const RecordedCall &call)
    {
        // Both pairs of arrays get the same values, or the host's own writes would show up as
        // differences of the plug-in.
        for (const ElementWrite &w : call.hostPanel)
            host_.SetPanel(w.index, w.value);
        for (const ElementWrite &w : call.hostSound)
            host_.SetSound(w.index, w.value);
        Apply(call.hostPanel, panel_);
        Apply(call.hostSound, sound_);
    }

    static void Apply(const std::vector<ElementWrite> &writes, std::vector<int32_t> &array)
    {
        // Applied in recorded order, so the last of several writes to one element stays.
        for (const ElementWrite &w : writes)
            array[w.index] = w.value;
    }

    bool Frame(const RecordedCall &call)
    {
        // Kept beyond the frame: a difference found after a later key or beacon is reported with
        // the time and place of the last frame.
        state_ = call.state;
        /* Arrays new to the plug-in: the first frame's are new to it in any
         * case; later ones are passed anew, both together. */
        bool fresh = call.flags & (rec::FRAME_NEW_PANEL | rec::FRAME_NEW_SOUND);
        if (fresh) {
            if (framed_)
                host_.NewArrays(0, 0);
            // New arrays start at 0 on the recorded side too; the host writes of this same frame
            // then fill them.
            std::fill(panel_.begin(), panel_.end(), 0);
            std::fill(sound_.begin(), sound_.end(), 0);
        }
        // These come before Elapse because the plug-in may read what the host put into the arrays.
        HostWrites(call);
        HandleCommand handles = host_.Elapse(call.state);
        // The recorded answer is applied only after the plug-in has given its own, so that both
        // sides stand at the end of the same frame.
        Apply(call.pluginPanel, panel_);
        Apply(call.pluginSound, sound_);
        framed_ = true;
        compareDue_ = false;
        std::string what = HandlesDiffer(handles, call.handles) + ArraysDiffer();
        // Counted before any difference is told, as Differ() takes one off to get the frame's
        // number from 0.
        result_.frames++;
        if (options_.onFrame)
            options_.onFrame(call, handles);
        return what.empty() || Differ(what);
    }

    /* After an event between frames: its writes into the host's arrays. */
    void CompareAfterCall()
    {
        if (!compareDue_ || stopped_)
            return;
        compareDue_ = false;
        std::string what = ArraysDiffer();
        if (!what.empty())
            Differ("after " + RecordedCallName(lastCall_) + ": " + what);
    }

    // The names and the two lists of values run in parallel: a new handle needs its entry at the
    // same place in all three, and the loop's bound raised.
    static std::string HandlesDiffer(const HandleCommand &now, const HandleCommand &then)
    {
        std::string what;
        const char *names[] = {"brake", "power", "reverser", "constant speed"};
        const int32_t a[] = {now.brake, now.power, now.reverser, now.constantSpeed};
        const int32_t b[] = {then.brake, then.power, then.reverser, then.constantSpeed};
        for (int i = 0; i < 4; i++)
            if (a[i] != b[i])
                what += std::string(what.empty() ? "" : "; ") + names[i] + " " + std::to_string(a[i]) +
                        " (recorded " + std::to_string(b[i]) + ")";
        return what;
    }

    // Looks at every element of both arrays, not only those just written, so a write that the
    // plug-in makes now and did not make then is found as well.
    std::string ArraysDiffer() const
    {
        std::string what;
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            if (host_.Panel()[i] != panel_[i])
                what += std::string(what.empty() ? "" : "; ") + "panel " + std::to_string(i) + " = " +
                        std::to_string(host_.Panel()[i]) + " (recorded " + std::to_string(panel_[i]) + ")";
            if (host_.Sound()[i] != sound_[i])
                what += std::string(what.empty() ? "" : "; ") + "sound " + std::to_string(i) + " " +
                        SoundText(host_.Sound()[i]) + " (recorded " + SoundText(sound_[i]) + ")";
        }
        return what;
    }

    /* A difference: false when the replay stops there. From then on the
     * recorded arrays are the replayed ones, so that each difference is
     * told once, where it arises. */
    bool Differ(const std::string &what)
    {
        result_.differences++;
        // With three frames made this gives 2, the third counted from 0. A difference before the
        // first frame, such as another version, is reported at frame 0.
        size_t frame = result_.frames ? result_.frames - 1 : 0;
        if (options_.onDifference)
            options_.onDifference({frame, state_.time, state_.location, what});
        // If panel 12 is 1 where 0 was recorded, the recorded copy becomes 1 as well, and the next
        // frame tells nothing about it unless one of the sides changes it again.
        panel_.assign(host_.Panel(), host_.Panel() + ATS_ARRAY_SIZE);
        sound_.assign(host_.Sound(), host_.Sound() + ATS_ARRAY_SIZE);
        stopped_ = !options_.goOn;
        return !stopped_;
    }

    // The reader, the host and the options are held by reference and must outlive the replay.
    RecordingReader &reader_;
    PluginHost &host_;
    const ReplayOptions &options_;
    std::vector<int32_t> panel_, sound_; /* the host's arrays as recorded */
    ATS_VEHICLESTATE state_ = {};
    bool framed_ = false, compareDue_ = false, stopped_ = false;
    uint8_t lastCall_ = 0; /* the call whose writes are compared next */
    ReplayResult result_;
};

} // namespace

ReplayResult Replay(RecordingReader &reader, PluginHost &host, const ReplayOptions &options)
{
    return Replayer(reader, host, options).Go();
}

// Reads the records without any plug-in. The reader is used up by this and cannot go back, so a
// replay afterwards needs a reader of its own.
RecordingSummary SummariseRecording(RecordingReader &reader)
{
    RecordingSummary s;
    s.program = reader.HostProgram();
    s.pointerBytes = reader.PointerBytes();
    RecordedCall call;
    bool framed = false;
    while (reader.Next(call)) {
        s.calls++;
        switch (call.tag) {
        case rec::TAG_ELAPSE:
            // Only forward steps between frames count: clocks of 1000, 1500, 1000 and 1200 ms give
            // 0.5 + 0.2 = 0.7 s. The first frame has no step before it.
            if (!framed) {
                s.firstTime = call.state.time;
                s.firstLocation = call.state.location;
            } else if (call.state.time > s.lastTime)
                s.runSeconds += (call.state.time - s.lastTime) / 1000.0;
            s.lastTime = call.state.time;
            s.lastLocation = call.state.location;
            framed = true;
            s.frames++;
            break;
        case rec::TAG_INITIALIZE:
            s.initialisations++;
            // Adds one only when a frame has come before; the initialisation at the start counts
            // as such but not as a jump.
            s.jumps += framed;
            break;
        case rec::TAG_CONFIG: s.configurations++; break;
        case rec::TAG_DISPOSE: s.disposed = true; break;
        case rec::TAG_END: s.endReason = call.endReason; break;
        default: break;
        }
    }
    // After a fault the figures still hold for the calls read up to it.
    s.error = reader.Error();
    return s;
}
