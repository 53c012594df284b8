/* What the commands of atshost share: the exit statuses, the checks of the
 * file names they are given, the library a command loads unless told
 * another, how a run loads a train folder's plug-in with its
 * configuration, and how Ctrl-C stops a run. */
#pragma once
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/pluginhost.h"
#include "output/scratch.h"
#include "run/route.h"
#include "train/folder.h"

enum { EXIT_FAILED = 1, EXIT_TROUBLE = 2, EXIT_INTERRUPTED = 130 };

/* CLI11's own checks take a name through the ANSI code page on Windows;
 * these take it as every other file name here, with CLI11's messages. */
CLI::Validator ExistingFile();
CLI::Validator ExistingFolder();

/* The library a run loads without --dll: the native build, or on Windows
 * the DLL beside atshost.exe. */
std::string DefaultLibrary();
/* The file version in a Windows DLL's version resource, with a blank. */
std::string DllFileVersion(const std::string &path);
std::string FullPath(const std::string &file);

#if defined(_WIN32)
/* In this process only a DLL of its own machine loads. */
int OwnBits();
/* Why this atshost.exe cannot load the DLL, in one line; empty when it can. */
std::string DllProblem(const std::string &path);
#endif

/* Which plug-in a command loads: the library (the native build, on
 * Windows the DLL beside atshost.exe), or the DLL given, which on Windows
 * loads into this process beside the plug-in's code linked in, and under
 * Wine runs through the bridge (beside it, the build's, or the one given)
 * beside the native library; each pair runs in step. */
struct PluginChoice {
    std::string library, dll, bridge;
};

/* --dll, --library and, under Wine, --bridge, as this build loads them. */
void AddPluginOptions(CLI::App &command, std::string &library, std::string &dll, std::string &bridge);

/* Loads the choice in the folder, each copy of the plug-in where it finds
 * Varn_Zad1.cfg: the folders to write that file into are added to
 * cfgFolders (before the first initialisation, when it is read). */
std::unique_ptr<PluginHost> LoadPluginIn(const PluginChoice &choice, const std::filesystem::path &folder,
                                         std::vector<std::filesystem::path> &cfgFolders,
                                         std::string &error);

/* Loads the choice as LoadPluginIn does, with the configuration at cfgPath
 * copied beside each copy of the plug-in. */
std::unique_ptr<PluginHost> LoadWithCfg(const PluginChoice &choice, const std::string &cfgPath,
                                        const std::filesystem::path &folder, std::string &error);
/* A run's plug-in, in a scratch folder of its own that goes after it. */
struct RunPlugin {
    std::optional<ScratchGuard> folder;
    std::unique_ptr<PluginHost> host;
};
/* LoadWithCfg in a new scratch folder; false, with the message written,
 * when the folder cannot be made or the plug-in not loaded. */
bool LoadForRun(const PluginChoice &choice, const std::string &cfgPath, RunPlugin &plugin);

/* "plug-in: native backend, /path/lib.so, interface version ...;
 * configuration ...; host bve4": what a run's header says of the plug-in. */
std::string PluginLine(PluginHost &host, const PluginChoice &choice, const Route &route);

/* --train: the folder's train.dat and configuration; false, with the
 * message written, when the folder cannot be run. */
bool ReadTrainToRun(const std::string &folder, TrainFolder &train);
/* A run on a train folder loads the DLL that its ats.cfg names, as the
 * simulator does, where this host can; otherwise one line says why not and
 * what the run loads in its place. A dll already given stays. */
void UseTrainDll(const TrainFolder &train, const std::string &folder, const std::string &library,
                 std::string &dll);
/* One line when the DLL's own file name would not find Varn_Zad1.cfg in
 * the simulator. */
void WarnOfRenamedDll(const std::string &dll);
/* The configuration's errors and warnings, as check prints them. */
void PrintCfgFindings(const Route &route);

/* Ctrl-C or a request to terminate during a run: the run stops at its next
 * frame by this exception, so that on the way out the plug-in is unloaded
 * and the run's scratch folder removed. */
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};
/* From here on SIGINT and SIGTERM only ask the run to stop. */
void CatchInterrupts();
void StopIfInterrupted();
