/*
 * Table-driven checks of the small text and version helpers, each failure printing its input;
 * GetSystemRoot is read once with SYSTEMROOT set and once with it unset.
 */
#include "ScopedEnv.h"
#include "foundation/UUtils.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(Utils, IsoDateToBr) {
    // Day and month move in front of the year, and anything after the date is dropped; fields a
    // short input lacks come out empty, so "2024" gives "//2024", and a non-ASCII letter stays
    // whole inside its field.
    const std::pair<std::string, std::string> cases[] = {
        {"2024-03-05", "05/03/2024"},
        {"2024-03-05 14:30:00", "05/03/2024"},
        {"", ""},
        {"2024-03", "/03/2024"},
        {"2024", "//2024"},
        {"20", "//20"},
        {"2024-ç3-05", "05/ç3/2024"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IsoDateToBr(in), out) << in;
}

TEST(Utils, CompactDateToBr) {
    // Digits split two for the day, two for the month and four for the year, with extra digits
    // dropped; text that already holds slashes comes back as it is, and "0" gives "0//".
    const std::pair<std::string, std::string> cases[] = {
        {"05032024", "05/03/2024"},  {"05/03/2024", "05/03/2024"}, {"", ""}, {"0503", "05/03/"}, {"0", "0//"},
        {"050320241", "05/03/2024"}, {"çã032024", "çã/03/2024"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CompactDateToBr(in), out) << in;
}

TEST(Utils, ZeroPad) {
    struct Case {
        int number;
        int width;
        const char* text;
    };
    // A width at or below the digit count, zero or negative, leaves the number unpadded: 1234 at
    // width 3 stays "1234".
    const Case cases[] = {{7, 7, "0000007"}, {1234, 3, "1234"}, {0, 0, "0"}, {12, 3, "012"}, {5, -2, "5"}};
    for (const Case& c : cases)
        EXPECT_EQ(ZeroPad(c.number, c.width), c.text) << c.number << "," << c.width;
}

TEST(Utils, AddTrailingBackslash) {
    const std::pair<std::string, std::string> cases[] = {
        {"/base", "/base/"}, {"/base/", "/base/"}, {"", ""}, {"/", "/"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddTrailingBackslash(in), out) << in;
}

TEST(Utils, GetSystemRoot) {
    {
        ScopedEnv root("SYSTEMROOT", "/win");
        EXPECT_EQ(GetSystemRoot(), "/win");
    }
    ScopedEnv root("SYSTEMROOT", nullptr);
    EXPECT_EQ(GetSystemRoot(), "");
}

TEST(Utils, ParseVersion) {
    struct Case {
        const char* text;
        int expected[4];
    };
    // Outputs start at 9 so untouched slots show: text without a dot, or empty text, changes
    // nothing; two parts fill the first and last slots ("3.7" gives 3,0,0,7); an empty part reads
    // as 0.
    const Case cases[] = {
        {"3.7.0.31", {3, 7, 0, 31}}, {"3.7", {3, 0, 0, 7}}, {"3..5.1", {3, 0, 5, 1}}, {"3.7.0", {3, 7, 0, 0}},
        {"37", {9, 9, 9, 9}},        {"", {9, 9, 9, 9}},    {".", {0, 0, 0, 0}},      {"-1.2.3.4", {-1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        int v[4] = {9, 9, 9, 9};
        ParseVersion(c.text, v[0], v[1], v[2], v[3]);
        EXPECT_EQ((std::vector<int>(v, v + 4)), (std::vector<int>(c.expected, c.expected + 4))) << c.text;
    }
    // Each of these must fail and leave all four outputs at 9.
    for (const char* bad : {"3.x.0.1", "3.7.0.31b", "a.1", "1.2.3.99999999999", "1.+-2.3.4"}) {
        int v[4] = {9, 9, 9, 9};
        EXPECT_FALSE(ParseVersion(bad, v[0], v[1], v[2], v[3]).Ok()) << bad;
        EXPECT_EQ((std::vector<int>(v, v + 4)), (std::vector<int>{9, 9, 9, 9})) << bad;
    }
}
