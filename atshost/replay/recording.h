/* Reading a recording of the simulator's calls (recorder/recording.h), one
 * call at a time, with every fault named by its byte offset. */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/host/atsapi.h"

struct ElementWrite {
    uint8_t index;
    int32_t value;
};

struct RecordedCall {
    uint8_t tag;     /* rec::TAG_* */
    size_t offset;   /* of the record's tag in the file */
    int32_t value;   /* the one-number calls' argument; the version returned */
    ATS_VEHICLESPEC spec;
    ATS_VEHICLESTATE state;
    ATS_BEACONDATA beacon;
    uint8_t flags;   /* rec::FRAME_* of a frame */
    /* The host's own writes before a frame or (rec::TAG_HOST_WRITES) before
     * the next call, and the plug-in's writes in the frame or
     * (rec::TAG_WRITES) in the call before. */
    std::vector<ElementWrite> hostPanel, hostSound, pluginPanel, pluginSound;
    HandleCommand handles; /* of a frame: as returned, also when unchanged */
    bool configExists;
    std::string config;
    uint8_t endReason;
};

class RecordingReader {
public:
    explicit RecordingReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    /* The header; false with Error() set when it is not a recording. */
    bool ReadHeader();
    /* The next call; false at the end of the file or at a fault (Error()). */
    bool Next(RecordedCall &call);
    const std::string &Error() const { return error_; }
    const std::string &HostProgram() const { return program_; }
    int PointerBytes() const { return pointerBytes_; }

private:
    bool Fail(size_t offset, const std::string &what);
    bool Take(void *out, size_t size, const char *what);
    bool ReadWrites(std::vector<ElementWrite> &writes);

    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    std::string error_, program_;
    int pointerBytes_ = 0;
    HandleCommand handles_ = {0, 0, 0, 0};
    bool ended_ = false;
};

/* The whole file; false with error set when it cannot be read. */
bool ReadRecordingFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error);

/* The record's call in words, for messages. */
std::string RecordedCallName(uint8_t tag);
