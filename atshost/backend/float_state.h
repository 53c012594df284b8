/* The calling thread's floating-point state as a host hands it to a
 * plug-in: the x87 control word and exception flags, and the SSE control
 * and status register. The bridge, and the differential cases for a copy
 * of the native library, play a hostile host with it: such a state set
 * around every call, and the call checked to give it back. */
#pragma once
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

struct FloatState {
    uint16_t x87Control;
    uint16_t x87Flags; /* exception flags, stack fault and summary bits */
    uint32_t mxcsr;
};

inline bool operator==(const FloatState &a, const FloatState &b)
{
    return a.x87Control == b.x87Control && a.x87Flags == b.x87Flags && a.mxcsr == b.mxcsr;
}

inline FloatState CurrentFloatState()
{
    FloatState state;
    uint16_t status;
    __asm__ __volatile__("fnstcw %0" : "=m"(state.x87Control));
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    state.x87Flags = status & 0xff;
    state.mxcsr = _mm_getcsr();
    return state;
}

/* The x87 flags are cleared first: loading a control word that unmasks a
 * raised flag would trap at the next x87 instruction. */
inline void SetFloatState(const FloatState &state)
{
    __asm__ __volatile__("fnclex");
    __asm__ __volatile__("fldcw %0" : : "m"(state.x87Control));
    _mm_setcsr(state.mxcsr);
}

/* Each hostile state changes the caller's own in one way. The unmasked
 * exceptions are invalid operation, denormal operand, division by zero,
 * overflow and underflow; inexact stays masked, as even hosts that trap
 * keep it. */
struct HostileFloat {
    const char *name;
    uint16_t x87Clear, x87Set;
    uint32_t mxcsrClear, mxcsrSet;
};

const HostileFloat kHostileFloats[] = {
    {"x87-24bit", 0x0300, 0x0000, 0, 0},      /* precision control: 24-bit mantissa */
    {"x87-chop", 0x0000, 0x0c00, 0, 0},       /* round toward zero */
    {"x87-traps", 0x001f, 0x0000, 0, 0},      /* the five exceptions unmasked */
    {"sse-chop-ftz", 0, 0, 0x0000, 0xe040},   /* toward zero, flush to zero, denormals are zero */
    {"sse-traps", 0, 0, 0x0f80, 0x0000},      /* the five exceptions unmasked */
};

/* The state a host calls in: the hostile one of that name made from the
 * caller's own, or with no name (null or empty) the caller's own; its
 * flags cleared. False for an unknown name. */
inline bool FloatStateNamed(const char *name, const FloatState &own, FloatState &state)
{
    HostileFloat ordinary = {"", 0, 0, 0, 0};
    const HostileFloat *found = !name || !*name ? &ordinary : nullptr;
    for (const HostileFloat &h : kHostileFloats)
        if (!found && strcmp(h.name, name) == 0)
            found = &h;
    if (!found)
        return false;
    state.x87Control = static_cast<uint16_t>((own.x87Control & ~found->x87Clear) | found->x87Set);
    state.x87Flags = 0;
    state.mxcsr = (own.mxcsr & ~(found->mxcsrClear | 0x3fu)) | found->mxcsrSet;
    return true;
}

/* Makes the call in the host's state, then sets the caller's own again;
 * false when the call did not give the host's state back exactly. */
template <typename Call> bool CallInFloatState(const FloatState &host, const FloatState &own, Call call)
{
    SetFloatState(host);
    call();
    bool same = CurrentFloatState() == host;
    SetFloatState(own);
    return same;
}
