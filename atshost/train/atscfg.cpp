/*
 * Turns the bytes of ats.cfg into the path the simulator would end up with and, apart from it, the
 * name that was meant, and tells from an image's header whether it is 32-bit or 64-bit.
 * ParseAtsCfg joins the lines for the path, then has CheckLine look at each line for text that
 * would spoil it. The folder check uses the path when no diagnostics came back, and turns to the
 * meant name when some did.
 */
#include "train/atscfg.h"

#include <cstdint>
#include <fstream>

#include "train/trainfile.h"
#include "utf8path.h"

namespace {

/* The simulator keeps the joined text as the name up to this length. */
const size_t JOINED_LIMIT = 260;

std::string WithoutLineEnds(const std::string &bytes)
{
    std::string out;
    for (char c : bytes)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

/* What of a line would become part of the name although the author did not
 * mean it to. */
void CheckLine(const TextLine &line, bool first, std::vector<Diagnostic> &out)
{
    std::string trimmed = TrainTrim(line.text);
    if (trimmed.empty()) {
        if (!line.text.empty())
            out.push_back({line.number, SEV_ERROR,
                           "blanks on this line become part of the plug-in's file name"});
        return;
    }
    if (!first) {
        out.push_back({line.number, SEV_ERROR,
                       "a second line: the simulator joins it to the first, and the plug-in "
                       "named '" + trimmed + "' as part of that name is not found"});
        return;
    }
    if (trimmed.front() == ';' || line.text.find(';') != std::string::npos)
        out.push_back({line.number, SEV_ERROR,
                       "a ';' comment becomes part of the plug-in's file name: the simulator "
                       "strips no comments here"});
    if (line.text != trimmed)
        out.push_back({line.number, SEV_ERROR,
                       "blanks before or after the name become part of it: the plug-in is "
                       "not found"});
}

} // namespace

AtsCfg ParseAtsCfg(const std::string &bytes)
{
    AtsCfg cfg;
    std::string text = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    cfg.path = WithoutLineEnds(text);
    std::vector<TextLine> lines = TrainFileLines(text);
    const TextLine *firstNonEmpty = nullptr;
    for (const TextLine &line : lines) {
        if (!firstNonEmpty && !line.text.empty())
            firstNonEmpty = &line;
        if (cfg.meant.empty())
            cfg.meant = TrainTrim(line.text.substr(0, line.text.find(';')));
    }
    // Exactly 260 characters still count as joined. From 261 on the first non-empty line is taken
    // up to its ';', blanks kept, and the return skips CheckLine, so the diagnostics stay empty.
    if (cfg.path.size() > JOINED_LIMIT && firstNonEmpty) {
        cfg.path = firstNonEmpty->text.substr(0, firstNonEmpty->text.find(';'));
        return cfg;
    }
    if (!firstNonEmpty) {
        cfg.diagnostics.push_back({1, SEV_ERROR, "names no plug-in"});
        return cfg;
    }
    bool seenName = false;
    for (const TextLine &line : lines) {
        CheckLine(line, !seenName, cfg.diagnostics);
        // Set after the check, so that the first line with text is judged as the name and later
        // ones as second lines. A line holding just a comment counts as that first line too.
        seenName = seenName || !TrainTrim(line.text).empty();
    }
    return cfg;
}

int PeMachineBits(const std::string &path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    unsigned char header[64];
    if (!in.read(reinterpret_cast<char *>(header), sizeof header) || header[0] != 'M' ||
        header[1] != 'Z')
        return 0;
    // The offset of the PE header, low byte first. The top byte is widened before its shift, which
    // as an int could reach the sign bit.
    uint32_t peOffset = header[60] | header[61] << 8 | header[62] << 16 | uint32_t(header[63]) << 24;
    unsigned char pe[6];
    in.seekg(peOffset);
    if (!in.read(reinterpret_cast<char *>(pe), sizeof pe) || pe[0] != 'P' || pe[1] != 'E' ||
        pe[2] != 0 || pe[3] != 0)
        return 0;
    // Bytes 4C 01 give 0x4C | 0x01 << 8 = 0x14c, an i386 image.
    int machine = pe[4] | pe[5] << 8;
    return machine == 0x14c ? 32 : machine == 0x8664 ? 64 : 0;
}
