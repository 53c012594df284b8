/*
 * Forwards the host's calls to the plug-in's global functions, each inside a PluginCall scope so
 * that its allocations are counted, and finds stray writes by comparing the arrays with kept
 * copies. Elapse passes the newest pair and makes it the writable one; Load, Initialize and the
 * program's first SetVehicleSpec withdraw it. CheckArrays judges by that state and then renews the
 * writable pair's copies, so it has to run after a frame before a call that withdraws the pair, or
 * the frame's own writes count as stray.
 */
#include "static_host.h"

#include <cstdio>
#include <cstring>

#include "heap_meter.h"

namespace {

// Kept outside the class because the linked plug-in's state outlives any one StaticHost: a second
// host's first specification is not the plug-in's first.
bool specSeen = false;

// Differs for each index (3 gives 0x5A5A0003), so guard values copied to another place show up
// too.
int32_t GuardValue(size_t i)
{
    return static_cast<int32_t>(0x5A5A0000u + static_cast<uint32_t>(i));
}

bool ValidSound(int32_t value)
{
    return value == SoundStop || value == SoundPlayLooping || value == SoundPlayOnce;
}

} // namespace

bool StaticPluginHasSpec()
{
    return specSeen;
}

StaticHost::FencedArray::FencedArray(int32_t fill) : block_(GUARD + ATS_ARRAY_SIZE + GUARD)
{
    for (size_t i = 0; i < block_.size(); i++)
        block_[i] = GuardValue(i);
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        Data()[i] = fill;
    Keep();
}

bool StaticHost::FencedArray::GuardsIntact() const
{
    // Built once with a fill of 0; the fill does not matter, as only the two guard regions are
    // compared.
    static const std::vector<int32_t> pattern = FencedArray(0).block_;
    const size_t guardBytes = GUARD * sizeof(int32_t);
    const size_t after = GUARD + ATS_ARRAY_SIZE;
    return memcmp(block_.data(), pattern.data(), guardBytes) == 0 &&
           memcmp(block_.data() + after, pattern.data() + after, guardBytes) == 0;
}

int StaticHost::FencedArray::Changed() const
{
    // The whole comparison settles the usual unchanged case; the loop only looks up the index.
    if (memcmp(Data(), kept_.data(), ATS_ARRAY_SIZE * sizeof(int32_t)) == 0)
        return -1;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        if (Data()[i] != kept_[i])
            return i;
    return -1;
}

void StaticHost::FencedArray::Keep()
{
    kept_.assign(Data(), Data() + ATS_ARRAY_SIZE);
}

std::string StaticHost::CheckArrays()
{
    char text[160];
    for (size_t k = 0; k < arrays_.size(); k++) {
        ArrayPair &pair = *arrays_[k];
        if (!pair.panel.GuardsIntact() || !pair.sound.GuardsIntact()) {
            snprintf(text, sizeof text, "a write outside the host's arrays (pair %zu)", k);
            return text;
        }
        // With writable_ at -1 no pair matches, so every pair must be unchanged.
        if (static_cast<int>(k) == writable_) {
            for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
                if (!ValidSound(pair.sound.Data()[i])) {
                    snprintf(text, sizeof text, "sound element %d holds %d", i, pair.sound.Data()[i]);
                    return text;
                }
            }
            // Accepts the current contents, so that once this pair is no longer writable only
            // later writes are reported.
            pair.panel.Keep();
            pair.sound.Keep();
            continue;
        }
        // A half without changes shows as -1 in the message: a write to panel element 7 alone
        // gives panel 7, sound -1.
        int panel = pair.panel.Changed(), sound = pair.sound.Changed();
        if (panel >= 0 || sound >= 0) {
            snprintf(text, sizeof text,
                     "a write into host arrays the plug-in does not hold (pair %zu, panel "
                     "element %d, sound element %d)",
                     k, panel, sound);
            return text;
        }
    }
    return "";
}

void StaticHost::NewArrays(int32_t panelFill, int32_t soundFill)
{
    // writable_ stays on the old pair until the next Elapse hands over this one.
    arrays_.emplace_back(new ArrayPair(panelFill, soundFill));
}

/* The host's own change: checked no further as a write of the plug-in. */
void StaticHost::ContinuePlayedSounds()
{
    FencedArray &sound = arrays_.back()->sound;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        if (sound.Data()[i] == SoundPlayOnce)
            sound.Data()[i] = 2;
    sound.Keep();
}

/* Likewise the host's own write, not the plug-in's. */
void StaticHost::SetSound(int index, int32_t value)
{
    FencedArray &sound = arrays_.back()->sound;
    sound.Data()[index] = value;
    sound.Keep();
}

void StaticHost::Load()
{
    PluginCall call;
    ::Load();
    writable_ = -1;
}

void StaticHost::Dispose()
{
    PluginCall call;
    ::Dispose();
}

int32_t StaticHost::GetPluginVersion()
{
    PluginCall call;
    return ::GetPluginVersion();
}

void StaticHost::SetVehicleSpec(const ATS_VEHICLESPEC &spec)
{
    PluginCall call;
    ::SetVehicleSpec(spec);
    // Later specifications leave the plug-in on the pair of its last frame.
    if (!specSeen)
        writable_ = -1;
    specSeen = true;
}

void StaticHost::Initialize(int32_t mode)
{
    PluginCall call;
    ::Initialize(mode);
    writable_ = -1;
}

HandleCommand StaticHost::Elapse(const ATS_VEHICLESTATE &state)
{
    ArrayPair &pair = *arrays_.back();
    PluginCall call;
    HandleCommand handles = ::Elapse(state, pair.panel.Data(), pair.sound.Data());
    writable_ = static_cast<int>(arrays_.size()) - 1;
    return handles;
}

// The leading :: selects the plug-in's function; without it each member would call itself.
void StaticHost::SetPower(int32_t notch) { PluginCall call; ::SetPower(notch); }
void StaticHost::SetBrake(int32_t notch) { PluginCall call; ::SetBrake(notch); }
void StaticHost::SetReverser(int32_t position) { PluginCall call; ::SetReverser(position); }
void StaticHost::KeyDown(int32_t key) { PluginCall call; ::KeyDown(key); }
void StaticHost::KeyUp(int32_t key) { PluginCall call; ::KeyUp(key); }
void StaticHost::HornBlow(int32_t hornType) { PluginCall call; ::HornBlow(hornType); }
void StaticHost::DoorOpen() { PluginCall call; ::DoorOpen(); }
void StaticHost::DoorClose() { PluginCall call; ::DoorClose(); }
void StaticHost::SetSignal(int32_t aspect) { PluginCall call; ::SetSignal(aspect); }
void StaticHost::SetBeaconData(const ATS_BEACONDATA &beacon) { PluginCall call; ::SetBeaconData(beacon); }
