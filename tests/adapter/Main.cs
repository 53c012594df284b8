// The adapter's test host under Mono: loads the adapter as the simulator
// does and drives it, either along a recording of the native library (the
// frames must agree) or through the probe library in the cases below.
//
//     adapterhost.exe replay ADAPTER LIBRARY CONFIG RECORDING
//     adapterhost.exe case NAME ADAPTER PROBE
using System;
using System.Collections.Generic;
using System.IO;
using OpenBveApi.Runtime;

namespace AdapterTests
{
    sealed class TestFailure : Exception
    {
        public TestFailure(string message) : base(message) { }
    }

    // A train folder as the package lays it out: the adapter and the
    // configuration at the top, the Linux library in its own folder.
    sealed class TrainFolder : IDisposable
    {
        public readonly string Root, Adapter;

        public TrainFolder(string adapter, string library, string config)
        {
            Root = Path.Combine(Path.GetTempPath(), "adapter-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path.Combine(Root, "linux-x64"));
            Adapter = Path.Combine(Root, Path.GetFileName(adapter));
            File.Copy(adapter, Adapter);
            if (library != null)
                File.Copy(library, Path.Combine(Root, "linux-x64", "libVarn_Zad1.so"));
            if (config != null)
                File.Copy(config, Path.Combine(Root, "Varn_Zad1.cfg"));
        }

        public string LibraryPath { get { return Path.Combine(Root, "linux-x64", "libVarn_Zad1.so"); } }

        public void Dispose()
        {
            Directory.Delete(Root, true);
        }
    }

    static class Program
    {
        static int Main(string[] args)
        {
            try {
                if (args.Length == 5 && args[0] == "replay")
                    return ReplayBoth(args[1], args[2], args[3], args[4]);
                if (args.Length == 4 && args[0] == "case")
                    return Cases.Run(args[1], args[2], args[3]);
                Console.Error.WriteLine("usage: adapterhost.exe replay ADAPTER LIBRARY CONFIG RECORDING\n" +
                                        "       adapterhost.exe case NAME ADAPTER PROBE");
                return 2;
            } catch (TestFailure e) {
                Console.Error.WriteLine("FAILED: " + e.Message);
                return 1;
            }
        }

        // The recording twice, one adapter after the other in this process:
        // the second run is a restart (unload, a new instance, load again)
        // and must give the same frames.
        static int ReplayBoth(string adapter, string library, string config, string recording)
        {
            Replay replay = new Replay(recording);
            using (TrainFolder folder = new TrainFolder(adapter, library, config)) {
                StringWriter first = new StringWriter(), second = new StringWriter();
                int frames = replay.Run(folder.Adapter, folder.Root, first);
                replay.Run(folder.Adapter, folder.Root, second);
                if (first.ToString() != second.ToString())
                    throw new TestFailure("the restarted run's sounds differ from the first run's");
                int effects = first.ToString().Split('\n').Length - 1;
                foreach (string line in first.ToString().Split('\n')) {
                    if (line.StartsWith("frame 0 "))
                        Console.WriteLine("first frame: " + line);
                }
                Console.WriteLine(frames + " frames agree, twice (the second after a restart); " + effects + " sound effects");
            }
            return 0;
        }
    }
}
