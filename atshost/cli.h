/* What the commands of atshost share: the exit statuses, the checks of the
 * file names they are given, and the library a command loads unless told
 * another. */
#pragma once
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/pluginhost.h"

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

/* Loads the choice in the folder, each copy of the plug-in where it finds
 * Varn_Zad1.cfg: the folders to write that file into are added to
 * cfgFolders (before the first initialisation, when it is read). */
std::unique_ptr<PluginHost> LoadPluginIn(const PluginChoice &choice, const std::filesystem::path &folder,
                                         std::vector<std::filesystem::path> &cfgFolders,
                                         std::string &error);
