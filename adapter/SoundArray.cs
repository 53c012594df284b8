// The plug-in's 256 sound elements turned into the simulator's sound
// handles, so that what is heard is what the simulator's own Win32 wrapper
// makes of the same array: the wrapper acts on an element only when its
// value differs from the one it saw after the previous frame.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using OpenBveApi.Runtime;

namespace Varn_Zad1
{
    internal sealed class SoundArray
    {
        public const int Size = 256;
        private const int Stop = -10000, Loudest = 0, PlayOnce = 1, Continue = 2;
        // The value of an element the plug-in has not written before the
        // first frame. The wrapper's elements start at 0, so that a loop at
        // full volume set up before the first frame is never heard there;
        // here it is, as the plug-in asked for it.
        private const int Unwritten = int.MinValue;

        private readonly int[] values = new int[Size];
        private readonly int[] seen = new int[Size];
        private readonly Group[] groups = new Group[Size];
        private readonly PlaySoundDelegate play;
        private GCHandle pin;
        private bool firstFrameDone;

        // The handles made for one element since it last stopped or played
        // once, oldest first.
        private sealed class Group
        {
            public readonly List<SoundHandle> Handles = new List<SoundHandle>();
            public readonly List<bool> Looped = new List<bool>();
        }

        public SoundArray(PlaySoundDelegate play)
        {
            this.play = play;
            for (int i = 0; i < Size; i++) {
                values[i] = Unwritten;
                seen[i] = Unwritten;
            }
            pin = GCHandle.Alloc(values, GCHandleType.Pinned);
        }

        public IntPtr Address { get { return pin.AddrOfPinnedObject(); } }

        public void Release()
        {
            if (pin.IsAllocated)
                pin.Free();
        }

        // After each native frame, inside the adapter's Elapse, so that the
        // simulator applies the handles' changes at the end of this frame.
        public void AfterFrame()
        {
            int[] v = values, s = seen;
            for (int i = 0; i < Size; i++) {
                if (v[i] != s[i])
                    Changed(i);
            }
            if (!firstFrameDone) {
                firstFrameDone = true;
                for (int i = 0; i < Size; i++) {
                    if (v[i] == Unwritten) {
                        v[i] = 0;
                        s[i] = 0;
                    }
                }
            }
        }

        private void Changed(int i)
        {
            int value = values[i];
            if (value == Stop) {
                Group g = groups[i];
                if (g != null && g.Handles.Count > 0)
                    g.Handles[g.Handles.Count - 1].Stop();
                Forget(i);
            } else if (value == PlayOnce) {
                values[i] = Continue;
                Forget(i);
                Add(i, play(i, 1.0, 1.0, false), false);
            } else if (value > Stop && value <= Loudest) {
                Loop(i, (value - Stop) / 10000.0);
            }
            seen[i] = values[i];
        }

        // A loop the adapter started and still holds has its volume set on
        // every handle. Otherwise the simulator's own play decides, as for
        // the wrapper, between a new loop and a new volume for the sound
        // still playing; earlier handles that may share that sound get the
        // volume too, since the simulator copies every handle's volume to
        // its sound after the frame.
        private void Loop(int i, double volume)
        {
            Group g = groups[i];
            if (g != null)
                DropInvalid(g);
            if (g != null && HoldsLoop(g)) {
                foreach (SoundHandle h in g.Handles)
                    h.Volume = volume;
                return;
            }
            SoundHandle handle = play(i, volume, 1.0, true);
            if (g != null) {
                foreach (SoundHandle h in g.Handles)
                    h.Volume = volume;
            }
            Add(i, handle, true);
        }

        // The latest handle is a valid loop and no sound played once is
        // still valid beside it (a loop asked for while such a sound played
        // only set that sound's volume).
        private static bool HoldsLoop(Group g)
        {
            int last = g.Handles.Count - 1;
            if (last < 0 || !g.Looped[last])
                return false;
            for (int k = 0; k < last; k++) {
                if (!g.Looped[k])
                    return false;
            }
            return true;
        }

        private static void DropInvalid(Group g)
        {
            for (int k = g.Handles.Count - 1; k >= 0; k--) {
                if (g.Handles[k].Stopped) {
                    g.Handles.RemoveAt(k);
                    g.Looped.RemoveAt(k);
                }
            }
        }

        private void Add(int i, SoundHandle handle, bool looped)
        {
            if (handle == null)
                return;
            if (groups[i] == null)
                groups[i] = new Group();
            groups[i].Handles.Add(handle);
            groups[i].Looped.Add(looped);
        }

        private void Forget(int i)
        {
            Group g = groups[i];
            if (g != null) {
                g.Handles.Clear();
                g.Looped.Clear();
            }
        }
    }
}
