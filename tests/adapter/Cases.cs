// The adapter through the probe library, which writes down every call it
// gets and plays back a script of array values and handles: what each
// interface call becomes, the sound array against the wrapper's own
// treatment, the three places where the adapter departs from the wrapper,
// and the failures the simulator must be told of.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;
using OpenBveApi.Runtime;

namespace AdapterTests
{
    static class Cases
    {
        delegate void Case(string adapter, string probe);

        static readonly Dictionary<string, Case> all = new Dictionary<string, Case> {
            { "RuntimeType", RuntimeType },
            { "Translation", Translation },
            { "HornsAsTheInterfaceNumbersThem", Horns },
            { "DisposeAtUnload", DisposeAtUnload },
            { "SoundSequences", SoundSequences },
            { "LoopFromTheFirstFrameHeard", LoopFromTheFirstFrame },
            { "NoNativeLibrary", NoNativeLibrary },
            { "WrongArchitecture", WrongArchitecture },
            { "SecondInstanceRefused", SecondInstance },
        };

        public static int Run(string name, string adapter, string probe)
        {
            Case c;
            if (!all.TryGetValue(name, out c)) {
                Console.Error.WriteLine("no case " + name + "; the cases: " + string.Join(", ", all.Keys));
                return 2;
            }
            c(adapter, probe);
            Console.WriteLine(name + ": passed");
            return 0;
        }

        static void Check(bool condition, string what)
        {
            if (!condition)
                throw new TestFailure(what);
        }

        // A loaded adapter over the probe, with a script for its frames.
        sealed class ProbeRun : IDisposable
        {
            public readonly TrainFolder Folder;
            public readonly Simulator Sim = new Simulator();
            private readonly string log;

            public ProbeRun(string adapter, string probe, string script)
            {
                Folder = new TrainFolder(adapter, probe, null);
                log = Path.Combine(Folder.Root, "probe.log");
                string scriptPath = Path.Combine(Folder.Root, "probe.script");
                File.WriteAllText(scriptPath, script ?? "");
                Environment.SetEnvironmentVariable("PROBE_LOG", log);
                Environment.SetEnvironmentVariable("PROBE_SCRIPT", scriptPath);
                string failure;
                Check(Sim.Load(Folder.Adapter, Folder.Root, out failure), "Load refused: " + failure);
            }

            public List<string> Log()
            {
                return new List<string>(File.ReadAllLines(log));
            }

            public void Dispose()
            {
                if (Sim.Plugin != null)
                    Sim.Unload();
                Folder.Dispose();
            }
        }

        static void SameLines(List<string> got, string[] wanted, string what)
        {
            for (int k = 0; k < Math.Max(got.Count, wanted.Length); k++) {
                string g = k < got.Count ? got[k] : "(nothing)", w = k < wanted.Length ? wanted[k] : "(nothing)";
                Check(g == w, what + ", line " + (k + 1) + ": " + g + " where " + w + " was expected");
            }
        }

        static readonly double[] pressures = { 440000, 800000, 450000, 490000, 0 };

        // Exactly one type can be the runtime, concrete, with the public
        // parameterless constructor the simulator calls.
        static void RuntimeType(string adapter, string probe)
        {
            Assembly assembly = Assembly.LoadFile(Path.GetFullPath(adapter));
            List<Type> runtimes = new List<Type>();
            foreach (Type t in assembly.GetTypes()) {
                if (typeof(IRuntime).IsAssignableFrom(t))
                    runtimes.Add(t);
            }
            Check(runtimes.Count == 1, runtimes.Count + " types implement IRuntime; the simulator takes the first");
            Type r = runtimes[0];
            Check(r.IsClass && !r.IsAbstract && r.IsPublic && r.GetConstructor(Type.EmptyTypes) != null,
                  r.FullName + " cannot be made by the simulator (concrete, public, parameterless constructor)");
            AssemblyName api = Array.Find(assembly.GetReferencedAssemblies(), n => n.Name == "OpenBveApi");
            Check(api != null && api.Version == new Version(1, 5, 5, 0), "the adapter is not built against OpenBveApi 1.5.5.0");
            byte[] token = api.GetPublicKeyToken();
            Check(token == null || token.Length == 0, "the adapter asks for a signed OpenBveApi; the simulator's is unsigned");
            Check(assembly.ImageRuntimeVersion == "v4.0.30319", "the adapter is not a .NET Framework 4 assembly: " + assembly.ImageRuntimeVersion);
            PortableExecutableKinds kinds;
            ImageFileMachine machine;
            assembly.GetModules()[0].GetPEKind(out kinds, out machine);
            Check(kinds == PortableExecutableKinds.ILOnly, "the adapter is not AnyCPU: " + kinds);
        }

        // Every call as the Win32 wrapper would make it: the records' fields,
        // pressures in pascal, the clock in milliseconds wrapped after 24
        // days, doors only between none and some, a signal only when the
        // current section's aspect changes, keys by value, handles back
        // through the frame data.
        static void Translation(string adapter, string probe)
        {
            string script = "0 handles 9 2 -1 1\n1 handles 3 0 1 2\n2 handles 4 1 0 0\n3 handles 4 1 0 7\n";
            using (ProbeRun run = new ProbeRun(adapter, probe, script)) {
                Simulator sim = run.Sim;
                sim.Start(new VehicleSpecs(5, BrakeTypes.ElectricCommandBrake, 8, false, false, 4), InitializationModes.OnService, 3, 2, 1);
                sim.Plugin.SetBeacon(new BeaconData(44000, 7, new SignalData(2, 123.5)));
                sim.Plugin.KeyDown(VirtualKeys.A1);
                sim.Plugin.KeyUp(VirtualKeys.Headlights);
                sim.Doors(DoorStates.Left);
                sim.Doors(DoorStates.Both);
                sim.Doors(DoorStates.None);
                sim.Plugin.SetSignal(new[] { new SignalData(3, 400) });
                sim.Plugin.SetSignal(new[] { new SignalData(3, 380), new SignalData(4, 900) });
                sim.Plugin.SetSignal(new[] { new SignalData(0, 370) });
                ElapseData f0 = sim.Frame(1234.5, 72, 2073600000 + 5000, pressures, false);
                Check(f0.Handles.BrakeNotch == 9 && f0.Handles.PowerNotch == 2 && f0.Handles.Reverser == -1 && f0.Handles.ConstSpeed,
                      "frame 0: the returned handles did not reach the frame data");
                ElapseData f1 = sim.Frame(1235, 72, 5020, pressures, true);
                Check(f1.Handles.BrakeNotch == 3 && f1.Handles.PowerNotch == 0 && f1.Handles.Reverser == 1 && !f1.Handles.ConstSpeed,
                      "frame 1: constant speed 2 did not turn it off");
                Check(sim.Frame(1236, 72, 5040, pressures, true).Handles.ConstSpeed, "frame 2: constant speed 0 did not leave it as it was");
                Check(!sim.Frame(1237, 72, 5060, pressures, false).Handles.ConstSpeed, "frame 3: an unknown constant speed changed it");
                SameLines(run.Log(), new[] {
                    "Load cfg=" + Path.Combine(run.Folder.Root, "Varn_Zad1.cfg"),
                    "GetPluginVersion",
                    "SetVehicleSpec 8 5 1 6 4",
                    "Initialize -1",
                    "SetPower 3",
                    "SetBrake 2",
                    "SetReverser 1",
                    "SetBeaconData 44000 2 123.5 7",
                    "KeyDown 1",
                    "KeyUp 38",
                    "DoorOpen",
                    "DoorClose",
                    "SetSignal 3",
                    "SetSignal 0",
                    "Elapse 1234.5 72 5000 440000 800000 450000 490000 0 0",
                    "Elapse 1235 72 5020 440000 800000 450000 490000 0 0",
                    "Elapse 1236 72 5040 440000 800000 450000 490000 0 0",
                    "Elapse 1237 72 5060 440000 800000 450000 490000 0 0",
                }, "the probe's calls");
            }
        }

        // The interface numbers the horns 1, 2, 3; the plug-in hears them
        // as 0, 1, 2, the numbers its own interface gives them.
        static void Horns(string adapter, string probe)
        {
            using (ProbeRun run = new ProbeRun(adapter, probe, null)) {
                run.Sim.Plugin.HornBlow(HornTypes.Primary);
                run.Sim.Plugin.HornBlow(HornTypes.Secondary);
                run.Sim.Plugin.HornBlow(HornTypes.Music);
                List<string> log = run.Log();
                SameLines(log.GetRange(log.Count - 3, 3), new[] { "HornBlow 0", "HornBlow 1", "HornBlow 2" }, "the horns");
            }
        }

        // The wrapper only frees the library; the adapter tells the plug-in.
        static void DisposeAtUnload(string adapter, string probe)
        {
            using (ProbeRun run = new ProbeRun(adapter, probe, null)) {
                run.Sim.Start(new VehicleSpecs(5, BrakeTypes.ElectricCommandBrake, 8, false, false, 4), InitializationModes.OnEmergency, 0, 9, 0);
                run.Sim.Frame(0, 0, 1000, pressures, false);
                List<string> before = run.Log();
                Check(!before.Contains("Dispose"), "Dispose came before the unload");
                run.Sim.Unload();
                List<string> after = run.Log();
                Check(after.Count == before.Count + 1 && after[after.Count - 1] == "Dispose", "the unload did not call Dispose once, last");
                string failure;
                Simulator again = new Simulator();
                Check(again.Load(run.Folder.Adapter, run.Folder.Root, out failure), "after the unload a new instance was refused: " + failure);
                again.Unload();
            }
        }

        // Every kind of sequence a plug-in writes into one sound element,
        // one element for each; frames 0.1 s apart, a sound played once
        // lasts 1.5 s.
        const string SoundScript =
            // loop volumes, a repeated value, stop and a new loop
            "0 sound 10 -10000\n2 sound 10 -5000\n3 sound 10 -2000\n5 sound 10 0\n8 sound 10 -10000\n10 sound 10 -3000\n12 sound 10 -10000\n" +
            // played once, again after the host's "continue", "continue" written back by the plug-in, once more much later
            "1 sound 11 1\n3 sound 11 1\n4 sound 11 2\n30 sound 11 1\n" +
            // a loop asked for while a sound played once still plays, then in
            // each frame about its end (its handles are still valid in the
            // frame right after it), then stopped
            "1 sound 12 1\n5 sound 12 -4000\n6 sound 12 -3000\n15 sound 12 -2500\n16 sound 12 -2000\n17 sound 12 -1500\n" +
            "18 sound 12 -1000\n19 sound 12 -500\n24 sound 12 -10000\n" +
            // a loop in the frame right after a sound played once ended
            "0 sound 13 1\n16 sound 13 -5000\n17 sound 13 -4000\n19 sound 13 -10000\n" +
            // played once over a loop, stopped, a loop again
            "1 sound 14 -5000\n3 sound 14 1\n5 sound 14 -10000\n7 sound 14 -6000\n9 sound 14 -10000\n" +
            // values that are no command, between loops
            "1 sound 15 5\n2 sound 15 -20000\n3 sound 15 3\n4 sound 15 0\n6 sound 15 7\n8 sound 15 0\n9 sound 15 -10000\n" +
            // the quietest loop, stopped and started frame after frame
            "1 sound 16 -9999\n2 sound 16 -10000\n3 sound 16 -9999\n4 sound 16 -10000\n5 sound 16 0\n";

        static string LongLoop()
        {
            StringBuilder s = new StringBuilder();
            for (int f = 1; f <= 60; f++)
                s.Append(f + " sound 18 " + (-10000 + 100 * f) + "\n");
            return s.ToString();
        }

        static int FrameMs(int frame)
        {
            return 10000 + 100 * frame;
        }

        // The probe's script applied to an array of the host's, frame by frame.
        static void ApplyScript(string script, int frame, int[] array)
        {
            foreach (string line in script.Split('\n')) {
                string[] f = line.Split(' ');
                if (f.Length == 4 && f[1] == "sound" && int.Parse(f[0]) == frame)
                    array[int.Parse(f[2])] = int.Parse(f[3]);
            }
        }

        static List<string> Wrapped(string script, int frames, bool firstFrameHeard)
        {
            WrapperSounds wrapper = new WrapperSounds(firstFrameHeard);
            int[] array = new int[256];
            for (int i = 0; i < 256; i++)
                array[i] = WrapperSounds.Unwritten;
            for (int f = 0; f < frames; f++) {
                ApplyScript(script, f, array);
                wrapper.World.Now = FrameMs(f) / 1000.0;
                wrapper.AfterElapse(array);
            }
            return wrapper.World.Log;
        }

        static List<string> ThroughAdapter(string adapter, string probe, string script, int frames, out int longLoopCalls, out int liveHandles)
        {
            using (ProbeRun run = new ProbeRun(adapter, probe, script)) {
                run.Sim.Start(new VehicleSpecs(5, BrakeTypes.ElectricCommandBrake, 8, false, false, 4), InitializationModes.OnService, 0, 0, 0);
                for (int f = 0; f < frames; f++)
                    run.Sim.Frame(0, 0, FrameMs(f), pressures, false);
                longLoopCalls = run.Sim.Sounds.CallsOf[18];
                liveHandles = run.Sim.Sounds.LiveHandles;
                return run.Sim.Sounds.World.Log;
            }
        }

        // The same effects as the wrapper's, source by source.
        static void SoundSequences(string adapter, string probe)
        {
            string script = SoundScript + LongLoop();
            int calls, live;
            List<string> adapted = ThroughAdapter(adapter, probe, script, 70, out calls, out live);
            List<string> wrapped = Wrapped(script, 70, true);
            Check(wrapped.Count > 40, "the script's effects are too few to prove anything: " + wrapped.Count);
            SameLines(adapted, wrapped.ToArray(), "the sound effects through the adapter against the wrapper's");
            Check(calls == 1, "a loop's 60 volume changes made " + calls + " PlaySound calls, not one");
            Check(live <= 3, live + " handles still live: the host's list grows with the changes");
        }

        // A loop at full volume written at the first frame (the plug-in's
        // writes before it arrive then) is heard; the wrapper loses it, and
        // hears the quieter one beside it as the adapter does.
        static void LoopFromTheFirstFrame(string adapter, string probe)
        {
            string script = "0 sound 5 0\n0 sound 6 -5000\n";
            int calls, live;
            List<string> adapted = ThroughAdapter(adapter, probe, script, 3, out calls, out live);
            List<string> wrapped = Wrapped(script, 3, false);
            SameLines(adapted, new[] { "10.000 #1 sound 5 loop volume 1", "10.000 #2 sound 6 loop volume 0.5" }, "through the adapter");
            SameLines(wrapped, new[] { "10.000 #1 sound 6 loop volume 0.5" }, "under the wrapper");
        }

        static void Refused(string adapter, string folder, string[] reasonHas)
        {
            Simulator sim = new Simulator();
            string failure;
            Check(!sim.Load(adapter, folder, out failure), "Load did not refuse");
            foreach (string part in reasonHas)
                Check(failure.Contains(part), "the reason \"" + failure + "\" does not name " + part);
        }

        static void NoNativeLibrary(string adapter, string probe)
        {
            using (TrainFolder folder = new TrainFolder(adapter, null, null))
                Refused(folder.Adapter, folder.Root, new[] { folder.LibraryPath, "missing" });
        }

        static byte[] Header(int size)
        {
            return new byte[size];
        }

        static void WrongArchitecture(string adapter, string probe)
        {
            byte[] pe = Header(512);
            pe[0] = (byte)'M';
            pe[1] = (byte)'Z';
            pe[0x3C] = 0x80;
            pe[0x80] = (byte)'P';
            pe[0x81] = (byte)'E';
            pe[0x84] = 0x4C;
            pe[0x85] = 0x01;
            byte[] arm = Header(64);
            arm[0] = 0x7F;
            arm[1] = (byte)'E';
            arm[2] = (byte)'L';
            arm[3] = (byte)'F';
            arm[4] = 2;
            arm[18] = 183;
            var wrong = new[] {
                new { Bytes = pe, Named = "a 32-bit Windows DLL (PE32, i386)" },
                new { Bytes = arm, Named = "an ELF file for machine 183 (64-bit)" },
                new { Bytes = Encoding.ASCII.GetBytes("not a library"), Named = "not a library" },
            };
            foreach (var w in wrong) {
                using (TrainFolder folder = new TrainFolder(adapter, null, null)) {
                    File.WriteAllBytes(folder.LibraryPath, w.Bytes);
                    Refused(folder.Adapter, folder.Root, new[] { folder.LibraryPath, w.Named, "64-bit Linux library (ELF, x86-64)" });
                }
            }
        }

        // The native library holds one train: a second instance in the
        // process is refused while the first is loaded, and loads once the
        // first is gone.
        static void SecondInstance(string adapter, string probe)
        {
            using (ProbeRun run = new ProbeRun(adapter, probe, null)) {
                Refused(run.Folder.Adapter, run.Folder.Root, new[] { "already loaded" });
                run.Sim.Unload();
                Simulator again = new Simulator();
                string failure;
                Check(again.Load(run.Folder.Adapter, run.Folder.Root, out failure), "refused after the first unloaded: " + failure);
                again.Unload();
            }
        }
    }
}
