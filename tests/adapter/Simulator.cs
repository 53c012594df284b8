// The simulator's steps for a .NET plug-in: the plug-in file loaded by
// reflection, the first type assignable to IRuntime made with its
// parameterless constructor, Load with the properties, then the vehicle
// data, the initialisation and the three handle reports, in that order;
// frames build the frame data as the simulator does and read the handles
// back; unload. Sounds go through NetSounds.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using OpenBveApi.Runtime;

namespace AdapterTests
{
    sealed class Simulator
    {
        public IRuntime Plugin;
        public LoadProperties Properties;
        public readonly NetSounds Sounds = new NetSounds();
        public int DriverReverser, DriverPower, DriverBrake;
        private DoorStates doors = DoorStates.None;

        // The first type of the assembly that can be a runtime, as the
        // simulator picks it; null with the reason when there is none.
        public static Type RuntimeType(string assemblyPath, out string failure)
        {
            Assembly assembly = Assembly.LoadFile(Path.GetFullPath(assemblyPath));
            foreach (Type t in assembly.GetTypes()) {
                if (typeof(IRuntime).IsAssignableFrom(t)) {
                    failure = null;
                    return t;
                }
            }
            failure = assemblyPath + " has no type that implements IRuntime";
            return null;
        }

        // Load: false with the plug-in's reason.
        public bool Load(string assemblyPath, string trainFolder, out string failure)
        {
            Type t = RuntimeType(assemblyPath, out failure);
            if (t == null)
                return false;
            Plugin = (IRuntime)Activator.CreateInstance(t);
            Properties = new LoadProperties(Path.GetDirectoryName(Path.GetFullPath(assemblyPath)), trainFolder, Sounds.PlaySound);
            if (Plugin.Load(Properties))
                return true;
            failure = Properties.FailureReason ?? "(no reason given)";
            return false;
        }

        public int[] Panel { get { return Properties.Panel ?? new int[0]; } }

        // Vehicle data, initialisation, and the handle reports that always
        // follow, since the host's "last reported" values start out of range.
        public void Start(VehicleSpecs specs, InitializationModes mode, int power, int brake, int reverser)
        {
            Plugin.SetVehicleSpecs(specs);
            Plugin.Initialize(mode);
            SetPower(power);
            SetBrake(brake);
            SetReverser(reverser);
        }

        public void SetPower(int n) { DriverPower = n; Plugin.SetPower(n); }
        public void SetBrake(int n) { DriverBrake = n; Plugin.SetBrake(n); }
        public void SetReverser(int n) { DriverReverser = n; Plugin.SetReverser(n); }

        public void Doors(DoorStates now)
        {
            DoorStates was = doors;
            doors = now;
            if (was != now)
                Plugin.DoorChange(was, now);
        }

        // A time whose milliseconds come back as the whole number given.
        public static Time TimeOfMilliseconds(int ms)
        {
            double s = ms / 1000.0;
            while (Math.Floor(1000.0 * s) < ms)
                s = BitConverter.Int64BitsToDouble(BitConverter.DoubleToInt64Bits(s) + 1);
            while (Math.Floor(1000.0 * s) > ms)
                s = BitConverter.Int64BitsToDouble(BitConverter.DoubleToInt64Bits(s) - 1);
            return new Time(s);
        }

        public ElapseData Frame(double location, double kmh, int ms, double[] pressures, bool constSpeed)
        {
            VehicleState vehicle = new VehicleState(location, new Speed(kmh / 3.6), pressures[0], pressures[1],
                                                    pressures[2], pressures[3], pressures[4]);
            Handles handles = new Handles(DriverReverser, DriverPower, DriverBrake, 0, constSpeed, false);
            ElapseData data = new ElapseData(vehicle, new PrecedingVehicleState(double.MaxValue, 0, new Speed(0)),
                                             handles, DoorInterlockStates.Unlocked, TimeOfMilliseconds(ms),
                                             new Time(0.02), new List<Station>(), CameraViewMode.Interior, "en-GB", 0);
            Sounds.World.Now = ms / 1000.0;
            Plugin.Elapse(data);
            Sounds.AfterElapse();
            return data;
        }

        public void Unload()
        {
            Plugin.Unload();
        }
    }
}
