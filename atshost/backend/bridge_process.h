/* The Wine bridge as a process of its own, for the two hosts that drive
 * it: one call at a time (wine_host.cpp) or without waiting for each answer
 * (wine_pipeline.cpp). */
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

struct BridgeProcess {
    pid_t child;
    int to, from; /* its standard input and output */
    int pointerBits;
};

/* Starts the bridge under Wine with the DLL; pipelined, it answers with
 * the arrays' changes only (bridge_protocol.h). */
bool StartBridge(const std::string &bridgePath, const std::string &dllPath, bool pipelined,
                 BridgeProcess &bridge, std::string &error);

bool WriteAll(int fd, const void *buffer, size_t size);
bool ReadAll(int fd, void *buffer, size_t size);
