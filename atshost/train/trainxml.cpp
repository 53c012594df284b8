/*
 * Judges the plug-in setup of a train folder from its train.xml and returns the findings as a
 * list, without loading any library. CheckTrainXml reads the file, reports what extensions.cfg
 * loses, picks out the Plugin element by regular expression, resolves its path and tells from the
 * header bytes whether the target is a .NET assembly. Only then are the native libraries beside it
 * examined the same way. A step that fails where the next one needs its result ends the check with
 * the findings gathered so far.
 */
#include "train/trainxml.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// KIND_OTHER also stands for a file that is unreadable, too short or of another machine type.
enum BinaryKind { KIND_OTHER, KIND_PE32, KIND_PE64, KIND_DOTNET, KIND_ELF64_X86_64 };

// Least significant byte first: 4c 01 reads 0x14c. The caller makes sure that at + bytes lies
// within b, and bytes is at most 4.
uint32_t Little(const std::string &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; k--)
        v = v << 8 | static_cast<unsigned char>(b[at + size_t(k)]);
    return v;
}

/* From the headers: a .NET assembly has a CLI header in its PE image. */
BinaryKind KindOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string b(4096, '\0');
    in.read(&b[0], std::streamsize(b.size()));
    // Cut to what was really read, so an unreadable file leaves b empty and ends as KIND_OTHER.
    // Headers past the first 4096 bytes are not seen.
    b.resize(size_t(in.gcount()));
    // The literal is in two parts because E and F are hex digits and would be taken into the \x
    // escape.
    if (b.size() >= 20 && b.compare(0, 4, "\x7f" "ELF") == 0)
        return b[4] == 2 && Little(b, 18, 2) == 62 ? KIND_ELF64_X86_64 : KIND_OTHER;
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z')
        return KIND_OTHER;
    size_t pe = Little(b, 60, 4);
    // The 2 is the magic read below at pe + 24; this test keeps that read inside b.
    if (pe + 24 + 2 > b.size() || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return KIND_OTHER;
    uint32_t machine = Little(b, pe + 4, 2), magic = Little(b, pe + 24, 2);
    // Entry 14 of the data directories, 8 bytes each, which start 96 bytes into a PE32 optional
    // header and 112 into a PE32+ one. With pe at 128, a PE32 file has it at 128 + 24 + 96 + 112 =
    // 360.
    size_t cli = pe + 24 + (magic == 0x20b ? 112 : 96) + 14 * 8;
    // Tested before the machine type, since an assembly carries one of those too.
    if (cli + 8 <= b.size() && Little(b, cli, 4) != 0)
        return KIND_DOTNET;
    return machine == 0x14c ? KIND_PE32 : machine == 0x8664 ? KIND_PE64 : KIND_OTHER;
}

const char *KindName(BinaryKind kind)
{
    switch (kind) {
    case KIND_PE32: return "a 32-bit Windows DLL";
    case KIND_PE64: return "a 64-bit Windows DLL";
    case KIND_DOTNET: return "a .NET assembly";
    case KIND_ELF64_X86_64: return "a Linux x86-64 library";
    case KIND_OTHER: break;
    }
    return "no library";
}

// forAi is set for the block form alone; the older form leaves it false.
struct PluginEntry {
    int line = 0;
    std::string path;
    bool blockForm = false, forAi = false;
};

int LineAt(const std::string &text, size_t offset)
{
    return 1 + int(std::count(text.begin(), text.begin() + long(offset), '\n'));
}

/* The Plugin element: a block with File (and LoadForAI), or the older form
 * whose text is the path. */
bool FindPlugin(const std::string &text, PluginEntry &entry)
{
    std::smatch m;
    // [\s\S] matches across line ends, which '.' does not, and the lazy *? stops at the first
    // closing tag.
    static const std::regex plugin("<Plugin\\s*>([\\s\\S]*?)</Plugin\\s*>");
    if (!std::regex_search(text, m, plugin))
        return false;
    entry.line = LineAt(text, size_t(m.position(0)));
    std::string inner = m[1].str();
    static const std::regex file("<File\\s*>([\\s\\S]*?)</File\\s*>");
    static const std::regex ai("<LoadForAI\\s*>\\s*true\\s*</LoadForAI\\s*>", std::regex::icase);
    std::smatch f;
    if (std::regex_search(inner, f, file)) {
        entry.blockForm = true;
        entry.path = TrainTrim(f[1].str());
        entry.forAi = std::regex_search(inner, ai);
    } else {
        entry.path = TrainTrim(inner);
    }
    return true;
}

struct Checker {
    std::vector<TrainDiagnostic> found;
    void Add(const std::string &file, int line, Severity s, const std::string &m)
    {
        found.push_back({file, {line, s, m}});
    }
};

/* Each build the adapter loads, by platform, relative to the adapter. */
void CheckNativeLibraries(Checker &c, const fs::path &adapterFolder, int line)
{
    struct Build {
        const char *file, *platform;
        BinaryKind kind;
    };
    const Build builds[] = {
        {"Varn_Zad1.dll", "32-bit Windows", KIND_PE32},
        {"x64/Varn_Zad1.dll", "64-bit Windows", KIND_PE64},
        {"linux-x64/libVarn_Zad1.so", "Linux", KIND_ELF64_X86_64},
    };
    for (const Build &b : builds) {
        std::string path = TrainFindFile(adapterFolder.string(), b.file);
        if (path.empty()) {
            c.Add("train.xml", line, SEV_WARNING,
                  std::string("no ") + b.file + " beside the adapter: openBVE on " + b.platform +
                      " refuses the train's plug-in and falls back to ats.cfg");
            continue;
        }
        // A library that exists is judged by its headers, so a 64-bit DLL under the 32-bit name is
        // an error, while an absent one is a warning.
        BinaryKind kind = KindOf(path);
        if (kind != b.kind)
            c.Add("train.xml", line, SEV_ERROR,
                  std::string(b.file) + " is " + KindName(kind) + ", not " + KindName(b.kind) +
                      ": the adapter refuses to load it on " + b.platform);
    }
}

/* The sections of extensions.cfg, which openBVE does not read once a
 * train.xml is there. */
void CheckExtensionsLost(Checker &c, const std::string &folder)
{
    std::string path = TrainFindFile(folder, "extensions.cfg"), bytes;
    if (path.empty() || !TrainReadFile(path, bytes))
        return;
    std::string sections;
    int count = 0;
    for (const TextLine &l : TrainFileLines(bytes)) {
        std::string t = TrainTrim(l.text);
        // An empty "[]" does not count as a section.
        if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
            sections += (count++ ? ", " : "") + t;
        }
    }
    c.Add(fs::path(path).filename().string(), 0, SEV_WARNING,
          "not read by openBVE while train.xml exists: " +
              (count ? "its " + sections + " " + (count == 1 ? "is" : "are") +
                           " lost unless train.xml carries them"
                     : std::string("whatever it holds is lost")));
}

} // namespace

std::vector<TrainDiagnostic> CheckTrainXml(const std::string &folder)
{
    Checker c;
    std::string path = TrainFindFile(folder, "train.xml"), text;
    if (path.empty() || !TrainReadFile(path, text))
        return c.found;
    // Comes before the search for a plug-in, because extensions.cfg is lost whether or not
    // train.xml names one.
    CheckExtensionsLost(c, folder);
    PluginEntry entry;
    if (!FindPlugin(text, entry)) {
        c.Add("train.xml", 0, SEV_NOTE, "names no plug-in: openBVE loads the one ats.cfg names");
        return c.found;
    }
    if (!entry.blockForm || entry.forAi)
        c.Add("train.xml", entry.line, SEV_WARNING,
              std::string(entry.blockForm ? "LoadForAI true" : "a Plugin element with the path as its text") +
                  " loads the plug-in for other trains too: the adapter refuses all but the first "
                  "(its native library holds one train); write <Plugin><File>...</File></Plugin>");
    // The path is relative to the folder of train.xml; the libraries are later sought relative to
    // the adapter's own folder, which may differ.
    std::string adapter = TrainFindFile(fs::path(path).parent_path().string(), entry.path);
    if (adapter.empty()) {
        c.Add("train.xml", entry.line, SEV_ERROR,
              "'" + entry.path + "' is not there: openBVE loads no plug-in from train.xml and falls back to ats.cfg");
        return c.found;
    }
    BinaryKind kind = KindOf(adapter);
    if (kind != KIND_DOTNET) {
        c.Add("train.xml", entry.line, SEV_ERROR,
              "'" + entry.path + "' is " + KindName(kind) +
                  ", not the .NET adapter: openBVE on any platform but 32-bit Windows refuses it "
                  "(name Varn_Zad1_openBVE.dll)");
        return c.found;
    }
    CheckNativeLibraries(c, fs::path(adapter).parent_path(), entry.line);
    return c.found;
}
