/* Bytes in use on every heap of a Windows process, the C library's among
 * them: what a plug-in's allocations leave behind. Shared by the bridge
 * and the host built for Windows. */
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include <cstdint>

inline uint64_t ProcessHeapBytesInUse()
{
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    uint64_t total = 0;
    for (DWORD i = 0; i < count && i < 256; i++) {
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
    }
    return total;
}
#endif
