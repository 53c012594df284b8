/* Two plug-ins in step: the Windows DLL gives the truth (under Wine, or on
 * Windows in the host's process), the plug-in's code runs the same calls
 * beside it and tells the causes (the native library, or on Windows the
 * code linked into the host). Any frame in which the two differ stops the
 * run: every route run so is then a differential test of the two builds. */
#include <cstdio>
#include <stdexcept>

#include "backend/pluginhost.h"

namespace {

// Drives two plug-ins as one host. Each call goes to the truth and then to the companion, and each
// of the two writes into arrays of its own. Only Elapse compares them, so a difference that
// another call causes shows at the next frame. The first difference throws StepMismatch. Answers
// come from the truth, except the causes, which only the companion is asked for.
class LockstepHost : public PluginHost {
public:
    LockstepHost(std::unique_ptr<PluginHost> truth, std::unique_ptr<PluginHost> companion)
        : truth_(std::move(truth)), companion_(std::move(companion))
    {
    }

    void Load() override { Both([](PluginHost &h) { h.Load(); }); }
    void Dispose() override { Both([](PluginHost &h) { h.Dispose(); }); }
    // The companion is asked only so that both see the same sequence of calls; its answer is
    // dropped, not compared.
    int32_t GetPluginVersion() override
    {
        companion_->GetPluginVersion();
        return truth_->GetPluginVersion();
    }
    void SetVehicleSpec(const ATS_VEHICLESPEC &spec) override
    {
        Both([&](PluginHost &h) { h.SetVehicleSpec(spec); });
    }
    void Initialize(int32_t mode) override { Both([&](PluginHost &h) { h.Initialize(mode); }); }
    // Both sides get the same state and both finish the frame before anything is compared. The
    // count rises first, so the first Elapse is reported as frame 1. Handles are checked before
    // arrays, and the first difference ends the check, so later ones in the same frame go
    // unreported.
    HandleCommand Elapse(const ATS_VEHICLESTATE &state) override
    {
        HandleCommand truth = truth_->Elapse(state);
        HandleCommand companion = companion_->Elapse(state);
        frame_++;
        Compare("brake", truth.brake, companion.brake, state);
        Compare("power", truth.power, companion.power, state);
        Compare("reverser", truth.reverser, companion.reverser, state);
        Compare("constant speed", truth.constantSpeed, companion.constantSpeed, state);
        /* The element's name is made only for one that differs. */
        for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
            if (truth_->Panel()[i] != companion_->Panel()[i])
                Compare("panel " + std::to_string(i), truth_->Panel()[i], companion_->Panel()[i], state);
            if (truth_->Sound()[i] != companion_->Sound()[i])
                Compare("sound " + std::to_string(i), truth_->Sound()[i], companion_->Sound()[i], state);
        }
        return truth;
    }
    void SetPower(int32_t notch) override { Both([&](PluginHost &h) { h.SetPower(notch); }); }
    void SetBrake(int32_t notch) override { Both([&](PluginHost &h) { h.SetBrake(notch); }); }
    void SetReverser(int32_t position) override
    {
        Both([&](PluginHost &h) { h.SetReverser(position); });
    }
    void KeyDown(int32_t key) override { Both([&](PluginHost &h) { h.KeyDown(key); }); }
    void KeyUp(int32_t key) override { Both([&](PluginHost &h) { h.KeyUp(key); }); }
    void HornBlow(int32_t hornType) override { Both([&](PluginHost &h) { h.HornBlow(hornType); }); }
    void DoorOpen() override { Both([](PluginHost &h) { h.DoorOpen(); }); }
    void DoorClose() override { Both([](PluginHost &h) { h.DoorClose(); }); }
    void SetSignal(int32_t aspect) override { Both([&](PluginHost &h) { h.SetSignal(aspect); }); }
    void SetBeaconData(const ATS_BEACONDATA &beacon) override
    {
        Both([&](PluginHost &h) { h.SetBeaconData(beacon); });
    }
    void NewArrays(int32_t panelFill, int32_t soundFill) override
    {
        Both([&](PluginHost &h) { h.NewArrays(panelFill, soundFill); });
    }
    const int32_t *Panel() const override { return truth_->Panel(); }
    const int32_t *Sound() const override { return truth_->Sound(); }
    void SetPanel(int index, int32_t value) override
    {
        Both([&](PluginHost &h) { h.SetPanel(index, value); });
    }
    void SetSound(int index, int32_t value) override
    {
        Both([&](PluginHost &h) { h.SetSound(index, value); });
    }
    bool Requests(std::vector<AtsRequest> &out) override { return companion_->Requests(out); }
    bool Refusals(std::vector<AtsRefusal> &out) override { return companion_->Refusals(out); }
    std::string Backend() const override { return truth_->Backend(); }

private:
    // Runs the call twice, truth first, so a lambda must not use up what it captures. If the truth
    // throws, the companion never gets the call.
    template <typename Call> void Both(Call call)
    {
        call(*truth_);
        call(*companion_);
    }

    // Returns silently on equal values. Otherwise the time in milliseconds is turned into seconds:
    // time 12345 at location 678.9 in the seventh frame reads "frame 7 at 12.345 s, 678.9 m",
    // followed by the element and both values.
    void Compare(const std::string &what, int32_t truth, int32_t companion,
                 const ATS_VEHICLESTATE &state) const
    {
        if (truth == companion)
            return;
        // snprintf cuts a longer text to 95 characters and the closing null.
        char where[96];
        snprintf(where, sizeof where, "frame %ld at %.3f s, %.1f m", frame_, state.time / 1000.0,
                 state.location);
        throw StepMismatch(std::string(where) + ": " + what + " is " +
                                 std::to_string(truth) + " from the " + truth_->Backend() +
                                 " DLL but " + std::to_string(companion) + " from " +
                                 (companion_->Backend() == "linked"
                                      ? "the plug-in's code in atshost.exe"
                                      : "the native library"));
    }

    // Both are owned here and are used without a null check. Members are destroyed in reverse
    // order, so the companion goes first.
    std::unique_ptr<PluginHost> truth_, companion_;
    // Counts the Elapse calls over the host's whole life; Load and Initialize do not set it back.
    long frame_ = 0;
};

} // namespace

// Takes over both hosts, neither of which may be null.
std::unique_ptr<PluginHost> InStep(std::unique_ptr<PluginHost> truth,
                                   std::unique_ptr<PluginHost> companion)
{
    return std::unique_ptr<PluginHost>(new LockstepHost(std::move(truth), std::move(companion)));
}
