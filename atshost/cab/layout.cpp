/* The cab page's drawing, read with the train readers' own rules: the
 * section layout and file finding of train/trainfile.h, the subjects of
 * train/cab.h, the plug-in sounds of train/soundcfg.h. Only what the page
 * draws is kept; the checks of those files are atshost check's. */
#include "cab/layout.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "train/cab.h"
#include "train/soundcfg.h"
#include "train/trainfile.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

/* A file found in the folder, relative with '/'; "" for none, or for one
 * outside the folder, which the page is not served. */
std::string Relative(const std::string &folder, const std::string &found)
{
    if (found.empty())
        return "";
    // Both paths are normalised first, so a ".." inside a found name is resolved before the two
    // are compared. With the folder "/t/a", "/t/a/x/../b.bmp" gives "b.bmp" and "/t/a/../c.bmp"
    // gives "../c.bmp".
    fs::path relative =
        PathFromUtf8(found).lexically_normal().lexically_relative(PathFromUtf8(folder).lexically_normal());
    // Empty means the two paths have no relation, as with different drives. The first part is
    // compared whole, so a file whose own name merely starts with two dots still passes.
    if (relative.empty() || *relative.begin() == "..")
        return "";
    return PathToGenericUtf8(relative);
}

/* "#rrggbb", with or without '#', as "#RRGGBB"; otherwise the default. */
std::string NormalColour(const std::string &value, const std::string &otherwise)
{
    // "#ff8000" and "ff8000" both leave six digits here; "#fff" leaves three and so takes the
    // default.
    std::string hex = value.substr(!value.empty() && value[0] == '#' ? 1 : 0);
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return otherwise;
    for (char &c : hex)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return "#" + hex;
}

/* The keys of one section, each read as the simulator reads it: the first
 * of a repeated key, loose numbers, pairs at ','. A value that does not
 * read keeps the default. */
struct Keys {
    // Both members are references: a Keys must not outlive the section and the folder string it
    // was made from. ReadPanel2 makes a new one for each section.
    const Section &section;
    const std::string &folder;

    void Number(const char *key, double &value) const
    {
        // Find gives null for a key the section lacks. The number goes through v, so the caller's
        // default is untouched unless the whole value reads.
        const SectionEntry *e = section.Find(key);
        double v;
        if (e && TrainLooseNumber(e->value, v))
            value = v;
    }
    void Integer(const char *key, int &value) const
    {
        const SectionEntry *e = section.Find(key);
        int v;
        if (e && TrainLooseInteger(e->value, v))
            value = v;
    }
    void Pair(const char *key, std::optional<CabPair> &value) const
    {
        const SectionEntry *e = section.Find(key);
        // Without an entry the comma is npos, which also keeps the test below from touching e.
        size_t comma = e ? e->value.find(',') : std::string::npos;
        CabPair v;
        // Exactly one comma is accepted and both halves must read before value is set: "3, x" and
        // "1,2,3" leave it as it was, never half changed.
        if (comma != std::string::npos && e->value.find(',', comma + 1) == std::string::npos &&
            TrainLooseNumber(e->value.substr(0, comma), v.x) && TrainLooseNumber(e->value.substr(comma + 1), v.y))
            value = v;
    }
    void Pair(const char *key, CabPair &value) const
    {
        std::optional<CabPair> v;
        // v is an optional, so this picks the overload above and does not call itself. An empty v
        // afterwards means the default stays.
        Pair(key, v);
        value = v.value_or(value);
    }
    void Colour(const char *key, std::string &value) const
    {
        if (const SectionEntry *e = section.Find(key))
            value = NormalColour(e->value, value);
    }
    void Image(const char *key, std::string &value) const
    {
        // Unlike the other readers, a key that is present replaces the value even when no file is
        // found: it becomes "".
        if (const SectionEntry *e = section.Find(key))
            value = Relative(folder, TrainFindImage(folder, e->value));
    }
    bool Flag(const char *key) const
    {
        // Anything other than "1" or "true" in any case, a missing key included, is false.
        const SectionEntry *e = section.Find(key);
        return e && (e->value == "1" || TrainLower(e->value) == "true");
    }
};

void ReadThis(const Keys &k, CabLayout &layout)
{
    k.Number("resolution", layout.resolution);
    k.Number("left", layout.left);
    k.Number("right", layout.right);
    k.Number("top", layout.top);
    k.Number("bottom", layout.bottom);
    k.Image("daytimeimage", layout.image);
    k.Image("nighttimeimage", layout.nightImage);
    k.Colour("transparentcolor", layout.transparent);
    // center and origin are optionals and stay empty when unreadable, which CabLayoutJson passes
    // on as null. The other fields keep the initial values of CabLayout.
    k.Pair("center", layout.center);
    k.Pair("origin", layout.origin);
}

/* Every key any element has is read: one the element's type does not use
 * keeps its default and the page ignores it. */
CabElement ReadElement(const Keys &k, const std::string &type)
{
    CabElement e;
    e.type = type;
    e.line = k.section.line;
    const SectionEntry *subject = k.section.Find("subject");
    e.subject = subject ? subject->value : "true";
    // Resolved from the text just stored, so the default "true" goes through the same reading as a
    // written subject.
    e.reads = ReadCabSubject(e.subject);
    k.Pair("location", e.location);
    k.Integer("layer", e.layer);
    k.Image("daytimeimage", e.image);
    k.Image("nighttimeimage", e.nightImage);
    k.Colour("transparentcolor", e.transparent);
    k.Pair("origin", e.origin);
    /* A LinearGauge's range is 0 ... 0 unless written. */
    if (type == "LinearGauge")
        e.maximum = 0;
    k.Number("initialangle", e.initialAngle);
    k.Number("lastangle", e.lastAngle);
    k.Number("minimum", e.minimum);
    // Has to follow the LinearGauge default above: a written maximum then replaces the 0, while
    // the other types fall back to 1000.
    k.Number("maximum", e.maximum);
    k.Number("interval", e.interval);
    k.Number("radius", e.radius);
    k.Number("step", e.step);
    k.Number("width", e.width);
    k.Colour("color", e.color);
    k.Pair("direction", e.direction);
    e.backstop = k.Flag("backstop");
    return e;
}

// Returns false just when there is no panel2.cfg to read. One that reads but has no sections still
// counts as a 2D cab with no elements, and ReadCabLayout then does not try the 3D one.
bool ReadPanel2(const std::string &folder, CabLayout &layout)
{
    std::string path = TrainFindFile(folder, "panel2.cfg"), bytes;
    if (path.empty() || !TrainReadFile(path, bytes))
        return false;
    layout.kind = "2d";
    layout.file = Relative(folder, path);
    bool thisRead = false;
    for (const Section &section : TrainSections(bytes)) {
        Keys k{section, folder};
        std::string type = CabElementName(section.name);
        // The first [This] alone fills the layout; a later one cannot overwrite its values.
        if (section.name == "this" && !thisRead) {
            ReadThis(k, layout);
            thisRead = true;
        } else if (!type.empty())
            layout.elements.push_back(ReadElement(k, type));
    }
    return true;
}

bool IsAnimated(const std::string &file)
{
    const std::string end = ".animated";
    std::string lower = TrainLower(file);
    // The size test comes first because the subtraction would wrap for a name shorter than the
    // nine characters of the ending. For "Cab.Animated", twelve long, the comparison starts at 3.
    return lower.size() >= end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0;
}

void Read3d(const std::string &folder, CabLayout &layout)
{
    Cab cab = ReadCab(folder);
    // The first animated file in the cab's order becomes the panel file. With none, the kind stays
    // "none" and the subjects read are dropped.
    for (const std::string &file : cab.files)
        if (IsAnimated(file) && layout.file.empty())
            layout.file = file;
    if (layout.file.empty())
        return;
    layout.kind = "3d";
    // The set both sorts and removes repeats: reads of 14, 3 and 14 give 3, 14.
    std::set<int64_t> read;
    for (const CabRead &r : cab.reads)
        read.insert(r.index);
    layout.plugin.assign(read.begin(), read.end());
}

/* [Ats] replaces a default of its index even when its file is missing: the
 * simulator keeps the index mapped, and silent. */
void ReadSounds(const std::string &folder, CabLayout &layout)
{
    std::string path = TrainFindFile(folder, "sound.cfg"), bytes;
    std::set<int64_t> mapped;
    if (!path.empty() && TrainReadFile(path, bytes))
        for (const SoundEntry &e : ParseSoundCfg(bytes).plugin) {
            // Marked before the file is looked up, so an entry whose file is missing still blocks
            // the default below.
            mapped.insert(e.index);
            std::string file = Relative(folder, TrainFindFile(folder, e.file));
            if (!file.empty())
                layout.sounds[e.index] = file;
        }
    // Runs after sound.cfg, since it needs the full set of mapped indices. Without a readable
    // sound.cfg that set is empty, and each default whose file exists is used.
    for (int64_t index = 0; index < DEFAULT_PLUGIN_SOUNDS; index++) {
        std::string file = Relative(folder, TrainFindFile(folder, DefaultPluginSound(index)));
        if (!mapped.count(index) && !file.empty())
            layout.sounds[index] = file;
    }
}

/* Each byte but the unreserved ones and the '/' between parts as %XX. */
std::string Url(const std::string &prefix, const std::string &file)
{
    // A missing file must stay "": otherwise the page would get the bare prefix and take it for a
    // picture's address.
    if (file.empty())
        return "";
    const char hex[] = "0123456789ABCDEF";
    std::string url = prefix;
    // Unsigned, so that bytes above 127 shift to 8 ... 15 and index hex correctly; a signed char
    // could give a negative index. A space (0x20) becomes "%20", and "é", two bytes in UTF-8,
    // becomes "%C3%A9".
    for (unsigned char c : file)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string("-._~/").find(static_cast<char>(c)) != std::string::npos)
            url += static_cast<char>(c);
        else
            url += {'%', hex[c >> 4], hex[c & 15]};
    return url;
}

nlohmann::json PairJson(const CabPair &p) { return nlohmann::json::array({p.x, p.y}); }

// The dereferenced pair selects the overload above; an empty optional becomes JSON null.
nlohmann::json PairJson(const std::optional<CabPair> &p) { return p ? PairJson(*p) : nullptr; }

// Null keeps "no index" apart from index 0, which is a real element.
template <typename T> nlohmann::json OrNull(const std::optional<T> &v) { return v ? nlohmann::json(*v) : nullptr; }

nlohmann::json ElementJson(const CabElement &e, const std::string &prefix)
{
    // One of "index" and "host" is null and the other is not, so the page can tell by either where
    // an element's value comes from.
    return {{"type", e.type},
            {"line", e.line},
            {"subject", e.subject},
            {"index", OrNull(e.reads.index)},
            {"digit", OrNull(e.reads.digit)},
            {"host", e.reads.index ? nlohmann::json(nullptr) : nlohmann::json(e.reads.host)},
            {"location", PairJson(e.location)},
            {"layer", e.layer},
            {"image", Url(prefix, e.image)},
            {"nightImage", Url(prefix, e.nightImage)},
            {"transparent", e.transparent},
            {"origin", PairJson(e.origin)},
            {"initialAngle", e.initialAngle},
            {"lastAngle", e.lastAngle},
            {"minimum", e.minimum},
            {"maximum", e.maximum},
            {"interval", e.interval},
            {"radius", e.radius},
            {"color", e.color},
            {"step", e.step},
            {"direction", PairJson(e.direction)},
            {"width", e.width},
            {"backstop", e.backstop}};
}

} // namespace

CabSubject ReadCabSubject(const std::string &text)
{
    // The order of the tests matters: "ats" is itself a prefix, so it must be caught before the
    // branch that glues any other prefix back to its number as a desk subject. When an index is
    // set, host stays empty.
    CabSubjectText s = CabSplitSubject(text);
    CabSubject subject;
    // The digit is kept whichever branch follows, so desk subjects can carry one as well.
    subject.digit = s.digit;
    if (s.prefix == "ats")
        subject.index = s.number;
    else if (s.name == "atc")
        subject.index = CAB_ATC_ELEMENT;
    else if (!s.prefix.empty())
        subject.host = s.prefix + std::to_string(s.number);
    else
        subject.host = s.known ? s.name : "true";
    return subject;
}

CabLayout ReadCabLayout(const std::string &given)
{
    /* Absolute, so that ".." in a name goes up from "." too. */
    std::error_code ec;
    fs::path absolute = fs::absolute(PathFromUtf8(given), ec);
    // If no absolute path can be made, the folder is used as it was given.
    std::string folder = ec ? given : PathToUtf8(absolute);
    CabLayout layout;
    // One of the two at most fills the layout: a 2D cab leaves plugin empty, a 3D one leaves
    // elements empty. The sounds are read in either case, even with no cab at all.
    if (!ReadPanel2(folder, layout))
        Read3d(folder, layout);
    ReadSounds(folder, layout);
    return layout;
}

nlohmann::json CabLayoutJson(const CabLayout &layout, const std::string &urlPrefix)
{
    // Started as an array so that a cab without elements gives [] and not null.
    nlohmann::json elements = nlohmann::json::array();
    for (const CabElement &e : layout.elements)
        elements.push_back(ElementJson(e, urlPrefix));
    // "file" stays a plain relative name, while the pictures go through Url. The sounds are not
    // part of this object; CabSoundsJson gives them.
    return {{"kind", layout.kind},
            {"file", layout.file},
            {"this",
             {{"resolution", layout.resolution},
              {"left", layout.left},
              {"right", layout.right},
              {"top", layout.top},
              {"bottom", layout.bottom},
              {"image", Url(urlPrefix, layout.image)},
              {"nightImage", Url(urlPrefix, layout.nightImage)},
              {"transparent", layout.transparent},
              {"center", PairJson(layout.center)},
              {"origin", PairJson(layout.origin)}}},
            {"elements", elements},
            {"plugin", layout.plugin}};
}

nlohmann::json CabSoundsJson(const CabLayout &layout, const std::string &urlPrefix)
{
    // An object from the start, so no sounds gives {}. JSON keys are text, hence the index as a
    // string.
    nlohmann::json sounds = nlohmann::json::object();
    for (const auto &[index, file] : layout.sounds)
        sounds[std::to_string(index)] = Url(urlPrefix, file);
    return sounds;
}

std::vector<std::string> CabLayoutFiles(const CabLayout &layout)
{
    // A set, because elements often share a picture. The names are the plain relative ones, not
    // the percent-encoded form the JSON carries.
    std::set<std::string> files{layout.image, layout.nightImage};
    for (const CabElement &e : layout.elements)
        files.insert({e.image, e.nightImage});
    for (const auto &[index, file] : layout.sounds)
        files.insert(file);
    // "" stands for a missing file and is no name to serve.
    files.erase("");
    return {files.begin(), files.end()};
}
