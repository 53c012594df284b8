/* Counts the memory blocks the plug-in holds: blocks allocated minus blocks
 * released by the calling thread while a plug-in call runs. The plug-in
 * releases only what it allocated itself, so the count is exactly what it
 * holds. The count needs the sanitizers' allocator, which reports every
 * allocation. */
#pragma once

bool HeapMeterWorks();
long PluginBlocks();

/* Marks the plug-in's calls: allocations inside the scope are the plug-in's. */
class PluginCall {
public:
    PluginCall();
    ~PluginCall();
    PluginCall(const PluginCall &) = delete;
    PluginCall &operator=(const PluginCall &) = delete;
};
