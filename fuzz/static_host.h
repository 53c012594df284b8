/* The plug-in linked into the program, driven like a host drives the DLL,
 * with the host's arrays fenced in: each array lies between guard regions,
 * and the host remembers which array the plug-in may write at the moment,
 * so that any write outside the plug-in's current arrays is caught. */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "atshost/backend/pluginhost.h"

class StaticHost : public PluginHost {
public:
    StaticHost() { NewArrays(0, 0); }

    void Load() override;
    void Dispose() override;
    int32_t GetPluginVersion() override;
    void SetVehicleSpec(const ATS_VEHICLESPEC &spec) override;
    void Initialize(int32_t mode) override;
    HandleCommand Elapse(const ATS_VEHICLESTATE &state) override;
    void SetPower(int32_t notch) override;
    void SetBrake(int32_t notch) override;
    void SetReverser(int32_t position) override;
    void KeyDown(int32_t key) override;
    void KeyUp(int32_t key) override;
    void HornBlow(int32_t hornType) override;
    void DoorOpen() override;
    void DoorClose() override;
    void SetSignal(int32_t aspect) override;
    void SetBeaconData(const ATS_BEACONDATA &beacon) override;

    void NewArrays(int32_t panelFill, int32_t soundFill) override;
    void ContinuePlayedSounds() override;
    const int32_t *Panel() const override { return arrays_.back()->panel.Data(); }
    const int32_t *Sound() const override { return arrays_.back()->sound.Data(); }
    void SetSound(int index, int32_t value) override;
    std::string Backend() const override { return "static"; }

    /* Empty, or what went wrong in the arrays since the last check. */
    std::string CheckArrays();

private:
    class FencedArray {
    public:
        explicit FencedArray(int32_t fill);
        int32_t *Data() { return block_.data() + GUARD; }
        const int32_t *Data() const { return block_.data() + GUARD; }
        bool GuardsIntact() const;
        /* The first element changed since the last Keep, or -1. */
        int Changed() const;
        void Keep();

    private:
        static const int GUARD = 64;
        std::vector<int32_t> block_;
        std::vector<int32_t> kept_;
    };
    struct ArrayPair {
        FencedArray panel, sound;
        ArrayPair(int32_t panelFill, int32_t soundFill) : panel(panelFill), sound(soundFill) {}
    };

    /* Every pair the host ever passed stays allocated, as a host keeps them. */
    std::vector<std::unique_ptr<ArrayPair>> arrays_;
    /* The pair the plug-in adopted at its last frame; -1 while it writes
     * into its own arrays (after Load and every initialisation). */
    int writable_ = -1;
};

/* Whether the plug-in has had its first vehicle data, which it
 * remembers for the life of the program. */
bool StaticPluginHasSpec();
