/* The cab: which plug-in elements the 2D panels (panel2.cfg, panel.cfg) and
 * the 3D cab (panel.animated and the animated objects it includes) read,
 * how each element shows its value, and the subjects that cannot mean what
 * their author meant. */
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "train/trainfile.h"

enum CabKind {
    CAB_LAMP,      /* shown only while the value is exactly 1 */
    CAB_DIGITS,    /* a DigitalNumber: the value picks a frame */
    CAB_TWO_STATE, /* an animated object of two states picked by the value */
    CAB_OTHER      /* needles, gauges, formulas: any value */
};

struct CabRead {
    std::string file; /* relative to the train folder */
    int line;
    int64_t index; /* plug-in element; 256 and beyond always read 0 */
    CabKind kind;
    bool digitSuffix; /* "ats14d0": one digit of the value */
    std::string text; /* the subject or formula as written */
    std::string element; /* "PilotLamp lamps\aws.bmp", "object panel.animated:12" */
};

/* An image a panel element names, to be found in the folder. */
struct CabImage {
    std::string file; /* the panel file, relative */
    int line;
    std::string name;  /* as written */
    std::string owner; /* "the DaytimeImage of [This]", "the NighttimeImage of this PilotLamp" */
};

struct Cab {
    std::vector<std::string> files; /* the panel files found, relative */
    std::vector<CabRead> reads;
    std::vector<CabImage> images;
    std::vector<TrainDiagnostic> diagnostics;
};

/* A Subject value cut as the simulator cuts it: lower case, a digit suffix
 * "dK" off the end (only where a 'd' comes just before the digits), then
 * "ats", "doorl" or "doorr" and a whole number after it (0 when there is
 * none), or a base subject. "ats14d0": prefix "ats", number 14, digit 0. */
struct CabSubjectText {
    std::string name;          /* lower case, without the suffix */
    std::optional<int> digit;  /* K of the suffix */
    std::string prefix;        /* "ats", "doorl", "doorr" or "" */
    int64_t number = 0;        /* after the prefix */
    bool readable = true;      /* false: no whole number after the prefix, so 0 */
    bool known = false;        /* a prefix or a base subject; else it reads "true" */
};
CabSubjectText CabSplitSubject(const std::string &value);
/* The element the built-in safety systems use for the ATC indicator: "atc". */
inline constexpr int64_t CAB_ATC_ELEMENT = 271;
/* "PilotLamp" for the section "pilotlamp"; "" for a section that is no
 * panel element. */
std::string CabElementName(const std::string &section);

/* Every panel file of the folder. */
Cab ReadCab(const std::string &folder);

/* One file's text; the animated reader adds the files its [Include]
 * sections name to includes. */
void CabParsePanel2(const std::string &file, const std::string &bytes, Cab &cab);
void CabParsePanelCfg(const std::string &file, const std::string &bytes, Cab &cab);
void CabParseAnimated(const std::string &file, const std::string &bytes, Cab &cab,
                      std::vector<std::string> &includes);
