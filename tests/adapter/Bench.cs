// What the adapter costs a frame under Mono: its Elapse over the probe
// library, whose own frame does next to nothing, with the host's handle
// walk after it, as the simulator runs them; the sound array scanned every
// frame and one element changing every tenth. Measures, judges nothing.
//
//     mono adapterbench.exe ADAPTER PROBE [FRAMES]
using System;
using System.Diagnostics;
using System.IO;
using System.Reflection;
using OpenBveApi.Runtime;

namespace AdapterTests
{
    static class Bench
    {
        static int Main(string[] args)
        {
            if (args.Length < 2) {
                Console.Error.WriteLine("usage: adapterbench.exe ADAPTER PROBE [FRAMES]");
                return 2;
            }
            int frames = args.Length > 2 ? int.Parse(args[2]) : 1000000;
            string root = Path.Combine(Path.GetTempPath(), "adapterbench-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path.Combine(root, "linux-x64"));
            try {
                string adapter = Path.Combine(root, Path.GetFileName(args[0]));
                File.Copy(args[0], adapter);
                File.Copy(args[1], Path.Combine(root, "linux-x64", "libVarn_Zad1.so"));
                string script = Path.Combine(root, "probe.script");
                using (StreamWriter w = new StreamWriter(script)) {
                    // A loop whose volume changes every tenth frame.
                    for (int f = 0; f < 3 * frames; f += 10)
                        w.WriteLine(f + " sound 3 " + (-5000 - (f / 10) % 2 * 1000));
                }
                Environment.SetEnvironmentVariable("PROBE_LOG", null);
                Environment.SetEnvironmentVariable("PROBE_SCRIPT", script);
                Simulator sim = new Simulator();
                string failure;
                if (!sim.Load(adapter, root, out failure)) {
                    Console.Error.WriteLine("Load refused: " + failure);
                    return 1;
                }
                sim.Start(new VehicleSpecs(5, BrakeTypes.ElectricCommandBrake, 8, false, false, 4), InitializationModes.OnService, 0, 0, 0);
                ElapseData data = sim.Frame(0, 0, 1000, new double[] { 0, 0, 0, 0, 0 }, false);
                Measure(sim.Plugin, sim.Sounds, data, Math.Min(frames, 100000), true); // warm up
                double alone = Measure(sim.Plugin, sim.Sounds, data, frames, false);
                double walked = Measure(sim.Plugin, sim.Sounds, data, frames, true);
                sim.Unload();
                Type mono = Type.GetType("Mono.Runtime");
                object version = mono == null ? Environment.Version.ToString()
                    : mono.GetMethod("GetDisplayName", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, null);
                Console.WriteLine("Mono {0}, {1} frames each", version, frames);
                Console.WriteLine("adapter Elapse (native call, handles, sound scan): {0:F0} ns a frame", alone);
                Console.WriteLine("the same and the simulator's handle walk after it: {0:F0} ns a frame", walked);
            } finally {
                Directory.Delete(root, true);
            }
            return 0;
        }

        static double Measure(IRuntime plugin, NetSounds sounds, ElapseData data, int frames, bool walk)
        {
            Stopwatch watch = Stopwatch.StartNew();
            for (int f = 0; f < frames; f++) {
                plugin.Elapse(data);
                if (walk)
                    sounds.AfterElapse();
            }
            watch.Stop();
            return watch.Elapsed.TotalMilliseconds * 1e6 / frames;
        }
    }
}
