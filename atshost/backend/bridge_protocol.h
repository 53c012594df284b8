/* The byte protocol between the native host and the Windows bridge that
 * loads the real DLL under Wine. Each request is one operation byte and a
 * fixed payload; each answer is a BridgeReply followed by the host's panel
 * and sound arrays as they are after the call. Little-endian on both sides. */
#pragma once
#include <cstdint>

#include "plugin/host/atsapi.h"

enum BridgeOp : uint8_t {
    OP_LOAD = 'L',
    OP_DISPOSE = 'D',
    OP_VERSION = 'V',
    OP_VEHICLE_SPEC = 'S',  /* ATS_VEHICLESPEC */
    OP_INITIALIZE = 'I',    /* int32 */
    OP_ELAPSE = 'E',        /* ATS_VEHICLESTATE */
    OP_POWER = 'p',         /* int32 */
    OP_BRAKE = 'b',         /* int32 */
    OP_REVERSER = 'r',      /* int32 */
    OP_KEY_DOWN = 'k',      /* int32 */
    OP_KEY_UP = 'u',        /* int32 */
    OP_HORN = 'h',          /* int32 */
    OP_DOOR_OPEN = 'o',
    OP_DOOR_CLOSE = 'c',
    OP_SIGNAL = 'g',        /* int32 */
    OP_BEACON = 'B',        /* ATS_BEACONDATA */
    OP_NEW_ARRAYS = 'N',    /* int32 panel fill, int32 sound fill */
    OP_SET_SOUND = 'W',     /* int32 index, int32 value into the current sound array */
    OP_SET_PANEL = 'w',     /* int32 index, int32 value into the current panel array */
    OP_RELOAD = 'F',        /* FreeLibrary without Dispose, then LoadLibrary again */
    OP_QUIT = 'Q',
};

/* The call left the host's floating-point state other than it found it. */
const int32_t BRIDGE_FLOAT_STATE_CHANGED = 2;

struct BridgeReply {
    int32_t status;  /* 0, 1 for an unknown operation, or BRIDGE_FLOAT_STATE_CHANGED */
    int32_t version; /* GetPluginVersion's result */
    HandleCommand handles; /* Elapse's result */
    uint64_t heapBytes;    /* OP_RELOAD: bytes allocated on the process's heaps */
};

/* With ATS_BRIDGE_PIPELINE set for the bridge, a BridgeReply is followed not
 * by the arrays but by what changed in them since the reply before: for the
 * panel and then the sound array, a uint16 count and that many changes. */
#pragma pack(push, 1)
struct BridgeChange {
    uint8_t index;
    int32_t value;
};
#pragma pack(pop)

/* Written once at start-up: status 0 when the DLL and its sixteen exports
 * were found (and ATS_BRIDGE_FP, when set, names a known state), or
 * BRIDGE_FLOAT_STATE_CHANGED; the bridge's (and so the DLL's) pointer
 * width in bits. */
struct BridgeHello {
    int32_t status;
    int32_t pointerBits;
};
