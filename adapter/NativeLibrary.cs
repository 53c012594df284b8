// The native build of the plug-in for this platform and process: which
// file, whether it is of the right kind, loading it and finding its
// sixteen entry points.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Security;

namespace Varn_Zad1
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsVehicleSpec
    {
        public int BrakeNotches, PowerNotches, AtsNotch, B67Notch, Cars;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsVehicleState
    {
        public double Location;
        public float Speed;
        public int Time;
        public float BcPressure, MrPressure, ErPressure, BpPressure, SapPressure, Current;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsBeaconData
    {
        public int Type, Signal;
        public float Distance;
        public int Optional;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsHandles
    {
        public int Brake, Power, Reverser, ConstantSpeed;
    }

    // Winapi is __stdcall on 32-bit Windows, the one convention elsewhere.
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate void AtsVoid();
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate int AtsVersion();
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate void AtsInt(int value);
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate void AtsSpec(AtsVehicleSpec spec);
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate void AtsBeacon(AtsBeaconData beacon);
    // The Windows DLLs return the 16-byte handle record through a pointer
    // the caller passes first (and a 32-bit callee pops it with the rest);
    // the System V ABI returns it in two registers.
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate IntPtr AtsElapseThroughPointer(out AtsHandles result, AtsVehicleState state, IntPtr panel, IntPtr sound);
    [UnmanagedFunctionPointer(CallingConvention.Winapi), SuppressUnmanagedCodeSecurity]
    internal delegate AtsHandles AtsElapseInRegisters(AtsVehicleState state, IntPtr panel, IntPtr sound);

    internal sealed class NativeLibrary
    {
        public const int InterfaceVersion = 0x00020000;

        private enum Os { Windows, Linux, MacOS, Other }

        // A missing entry point stays null and its call is skipped, as the
        // simulator's own wrapper does.
        public AtsVoid Load, Dispose, DoorOpen, DoorClose;
        public AtsVersion GetPluginVersion;
        public AtsSpec SetVehicleSpec;
        public AtsInt Initialize, SetPower, SetBrake, SetReverser, KeyDown, KeyUp, HornBlow, SetSignal;
        public AtsBeacon SetBeaconData;
        private AtsElapseThroughPointer elapseThroughPointer;
        private AtsElapseInRegisters elapseInRegisters;

        private readonly Os os;
        private IntPtr module;
        public readonly string Path;

        private NativeLibrary(Os os, string path)
        {
            this.os = os;
            Path = path;
        }

        public AtsHandles Elapse(AtsVehicleState state, IntPtr panel, IntPtr sound)
        {
            AtsHandles result;
            if (elapseInRegisters != null)
                return elapseInRegisters(state, panel, sound);
            if (elapseThroughPointer == null)
                return default(AtsHandles);
            elapseThroughPointer(out result, state, panel, sound);
            return result;
        }

        // The file for this platform and process under the adapter's folder,
        // checked and loaded; null with the reason when there is none.
        public static NativeLibrary Open(string folder, out string failure)
        {
            Os os = CurrentOs();
            Architecture arch = RuntimeInformation.ProcessArchitecture;
            string relative = RelativePath(os, arch);
            if (relative == null) {
                failure = "no native Varn_Zad1 library for " + RuntimeInformation.OSDescription + " on " + arch;
                return null;
            }
            string path = System.IO.Path.Combine(folder, relative);
            if (!File.Exists(path)) {
                failure = "the native library " + path + " is missing";
                return null;
            }
            failure = BinaryFormat.Mismatch(path, os == Os.Windows ? BinaryFormat.Kind.Pe : os == Os.Linux ? BinaryFormat.Kind.Elf : BinaryFormat.Kind.MachO, arch);
            if (failure != null)
                return null;
            NativeLibrary library = new NativeLibrary(os, path);
            if (!library.LoadModule(out failure))
                return null;
            library.FindEntryPoints();
            return library;
        }

        // Where each build lies, relative to the adapter: the 32-bit DLL is
        // the one the other simulator loads from the same folder. On Windows
        // the process's pointer size picks the DLL.
        private static string RelativePath(Os os, Architecture arch)
        {
            switch (os) {
            case Os.Windows:
                return IntPtr.Size == 4 ? "Varn_Zad1.dll" : System.IO.Path.Combine("x64", "Varn_Zad1.dll");
            case Os.Linux:
                return arch == Architecture.X64 ? System.IO.Path.Combine("linux-x64", "libVarn_Zad1.so") : null;
            case Os.MacOS:
                return arch == Architecture.X64 || arch == Architecture.Arm64 ? System.IO.Path.Combine("macos", "libVarn_Zad1.dylib") : null;
            default:
                return null;
            }
        }

        private static Os CurrentOs()
        {
            if (RuntimeInformation.IsOSPlatform(OSPlatform.Windows))
                return Os.Windows;
            if (RuntimeInformation.IsOSPlatform(OSPlatform.OSX))
                return Os.MacOS;
            if (RuntimeInformation.IsOSPlatform(OSPlatform.Linux))
                return Os.Linux;
            return Os.Other;
        }

        private bool LoadModule(out string failure)
        {
            failure = null;
            if (os == Os.Windows) {
                module = Kernel32.LoadLibraryW(Path);
                if (module == IntPtr.Zero)
                    failure = "the native library " + Path + " did not load (Windows error " + Marshal.GetLastWin32Error() + ")";
            } else {
                module = os == Os.Linux ? LibDl.dlopen(Path, LibDl.RTLD_NOW) : LibSystem.dlopen(Path, LibDl.RTLD_NOW);
                if (module == IntPtr.Zero) {
                    IntPtr message = os == Os.Linux ? LibDl.dlerror() : LibSystem.dlerror();
                    failure = "the native library " + Path + " did not load: " + Marshal.PtrToStringAnsi(message);
                }
            }
            return failure == null;
        }

        public void Free()
        {
            if (module == IntPtr.Zero)
                return;
            if (os == Os.Windows)
                Kernel32.FreeLibrary(module);
            else if (os == Os.Linux)
                LibDl.dlclose(module);
            else
                LibSystem.dlclose(module);
            module = IntPtr.Zero;
        }

        private IntPtr Symbol(string name)
        {
            if (os == Os.Windows)
                return Kernel32.GetProcAddress(module, name);
            return os == Os.Linux ? LibDl.dlsym(module, name) : LibSystem.dlsym(module, name);
        }

        private T Find<T>(string name) where T : class
        {
            IntPtr address = Symbol(name);
            return address == IntPtr.Zero ? null : Marshal.GetDelegateForFunctionPointer<T>(address);
        }

        private void FindEntryPoints()
        {
            Load = Find<AtsVoid>("Load");
            Dispose = Find<AtsVoid>("Dispose");
            GetPluginVersion = Find<AtsVersion>("GetPluginVersion");
            SetVehicleSpec = Find<AtsSpec>("SetVehicleSpec");
            Initialize = Find<AtsInt>("Initialize");
            if (os == Os.Windows)
                elapseThroughPointer = Find<AtsElapseThroughPointer>("Elapse");
            else
                elapseInRegisters = Find<AtsElapseInRegisters>("Elapse");
            SetPower = Find<AtsInt>("SetPower");
            SetBrake = Find<AtsInt>("SetBrake");
            SetReverser = Find<AtsInt>("SetReverser");
            KeyDown = Find<AtsInt>("KeyDown");
            KeyUp = Find<AtsInt>("KeyUp");
            HornBlow = Find<AtsInt>("HornBlow");
            DoorOpen = Find<AtsVoid>("DoorOpen");
            DoorClose = Find<AtsVoid>("DoorClose");
            SetSignal = Find<AtsInt>("SetSignal");
            SetBeaconData = Find<AtsBeacon>("SetBeaconData");
        }

        private static class Kernel32
        {
            [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
            public static extern IntPtr LoadLibraryW(string path);
            [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
            public static extern IntPtr GetProcAddress(IntPtr module, string name);
            [DllImport("kernel32.dll")]
            public static extern bool FreeLibrary(IntPtr module);
        }

        private static class LibDl
        {
            public const int RTLD_NOW = 2;
            [DllImport("libdl.so.2")]
            public static extern IntPtr dlopen(string path, int flags);
            [DllImport("libdl.so.2")]
            public static extern IntPtr dlsym(IntPtr module, string name);
            [DllImport("libdl.so.2")]
            public static extern IntPtr dlerror();
            [DllImport("libdl.so.2")]
            public static extern int dlclose(IntPtr module);
        }

        private static class LibSystem
        {
            [DllImport("/usr/lib/libSystem.dylib")]
            public static extern IntPtr dlopen(string path, int flags);
            [DllImport("/usr/lib/libSystem.dylib")]
            public static extern IntPtr dlsym(IntPtr module, string name);
            [DllImport("/usr/lib/libSystem.dylib")]
            public static extern IntPtr dlerror();
            [DllImport("/usr/lib/libSystem.dylib")]
            public static extern int dlclose(IntPtr module);
        }
    }

    // The few header fields that tell a library's format and machine.
    internal static class BinaryFormat
    {
        public enum Kind { Pe, Elf, MachO }

        // Null when the file is a library of this kind for this process's
        // architecture, else what it is instead.
        public static string Mismatch(string path, Kind kind, Architecture arch)
        {
            byte[] head = new byte[4096];
            int got;
            try {
                using (FileStream file = File.OpenRead(path))
                    got = file.Read(head, 0, head.Length);
            } catch (IOException e) {
                return "the native library " + path + " cannot be read: " + e.Message;
            } catch (UnauthorizedAccessException e) {
                return "the native library " + path + " cannot be read: " + e.Message;
            }
            string found = Describe(head, got);
            string wanted = Expected(kind, arch);
            return found == wanted ? null : "the native library " + path + " is " + found + ", this process needs " + wanted;
        }

        private static string Expected(Kind kind, Architecture arch)
        {
            switch (kind) {
            case Kind.Pe: return IntPtr.Size == 4 ? "a 32-bit Windows DLL (PE32, i386)" : "a 64-bit Windows DLL (PE32+, x86-64)";
            case Kind.Elf: return "a 64-bit Linux library (ELF, x86-64)";
            default: return arch == Architecture.Arm64 ? "a macOS library (Mach-O, arm64)" : "a macOS library (Mach-O, x86-64)";
            }
        }

        private static int Int32At(byte[] b, int at)
        {
            return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24;
        }

        private static string Describe(byte[] b, int got)
        {
            if (got >= 0x40 && b[0] == 'M' && b[1] == 'Z') {
                int pe = Int32At(b, 0x3C);
                if (pe > 0 && pe + 6 <= got && b[pe] == 'P' && b[pe + 1] == 'E' && b[pe + 2] == 0 && b[pe + 3] == 0) {
                    int machine = b[pe + 4] | b[pe + 5] << 8;
                    if (machine == 0x014C)
                        return "a 32-bit Windows DLL (PE32, i386)";
                    if (machine == 0x8664)
                        return "a 64-bit Windows DLL (PE32+, x86-64)";
                    return "a Windows DLL for machine 0x" + machine.ToString("X4");
                }
            }
            if (got >= 20 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
                int machine = b[18] | b[19] << 8;
                if (b[4] == 2 && machine == 62)
                    return "a 64-bit Linux library (ELF, x86-64)";
                return "an ELF file for machine " + machine + (b[4] == 2 ? " (64-bit)" : " (32-bit)");
            }
            if (got >= 8 && Int32At(b, 0) == unchecked((int)0xFEEDFACF)) {
                int cpu = Int32At(b, 4);
                if (cpu == 0x01000007)
                    return "a macOS library (Mach-O, x86-64)";
                if (cpu == 0x0100000C)
                    return "a macOS library (Mach-O, arm64)";
                return "a Mach-O file for CPU type 0x" + cpu.ToString("X8");
            }
            return "not a library this adapter knows";
        }
    }
}
