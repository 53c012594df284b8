/* What every reader of a train folder shares: the file's text split into
 * lines as the simulator reads them, file names found the way the simulator
 * finds them, and the "[Section]" / "key = value" layout of panel2.cfg,
 * sound.cfg and animated objects. */
#pragma once
#include <string>
#include <vector>

#include "check/checker.h"

/* A finding in one file of the folder; file is relative to the folder. */
struct TrainDiagnostic {
    std::string file;
    Diagnostic d;
};

struct TextLine {
    int number; /* from 1 */
    std::string text; /* without the line end */
};

/* Lines of a file: a UTF-8 byte-order mark dropped, CR LF, LF or a lone CR
 * ends a line. */
std::vector<TextLine> TrainFileLines(const std::string &bytes);
std::string TrainTrim(const std::string &text);
std::string TrainLower(std::string text);
/* Blanks anywhere removed: "Daytime Image" is "DaytimeImage". */
std::string TrainSqueeze(const std::string &text);

/* The whole of a regular file; false for a folder or an unreadable file. */
bool TrainReadFile(const std::string &path, std::string &bytes);

/* A relative name in a train file resolved against a folder as the
 * simulator does: '\' and '/' separate folders, a part of n dots goes up
 * n - 1 folders, each part matches case-insensitively when the exact name
 * does not exist, and "a ?? b" takes the first that exists; a name that
 * starts with '\' or '/' starts at the root. "" when it names no existing
 * file, or names one the simulator rejects (a drive letter, '|' or NUL). */
std::string TrainFindFile(const std::string &folder, const std::string &name);
/* An image of a panel: a name without an extension is also tried with
 * ".bmp", as the simulator does. */
std::string TrainFindImage(const std::string &folder, const std::string &name);
/* "C:\\...": a name the simulator rejects for its drive letter. */
bool TrainHasDriveLetter(const std::string &name);

/* Blanks removed, then the longest leading part that is a number: "4
 * notches" reads 4 and "1,5" reads 1. False when there is none. */
bool TrainLooseNumber(const std::string &text, double &value);
/* A loose number rounded to the nearest integer, ties to even. */
bool TrainLooseInteger(const std::string &text, int &value);

/* "key = value" split at the first '=': the key squeezed and lower case,
 * the value trimmed. A line with no '=' has an empty key. */
struct SectionEntry {
    int line;
    std::string key, value, text;
};

/* "[Pilot Lamp]" is "pilotlamp". Line 0 and no name: the lines before the
 * first section. */
struct Section {
    int line = 0;
    std::string name;
    std::vector<SectionEntry> entries;
    /* The first value of a key in this section: the simulator takes the
     * first of two. nullptr when absent. */
    const SectionEntry *Find(const std::string &key) const;
};

/* Comments from ';' removed, lines trimmed, blank lines skipped. */
std::vector<Section> TrainSections(const std::string &bytes);
