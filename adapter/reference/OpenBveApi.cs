// The part of the simulator's API assembly (OpenBveApi 1.5.5.0) that the
// adapter and its test host use, declared as the simulator declares it:
// same assembly name, namespaces, type names and member signatures. It is
// only built against and tested with; the simulator brings its own at run
// time, and a member declared differently here would fail there with
// "method not found". Constructors are the test host's own: the adapter
// never makes any of these objects.
using System;
using System.Collections.Generic;
using System.Reflection;

[assembly: AssemblyTitle("OpenBveApi")]
[assembly: AssemblyVersion("1.5.5.0")]

namespace OpenBveApi.Colors
{
    public enum MessageColor { None = 0, Black = 1, Gray = 2, White = 3, Red = 4, Orange = 5, Green = 6, Blue = 7, Magenta = 8 }
}

namespace OpenBveApi.Runtime
{
    using OpenBveApi.Colors;

    public delegate SoundHandle PlaySoundDelegate(int index, double volume, double pitch, bool looped);
    public delegate SoundHandle PlayCarSoundDelegate(int index, double volume, double pitch, bool looped, int carIndex);
    public delegate SoundHandle[] PlayMultipleCarSoundDelegate(int index, double volume, double pitch, bool looped, int[] cars);
    public delegate void AddInterfaceMessageDelegate(string message, MessageColor color, double time);
    public delegate void AddScoreDelegate(int score, string message, MessageColor color, double time);
    public delegate void OpenDoorsDelegate(bool left, bool right);
    public delegate void CloseDoorsDelegate(bool left, bool right);

    public interface IRuntime
    {
        bool Load(LoadProperties properties);
        void Unload();
        void SetVehicleSpecs(VehicleSpecs specs);
        void Initialize(InitializationModes mode);
        void Elapse(ElapseData data);
        void SetReverser(int reverser);
        void SetPower(int powerNotch);
        void SetBrake(int brakeNotch);
        void KeyDown(VirtualKeys key);
        void KeyUp(VirtualKeys key);
        void HornBlow(HornTypes type);
        void DoorChange(DoorStates oldState, DoorStates newState);
        void SetSignal(SignalData[] signal);
        void SetBeacon(BeaconData beacon);
        void PerformAI(AIData data);
    }

    public enum AISupport { None = 0, Basic = 1, Program = 2 }
    public enum AIResponse { None = 0, Short = 1, Medium = 2, Long = 3 }
    public enum BrakeTypes { ElectromagneticStraightAirBrake = 0, ElectricCommandBrake = 1, AutomaticAirBrake = 2 }
    public enum InitializationModes { OnService = -1, OnEmergency = 0, OffEmergency = 1 }
    public enum HornTypes { Primary = 1, Secondary = 2, Music = 3 }
    [Flags] public enum DoorStates { None = 0, Left = 1, Right = 2, Both = 3 }
    public enum DoorInterlockStates { Unlocked = 0, Left = 1, Right = 2, Locked = 3 }
    [Flags] public enum CameraViewMode { NotDefined = 0, Interior = 1, InteriorLookAhead = 2, Exterior = 4, Track = 8, FlyBy = 16, FlyByZooming = 32 }

    public enum VirtualKeys
    {
        S = 0, A1 = 1, A2 = 2, B1 = 3, B2 = 4, C1 = 5, C2 = 6, D = 7, E = 8, F = 9, G = 10, H = 11,
        I = 12, J = 13, K = 14, L = 15, M = 16, N = 17, O = 18, P = 19,
        WiperSpeedUp = 20, WiperSpeedDown = 21, FillFuel = 22, LiveSteamInjector = 23,
        ExhaustSteamInjector = 24, IncreaseCutoff = 25, DecreaseCutoff = 26, Blowers = 27,
        EngineStart = 28, EngineStop = 29, GearUp = 30, GearDown = 31, RaisePantograph = 32,
        LowerPantograph = 33, MainBreaker = 34, LeftDoors = 35, RightDoors = 36, Sanders = 37,
        Headlights = 38
    }

    public class SoundHandle
    {
        protected double MyVolume;
        protected double MyPitch;
        protected bool MyValid;
        public bool Playing { get { return MyValid; } }
        public bool Stopped { get { return !MyValid; } }
        public double Volume { get { return MyVolume; } set { MyVolume = value; } }
        public double Pitch { get { return MyPitch; } set { MyPitch = value; } }
        public void Stop() { MyValid = false; }
    }

    public class LoadProperties
    {
        private readonly string MyPluginFolder;
        private readonly string MyTrainFolder;
        private readonly PlaySoundDelegate MyPlaySound;
        public LoadProperties(string pluginFolder, string trainFolder, PlaySoundDelegate playSound)
        {
            MyPluginFolder = pluginFolder;
            MyTrainFolder = trainFolder;
            MyPlaySound = playSound;
            FailureReason = null;
        }
        public string PluginFolder { get { return MyPluginFolder; } }
        public string TrainFolder { get { return MyTrainFolder; } }
        public PlaySoundDelegate PlaySound { get { return MyPlaySound; } }
        public PlayCarSoundDelegate PlayCarSound { get { return null; } }
        public PlayMultipleCarSoundDelegate PlayMultipleCarSound { get { return null; } }
        public AddInterfaceMessageDelegate AddMessage { get { return null; } }
        public AddScoreDelegate AddScore { get { return null; } }
        public OpenDoorsDelegate OpenDoors { get { return null; } }
        public CloseDoorsDelegate CloseDoors { get { return null; } }
        public int[] Panel { get; set; }
        public AISupport AISupport { get; set; }
        public string FailureReason { get; set; }
    }

    public class VehicleSpecs
    {
        private readonly int MyPowerNotches;
        private readonly BrakeTypes MyBrakeType;
        private readonly int MyBrakeNotches;
        private readonly bool MyHasHoldBrake;
        private readonly bool MyHasLocoBrake;
        private readonly int MyCars;
        public VehicleSpecs(int powerNotches, BrakeTypes brakeType, int brakeNotches, bool hasHoldBrake, bool hasLocoBrake, int cars)
        {
            MyPowerNotches = powerNotches;
            MyBrakeType = brakeType;
            MyBrakeNotches = brakeNotches;
            MyHasHoldBrake = hasHoldBrake;
            MyHasLocoBrake = hasLocoBrake;
            MyCars = cars;
        }
        public int PowerNotches { get { return MyPowerNotches; } }
        public BrakeTypes BrakeType { get { return MyBrakeType; } }
        public int BrakeNotches { get { return MyBrakeNotches; } }
        public bool HasHoldBrake { get { return MyHasHoldBrake; } }
        public bool HasLocoBrake { get { return MyHasLocoBrake; } }
        public int AtsNotch { get { return MyHasHoldBrake ? 2 : 1; } }
        public int B67Notch { get { return (int)Math.Round(0.7 * MyBrakeNotches); } }
        public int Cars { get { return MyCars; } }
        public int HeadlightStates { get; set; }
    }

    public class Speed
    {
        private readonly double MyValue;
        public Speed(double value) { MyValue = value; }
        public double MetersPerSecond { get { return MyValue; } }
        public double KilometersPerHour { get { return 3.6 * MyValue; } }
        public double MilesPerHour { get { return 2.236936 * MyValue; } }
    }

    public class Time
    {
        private readonly double MyValue;
        public Time(double value) { MyValue = value; }
        public double Seconds { get { return MyValue; } }
        public double Milliseconds { get { return 1000.0 * MyValue; } }
    }

    public class VehicleState
    {
        private readonly double MyLocation;
        private readonly Speed MySpeed;
        private readonly double MyBcPressure, MyMrPressure, MyErPressure, MyBpPressure, MySapPressure;
        public VehicleState(double location, Speed speed, double bcPressure, double mrPressure, double erPressure, double bpPressure, double sapPressure)
        {
            MyLocation = location;
            MySpeed = speed;
            MyBcPressure = bcPressure;
            MyMrPressure = mrPressure;
            MyErPressure = erPressure;
            MyBpPressure = bpPressure;
            MySapPressure = sapPressure;
        }
        public double Location { get { return MyLocation; } }
        public Speed Speed { get { return MySpeed; } }
        public double BcPressure { get { return MyBcPressure; } }
        public double MrPressure { get { return MyMrPressure; } }
        public double ErPressure { get { return MyErPressure; } }
        public double BpPressure { get { return MyBpPressure; } }
        public double SapPressure { get { return MySapPressure; } }
        public double Radius { get; set; }
        public double Cant { get; set; }
        public double Pitch { get; set; }
        public double RainIntensity { get; set; }
        public double Adhesion { get; set; }
        public bool WheelSlip { get; set; }
    }

    public class PrecedingVehicleState
    {
        private readonly double MyLocation, MyDistance;
        private readonly Speed MySpeed;
        public PrecedingVehicleState(double location, double distance, Speed speed)
        {
            MyLocation = location;
            MyDistance = distance;
            MySpeed = speed;
        }
        public double Location { get { return MyLocation; } }
        public double Distance { get { return MyDistance; } }
        public Speed Speed { get { return MySpeed; } }
    }

    public class Handles
    {
        public Handles(int reverser, int powerNotch, int brakeNotch, int locoBrakeNotch, bool constSpeed, bool holdBrake)
        {
            Reverser = reverser;
            PowerNotch = powerNotch;
            BrakeNotch = brakeNotch;
            LocoBrakeNotch = locoBrakeNotch;
            ConstSpeed = constSpeed;
            HoldBrake = holdBrake;
        }
        public int Reverser { get; set; }
        public int PowerNotch { get; set; }
        public int BrakeNotch { get; set; }
        public int LocoBrakeNotch { get; set; }
        public bool ConstSpeed { get; set; }
        public bool HoldBrake { get; set; }
    }

    public class Station
    {
        public string Name;
    }

    public class ElapseData
    {
        private readonly VehicleState MyVehicle;
        private readonly PrecedingVehicleState MyPrecedingVehicle;
        private readonly Time MyTotalTime, MyElapsedTime;
        public ElapseData(VehicleState vehicle, PrecedingVehicleState precedingVehicle, Handles handles, DoorInterlockStates doorInterlockState, Time totalTime, Time elapsedTime, List<Station> stations, CameraViewMode cameraView, string languageCode, int destination)
        {
            MyVehicle = vehicle;
            MyPrecedingVehicle = precedingVehicle;
            Handles = handles;
            DoorInterlockState = doorInterlockState;
            MyTotalTime = totalTime;
            MyElapsedTime = elapsedTime;
            Stations = stations;
            CameraViewMode = cameraView;
            CurrentLanguageCode = languageCode;
            Destination = destination;
        }
        public VehicleState Vehicle { get { return MyVehicle; } }
        public PrecedingVehicleState PrecedingVehicle { get { return MyPrecedingVehicle; } }
        public Handles Handles { get; set; }
        public DoorInterlockStates DoorInterlockState { get; set; }
        public Time TotalTime { get { return MyTotalTime; } }
        public Time ElapsedTime { get { return MyElapsedTime; } }
        public string DebugMessage { get; set; }
        public bool DisableTimeAcceleration { get; set; }
        public List<Station> Stations { get; private set; }
        public CameraViewMode CameraViewMode { get; private set; }
        public string CurrentLanguageCode { get; private set; }
        public int Destination { get; set; }
        public int HeadlightState { get; set; }
        public bool BlockingInput { get; set; }
    }

    public class SignalData
    {
        private readonly int MyAspect;
        private readonly double MyDistance;
        public SignalData(int aspect, double distance)
        {
            MyAspect = aspect;
            MyDistance = distance;
        }
        public int Aspect { get { return MyAspect; } }
        public double Distance { get { return MyDistance; } }
    }

    public class BeaconData
    {
        private readonly int MyType, MyOptional;
        private readonly SignalData MySignal;
        public BeaconData(int type, int optional, SignalData signal)
        {
            MyType = type;
            MyOptional = optional;
            MySignal = signal;
        }
        public int Type { get { return MyType; } }
        public int Optional { get { return MyOptional; } }
        public SignalData Signal { get { return MySignal; } }
    }

    public class AIData
    {
        public AIData(Handles handles) { Handles = handles; }
        public Handles Handles { get; private set; }
        public AIResponse Response { get; set; }
    }
}
