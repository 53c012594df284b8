/* File names as the user types them. Inside atshost a file name is a
 * std::string: UTF-8 on Windows (the command line is read as UTF-16 and
 * converted), the bytes as given elsewhere. std::filesystem::path holds
 * UTF-16 on Windows, and its plain string conversions go through the ANSI
 * code page, which loses any name outside it; these are the only crossings
 * between the two. */
#pragma once
#include <filesystem>
#include <string>

inline std::filesystem::path PathFromUtf8(const std::string &name)
{
    return std::filesystem::u8path(name);
}

inline std::string PathToUtf8(const std::filesystem::path &path)
{
    return path.u8string();
}

/* With '/' between the parts, as the findings name files in a folder. */
inline std::string PathToGenericUtf8(const std::filesystem::path &path)
{
    return path.generic_u8string();
}
