/* atshost check: the faults a train author makes in a configuration file,
 * each with its line, in the compiler's "file:line: severity: message" form. */
#pragma once
#include <string>
#include <vector>

#include "check/cfgfile.h"

enum Severity { SEV_NOTE, SEV_WARNING, SEV_ERROR };

struct Diagnostic {
    int line; /* 0: the file as a whole */
    Severity severity;
    std::string message;
};

struct CheckOptions {
    /* The train's power notch count, for per-notch lists; 0 when unknown. */
    int powerNotches = 0;
};

std::vector<Diagnostic> CheckCfg(const CfgFile &file, const CheckOptions &options);

/* Edits (insertions, deletions, changes) between two names: the nearest
 * known name to a mistyped one. */
size_t EditDistance(const std::string &a, const std::string &b);
/* The known name nearest to a mistyped one, or "" when none is near enough
 * to be what the author meant. */
std::string NearestName(const std::string &name, const std::vector<std::string> &known);

/* "emu.cfg:12: warning: ..." */
std::string FormatDiagnostic(const std::string &fileName, const Diagnostic &d);

/* "emu.cfg (23 settings)": a configuration file as a summary names it. */
std::string CheckedCfgLabel(const std::string &name, const CfgFile &file);

/* The line that ends every check, so that a clean one says what it read:
 * "checked 2 files: a.cfg, b.cfg; 1 error, 0 warnings, 2 notes". */
std::string CheckSummary(const std::vector<std::string> &files, const std::vector<Diagnostic> &found);

/* 1 when there are errors (or warnings, with werror), else 0. */
int CheckStatus(const std::vector<Diagnostic> &diagnostics, bool werror);
