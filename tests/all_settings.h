/* Every value of every key, to compare two readings of a file. */
#pragma once
#include <vector>

#include "plugin/config/confload.h"

inline std::vector<std::vector<int32_t>> AllSettings()
{
    std::vector<std::vector<int32_t>> settings;
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        settings.emplace_back();
        for (const ConfigValue *node = &gOpts[key]; node; node = node->next)
            settings.back().push_back(node->value);
    }
    return settings;
}
