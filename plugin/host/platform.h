/* The few services of the operating system the plug-in needs: where the
 * library lies, reading a file, and the processor's floating-point state
 * at each entry. One Win32 and one POSIX side with the same contract, so
 * the same plug-in code runs natively in tests. */
#pragma once
#include <cstdint>

typedef void *PlatformFile;

/* A character of a file name: UTF-16 on Windows, whose wide calls take any
 * folder name (the ANSI ones lose those outside the system's code page),
 * a byte elsewhere. */
#if defined(_WIN32)
typedef wchar_t PlatformChar;
#else
typedef char PlatformChar;
#endif

/* Full path of the loaded module with the file name moduleName (plain
 * ASCII), or of the process's executable when no such module is loaded.
 * Writes at most size - 1 characters and a terminator; returns the path's
 * length, size when it did not fit (the buffer then holds no usable path),
 * 0 on failure. */
uint32_t PlatformModulePath(const char *moduleName, PlatformChar *buffer, uint32_t size);

/* The configuration file that the process's environment variable
 * VARN_ZAD1_CFG names, for a host that loads this build from elsewhere than
 * the train's configuration (the openBVE adapter). The same contract as
 * PlatformModulePath; 0 when the variable is not set, and always in the
 * 32-bit Windows DLL, whose lookup stays the one its simulator knows. */
uint32_t PlatformGivenConfigPath(PlatformChar *buffer, uint32_t size);

/* Opens an existing file for reading, or returns nullptr. */
PlatformFile PlatformOpen(const PlatformChar *path);

/* Reads up to size bytes; false on a read error. *got is 0 at the end. */
bool PlatformRead(PlatformFile file, void *buffer, uint32_t size, uint32_t *got);

void PlatformClose(PlatformFile file);

/* Every entry point runs in the floating-point state the plug-in's results
 * are defined in, whatever state the host calls it in: a host may unmask
 * exceptions (a comparison or a conversion of a NaN speed would then trap),
 * round otherwise, flush denormals to zero, or lower the x87's precision.
 * A PlatformFloatScope held for the whole call sets that state and gives
 * the host's back on return, exactly as it was, its exception flags too:
 * the flags the plug-in raised are dropped, so that none is left pending
 * under a control word that unmasks it, where the host's next x87
 * instruction would trap. Both sides of the platform share this code: it
 * depends on the processor, not on the system. */
#if !defined(__i386__) && !defined(__x86_64__)
#error "the floating-point state of the entry points is written for x86 processors"
#endif

/* SSE: every exception masked, round to nearest, no flush to zero, no
 * denormals as zero, no flag raised. */
const uint32_t PLATFORM_MXCSR = 0x1f80;

#if defined(__i386__)
/* The x87, which the 32-bit build uses to convert 64-bit integers and for
 * the absolute value of a double: every exception masked, round to
 * nearest, and the full 64-bit precision that the processor starts in and
 * the compiler's runtime assumes. The 64-bit builds do all of their
 * arithmetic in SSE. */
const uint16_t PLATFORM_X87_CONTROL = 0x037f;
/* The status word's exception flags, stack fault and summary bits. */
const uint16_t PLATFORM_X87_FLAGS = 0x00ff;
#endif

struct PlatformFloatState {
    uint32_t mxcsr;
#if defined(__i386__)
    uint16_t x87Control, x87Status;
#endif
};

/* The instructions that change the state are barriers to the compiler
 * ("memory"), so that no arithmetic of the call moves across them. */
inline PlatformFloatState PlatformFloatEnter()
{
    PlatformFloatState host;
    uint32_t mxcsr = PLATFORM_MXCSR;
    __asm__ __volatile__("stmxcsr %0" : "=m"(host.mxcsr));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#if defined(__i386__)
    uint16_t x87Control = PLATFORM_X87_CONTROL;
    __asm__ __volatile__("fnstcw %0" : "=m"(host.x87Control));
    __asm__ __volatile__("fnstsw %0" : "=m"(host.x87Status));
    __asm__ __volatile__("fldcw %0" : : "m"(x87Control) : "memory");
#endif
    return host;
}

inline void PlatformFloatLeave(const PlatformFloatState &host)
{
#if defined(__i386__)
    /* The status word can only be written back through the environment:
     * slow, and needed only when the plug-in raised an x87 flag. */
    uint16_t status;
    __asm__ __volatile__("fnstsw %0" : "=m"(status) : : "memory");
    if ((status ^ host.x87Status) & PLATFORM_X87_FLAGS) {
        uint16_t environment[14];
        __asm__ __volatile__("fnstenv %0" : "=m"(environment));
        environment[0] = host.x87Control;
        environment[2] = static_cast<uint16_t>((environment[2] & ~PLATFORM_X87_FLAGS) |
                                               (host.x87Status & PLATFORM_X87_FLAGS));
        __asm__ __volatile__("fldenv %0" : : "m"(environment) : "memory");
    } else {
        __asm__ __volatile__("fldcw %0" : : "m"(host.x87Control) : "memory");
    }
#endif
    /* A flag set under an unmasked exception does not trap in SSE: only an
     * instruction that meets the condition does. */
    __asm__ __volatile__("ldmxcsr %0" : : "m"(host.mxcsr) : "memory");
}

class PlatformFloatScope {
public:
    PlatformFloatScope() : host_(PlatformFloatEnter()) {}
    ~PlatformFloatScope() { PlatformFloatLeave(host_); }
    PlatformFloatScope(const PlatformFloatScope &) = delete;
    PlatformFloatScope &operator=(const PlatformFloatScope &) = delete;

private:
    PlatformFloatState host_;
};
