/* A configuration file read line by line as the plug-in reads it, keeping
 * where each setting came from, and the panel and sound elements and host
 * keys that the settings name. */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/host/atsapi.h"
#include "check/keyinfo.h"

/* One line as the plug-in's reader sees it: at most 1022 characters, so a
 * longer line of the file gives several. */
struct CfgLine {
    int number;        /* line of the file, from 1 */
    bool continuation; /* the rest of a longer line */
    std::string text;  /* without the line feed; a carriage return stays */
};

struct CfgValue {
    int32_t value;
    bool digits;   /* the element held at least one digit */
    bool overflow; /* its digits did not fit 32 bits and wrapped */
};

struct CfgSetting {
    int line = 0;                 /* last line that set it; 0: the default holds */
    std::string text;             /* that line */
    std::vector<int> earlierLines; /* lines it was given on before */
    std::vector<CfgValue> values;
    size_t valueEnd = 0;           /* offset in the line where the value ended */
};

struct CfgFile {
    std::vector<CfgLine> lines;
    CfgSetting settings[CONFIG_KEY_COUNT];
    /* The key each line sets, -1 for none; parallel to lines. */
    std::vector<int> lineKeys;

    /* The values in force: as given, or the default. */
    std::vector<int32_t> Values(ConfigKey key) const;
    int32_t First(ConfigKey key) const;
    bool Given(ConfigKey key) const { return settings[key].line != 0; }
};

CfgFile ParseCfg(const std::string &text);
/* False when the file cannot be read. */
bool LoadCfg(const std::string &path, CfgFile &file, std::string &error);

/* A panel or sound element or host key code that a setting names. */
struct CfgUse {
    SlotKind kind;
    int64_t index; /* element index or key code */
    ConfigKey key;
    int pos;           /* value position, 0 = first */
    std::string label; /* "tpwsindicator=", "awsacknowledgekey=#2", "dropstartindex=+3" */
};

/* Every element and key code in force, "none" (-1) left out, in key order. */
std::vector<CfgUse> CfgUses(const CfgFile &file);
/* The line of the setting behind a use (for drops, whichever of the two
 * keys was given); 0 when the use comes from defaults alone. */
int CfgUseLine(const CfgFile &file, const CfgUse &use);
