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
    std::string pluginName;      /* as ats.cfg names it; "" when it names none cleanly */
    std::string dllPath, cfgPath; /* "" when none was found */
    bool hasCfg = false;
    CfgFile cfg;
    std::vector<TrainDiagnostic> diagnostics; /* in file order, by line */
};

/* Reads the folder; the findings of every file, the plug-in's configuration
 * checked with the notch counts of train.dat. The configuration beside the
 * DLL that ats.cfg names is checked even when that DLL is missing or
 * cannot be loaded: both mistakes are worth knowing at once. */
TrainFolder CheckTrainFolder(const std::string &folder);

/* What the cab and sound.cfg call each element, by (sound?, index). */
std::map<std::pair<bool, int>, std::string> TrainElementNames(const std::string &folder);

/* Reads only what a run needs: train.dat and the plug-in's configuration. */
TrainFolder ReadTrainFolder(const std::string &folder);
