/* The plug-in's own code, linked into the Windows desk host, run in step
 * beside the DLL that the same process loads: the copy that tells the
 * causes there, as the native library does beside the DLL under Wine.
 *
 * It reads the configuration the DLL reads without being told: the
 * plug-in looks for a loaded module named Varn_Zad1.dll and reads the file
 * beside it, and in this process that module is the DLL. Where the DLL has
 * another name, both find no such module and both fall back to the file
 * named after the executable. Either way the two read one file. */
#include "backend/plugin_exports.h"
#include "backend/pluginhost.h"
#include "plugin/control/traincontrol.h"
#include "plugin/host/refusals.h"

std::unique_ptr<PluginHost> LinkedPlugin(std::string &error)
{
    /* The code's state lives as long as the program: a second copy would
     * start where the first one ended. */
    static bool taken = false;
    if (taken) {
        error = "the plug-in's code in atshost.exe runs once per process";
        return nullptr;
    }
    taken = true;
    PluginExports exports = {Load,       Dispose,     GetPluginVersion, SetVehicleSpec,
                             Initialize, Elapse,      SetPower,         SetBrake,
                             SetReverser, KeyDown,    KeyUp,            HornBlow,
                             DoorOpen,   DoorClose,   SetSignal,        SetBeaconData};
    return InProcessPlugin(exports, ListRequests, ListRefusals, "linked");
}
