/* The sixteen entry points of a loaded plug-in, found by name. Shared by
 * the native host and the Windows bridge; ATS_CALL gives each its calling
 * convention. */
#pragma once
#include "plugin/host/atsapi.h"

/* Holds plain addresses and does not own the module, so they are valid only while it stays loaded.
   After a reload the table has to be filled again. */
struct PluginExports {
    void(ATS_CALL *Load)();
    void(ATS_CALL *Dispose)();
    int32_t(ATS_CALL *GetPluginVersion)();
    void(ATS_CALL *SetVehicleSpec)(ATS_VEHICLESPEC);
    void(ATS_CALL *Initialize)(int32_t);
    /* The state goes in and the handles come back by value, so both structures must be laid out as
       the plug-in was built. The two pointers are the panel and the sound array, in that order. */
    HandleCommand(ATS_CALL *Elapse)(ATS_VEHICLESTATE, int32_t *, int32_t *);
    void(ATS_CALL *SetPower)(int32_t);
    void(ATS_CALL *SetBrake)(int32_t);
    void(ATS_CALL *SetReverser)(int32_t);
    void(ATS_CALL *KeyDown)(int32_t);
    void(ATS_CALL *KeyUp)(int32_t);
    void(ATS_CALL *HornBlow)(int32_t);
    void(ATS_CALL *DoorOpen)();
    void(ATS_CALL *DoorClose)();
    void(ATS_CALL *SetSignal)(int32_t);
    void(ATS_CALL *SetBeaconData)(ATS_BEACONDATA);
};

/* lookup(name) returns the address of an export, or null. */
template <typename Lookup, typename F> bool FindExport(Lookup lookup, const char *name, F &function)
{
    /* F is deduced from the field, so the declaration above fixes the signature. Nothing checks at
       run time that the export really has it. */
    function = reinterpret_cast<F>(lookup(name));
    return function != nullptr;
}

/* Stops at the first missing name and leaves the later fields as they were, which is why callers
   clear the table beforehand. The match is by plain name, so an export under a decorated name
   counts as missing. */
template <typename Lookup> bool FindPluginExports(Lookup lookup, PluginExports &e)
{
    return FindExport(lookup, "Load", e.Load) && FindExport(lookup, "Dispose", e.Dispose) &&
           FindExport(lookup, "GetPluginVersion", e.GetPluginVersion) &&
           FindExport(lookup, "SetVehicleSpec", e.SetVehicleSpec) &&
           FindExport(lookup, "Initialize", e.Initialize) &&
           FindExport(lookup, "Elapse", e.Elapse) && FindExport(lookup, "SetPower", e.SetPower) &&
           FindExport(lookup, "SetBrake", e.SetBrake) &&
           FindExport(lookup, "SetReverser", e.SetReverser) &&
           FindExport(lookup, "KeyDown", e.KeyDown) && FindExport(lookup, "KeyUp", e.KeyUp) &&
           FindExport(lookup, "HornBlow", e.HornBlow) &&
           FindExport(lookup, "DoorOpen", e.DoorOpen) &&
           FindExport(lookup, "DoorClose", e.DoorClose) &&
           FindExport(lookup, "SetSignal", e.SetSignal) &&
           FindExport(lookup, "SetBeaconData", e.SetBeaconData);
}
