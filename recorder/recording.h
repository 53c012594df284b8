/* The recording's format: what the recorder writes and atshost replay
 * reads. Little-endian throughout, no padding: a header, then one record
 * per call in the order the host made them, each opened by its tag.
 *
 *   header   "VZ1REC" 0x1a 0x00, u8 version, u8 pointer bytes of the
 *            host's process, u16 length + that many bytes: the host's
 *            program as UTF-8
 *   'L' 'D'  Load, Dispose
 *   'V'      GetPluginVersion: i32 returned
 *   'S'      SetVehicleSpec: the 20-byte record
 *   'I'      Initialize: i32 mode
 *   'C'      the configuration file as it is at an initialisation, when it
 *            changed since the last 'C': u32 length (NO_CONFIG: no file),
 *            then its bytes
 *   'E'      Elapse: u8 FRAME_* flags, the 40-byte vehicle state, then as
 *            the flags say: the host's own writes into its panel and into
 *            its sound array since it last got them back (into new arrays:
 *            their values other than 0), the plug-in's writes into each in
 *            this frame, and the returned handles when they changed
 *   'W'      the plug-in's writes into the host's arrays during the call
 *            before: u8 1 panel / 2 sound / 3 both, then the list(s)
 *   'A'      the host's own writes into its arrays since the frame or call
 *            before, made before the call that follows: as 'W'
 *   'P' 'B' 'R' 'K' 'U' 'H' 'G'   SetPower, SetBrake, SetReverser, KeyDown,
 *            KeyUp, HornBlow, SetSignal: i32 argument
 *   'O' 'X'  DoorOpen, DoorClose
 *   'N'      SetBeaconData: the 16-byte record
 *   'Z'      the recording stopped: u8 END_* reason
 *
 * A list of writes: u8 count - 1, then count times u8 element, i32 value. */
#pragma once
#include <cstdint>

namespace rec {

const char MAGIC[8] = {'V', 'Z', '1', 'R', 'E', 'C', 0x1a, 0x00};
enum : uint8_t { VERSION = 1 };

enum Tag : uint8_t {
    TAG_LOAD = 'L',
    TAG_DISPOSE = 'D',
    TAG_VERSION = 'V',
    TAG_SPEC = 'S',
    TAG_INITIALIZE = 'I',
    TAG_CONFIG = 'C',
    TAG_ELAPSE = 'E',
    TAG_WRITES = 'W',
    TAG_HOST_WRITES = 'A',
    TAG_POWER = 'P',
    TAG_BRAKE = 'B',
    TAG_REVERSER = 'R',
    TAG_KEY_DOWN = 'K',
    TAG_KEY_UP = 'U',
    TAG_HORN = 'H',
    TAG_DOOR_OPEN = 'O',
    TAG_DOOR_CLOSE = 'X',
    TAG_SIGNAL = 'G',
    TAG_BEACON = 'N',
    TAG_END = 'Z',
};

enum : uint8_t {
    FRAME_NEW_PANEL = 1,   /* the host passed another panel array than before */
    FRAME_NEW_SOUND = 2,
    FRAME_HOST_PANEL = 4,  /* the host's own panel writes follow */
    FRAME_HOST_SOUND = 8,
    FRAME_PLUGIN_PANEL = 16, /* the plug-in's panel writes follow */
    FRAME_PLUGIN_SOUND = 32,
    FRAME_HANDLES = 64,    /* the 16-byte handles follow */
};

enum : uint8_t { WRITES_PANEL = 1, WRITES_SOUND = 2 };

/* Why a recording stopped before the host was done: the file reached
 * MAX_BYTES. (A disk that refuses a write gets no such mark: the recording
 * simply ends there.) */
enum : uint8_t { END_SIZE_LIMIT = 1 };

enum : uint32_t { NO_CONFIG = 0xffffffffu };

/* A two-hour session writes about 20 MB; the file stops well before a full
 * disk could matter to the host. */
const uint64_t MAX_BYTES = 256ull * 1024 * 1024;

/* The plug-in itself, beside the recorder, which takes its name. */
#define REC_PLUGIN_FILE "Varn_Zad1_plugin.dll"

} // namespace rec
