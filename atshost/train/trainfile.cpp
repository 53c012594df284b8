/*
 * Splits text files into numbered lines and sections, reads numbers leniently and finds files by
 * names written with either slash and in any ASCII letter case. TrainFindImage goes through
 * TrainFindFile to FindOne, which walks a name part by part with MatchEntry; TrainSections builds
 * on TrainFileLines. Paths go in and out as UTF-8 strings, and a file that is not found comes back
 * as an empty string.
 */
#include "train/trainfile.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Doubled, leading and closing slashes give empty parts, which FindOne skips: "a//b" becomes "a",
// "" and "b".
std::vector<std::string> SplitPath(const std::string &name)
{
    std::vector<std::string> parts(1);
    for (char c : name)
        if (c == '\\' || c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

/* The entry of a folder whose name matches, exactly or else ignoring case. */
bool MatchEntry(const fs::path &folder, const std::string &part, fs::path &found)
{
    // FindOne passes one path as both folder and found, so folder must not be used once found is
    // assigned.
    std::error_code ec;
    if (fs::exists(folder / PathFromUtf8(part), ec)) {
        found = folder / PathFromUtf8(part);
        return true;
    }
    std::string wanted = TrainLower(part);
    // A folder that cannot be listed ends the loop and counts as no match. Of several names that
    // differ only in case, the first one listed wins.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (TrainLower(PathToUtf8(it->path().filename())) == wanted) {
            found = it->path();
            return true;
        }
    return false;
}

std::string FindOne(const std::string &folder, const std::string &name)
{
    if (name.empty() || name.find('|') != std::string::npos ||
        name.find('\0') != std::string::npos || TrainHasDriveLetter(name))
        return "";
    /* A rooted name starts at the root of the folder's drive. */
    std::error_code ec;
    fs::path at = PathFromUtf8(folder);
    if (name[0] == '\\' || name[0] == '/')
        at = fs::absolute(at, ec).root_path();
    for (const std::string &part : SplitPath(name)) {
        if (part.empty() || part == ".")
            continue;
        // Two dots go up one folder, three go up two, and so on.
        if (part.find_first_not_of('.') == std::string::npos) {
            for (size_t up = 1; up < part.size(); up++)
                at = at.parent_path();
            continue;
        }
        // Parts are matched one at a time, since the folders on the way may differ in case too.
        if (!MatchEntry(at, part, at))
            return "";
    }
    return fs::is_regular_file(at, ec) ? PathToUtf8(at) : "";
}

} // namespace

std::vector<TextLine> TrainFileLines(const std::string &bytes)
{
    std::vector<TextLine> lines;
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int number = 1;
    // Blank lines are kept and numbered; a line end at the close of the file adds no further line.
    while (at < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back({number++, bytes.substr(at, end - at)});
        // CR LF is one line end; taken as two it would add an empty line after each. A lone CR or
        // LF ends a line as well.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            end++;
        at = end + 1;
    }
    return lines;
}

std::string TrainTrim(const std::string &text)
{
    size_t start = 0, end = text.size();
    while (start < end && Blank(text[start]))
        start++;
    while (end > start && Blank(text[end - 1]))
        end--;
    return text.substr(start, end - start);
}

// Bytes of UTF-8 letters outside ASCII pass unchanged, whatever the locale.
std::string TrainLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Blanks inside the text go too, so TrainLooseNumber reads "1 000" as 1000.
std::string TrainSqueeze(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (!Blank(c))
            out += c;
    return out;
}

bool TrainReadFile(const std::string &path, std::string &bytes)
{
    std::error_code ec;
    // Tested first, because on some platforms a folder can be opened as a stream. bytes is
    // untouched when this or the opening fails.
    if (!fs::is_regular_file(PathFromUtf8(path), ec))
        return false;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool TrainHasDriveLetter(const std::string &name)
{
    return name.size() > 1 && name[1] == ':';
}

std::string TrainFindFile(const std::string &folder, const std::string &name)
{
    size_t alternative = name.find("??");
    if (alternative == std::string::npos)
        return FindOne(folder, TrainTrim(name));
    std::string first = FindOne(folder, TrainTrim(name.substr(0, alternative)));
    return first.empty() ? TrainFindFile(folder, name.substr(alternative + 2)) : first;
}

// Takes the number at the start and ignores what follows: "12abc" gives 12 and ".5" gives 0.5,
// while "." has no digit and fails.
bool TrainLooseNumber(const std::string &text, double &value)
{
    std::string s = TrainSqueeze(text);
    size_t at = 0, digits = 0;
    if (at < s.size() && (s[at] == '-' || s[at] == '+'))
        at++;
    for (; at < s.size() && isdigit(static_cast<unsigned char>(s[at])); at++)
        digits++;
    if (at < s.size() && s[at] == '.')
        for (at++; at < s.size() && isdigit(static_cast<unsigned char>(s[at])); at++)
            digits++;
    if (!digits)
        return false;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        size_t exp = at + 1;
        if (exp < s.size() && (s[exp] == '-' || s[exp] == '+'))
            exp++;
        // An 'e' without digits after it is not part of the number: "1.5e" gives 1.5.
        if (exp < s.size() && isdigit(static_cast<unsigned char>(s[exp]))) {
            for (; exp < s.size() && isdigit(static_cast<unsigned char>(s[exp])); exp++) {
            }
            at = exp;
        }
    }
    // strtod gets only the characters scanned above, so "0x10" is 0 and not 16. A number too large
    // leaves infinity in value and returns false.
    value = strtod(s.substr(0, at).c_str(), nullptr);
    return std::isfinite(value);
}

bool TrainLooseInteger(const std::string &text, int &value)
{
    double v;
    // The range is tested before the cast, which is undefined outside it. Halves go to the even
    // number in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    if (!TrainLooseNumber(text, v) || v < -2147483648.0 || v > 2147483647.0)
        return false;
    value = static_cast<int>(std::nearbyint(v));
    return true;
}

std::string TrainFindImage(const std::string &folder, const std::string &name)
{
    std::string found = TrainFindFile(folder, name);
    size_t slash = name.find_last_of("\\/");
    // The dot is looked for after the last slash, so a dot in a folder's name does not count as an
    // extension.
    bool bare = name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
    return found.empty() && bare ? TrainFindFile(folder, name + ".bmp") : found;
}

// TrainSections stores keys lowered and without blanks, so key must be given that way. The first
// of several equal keys is returned, as a pointer that holds while the entries stay unchanged.
const SectionEntry *Section::Find(const std::string &key) const
{
    for (const SectionEntry &e : entries)
        if (e.key == key)
            return &e;
    return nullptr;
}

std::vector<Section> TrainSections(const std::string &bytes)
{
    // The first section has no name and takes the entries before any header; with it back() is
    // valid from the start.
    std::vector<Section> sections(1);
    for (const TextLine &line : TrainFileLines(bytes)) {
        std::string text = TrainTrim(line.text.substr(0, line.text.find(';')));
        if (text.empty())
            continue;
        if (text.front() == '[' && text.back() == ']') {
            Section s;
            s.line = line.number;
            s.name = TrainLower(TrainSqueeze(text.substr(1, text.size() - 2)));
            sections.push_back(s);
            continue;
        }
        // The first '=' divides, so "a=b=c" has the key "a" and the value "b=c". A line without
        // one is kept whole.
        size_t eq = text.find('=');
        SectionEntry e{line.number, "", text, text};
        if (eq != std::string::npos) {
            e.key = TrainLower(TrainSqueeze(text.substr(0, eq)));
            e.value = TrainTrim(text.substr(eq + 1));
        }
        sections.back().entries.push_back(e);
    }
    return sections;
}
