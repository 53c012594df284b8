/* The reference of every configuration key, generated from the key table:
 * docs/configuration.md and the output of "atshost keys". */
#pragma once
#include <string>

std::string KeysMarkdown();
std::string KeysText();
