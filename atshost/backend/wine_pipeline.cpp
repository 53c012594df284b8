/* The Windows DLL under Wine in step with the native library, without
 * waiting for the DLL's answer to each call: the native library answers
 * the run at once, the calls stream to the bridge, and the DLL's answers
 * are compared with the native library's as they arrive. A difference
 * still stops the run naming its frame, a little later than it happened.
 * A run so takes about as long as the slower of the two, where waiting for
 * every answer took many times the native run. */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "backend/bridge_process.h"
#include "backend/bridge_protocol.h"
#include "backend/pluginhost.h"

namespace {

/* What the native library answered to a call the DLL has not yet answered. */
struct Awaited {
    uint8_t op;
    long frame; /* frames before it */
    ATS_VEHICLESTATE state;
    HandleCommand handles;
    int32_t version;
    std::array<int32_t, ATS_ARRAY_SIZE> panel, sound; /* after a frame */
};

/* Calls the DLL may be behind the native library; beyond it the run waits.
 * The calls go to the bridge in chunks of about this many bytes. */
const size_t MOST_AWAITED = 1024, OUT_CHUNK = 8192;

class PipelinedStep : public PluginHost {
public:
    PipelinedStep(const BridgeProcess &bridge, std::unique_ptr<PluginHost> native)
        : bridge_(bridge), native_(std::move(native)), panel_(ATS_ARRAY_SIZE, 0),
          sound_(ATS_ARRAY_SIZE, 0)
    {
        fcntl(bridge_.to, F_SETFL, fcntl(bridge_.to, F_GETFL) | O_NONBLOCK);
        fcntl(bridge_.from, F_SETFL, fcntl(bridge_.from, F_GETFL) | O_NONBLOCK);
    }
    ~PipelinedStep() override
    {
        uint8_t quit = OP_QUIT;
        out_.push_back(quit);
        try {
            Settle();
        } catch (const std::exception &) {
            /* Only an unloading run gets here with a difference unread. */
        }
        close(bridge_.to);
        close(bridge_.from);
        waitpid(bridge_.child, nullptr, 0);
    }

    void Load() override { Both(OP_LOAD, [](PluginHost &h) { h.Load(); }); }
    void Dispose() override
    {
        Both(OP_DISPOSE, [](PluginHost &h) { h.Dispose(); });
        Settle();
    }
    int32_t GetPluginVersion() override
    {
        Awaited expect = {};
        expect.version = native_->GetPluginVersion();
        Send(OP_VERSION, NoPayload(), std::move(expect));
        return expect.version;
    }
    void SetVehicleSpec(const ATS_VEHICLESPEC &spec) override
    {
        Both(OP_VEHICLE_SPEC, [&](PluginHost &h) { h.SetVehicleSpec(spec); }, spec);
    }
    void Initialize(int32_t mode) override
    {
        Both(OP_INITIALIZE, [&](PluginHost &h) { h.Initialize(mode); }, mode);
    }
    HandleCommand Elapse(const ATS_VEHICLESTATE &state) override
    {
        Awaited expect = {};
        expect.state = state;
        expect.handles = native_->Elapse(state);
        std::copy(native_->Panel(), native_->Panel() + ATS_ARRAY_SIZE, expect.panel.begin());
        std::copy(native_->Sound(), native_->Sound() + ATS_ARRAY_SIZE, expect.sound.begin());
        HandleCommand handles = expect.handles;
        Send(OP_ELAPSE, state, std::move(expect));
        frame_++;
        return handles;
    }
    void SetPower(int32_t n) override { Both(OP_POWER, [&](PluginHost &h) { h.SetPower(n); }, n); }
    void SetBrake(int32_t n) override { Both(OP_BRAKE, [&](PluginHost &h) { h.SetBrake(n); }, n); }
    void SetReverser(int32_t p) override
    {
        Both(OP_REVERSER, [&](PluginHost &h) { h.SetReverser(p); }, p);
    }
    void KeyDown(int32_t k) override { Both(OP_KEY_DOWN, [&](PluginHost &h) { h.KeyDown(k); }, k); }
    void KeyUp(int32_t k) override { Both(OP_KEY_UP, [&](PluginHost &h) { h.KeyUp(k); }, k); }
    void HornBlow(int32_t t) override { Both(OP_HORN, [&](PluginHost &h) { h.HornBlow(t); }, t); }
    void DoorOpen() override { Both(OP_DOOR_OPEN, [](PluginHost &h) { h.DoorOpen(); }); }
    void DoorClose() override { Both(OP_DOOR_CLOSE, [](PluginHost &h) { h.DoorClose(); }); }
    void SetSignal(int32_t a) override { Both(OP_SIGNAL, [&](PluginHost &h) { h.SetSignal(a); }, a); }
    void SetBeaconData(const ATS_BEACONDATA &b) override
    {
        Both(OP_BEACON, [&](PluginHost &h) { h.SetBeaconData(b); }, b);
    }
    void NewArrays(int32_t panelFill, int32_t soundFill) override
    {
        int32_t fills[2] = {panelFill, soundFill};
        Both(OP_NEW_ARRAYS, [&](PluginHost &h) { h.NewArrays(panelFill, soundFill); }, fills);
    }
    void SetPanel(int index, int32_t value) override
    {
        int32_t write[2] = {index, value};
        Both(OP_SET_PANEL, [&](PluginHost &h) { h.SetPanel(index, value); }, write);
    }
    void SetSound(int index, int32_t value) override
    {
        int32_t write[2] = {index, value};
        Both(OP_SET_SOUND, [&](PluginHost &h) { h.SetSound(index, value); }, write);
    }
    const int32_t *Panel() const override { return native_->Panel(); }
    const int32_t *Sound() const override { return native_->Sound(); }
    bool Requests(std::vector<AtsRequest> &out) override { return native_->Requests(out); }
    bool Refusals(std::vector<AtsRefusal> &out) override { return native_->Refusals(out); }
    std::string Backend() const override { return bridge_.pointerBits == 64 ? "wine64" : "wine"; }

    /* Every call answered by the DLL and compared. */
    void Settle() override
    {
        while (!out_.empty() || !awaited_.empty())
            Exchange(true);
    }

private:
    struct NoPayload {};

    template <typename Call, typename T = NoPayload>
    void Both(BridgeOp op, Call call, const T &payload = T())
    {
        call(*native_);
        Send(op, payload);
    }

    /* The call goes out with what the native library answered to it. */
    template <typename T = NoPayload>
    void Send(BridgeOp op, const T &payload = T(), Awaited expect = {})
    {
        out_.push_back(op);
        if (!std::is_same<T, NoPayload>::value) {
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&payload);
            out_.insert(out_.end(), bytes, bytes + sizeof payload);
        }
        expect.op = op;
        expect.frame = frame_;
        awaited_.push_back(std::move(expect));
        /* The calls go out in chunks and the answers are read as they come;
         * the run waits only when it is far ahead. */
        if (out_.size() >= OUT_CHUNK)
            Exchange(false);
        while (awaited_.size() > MOST_AWAITED)
            Exchange(true);
    }

    /* Writes what the bridge can take and reads what it has answered; with
     * wait, blocks until one of them moves. */
    void Exchange(bool wait)
    {
        pollfd fds[2] = {{bridge_.to, short(out_.empty() ? 0 : POLLOUT), 0},
                         {bridge_.from, POLLIN, 0}};
        int ready = poll(fds, 2, wait ? 30000 : 0);
        if (ready < 0 && errno != EINTR)
            Fail("cannot wait for the Wine bridge");
        if (ready == 0 && wait)
            Fail("the Wine bridge stopped answering: the DLL may have crashed");
        if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))
            WriteSome();
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP))
            ReadSome();
    }

    void WriteSome()
    {
        ssize_t put = write(bridge_.to, out_.data(), out_.size());
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            Fail("the Wine bridge stopped reading: the DLL may have crashed");
        if (put > 0)
            out_.erase(out_.begin(), out_.begin() + put);
    }

    void ReadSome()
    {
        uint8_t chunk[64 * 1024];
        ssize_t got = read(bridge_.from, chunk, sizeof chunk);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            Fail("the Wine bridge stopped answering: the DLL may have crashed");
        if (got > 0)
            in_.insert(in_.end(), chunk, chunk + got);
        size_t used = 0;
        while (!awaited_.empty() && Answered(used)) {
        }
        in_.erase(in_.begin(), in_.begin() + static_cast<long>(used));
    }

    /* One whole answer at in_[used], applied and compared; false when it
     * has not all arrived. */
    bool Answered(size_t &used)
    {
        size_t at = used;
        BridgeReply reply;
        if (!Take(at, &reply, sizeof reply))
            return false;
        std::vector<BridgeChange> panel, sound;
        if (!TakeChanges(at, panel) || !TakeChanges(at, sound))
            return false;
        used = at;
        for (const BridgeChange &c : panel)
            panel_[c.index] = c.value;
        for (const BridgeChange &c : sound)
            sound_[c.index] = c.value;
        Awaited a = std::move(awaited_.front());
        awaited_.pop_front();
        if (reply.status == BRIDGE_FLOAT_STATE_CHANGED)
            Fail("the DLL did not give the host's floating-point state back");
        if (reply.status != 0)
            Fail("the Wine bridge refused an operation");
        if (a.op == OP_VERSION)
            Compare(a, "the interface version", reply.version, a.version);
        if (a.op == OP_ELAPSE)
            CompareFrame(a, reply.handles);
        return true;
    }

    bool Take(size_t &at, void *out, size_t size) const
    {
        if (in_.size() - at < size)
            return false;
        memcpy(out, in_.data() + at, size);
        at += size;
        return true;
    }

    bool TakeChanges(size_t &at, std::vector<BridgeChange> &changes) const
    {
        uint16_t count = 0;
        if (!Take(at, &count, sizeof count))
            return false;
        changes.resize(count);
        return count == 0 || Take(at, changes.data(), count * sizeof(BridgeChange));
    }

    void CompareFrame(const Awaited &a, const HandleCommand &dll)
    {
        Compare(a, "brake", dll.brake, a.handles.brake);
        Compare(a, "power", dll.power, a.handles.power);
        Compare(a, "reverser", dll.reverser, a.handles.reverser);
        Compare(a, "constant speed", dll.constantSpeed, a.handles.constantSpeed);
        /* The arrays alike as a whole first: the message only for an element
         * that differs. */
        if (std::equal(a.panel.begin(), a.panel.end(), panel_.begin()) &&
            std::equal(a.sound.begin(), a.sound.end(), sound_.begin()))
            return;
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            Compare(a, "panel " + std::to_string(i), panel_[size_t(i)], a.panel[size_t(i)]);
            Compare(a, "sound " + std::to_string(i), sound_[size_t(i)], a.sound[size_t(i)]);
        }
    }

    /* The message says the frame as the in-step host that waits says it. */
    void Compare(const Awaited &a, const std::string &what, int32_t dll, int32_t native) const
    {
        if (dll == native)
            return;
        char where[96];
        snprintf(where, sizeof where, "frame %ld at %.3f s, %.1f m", a.frame + (a.op == OP_ELAPSE),
                 a.state.time / 1000.0, a.state.location);
        throw StepMismatch(std::string(where) + ": " + what + " is " + std::to_string(dll) +
                           " from the " + Backend() + " DLL but " + std::to_string(native) +
                           " from the native library");
    }

    [[noreturn]] void Fail(const char *what) const { throw std::runtime_error(what); }

    BridgeProcess bridge_;
    std::unique_ptr<PluginHost> native_;
    std::vector<uint8_t> out_, in_;
    std::deque<Awaited> awaited_;
    std::vector<int32_t> panel_, sound_; /* the DLL's arrays as it answered */
    long frame_ = 0;
};

} // namespace

std::unique_ptr<PluginHost> InStepUnderWine(const std::string &bridgePath, const std::string &dllPath,
                                            std::unique_ptr<PluginHost> native, std::string &error)
{
    BridgeProcess bridge;
    if (!StartBridge(bridgePath, dllPath, true, bridge, error))
        return nullptr;
    return std::unique_ptr<PluginHost>(new PipelinedStep(bridge, std::move(native)));
}
