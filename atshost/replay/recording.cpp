/* Reading a recording: every length and count is checked against what is
 * left of the file before it is used, so a truncated or damaged recording
 * is an error at its offset, never a read beyond it. */
#include "replay/recording.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "recorder/recording.h"
#include "utf8path.h"

// Returns false so that a caller can set the error and leave in one statement. Once the text is
// set, Next() gives no further call.
bool RecordingReader::Fail(size_t offset, const std::string &what)
{
    error_ = "byte " + std::to_string(offset) + ": " + what;
    return false;
}

// Copies the next bytes out and moves on. On a shortage nothing is consumed, so the offset in the
// message is where the missing field would begin.
bool RecordingReader::Take(void *out, size_t size, const char *what)
{
    // The position never passes the end, so this subtraction cannot wrap around; adding the size
    // to the position instead could.
    if (bytes_.size() - at_ < size)
        return Fail(at_, std::string("the recording ends inside ") + what);
    memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
}

bool RecordingReader::ReadHeader()
{
    char magic[sizeof rec::MAGIC];
    // The size is tested first, so that memcmp never reads past a file shorter than the magic.
    if (bytes_.size() < sizeof magic || memcmp(bytes_.data(), rec::MAGIC, sizeof magic) != 0)
        return Fail(0, "not a recording of Varn_Zad1's recorder");
    at_ = sizeof magic;
    uint8_t version = 0, pointer = 0;
    uint16_t length = 0;
    if (!Take(&version, 1, "the header") || !Take(&pointer, 1, "the header") ||
        !Take(&length, 2, "the header"))
        return false;
    if (version != rec::VERSION)
        return Fail(sizeof magic, "recording version " + std::to_string(version) +
                                      ", this atshost reads version " + std::to_string(rec::VERSION));
    if (pointer != 4 && pointer != 8)
        return Fail(sizeof magic + 1, "a host of " + std::to_string(pointer) + "-byte pointers");
    pointerBytes_ = pointer;
    // The length is two bytes, so the name takes at most 65535. With a length of 0 nothing is
    // copied and the name is empty.
    program_.resize(length);
    return Take(&program_[0], length, "the host's program name");
}

bool RecordingReader::ReadWrites(std::vector<ElementWrite> &writes)
{
    writes.clear();
    uint8_t countLess1 = 0;
    if (!Take(&countLess1, 1, "a list of element writes"))
        return false;
    // The count is stored less one: a byte of 0 means one write, 255 means 256. An empty list
    // cannot be expressed, which is why the callers first look at a flag that says whether the
    // list is there at all.
    writes.resize(size_t(countLess1) + 1);
    // Index and value are taken one by one, five bytes in the file; the struct in memory is
    // padded, so it cannot be read in one piece.
    for (ElementWrite &w : writes)
        if (!Take(&w.index, 1, "a list of element writes") ||
            !Take(&w.value, 4, "a list of element writes"))
            return false;
    return true;
}

bool RecordingReader::Next(RecordedCall &call)
{
    // The end of the file, a record of the end already read and an earlier fault all give false;
    // only Error() tells a fault from a proper end. Bytes after the end record are left unread.
    if (at_ == bytes_.size() || ended_ || !error_.empty())
        return false;
    call.offset = at_;
    // Callers pass the same object again and again, so the lists of the record before must go. The
    // other fields are not reset: only those that belong to the tag just read mean anything.
    call.hostPanel.clear();
    call.hostSound.clear();
    call.pluginPanel.clear();
    call.pluginSound.clear();
    // This cannot fail, as at least one byte is left here.
    Take(&call.tag, 1, "a record");
    switch (call.tag) {
    case rec::TAG_LOAD:
    case rec::TAG_DISPOSE:
    case rec::TAG_DOOR_OPEN:
    case rec::TAG_DOOR_CLOSE:
        return true;
    case rec::TAG_VERSION:
    case rec::TAG_INITIALIZE:
    case rec::TAG_POWER:
    case rec::TAG_BRAKE:
    case rec::TAG_REVERSER:
    case rec::TAG_KEY_DOWN:
    case rec::TAG_KEY_UP:
    case rec::TAG_HORN:
    case rec::TAG_SIGNAL:
        return Take(&call.value, 4, RecordedCallName(call.tag).c_str());
    case rec::TAG_SPEC:
        return Take(&call.spec, sizeof call.spec, "the vehicle data");
    case rec::TAG_BEACON:
        return Take(&call.beacon, sizeof call.beacon, "a beacon");
    case rec::TAG_CONFIG: {
        uint32_t length = 0;
        if (!Take(&length, 4, "the configuration"))
            return false;
        // One reserved length says that there was no file. A length of 0 is something else: a file
        // that exists and is empty.
        call.configExists = length != rec::NO_CONFIG;
        call.config.clear();
        if (!call.configExists)
            return true;
        // Tested before the text is assigned, so a damaged length neither reads beyond the bytes
        // nor asks for a huge string.
        if (bytes_.size() - at_ < length)
            return Fail(at_, "the recording ends inside the configuration");
        call.config.assign(reinterpret_cast<const char *>(bytes_.data() + at_), length);
        at_ += length;
        return true;
    }
    case rec::TAG_WRITES:
    case rec::TAG_HOST_WRITES: {
        uint8_t which = 0;
        if (!Take(&which, 1, "the writes of a call"))
            return false;
        // The byte after the tag must name at least one array, and nothing above the two flags
        // together. The record's own offset plus one points at this byte.
        if (which == 0 || which > (rec::WRITES_PANEL | rec::WRITES_SOUND))
            return Fail(call.offset + 1, "writes of neither array");
        bool host = call.tag == rec::TAG_HOST_WRITES;
        // The panel's list comes before the sound's in the file; one whose flag is clear takes no
        // bytes, and a fault in the first keeps the second from being read.
        return (!(which & rec::WRITES_PANEL) || ReadWrites(host ? call.hostPanel : call.pluginPanel)) &&
               (!(which & rec::WRITES_SOUND) || ReadWrites(host ? call.hostSound : call.pluginSound));
    }
    case rec::TAG_ELAPSE: {
        if (!Take(&call.flags, 1, "a frame") || !Take(&call.state, sizeof call.state, "a frame"))
            return false;
        if (call.flags >= 128)
            return Fail(call.offset + 1, "a frame with unknown parts");
        // The parts follow in this fixed order, each only when its flag is set. The chain stops at
        // the first fault, so the error names the part that broke.
        bool ok = (!(call.flags & rec::FRAME_HOST_PANEL) || ReadWrites(call.hostPanel)) &&
                  (!(call.flags & rec::FRAME_HOST_SOUND) || ReadWrites(call.hostSound)) &&
                  (!(call.flags & rec::FRAME_PLUGIN_PANEL) || ReadWrites(call.pluginPanel)) &&
                  (!(call.flags & rec::FRAME_PLUGIN_SOUND) || ReadWrites(call.pluginSound)) &&
                  (!(call.flags & rec::FRAME_HANDLES) || Take(&handles_, sizeof handles_, "a frame"));
        // Handles are stored only when flagged, so the reader carries the last ones on: brake 8 in
        // one frame and no handles in the next gives brake 8 for both. Before any are stored they
        // are all 0.
        call.handles = handles_;
        return ok;
    }
    case rec::TAG_END:
        ended_ = true;
        return Take(&call.endReason, 1, "the end of the recording");
    default:
        return Fail(call.offset, "unknown record '" + std::to_string(call.tag) + "'");
    }
}

bool ReadRecordingFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The names also stand in the reader's own error messages and in the replay's differences, not
// only in listings.
std::string RecordedCallName(uint8_t tag)
{
    switch (tag) {
    case rec::TAG_LOAD: return "Load";
    case rec::TAG_DISPOSE: return "Dispose";
    case rec::TAG_VERSION: return "GetPluginVersion";
    case rec::TAG_SPEC: return "SetVehicleSpec";
    case rec::TAG_INITIALIZE: return "Initialize";
    case rec::TAG_CONFIG: return "the configuration";
    case rec::TAG_ELAPSE: return "Elapse";
    case rec::TAG_WRITES: return "the plug-in's writes";
    case rec::TAG_HOST_WRITES: return "the host's writes";
    case rec::TAG_POWER: return "SetPower";
    case rec::TAG_BRAKE: return "SetBrake";
    case rec::TAG_REVERSER: return "SetReverser";
    case rec::TAG_KEY_DOWN: return "KeyDown";
    case rec::TAG_KEY_UP: return "KeyUp";
    case rec::TAG_HORN: return "HornBlow";
    case rec::TAG_DOOR_OPEN: return "DoorOpen";
    case rec::TAG_DOOR_CLOSE: return "DoorClose";
    case rec::TAG_SIGNAL: return "SetSignal";
    case rec::TAG_BEACON: return "SetBeaconData";
    case rec::TAG_END: return "the end";
    default: return "record " + std::to_string(tag);
    }
}
