/*
 * Collects from the panel files which plug-in elements the cab reads and which images it needs.
 * ReadCab finds the files and hands each one's text to the parser for its format; the parsers walk
 * the sections and pass subjects and formulas to the Read functions, which end in AddRead.
 * Everything gathers in one Cab, passed by reference, with file names relative to the train
 * folder. Whether the plug-in writes an element is not decided here: the folder check compares the
 * reads with the configuration later.
 */
#include "train/cab.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

/* The host's own values a subject may name; the plug-in's are "atsN". */
const char *const BASE_SUBJECTS[] = {
    "kmph", "mph", "ms", "acc", "motor", "bc", "mr", "sap", "bp", "er", "locobrakecylinder",
    "locobrakepipe", "power", "brake", "locobrake", "rev", "csc", "door", "doorbuttonl",
    "doorbuttonr", "hour", "min", "sec", "true", "klaxon", "primaryklaxon", "secondaryklaxon",
    "musicklaxon", "wiperposition", "wheelslip", "sanders", "sandlevel", "atc"};

// Elements 0 to 255 are the plug-in's; from here up to CAB_ATC_ELEMENT they belong to the built-in
// safety systems.
const int64_t BUILT_IN_FIRST = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/* A whole number with blanks around it, as the simulator's integer reader
 * takes it; false for anything else. */
bool WholeNumber(const std::string &text, int64_t &value)
{
    std::string s = TrainTrim(text);
    size_t at = s.size() > 0 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // A lone sign or an empty text has no digits and fails here. At most ten digits pass, so
    // std::stoll below cannot overflow; leading zeros count towards the ten.
    if (at == s.size() || s.size() - at > 10)
        return false;
    for (size_t i = at; i < s.size(); i++)
        if (!IsDigit(s[i]))
            return false;
    value = std::stoll(s);
    // Ten digits can still exceed 32 bits: "2147483648" gets this far and fails. The value has
    // been written by then, so a caller must not use it after a false result.
    if (value > 2147483647 || value < -2147483648LL)
        return false;
    return true;
}

void Add(Cab &cab, const std::string &file, int line, Severity severity, const std::string &message)
{
    cab.diagnostics.push_back({file, {line, severity, message}});
}

void AddRead(Cab &cab, const CabRead &read)
{
    // The read is kept even when its index is out of range. CheckCabRead passes over such an index
    // later, so it is reported once, here.
    cab.reads.push_back(read);
    if (read.index >= BUILT_IN_FIRST && read.index <= CAB_ATC_ELEMENT)
        Add(cab, read.file, read.line, SEV_ERROR,
            "'" + read.text + "' reads element " + std::to_string(read.index) +
                ", which only the simulator's built-in safety systems write: with a DLL "
                "plug-in it always reads 0");
    else if (read.index < 0 || read.index > CAB_ATC_ELEMENT)
        Add(cab, read.file, read.line, SEV_ERROR,
            "'" + read.text + "' reads element " + std::to_string(read.index) +
                ", outside the plug-in's 256 elements: it always reads 0");
}

/* Subject = ..., read as the simulator reads it. */
void ReadSubject(Cab &cab, const std::string &file, const SectionEntry &e, CabKind kind,
                 const std::string &element)
{
    CabSubjectText s = CabSplitSubject(e.value);
    // The number is 0 in this case, so a bare "ats" goes on below as a read of element 0.
    if (!s.readable)
        Add(cab, file, e.line, SEV_WARNING,
            "subject '" + e.value + "' has no whole number after '" + s.prefix +
                "': the simulator reads it as " + s.prefix + "0");
    // Door subjects have a prefix as well but read no plug-in element, so they add no read. "atc"
    // has no number of its own and stands for CAB_ATC_ELEMENT.
    if (s.prefix == "ats" || s.name == "atc")
        AddRead(cab, {file, e.line, s.prefix == "ats" ? s.number : CAB_ATC_ELEMENT, kind, s.digit.has_value(),
                      e.value, element});
    if (!s.known)
        Add(cab, file, e.line, SEV_ERROR,
            "unknown subject '" + e.value + "': the simulator shows it as 'true', always 1");
}

/* pluginState[i] in an infix formula. */
void ReadFormula(Cab &cab, const std::string &file, const SectionEntry &e, CabKind kind,
                 const std::string &element)
{
    std::string lower = TrainLower(e.value);
    const std::string word = "pluginstate";
    // One formula may read several elements, and each gives its own read. The search resumes one
    // character on, so a continue in the body cannot loop on the same match.
    for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
        size_t open = lower.find_first_not_of(" \t", at + word.size());
        if (open == std::string::npos || lower[open] != '[')
            continue;
        size_t close = lower.find(']', open);
        int64_t index = 0;
        if (close == std::string::npos || !WholeNumber(lower.substr(open + 1, close - open - 1), index)) {
            Add(cab, file, e.line, SEV_NOTE,
                "pluginState with a computed index: which element it reads is not checked");
            continue;
        }
        // The kind of the element holds only when the formula is the bare value. In
        // "pluginState[14] == 2" the comparison decides what is shown, so element 14 may take any
        // value and the read becomes CAB_OTHER.
        bool alone = TrainTrim(lower.substr(0, at)).empty() &&
                     TrainTrim(lower.substr(close + 1)).empty();
        AddRead(cab, {file, e.line, index, alone ? kind : CAB_OTHER, false, e.value, element});
    }
}

/* "i pluginstate" or "i ats" in a postfix formula. */
void ReadPostfix(Cab &cab, const std::string &file, const SectionEntry &e, const std::string &element)
{
    std::vector<std::string> tokens;
    std::string token;
    // The added blank ends the last token, which would otherwise be lost.
    for (char c : TrainLower(e.value) + " ")
        if (c == ' ' || c == '\t') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else
            token += c;
    // The index stands before the word, so the first token can never complete a read: "14
    // pluginstate 1 ==" gives element 14 at i = 1.
    for (size_t i = 1; i < tokens.size(); i++) {
        int64_t index;
        if ((tokens[i] == "pluginstate" || tokens[i] == "ats") && WholeNumber(tokens[i - 1], index))
            AddRead(cab, {file, e.line, index, CAB_OTHER, false, e.value, element});
    }
}

bool EndsWith(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

size_t CountStates(const std::string &states)
{
    size_t count = 0;
    size_t start = 0;
    for (size_t comma; start <= states.size(); start = comma + 1) {
        // Blank names do not count: "a.b3d, b.b3d," has three parts but two states. After the last
        // part start becomes size + 1, which ends the loop.
        comma = states.find(',', start);
        if (comma == std::string::npos)
            comma = states.size();
        count += !TrainTrim(states.substr(start, comma - start)).empty();
    }
    return count;
}

void ReadAnimatedObject(Cab &cab, const std::string &file, const Section &section)
{
    const SectionEntry *states = section.Find("states");
    bool twoStates = states && CountStates(states->value) == 2;
    std::string element = "object " + file + ":" + std::to_string(section.line);
    for (const SectionEntry &e : section.entries) {
        // With exactly two states, a bare plug-in value in the state function picks one of them,
        // so it is held to 0 and 1 later. Postfix formulas and other functions are recorded as
        // CAB_OTHER.
        if (EndsWith(e.key, "rpn"))
            ReadPostfix(cab, file, e, element);
        else if (EndsWith(e.key, "function"))
            ReadFormula(cab, file, e, e.key == "statefunction" && twoStates ? CAB_TWO_STATE : CAB_OTHER,
                        element);
    }
}

CabKind Panel2Kind(const std::string &section, bool &known)
{
    // The result alone cannot tell a needle from an unknown section, as both give CAB_OTHER; known
    // makes the difference. The names accepted here must also be in CabElementName, or messages
    // would lack the element's name.
    known = true;
    if (section == "pilotlamp")
        return CAB_LAMP;
    if (section == "digitalnumber")
        return CAB_DIGITS;
    known = section == "needle" || section == "digitalgauge" || section == "lineargauge";
    return CAB_OTHER;
}

void WarnTwice(Cab &cab, const std::string &file, const Section &section, const std::string &key)
{
    // The first entry is told from its repeats by address, not by value, so a repeat with the same
    // text is reported too. This needs Find to return a pointer into section.entries.
    const SectionEntry *first = section.Find(key);
    for (const SectionEntry &e : section.entries)
        if (first && &e != first && e.key == key)
            Add(cab, file, e.line, SEV_WARNING,
                "a second '" + key + "' in one section: the simulator takes the first, on line " +
                    std::to_string(first->line));
}

/* The section's day and night images, for the folder check to find. */
void AddImages(Cab &cab, const std::string &file, const Section &section, const std::string &owner)
{
    for (const char *key : {"daytimeimage", "nighttimeimage"})
        if (const SectionEntry *image = section.Find(key))
            if (!image->value.empty())
                cab.images.push_back({file, image->line, image->value,
                                      std::string("the ") + (key[0] == 'd' ? "DaytimeImage" : "NighttimeImage") +
                                          " of " + owner});
}

} // namespace

CabSubjectText CabSplitSubject(const std::string &value)
{
    CabSubjectText s;
    s.name = TrainLower(value);
    size_t digitsStart = s.name.size();
    // For "ats14d0" this stops at the 0, the 'd' before it marks a suffix, and the name is cut to
    // "ats14" with digit 0. For "ats14" it stops at the 1 with an 's' before it, so 14 stays in
    // the name as the element number.
    while (digitsStart > 0 && IsDigit(s.name[digitsStart - 1]))
        digitsStart--;
    if (digitsStart < s.name.size() && digitsStart > 0 && s.name[digitsStart - 1] == 'd') {
        /* Past 308 digits every finite value shows the blank frame. */
        int digit = 0;
        for (size_t i = digitsStart; i < s.name.size(); i++)
            digit = std::min(digit * 10 + (s.name[i] - '0'), 999);
        s.digit = digit;
        s.name.erase(digitsStart - 1);
    }
    // The prefixes come before the base subjects. "door" and "doorbuttonl" start with none of the
    // three and so reach the list below.
    for (const char *prefix : {"ats", "doorl", "doorr"})
        if (s.name.compare(0, strlen(prefix), prefix) == 0) {
            s.prefix = prefix;
            s.readable = WholeNumber(s.name.substr(s.prefix.size()), s.number);
            // A number out of range has already been stored by WholeNumber; it must not remain as
            // the index.
            if (!s.readable)
                s.number = 0;
            s.known = true;
            return s;
        }
    for (const char *base : BASE_SUBJECTS)
        s.known = s.known || s.name == base;
    return s;
}

std::string CabElementName(const std::string &section)
{
    const char *const names[][2] = {{"pilotlamp", "PilotLamp"},       {"needle", "Needle"},
                                    {"digitalnumber", "DigitalNumber"}, {"digitalgauge", "DigitalGauge"},
                                    {"lineargauge", "LinearGauge"}};
    for (const auto &n : names)
        if (section == n[0])
            return n[1];
    return "";
}

void CabParsePanel2(const std::string &file, const std::string &bytes, Cab &cab)
{
    std::vector<Section> sections = TrainSections(bytes);
    const Section *self = nullptr;
    // The first [This] counts. Without it, or without its image, the error is added and the
    // elements are still read, so their own faults show in the same check.
    for (const Section &section : sections)
        if (section.line && section.name == "this" && !self)
            self = &section;
    if (!self)
        Add(cab, file, 0, SEV_ERROR, "no [This] section: the simulator builds no panel element at all");
    else if (!self->Find("daytimeimage"))
        Add(cab, file, self->line, SEV_ERROR,
            "[This] has no DaytimeImage: the simulator builds no panel element at all");
    else
        AddImages(cab, file, *self, "[This]");
    for (const Section &section : sections) {
        bool isElement = false;
        CabKind kind = Panel2Kind(section.name, isElement);
        if (!section.line)
            continue;
        if (!isElement) {
            if (section.name != "this" && section.name != "timetable" && section.name != "windscreen")
                Add(cab, file, section.line, SEV_WARNING,
                    "unknown section '" + section.name + "': the simulator skips it");
            continue;
        }
        WarnTwice(cab, file, section, "subject");
        const SectionEntry *image = section.Find("daytimeimage");
        // The type name must stay the first word: GaugeWords cuts it off at the first blank for
        // its messages.
        std::string element = CabElementName(section.name) + (image ? " " + image->value : "");
        if (!image && section.name != "digitalgauge")
            Add(cab, file, section.line, SEV_ERROR,
                "this " + CabElementName(section.name) +
                    " has no DaytimeImage: the simulator skips the element");
        AddImages(cab, file, section, "this " + CabElementName(section.name));
        // Subject and function are read independently, so an element with both gives reads from
        // both.
        if (const SectionEntry *subject = section.Find("subject"))
            ReadSubject(cab, file, *subject, kind, element);
        if (const SectionEntry *function = section.Find("function"))
            ReadFormula(cab, file, *function, kind, element);
    }
}

// The one thing taken from this format is the ATC entry of the speed indicator. It reads
// CAB_ATC_ELEMENT, so AddRead reports an error for each one.
void CabParsePanelCfg(const std::string &file, const std::string &bytes, Cab &cab)
{
    for (const Section &section : TrainSections(bytes))
        if (section.name == "speedindicator")
            if (const SectionEntry *atc = section.Find("atc"))
                AddRead(cab, {file, atc->line, CAB_ATC_ELEMENT, CAB_OTHER, false, atc->text, "SpeedIndicator ATC lamps"});
}

void CabParseAnimated(const std::string &file, const std::string &bytes, Cab &cab,
                      std::vector<std::string> &includes)
{
    for (const Section &section : TrainSections(bytes)) {
        if (section.name == "include") {
            // Inside [Include] a file name is an entry without a key. The names are passed on as
            // written; ReadCab resolves them.
            for (const SectionEntry &e : section.entries)
                if (e.key.empty())
                    includes.push_back(e.value);
        } else if (section.name == "object")
            ReadAnimatedObject(cab, file, section);
    }
}

Cab ReadCab(const std::string &folder)
{
    Cab cab;
    fs::path root = PathFromUtf8(folder);
    auto relative = [&](const std::string &path) {
        return PathToGenericUtf8(PathFromUtf8(path).lexically_relative(root));
    };
    std::string bytes;
    for (const char *name : {"panel2.cfg", "panel.cfg"}) {
        std::string path = TrainFindFile(folder, name);
        if (path.empty() || !TrainReadFile(path, bytes))
            continue;
        cab.files.push_back(relative(path));
        (std::string(name) == "panel2.cfg" ? CabParsePanel2 : CabParsePanelCfg)(relative(path), bytes, cab);
    }
    /* The 3D cab and every animated object it includes, each once. */
    std::vector<std::string> pending{TrainFindFile(folder, "panel.animated")};
    // Holds canonical paths, so two spellings of one file count as one and objects that include
    // each other do not loop forever. A path is entered before it is read, so an unreadable file
    // is not tried again.
    std::set<std::string> seen;
    while (!pending.empty()) {
        std::string path = pending.back();
        pending.pop_back();
        std::error_code ec;
        // A file that was not found is on the list as an empty path and is dropped here, without a
        // diagnostic.
        if (path.empty() || !seen.insert(PathToUtf8(fs::weakly_canonical(PathFromUtf8(path), ec))).second ||
            !TrainReadFile(path, bytes))
            continue;
        cab.files.push_back(relative(path));
        std::vector<std::string> includes;
        CabParseAnimated(relative(path), bytes, cab, includes);
        // Included names are looked up from the folder of the file that includes them, not from
        // the train folder. Names with another ending hold no formulas to read and are dropped.
        for (const std::string &include : includes)
            if (EndsWith(TrainLower(include), ".animated"))
                pending.push_back(TrainFindFile(PathToUtf8(PathFromUtf8(path).parent_path()), include));
    }
    return cab;
}
