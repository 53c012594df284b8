/* train.xml, which the open-source simulator reads before ats.cfg: the
 * plug-in it names (the openBVE adapter), the native libraries the adapter
 * loads for each platform, and what extensions.cfg loses to it. */
#pragma once
#include <string>
#include <vector>

#include "train/trainfile.h"

/* Nothing when the folder has no train.xml. */
std::vector<TrainDiagnostic> CheckTrainXml(const std::string &folder);
