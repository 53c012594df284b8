/* The example configurations: every key present once, in the key table's
 * order, each with a value, and nothing but comments around them. */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "plugin/config/confload.h"

static void CheckExample(const std::string &name)
{
    SCOPED_TRACE(name);
    std::ifstream file(std::string(EXAMPLES_DIR) + "/" + name);
    ASSERT_TRUE(file.good());
    std::string line;
    int next = 0; /* position in the key table of the key expected next */
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == ';')
            continue;
        ASSERT_LT(next, CONFIG_KEY_COUNT) << "after the last key: " << line;
        const char *key = commands[next];
        ASSERT_EQ(line.compare(0, strlen(key), key), 0) << "expected " << key << " at: " << line;
        std::string value = line.substr(strlen(key));
        EXPECT_TRUE(!value.empty() && (isdigit(static_cast<unsigned char>(value[0])) ||
                                       value[0] == '-'))
            << "no value: " << line;
        EXPECT_EQ(value.find_first_not_of("0123456789,-"), std::string::npos)
            << "trailing text: " << line;
        next++;
    }
    EXPECT_EQ(next, CONFIG_KEY_COUNT);
}

TEST(ExampleConfig, EveryKeyOnceInTableOrderWithAValue)
{
    for (const char *name : {"emu/Varn_Zad1.cfg", "diesel/Varn_Zad1.cfg", "steam/Varn_Zad1.cfg"})
        CheckExample(name);
}
