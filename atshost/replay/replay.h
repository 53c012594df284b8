/* A recording's calls made again on a loaded plug-in, in the order the
 * simulator made them, each frame's handles and arrays compared with what
 * the simulator got back then. */
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "backend/pluginhost.h"
#include "replay/recording.h"

struct ReplayDifference {
    size_t frame;  /* frames replayed before it, from 0 */
    int32_t time;  /* the host's clock, ms */
    double location;
    std::string what; /* "brake 8 (recorded 0); panel 12 = 1 (recorded 0)" */
};

struct ReplayOptions {
    /* Before the call that reads it, the configuration the recording gives
     * (nullptr: there was no file); not called when the replay uses
     * another file throughout. */
    std::function<void(const std::string *text)> writeConfig;
    /* Every call as it is made again (with its writes, for all but a frame,
     * once the next call comes), and each frame with what the plug-in
     * answered to it. */
    std::function<void(const RecordedCall &call)> onCall;
    std::function<void(const RecordedCall &frame, const HandleCommand &handles)> onFrame;
    /* Each difference; the replay stops at the first unless told to go on. */
    std::function<void(const ReplayDifference &)> onDifference;
    bool goOn = false;
};

struct ReplayResult {
    size_t frames = 0;
    size_t differences = 0; /* frames and calls with one */
    std::string error;      /* a damaged recording: where */
};

/* The reader's header must have been read; the plug-in is loaded, Load not
 * yet called (the recording calls it). */
ReplayResult Replay(RecordingReader &reader, PluginHost &host, const ReplayOptions &options);

/* What a recording holds, for replay --info. */
struct RecordingSummary {
    std::string program;
    int pointerBytes = 0;
    size_t frames = 0, calls = 0, initialisations = 0, jumps = 0, configurations = 0;
    int32_t firstTime = 0, lastTime = 0;
    double runSeconds = 0; /* the clock's advances, summed: a jump's step back adds nothing */
    double firstLocation = 0, lastLocation = 0;
    bool disposed = false;
    int endReason = 0; /* rec::END_*, 0 when the recording simply ends */
    std::string error;
};

RecordingSummary SummariseRecording(RecordingReader &reader);
