/* atshost check --train: a train folder's files checked against each other,
 * as the plug-in, the cab and the sounds meet in the simulator. */
#pragma once
#include <map>
#include <string>
#include <vector>

#include "check/cfgfile.h"
#include "train/traindat.h"
#include "train/trainfile.h"

struct TrainFolder {
    bool hasTrainDat = false;
    TrainDat train;
    std::string pluginName;      /* as ats.cfg names it (or, checked, meant); "" for none */
    std::string dllPath, cfgPath; /* "" when none was found */
    bool hasCfg = false;
    CfgFile cfg;
    std::vector<TrainDiagnostic> diagnostics; /* in file order, by line */
    /* The files read, relative to the folder, in order; the configuration
     * with its number of settings, as a summary names it. */
    std::vector<std::string> filesRead;
};

/* Reads the folder; the findings of every file, the plug-in's configuration
 * checked with the notch counts of train.dat. One fault hides nothing
 * else: the configuration beside the DLL that ats.cfg names is checked
 * even when that DLL is missing, renamed or cannot be loaded; a faulty
 * ats.cfg is taken as naming what it meant, a missing one as naming
 * Varn_Zad1.dll where the folder holds Varn_Zad1.cfg (each with a note);
 * a train.dat the simulator rejects gives its notches all the same. */
TrainFolder CheckTrainFolder(const std::string &folder);

/* What the cab and sound.cfg call each element, by (sound?, index). */
std::map<std::pair<bool, int>, std::string> TrainElementNames(const std::string &folder);

/* Reads only what a run needs: train.dat and the plug-in's configuration,
 * as the simulator finds it (nothing mended). */
TrainFolder ReadTrainFolder(const std::string &folder);
