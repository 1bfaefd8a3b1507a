#include <gtest/gtest.h>

#include "export/FileNames.h"

namespace {

using exporter::cleanFileName;
using exporter::displayName;
using exporter::leadingNumber;

TEST(FileNames, DisplayNameJoinsTrackAndTitleOnce) {
    struct Case {
        const char* track;
        const char* title;
        const char* expected;
    };
    const Case cases[] = {
        {"3", "Yesterday", "3 Yesterday"},
        {"03", "Yesterday", "03 Yesterday"},
        {"3", "3 Little Birds", "3 Little Birds"},
        {"03", "3 Little Birds", "3 Little Birds"},
        {"", "Yesterday", "Yesterday"},
        {"", "AC/DC: Live?", "AC-DC. Live"},
        {"7", "", "7 "},
        // Nothing a tag says may leave the folder or hide the file.
        {"", "", "_"},
        {"", ".", "_"},
        {"", "..", "_"},
        {"", "?", "_"},
        {"", "../..", "..-.."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayName(c.track, c.title), c.expected) << c.track << " / " << c.title;
    }
}

TEST(FileNames, CleaningReplacesOnlyTheReservedBytes) {
    EXPECT_EQ(cleanFileName("a\\b/c:d*e?f\"g<h>i|j"), "a-b-c.d+ef'ghij");
    EXPECT_EQ(cleanFileName(std::string("x") + char(126) + char(127) + "y"), "x__y");
    EXPECT_EQ(cleanFileName("Sigur Rós – Ágætis byrjun"), "Sigur Rós – Ágætis byrjun");
    EXPECT_EQ(cleanFileName(std::string("a\0b", 3)), "ab");
}

TEST(FileNames, SafeComponentGuardsDotsAndEmpty) {
    EXPECT_EQ(exporter::safeComponent(""), "_");
    EXPECT_EQ(exporter::safeComponent("."), "_");
    EXPECT_EQ(exporter::safeComponent(".."), "_");
    EXPECT_EQ(exporter::safeComponent("..."), "...");
    EXPECT_EQ(exporter::safeComponent("Abbey Road"), "Abbey Road");
}

TEST(FileNames, LeadingNumberReadsADecimalPrefix) {
    EXPECT_EQ(leadingNumber("  12abc"), 12);
    EXPECT_EQ(leadingNumber("-4"), -4);
    EXPECT_EQ(leadingNumber("+7"), 7);
    EXPECT_EQ(leadingNumber("x1"), 0);
    EXPECT_EQ(leadingNumber(""), 0);
    EXPECT_EQ(leadingNumber("99999999999999999999"), 2147483647);
}

}  // namespace
