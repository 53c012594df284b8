// Varn_Zad1 in the open-source simulator: its .NET plug-in interface
// translated to the sixteen entry points of the native build for this
// platform, as the simulator's own Win32 wrapper translates them, except
// where the wrapper departs from the interface's meaning (horn numbers, a
// loop at full volume set up before the first frame, Dispose at unload).
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using OpenBveApi.Runtime;

[assembly: AssemblyTitle("Varn_Zad1 for openBVE")]
[assembly: AssemblyDescription("The Varn_Zad1 train equipment plug-in through openBVE's .NET interface")]

namespace Varn_Zad1
{
    public sealed class Plugin : IRuntime
    {
        // The native build reads this configuration file in place of the
        // one beside itself; the 32-bit DLL keeps its own lookup, which finds
        // the same file beside it.
        public const string ConfigVariable = "VARN_ZAD1_CFG";

        // The native library holds one train's state per process.
        private static int instances;

        private NativeLibrary native;
        private SoundArray sounds;
        private int[] panel;
        private GCHandle panelPin;
        private bool aspectKnown;
        private int aspect;

        public bool Load(LoadProperties properties)
        {
            if (Interlocked.CompareExchange(ref instances, 1, 0) != 0) {
                properties.FailureReason = "Varn_Zad1 is already loaded for another train in this process: its native library holds the state of one train only";
                return false;
            }
            string failure;
            try {
                failure = Open(properties);
            } catch (Exception e) {
                failure = "the native library did not load: " + e.Message;
            }
            if (failure == null)
                return true;
            Release();
            properties.FailureReason = failure;
            return false;
        }

        private string Open(LoadProperties properties)
        {
            string folder = properties.PluginFolder;
            string failure;
            native = NativeLibrary.Open(folder, out failure);
            if (native == null)
                return failure;
            Environment.SetEnvironmentVariable(ConfigVariable, System.IO.Path.Combine(folder, "Varn_Zad1.cfg"));
            if (native.Load != null)
                native.Load();
            int version = native.GetPluginVersion != null ? native.GetPluginVersion() : 0;
            if (version != NativeLibrary.InterfaceVersion) {
                if (native.Dispose != null)
                    native.Dispose();
                return "the native library " + native.Path + " reports interface version 0x" + version.ToString("X8") + ", not 0x00020000";
            }
            panel = new int[SoundArray.Size];
            panelPin = GCHandle.Alloc(panel, GCHandleType.Pinned);
            properties.Panel = panel;
            properties.AISupport = AISupport.None;
            sounds = new SoundArray(properties.PlaySound);
            return null;
        }

        private void Release()
        {
            if (sounds != null)
                sounds.Release();
            if (panelPin.IsAllocated)
                panelPin.Free();
            if (native != null)
                native.Free();
            sounds = null;
            native = null;
            Interlocked.Exchange(ref instances, 0);
        }

        // The simulator's wrapper only frees the library; the plug-in is
        // told it goes.
        public void Unload()
        {
            if (native == null)
                return;
            if (native.Dispose != null)
                native.Dispose();
            Release();
        }

        public void SetVehicleSpecs(VehicleSpecs specs)
        {
            if (native.SetVehicleSpec == null)
                return;
            AtsVehicleSpec spec;
            spec.BrakeNotches = specs.BrakeNotches;
            spec.PowerNotches = specs.PowerNotches;
            spec.AtsNotch = specs.AtsNotch;
            spec.B67Notch = specs.B67Notch;
            spec.Cars = specs.Cars;
            native.SetVehicleSpec(spec);
        }

        public void Initialize(InitializationModes mode)
        {
            if (native.Initialize != null)
                native.Initialize((int)mode);
        }

        // Pressures pass in pascal and the clock in milliseconds wrapped
        // after 24 days, as under the wrapper.
        public void Elapse(ElapseData data)
        {
            VehicleState vehicle = data.Vehicle;
            AtsVehicleState state;
            state.Location = vehicle.Location;
            state.Speed = (float)vehicle.Speed.KilometersPerHour;
            state.Time = (int)Math.Floor(data.TotalTime.Milliseconds % 2073600000.0);
            state.BcPressure = (float)vehicle.BcPressure;
            state.MrPressure = (float)vehicle.MrPressure;
            state.ErPressure = (float)vehicle.ErPressure;
            state.BpPressure = (float)vehicle.BpPressure;
            state.SapPressure = (float)vehicle.SapPressure;
            state.Current = 0;
            AtsHandles handles = native.Elapse(state, panelPin.AddrOfPinnedObject(), sounds.Address);
            Handles h = data.Handles;
            h.Reverser = handles.Reverser;
            h.PowerNotch = handles.Power;
            h.BrakeNotch = handles.Brake;
            if (handles.ConstantSpeed == 1)
                h.ConstSpeed = true;
            else if (handles.ConstantSpeed == 2)
                h.ConstSpeed = false;
            sounds.AfterFrame();
        }

        public void SetReverser(int reverser)
        {
            if (native.SetReverser != null)
                native.SetReverser(reverser);
        }

        public void SetPower(int powerNotch)
        {
            if (native.SetPower != null)
                native.SetPower(powerNotch);
        }

        public void SetBrake(int brakeNotch)
        {
            if (native.SetBrake != null)
                native.SetBrake(brakeNotch);
        }

        public void KeyDown(VirtualKeys key)
        {
            if (native.KeyDown != null)
                native.KeyDown((int)key);
        }

        public void KeyUp(VirtualKeys key)
        {
            if (native.KeyUp != null)
                native.KeyUp((int)key);
        }

        // The interface numbers the horns from 1, the plug-in from 0.
        public void HornBlow(HornTypes type)
        {
            if (native.HornBlow != null)
                native.HornBlow((int)type - 1);
        }

        // The plug-in hears only of doors opening from all shut and of the
        // last one shutting.
        public void DoorChange(DoorStates oldState, DoorStates newState)
        {
            if (oldState == DoorStates.None && newState != DoorStates.None) {
                if (native.DoorOpen != null)
                    native.DoorOpen();
            } else if (oldState != DoorStates.None && newState == DoorStates.None) {
                if (native.DoorClose != null)
                    native.DoorClose();
            }
        }

        // Only the current section's aspect, and only when it changes.
        public void SetSignal(SignalData[] signal)
        {
            if (signal == null || signal.Length == 0)
                return;
            int now = signal[0].Aspect;
            if (aspectKnown && now == aspect)
                return;
            aspectKnown = true;
            aspect = now;
            if (native.SetSignal != null)
                native.SetSignal(now);
        }

        public void SetBeacon(BeaconData beacon)
        {
            if (native.SetBeaconData == null)
                return;
            AtsBeaconData record;
            record.Type = beacon.Type;
            record.Signal = beacon.Signal.Aspect;
            record.Distance = (float)beacon.Signal.Distance;
            record.Optional = beacon.Optional;
            native.SetBeaconData(record);
        }

        public void PerformAI(AIData data)
        {
        }
    }
}
