/* The readers of a train folder's files on arbitrary bytes: the first byte
 * picks the file kind, the rest is the file. None may crash or hang, and
 * each must hand back what a simulator could have made of the file. */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "train/atscfg.h"
#include "train/cab.h"
#include "train/soundcfg.h"
#include "train/traindat.h"

namespace {

// Ends the process by abort, not assert, so the checks also hold in builds with NDEBUG, and a
// fuzzer records the input as a crash.
void Require(bool holds, const char *what)
{
    if (!holds) {
        fprintf(stderr, "train reader: %s\n", what);
        abort();
    }
}

/* Every finding at a line the file has (0: the file as a whole). */
void RequireLines(const std::vector<Diagnostic> &found, size_t lines)
{
    for (const Diagnostic &d : found)
        Require(d.line >= 0 && size_t(d.line) <= lines, "a finding beyond the file's lines");
}

// An upper bound on the lines, whichever line ends a reader honours: CR and LF count singly, so
// "a\r\nb" gives 3, and an empty text gives 1.
size_t LineCount(const std::string &text)
{
    size_t count = 1;
    for (char c : text)
        count += c == '\n' || c == '\r';
    return count;
}

void TrainDatInvariants(const std::string &text)
{
    TrainDat t = ParseTrainDat(text);
    RequireLines(t.diagnostics, LineCount(text));
    // Required of every text, even an empty one, so the parser must put usable values where the
    // file has none.
    Require(t.powerNotches > 0 && t.brakeNotches > 0, "a handle without notches");
    Require(t.motorCars >= 1 && t.trailerCars >= 0, "a train without a motor car");
    for (const AccelCurve &c : t.curves) {
        Require(c.a0 > 0 && c.a1 > 0 && c.v1 > 0 && c.v2 >= c.v1 && c.e > 0, "a curve the simulator would mend");
        // The result is dropped: the call only has to return without a crash on a curve that
        // passed the check.
        CurveAcceleration(c, 50);
    }
    VehicleSpec spec = VehicleSpecOf(t);
    Require(spec.b67Notch >= 0 && spec.b67Notch <= spec.brakeNotches, "B67 beyond the brake notches");
}

// Kinds 2 and 3 are the two panel formats, anything else the animated one; all fill the same Cab,
// so one set of checks serves them.
void CabInvariants(int kind, const std::string &text)
{
    Cab cab;
    std::vector<std::string> includes;
    if (kind == 2)
        CabParsePanel2("f", text, cab);
    else if (kind == 3)
        CabParsePanelCfg("f", text, cab);
    else
        CabParseAnimated("f", text, cab, includes);
    // A read or an image comes from a definite line, so 0 is refused here, though findings may use
    // it.
    for (const CabRead &r : cab.reads)
        Require(r.line >= 1 && size_t(r.line) <= LineCount(text), "a read beyond the file's lines");
    for (const TrainDiagnostic &d : cab.diagnostics)
        Require(d.d.line >= 0 && size_t(d.d.line) <= LineCount(text), "a finding beyond the file's lines");
    for (const CabImage &image : cab.images)
        Require(image.line >= 1 && size_t(image.line) <= LineCount(text) && !image.name.empty(),
                "an image beyond the file's lines, or without a name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte there is no kind, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    // Built with its length, so zero bytes within the input reach the readers too.
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 6) {
    case 0: TrainDatInvariants(text); break;
    case 1: {
        AtsCfg ats = ParseAtsCfg(text);
        Require(ats.path.find_first_of("\r\n") == std::string::npos, "a line end in the path");
        RequireLines(ats.diagnostics, LineCount(text));
        break;
    }
    case 5: {
        SoundCfg sounds = ParseSoundCfg(text);
        RequireLines(sounds.diagnostics, LineCount(text));
        for (const SoundEntry &e : sounds.plugin)
            Require(e.index >= 0, "a negative index mapped");
        break;
    }
    // Remainders 2, 3 and 4 land here: a first byte of 10 gives 4, the animated format.
    default: CabInvariants(data[0] % 6, text); break;
    }
    return 0;
}
