// A recording of the native library driven along a route by the desk
// host's own runner, replayed through the adapter as the simulator would
// make the same calls: after every frame the handles, every panel element
// and every sound effect must be what the native library gave there.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using OpenBveApi.Runtime;

namespace AdapterTests
{
    sealed class Replay
    {
        private readonly string[][] lines;
        private int at;

        public Replay(string path)
        {
            List<string[]> all = new List<string[]>();
            foreach (string line in File.ReadAllLines(path)) {
                if (line.Length > 0)
                    all.Add(line.Split(' '));
            }
            lines = all.ToArray();
        }

        private static int I(string s) { return int.Parse(s, CultureInfo.InvariantCulture); }
        private static double D(string s) { return double.Parse(s, CultureInfo.InvariantCulture); }

        private static int[] Ints(string[] line)
        {
            int[] values = new int[line.Length - 1];
            for (int k = 1; k < line.Length; k++)
                values[k - 1] = I(line[k]);
            return values;
        }

        private string[] Next(string expected)
        {
            string[] line = lines[at++];
            if (line[0] != expected)
                throw new TestFailure("recording line " + at + ": " + line[0] + " where " + expected + " was expected");
            return line;
        }

        // The vehicle data as the interface carries it: the ATS notch and
        // the B67 notch follow from the hold brake and the brake notches.
        private static VehicleSpecs Specs(string[] s)
        {
            int brakes = I(s[1]), powers = I(s[2]), ats = I(s[3]), b67 = I(s[4]), cars = I(s[5]);
            VehicleSpecs specs = new VehicleSpecs(powers, BrakeTypes.ElectromagneticStraightAirBrake, brakes, ats == 2, false, cars);
            if (specs.AtsNotch != ats || specs.B67Notch != b67)
                throw new TestFailure("the recording's vehicle data (ATS notch " + ats + ", B67 notch " + b67 +
                                      ") cannot come through the interface: give the route's train ats_notch and b67_notch");
            return specs;
        }

        // Runs the whole recording through one freshly loaded adapter; the
        // number of frames compared.
        public int Run(string adapter, string trainFolder, TextWriter effects)
        {
            at = 0;
            Simulator sim = new Simulator();
            WrapperSounds wrapper = new WrapperSounds(true);
            string failure;
            Next("load");
            if (!sim.Load(adapter, trainFolder, out failure))
                throw new TestFailure("Load refused: " + failure);
            string[] spec = Next("spec");
            int mode = I(Next("init")[1]);
            int power = I(Next("power")[1]), brake = I(Next("brake")[1]), reverser = I(Next("reverser")[1]);
            sim.Start(Specs(spec), (InitializationModes)mode, power, brake, reverser);
            int frames = 0;
            while (at < lines.Length) {
                string[] line = lines[at++];
                switch (line[0]) {
                case "spec": sim.Plugin.SetVehicleSpecs(Specs(line)); break;
                case "init": sim.Plugin.Initialize((InitializationModes)I(line[1])); break;
                case "power": sim.SetPower(I(line[1])); break;
                case "brake": sim.SetBrake(I(line[1])); break;
                case "reverser": sim.SetReverser(I(line[1])); break;
                case "keydown": sim.Plugin.KeyDown((VirtualKeys)I(line[1])); break;
                case "keyup": sim.Plugin.KeyUp((VirtualKeys)I(line[1])); break;
                case "horn": sim.Plugin.HornBlow((HornTypes)(I(line[1]) + 1)); break;
                case "dooropen": sim.Doors(DoorStates.Left); break;
                case "doorclose": sim.Doors(DoorStates.None); break;
                case "signal": sim.Plugin.SetSignal(new[] { new SignalData(I(line[1]), 250.0) }); break;
                case "beacon":
                    sim.Plugin.SetBeacon(new BeaconData(I(line[1]), I(line[4]), new SignalData(I(line[2]), D(line[3]))));
                    break;
                case "elapse": Frame(sim, wrapper, line, frames++, effects); break;
                case "dispose": break; // the adapter's Unload below calls it in any case
                default: throw new TestFailure("recording line " + at + ": unknown call " + line[0]);
                }
            }
            sim.Unload();
            if (frames == 0)
                throw new TestFailure("the recording holds no frame");
            return frames;
        }

        private void Frame(Simulator sim, WrapperSounds wrapper, string[] e, int frame, TextWriter effects)
        {
            int ms = I(e[3]);
            double[] pressures = { D(e[4]), D(e[5]), D(e[6]), D(e[7]), D(e[8]) };
            int netBefore = sim.Sounds.World.Log.Count, wrapperBefore = wrapper.World.Log.Count;
            ElapseData data = sim.Frame(D(e[1]), D(e[2]), ms, pressures, false);
            int[] r = Ints(Next("result"));
            int[] panel = Ints(Next("panel"));
            int[] sound = Ints(Next("sound"));
            wrapper.World.Now = ms / 1000.0;
            wrapper.AfterElapse(sound);
            string where = "frame " + frame + " (" + (ms / 1000.0).ToString("F3", CultureInfo.InvariantCulture) + " s)";

            Handles h = data.Handles;
            // The frame's constant speed was off: only a 1 turns it on.
            bool constSpeed = r[3] == 1;
            if (h.BrakeNotch != r[0] || h.PowerNotch != r[1] || h.Reverser != r[2] || h.ConstSpeed != constSpeed)
                throw new TestFailure(where + ": handles brake " + h.BrakeNotch + " power " + h.PowerNotch + " reverser " +
                                      h.Reverser + " constant speed " + h.ConstSpeed + "; the native library returned " +
                                      string.Join(" ", r));
            int[] adapterPanel = sim.Panel;
            for (int i = 0; i < 256; i++) {
                if (adapterPanel[i] != panel[i])
                    throw new TestFailure(where + ": panel " + i + " is " + adapterPanel[i] + ", the native library wrote " + panel[i]);
            }
            List<string> net = sim.Sounds.World.Log, wrapped = wrapper.World.Log;
            int netNew = net.Count - netBefore, wrapperNew = wrapped.Count - wrapperBefore;
            for (int k = 0; k < Math.Max(netNew, wrapperNew); k++) {
                string a = k < netNew ? net[netBefore + k] : "(nothing)";
                string b = k < wrapperNew ? wrapped[wrapperBefore + k] : "(nothing)";
                if (a != b)
                    throw new TestFailure(where + ": sound effect through the adapter " + a + "; from the native array " + b);
                if (effects != null)
                    effects.WriteLine(where + " " + a);
            }
        }
    }
}
