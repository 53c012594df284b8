/* The names of the timeline's filters: lists, repeats, and a mistyped name
 * answered with the nearest one. */
#include <gtest/gtest.h>

#include "run/filter.h"

namespace {

// Three arguments give five names: commas part the names within an argument, and the arguments
// follow one another in the order given. A key is accepted with or without its '='.
TEST(FilterNames, ListsAndRepeatsAddUp)
{
    std::vector<FilterName> names;
    std::string error;
    ASSERT_TRUE(ReadFilterNames({"aws,gauges", "dropstartindex", "tpwswarningsound=,handles"}, names,
                                error))
        << error;
    ASSERT_EQ(names.size(), 5u);
    // what decides which member is read: name for a device or a kind, key for a setting.
    EXPECT_EQ(names[0].what, FilterName::DEVICE);
    EXPECT_EQ(names[0].name, "aws");
    EXPECT_EQ(names[1].what, FilterName::KIND);
    EXPECT_EQ(names[1].name, "gauges");
    EXPECT_EQ(names[2].what, FilterName::KEY);
    EXPECT_EQ(names[2].key, K_dropstartindex);
    EXPECT_EQ(names[3].what, FilterName::KEY);
    EXPECT_EQ(names[3].key, K_tpwswarningsound);
    EXPECT_EQ(names[4].what, FilterName::KIND);
}

TEST(FilterNames, ANameThatIsNoneIsAnErrorWithTheNearest)
{
    // One bad name fails the whole list, even after a good one, as in 'aws,awsindicatr'. A real
    // key such as awsdelay is refused too when it drives no element, and a name close to nothing
    // gets the list of kinds in place of a suggestion.
    const struct { const char *list, *says; } cases[] = {
        {"vigilence", "'vigilence' is no kind, device or element setting (did you mean 'vigilance'?)"},
        {"aws,awsindicatr", "'awsindicatr' is no kind, device or element setting (did you mean "
                            "'awsindicator'?)"},
        {"lamp", "(did you mean 'lamps'?)"},
        {"gearbx", "(did you mean 'gearbox'?)"},
        {"aws,", "an empty name is no kind"},
        {"awsdelay", "'awsdelay': awsdelay= names no panel or sound element"},
        {"zzzzzzzz", "'zzzzzzzz' is no kind, device or element setting: a name is a kind (handles"},
    };
    for (const auto &c : cases) {
        std::vector<FilterName> names;
        std::string error;
        EXPECT_FALSE(ReadFilterNames({c.list}, names, error)) << c.list;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.list << ": " << error;
    }
}

TEST(FilterNames, EveryKeyThatNamesAnElementHasADevice)
{
    // Goes through the keys by number, which relies on ConfigKey running from 0 without gaps. A
    // new panel or sound key that was given no device fails here under its own name.
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        if (KeyHasSlot(key, SLOT_PANEL) || KeyHasSlot(key, SLOT_SOUND)) {
            EXPECT_NE(DeviceOfKey(key), nullptr) << KeyText(key) << " belongs to no device";
        }
    }
    // The loop above is content with any device; these samples pin down the right one, also where
    // the key's name does not show it, as with K_tachometer.
    const struct { ConfigKey key; const char *device; } cases[] = {
        {K_awsacknowledgekey, "aws"}, {K_tpwsindicator2, "tpws"}, {K_overspeedalarm, "overspeed"},
        {K_vigilancelamp, "vigilance"}, {K_wipersound, "wiper"}, {K_dropsound, "drops"},
        {K_doorindicator, "doors"}, {K_klaxonindicator, "horn"}, {K_tachometer, "gearbox"},
        {K_automaticindicator, "gearbox"}, {K_fuelfillindicator, "fuel"},
        {K_overheatalarm, "temperature"}, {K_injectorindicator, "boiler"},
        {K_effectivervrindex, "reverser"}, {K_powerindicator, "powergap"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(DeviceOfKey(c.key), c.device) << KeyText(c.key);
}

} // namespace
