// The simulator's side of plug-in sounds, as far as a plug-in can tell:
// the sources of each sound of the driver's car, the handles a .NET
// plug-in gets from PlaySound, what the host does with those handles after
// each Elapse, and the Win32 wrapper's own treatment of a plug-in's sound
// array. Each change to a source is written to a log, so that two ways of
// driving the same sounds can be compared line by line: a start when it is
// made, a new volume, a stop or an end at the sound manager's update after
// the frame, when they take effect.
using System;
using System.Collections.Generic;
using System.Globalization;
using OpenBveApi.Runtime;

namespace AdapterTests
{
    sealed class Source
    {
        public int Id, Index;
        public bool Looped, Playing = true, StopPending;
        public double Volume, HeardVolume, StartedAt;
    }

    // How long a sound played once lasts, s: every sound here lasts as long.
    sealed class SoundWorld
    {
        public const double OnceLength = 1.5;
        public readonly List<string> Log = new List<string>();
        public double Now;
        private readonly Source[] current = new Source[256];
        private readonly List<Source> live = new List<Source>();
        private int sources;

        private void Note(string text)
        {
            Log.Add(Now.ToString("F3", CultureInfo.InvariantCulture) + " " + text);
        }

        private static string Volume(double v)
        {
            return v.ToString("R", CultureInfo.InvariantCulture);
        }

        public static bool IsPlaying(Source s)
        {
            return s != null && s.Playing && !s.StopPending;
        }

        // The car sound's own play: a loop asked for while its latest source
        // plays only sets that source's volume; anything else starts a source.
        public Source Play(int index, double volume, bool looped)
        {
            Source c = current[index];
            if (looped && IsPlaying(c)) {
                SetVolume(c, volume);
                return c;
            }
            Source s = new Source { Id = ++sources, Index = index, Looped = looped, Volume = volume, HeardVolume = volume, StartedAt = Now };
            current[index] = s;
            live.Add(s);
            Note("#" + s.Id + " sound " + index + (looped ? " loop" : " once") + " volume " + Volume(volume));
            return s;
        }

        public Source Current(int index)
        {
            return current[index];
        }

        public void SetVolume(Source s, double volume)
        {
            s.Volume = volume;
        }

        public void Stop(Source s)
        {
            if (IsPlaying(s))
                s.StopPending = true;
        }

        // The sound manager's update after the frame.
        public void Update()
        {
            for (int k = 0; k < live.Count; k++) {
                Source s = live[k];
                if (s.StopPending)
                    Note("#" + s.Id + " stops");
                else if (!s.Looped && Now - s.StartedAt >= OnceLength)
                    Note("#" + s.Id + " ends");
                else {
                    if (s.Volume != s.HeardVolume)
                        Note("#" + s.Id + " volume " + Volume(s.Volume));
                    s.HeardVolume = s.Volume;
                    continue;
                }
                s.Playing = false;
                live.RemoveAt(k--);
            }
        }
    }

    // The handle the host gives a .NET plug-in: it wraps the source that
    // was the sound's latest when it was made.
    sealed class HostSoundHandle : SoundHandle
    {
        public readonly Source Source;

        public HostSoundHandle(Source source, double volume, double pitch)
        {
            Source = source;
            MyVolume = volume;
            MyPitch = pitch;
            MyValid = true;
        }

        public void Invalidate()
        {
            MyValid = false;
        }
    }

    // PlaySound on the driver's car, and the host's walk over the live
    // handles after each Elapse.
    sealed class NetSounds
    {
        public readonly SoundWorld World = new SoundWorld();
        private readonly List<HostSoundHandle> handles = new List<HostSoundHandle>();
        public readonly int[] CallsOf = new int[256];

        public SoundHandle PlaySound(int index, double volume, double pitch, bool looped)
        {
            if (index < 0 || index >= 256)
                return null;
            CallsOf[index]++;
            HostSoundHandle h = new HostSoundHandle(World.Play(index, volume, looped), volume, pitch);
            handles.Add(h);
            return h;
        }

        public void AfterElapse()
        {
            for (int k = 0; k < handles.Count; k++) {
                HostSoundHandle h = handles[k];
                if (h.Stopped || !SoundWorld.IsPlaying(h.Source)) {
                    h.Invalidate();
                    World.Stop(h.Source);
                    handles.RemoveAt(k--);
                } else {
                    World.SetVolume(h.Source, Math.Max(0.0, h.Volume));
                }
            }
            World.Update();
        }

        public int LiveHandles { get { return handles.Count; } }
    }

    // The simulator's Win32 wrapper over a plug-in's sound array: after each
    // frame, every element whose value differs from the one it saw after
    // the previous frame is acted on. With the first frame heard, an
    // element the plug-in wrote at its first frame counts as changed (the
    // adapter's reading of the interface); without, the wrapper's copy
    // starts at 0 and a loop at full volume there is lost.
    sealed class WrapperSounds
    {
        public const int Unwritten = int.MinValue;
        public readonly SoundWorld World = new SoundWorld();
        private readonly int[] seen = new int[256];
        private bool first = true;

        public WrapperSounds(bool firstFrameHeard)
        {
            if (firstFrameHeard) {
                for (int i = 0; i < 256; i++)
                    seen[i] = Unwritten;
            }
        }

        // values: the array as the plug-in left it; gets the wrapper's
        // "continue" written back.
        public void AfterElapse(int[] values)
        {
            for (int i = 0; i < 256; i++) {
                int v = values[i];
                if (v == Unwritten && (!first || seen[i] != Unwritten))
                    v = 0;
                if (v == seen[i])
                    continue;
                Source c = World.Current(i);
                if (v == -10000) {
                    World.Stop(c);
                } else if (v > -10000 && v <= 0) {
                    double volume = (v + 10000) / 10000.0;
                    if (SoundWorld.IsPlaying(c))
                        World.SetVolume(c, volume);
                    else
                        World.Play(i, volume, true);
                } else if (v == 1) {
                    World.Play(i, 1.0, false);
                    v = 2;
                }
                values[i] = v;
                seen[i] = v;
            }
            if (first) {
                for (int i = 0; i < 256; i++) {
                    if (seen[i] == Unwritten)
                        seen[i] = 0;
                }
            }
            first = false;
            World.Update();
        }
    }
}
