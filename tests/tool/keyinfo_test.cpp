/*
 * Checks the table that describes each configuration key, and the documentation generated from it,
 * for agreement with the keys themselves. Most tests walk all codes from 0 to CONFIG_KEY_COUNT -
 * 1, so a newly added key is covered without touching them; small tables of examples pin the
 * lookups by slot and by name. The page in the repository must match the generated one, so a
 * change to the table calls for the page to be regenerated.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "check/keydoc.h"
#include "check/keyinfo.h"

TEST(KeyInfo, EveryKeyHasOneEntryWithAGroupAndAMeaning)
{
    int count;
    const KeyInfo *infos = KeyInfos(count);
    // The right count together with no duplicate below means that no key is left out.
    ASSERT_EQ(count, CONFIG_KEY_COUNT);
    std::set<int> seen;
    for (int i = 0; i < count; i++) {
        EXPECT_TRUE(seen.insert(infos[i].key).second) << KeyText(infos[i].key) << " twice";
        EXPECT_STRNE(infos[i].group, "") << KeyText(infos[i].key);
        EXPECT_GT(strlen(infos[i].meaning), 10u) << KeyText(infos[i].key);
        // Compares addresses: InfoOf must return the table's own entry, not a copy or a neighbour.
        EXPECT_EQ(&InfoOf(infos[i].key), &infos[i]);
    }
}

/* A form the tool does not understand would silently drop an element from
 * the checks and the timeline. */
TEST(KeyInfo, EveryFormPartIsKnown)
{
    // Forms are compared as exact text, down to the '…' character, so a new or respelled form must
    // be added here too.
    const std::set<std::string> known = {
        "choice", "switch", "panel index", "sound index", "key code", "km/h", "ms", "s",
        "count", "quantity", "flag", "percent", "blink period ms", "position 0 … 100",
        "ms per power notch", "m per pickup", "per power notch", "per gear",
        "per notch or load step"};
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        // A SlotCount of 0 means a list of open length, whose values share one form; checking its
        // first position is enough.
        int slots = SlotCount(key) == 0 ? 1 : SlotCount(key);
        for (int pos = 0; pos < slots; pos++)
            EXPECT_TRUE(known.count(SlotForm(key, pos))) << KeyText(key) << " value " << pos + 1
                                                         << ": '" << SlotForm(key, pos) << "'";
        // One past the end, an open list still answers with its first form, while a key with fixed
        // slots has none.
        EXPECT_EQ(SlotForm(key, slots), SlotCount(key) == 0 ? SlotForm(key, 0) : "")
            << KeyText(key);
    }
}

TEST(KeyInfo, SlotsOfListKeys)
{
    // 'count' belongs to the whole key, 0 meaning an open list. awsindicator at position 1 asks
    // beyond its single slot and gets SLOT_VALUE.
    const struct { ConfigKey key; int pos; SlotKind kind; int count; } cases[] = {
        {K_awsacknowledgekey, 0, SLOT_KEYCODE, 2}, {K_awsacknowledgekey, 1, SLOT_PANEL, 2},
        {K_tpwsindicator, 1, SLOT_VALUE, 2},       {K_doorindicator, 1, SLOT_PANEL, 2},
        {K_gearchangesound, 1, SLOT_SOUND, 2},     {K_klaxonindicator, 2, SLOT_VALUE, 3},
        {K_awsdelay, 0, SLOT_VALUE, 1},            {K_awsindicator, 1, SLOT_VALUE, 1},
        {K_vigilanceinterval, 7, SLOT_VALUE, 0},   {K_powerpickuppoints, 3, SLOT_VALUE, 0},
        {K_reminderkey, 0, SLOT_KEYCODE, 1},       {K_overspeedalarm, 0, SLOT_SOUND, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SlotKindOf(c.key, c.pos), c.kind) << KeyText(c.key) << " " << c.pos;
        EXPECT_EQ(SlotCount(c.key), c.count) << KeyText(c.key);
    }
}

TEST(KeyInfo, RangesAreOrderedWherePlainValuesAreRead)
{
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        const KeyInfo &info = InfoOf(key);
        bool plain = false;
        for (int pos = 0; pos < std::max(1, SlotCount(key)); pos++)
            plain = plain || SlotKindOf(key, pos) == SLOT_VALUE;
        // Keys that hold only panel, sound or key codes are passed over; their range is not looked
        // at here.
        if (plain) {
            EXPECT_LT(info.min, info.max) << KeyText(key);
        }
        // The default is the first value, so it is compared only if that one is a plain value. In
        // tpwsindicator just the second is, and its panel index must not be measured against a
        // range in milliseconds.
        if (plain && SlotKindOf(key, 0) == SLOT_VALUE && !KeyIsList(key)) {
            EXPECT_TRUE(KeyDefault(key) >= info.min && KeyDefault(key) <= info.max)
                << KeyText(key) << " default outside its own range";
        }
    }
}

TEST(KeyInfo, HostKeysAndKeyNames)
{
    // Names are case-sensitive, so a1 is refused although A1 is 1; a plain number such as 12 is
    // taken as the code itself. Anything else gives -1.
    const struct { const char *name; int32_t code; } cases[] = {
        {"S", 0}, {"A1", 1}, {"A2", 2}, {"B1", 3}, {"C2", 6}, {"D", 7}, {"L", 15},
        {"12", 12}, {"a1", -1}, {"", -1}, {"-3", -1}, {"M", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(HostKeyCode(c.name), c.code) << c.name;
    EXPECT_STREQ(HostKeyName(15), "L");
    EXPECT_EQ(HostKeyName(16), nullptr);
    EXPECT_EQ(FindKey("awsdelay"), K_awsdelay);
    EXPECT_EQ(FindKey("awsdelay="), K_awsdelay);
    // The whole name has to match: a beginning shared by several keys finds none.
    EXPECT_EQ(FindKey("aws"), -1);
}

TEST(KeyDocs, PageInTheRepositoryIsUpToDate)
{
    std::ifstream in(DOCS_FILE, std::ios::binary);
    std::string page(std::istreambuf_iterator<char>(in), {});
    // EXPECT_TRUE on the comparison keeps a failure from printing both pages in full.
    EXPECT_TRUE(page == KeysMarkdown())
        << DOCS_FILE << " is out of date: run 'make docs' (atshost keys --markdown)";
}

TEST(KeyDocs, EveryKeyIsDocumentedOnceWithItsDefault)
{
    std::string page = KeysMarkdown(), text = KeysText();
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        // The backticks and bars close the name on both sides, so a key cannot match inside the
        // row of a longer one.
        std::string row = "| `" + KeyText(key) + "` | " + std::to_string(KeyDefault(key)) + " |";
        size_t at = page.find(row);
        EXPECT_NE(at, std::string::npos) << row;
        EXPECT_EQ(page.find(row, at + 1), std::string::npos) << row;
        // The blanks around the name do the same for the plain text listing.
        EXPECT_NE(text.find("  " + KeyText(key) + " "), std::string::npos) << KeyText(key);
    }
}
