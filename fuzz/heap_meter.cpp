#include "heap_meter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_METER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_METER 1
#endif
#endif

namespace {

/* Per thread: the fuzzing engine's own threads allocate too, now and then,
 * and what they do while a plug-in call runs is not the plug-in's. */
thread_local int depth = 0;
long blocks = 0;

} // namespace

#ifdef HEAP_METER
/* The sanitizer runtime's interface (not every compiler ships its header). */
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*allocation)(const volatile void *, size_t), void (*release)(const volatile void *));

namespace {

void CountAllocation(const volatile void *, size_t)
{
    if (depth > 0)
        blocks++;
}

void CountRelease(const volatile void *)
{
    if (depth > 0)
        blocks--;
}

const bool installed =
    __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease) != 0;

} // namespace

bool HeapMeterWorks()
{
    return installed;
}
#else
bool HeapMeterWorks()
{
    return false;
}
#endif

long PluginBlocks()
{
    return blocks;
}

PluginCall::PluginCall()
{
    depth++;
}

PluginCall::~PluginCall()
{
    depth--;
}
