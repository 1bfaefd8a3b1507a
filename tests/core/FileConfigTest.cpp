#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "core/FileConfig.h"
#include "support/TempDir.h"

namespace {

using Table = std::map<std::string, std::string>;

Table entriesOf(const core::FileConfig& config, const Table& expected) {
    Table seen;
    for (const auto& [key, text] : expected)
        if (!config.lookup(key).empty()) seen[key] = config.lookup(key);
    return seen;
}

struct Case {
    const char* what;
    std::string bytes;
    Table entries;
    bool warns;
};

TEST(FileConfig, TokenRules) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"pairs on lines",
         "#New version#\n#Neue Version#\n#NewVersionMSG1#\n#Eine #",
         {{"New version", "Neue Version"}, {"NewVersionMSG1", "Eine "}},
         false},
        {"a,b,a,c keeps the last text", "#a#\n#b#\n#a#\n#c#\n", {{"a", "c"}}, false},
        {"empty second token", "#a#\n##\n#c#\n#d#\n", {}, true},
        {"text outside the pairs",
         "head #a# between #b#\r\nnote #c#x#d# tail",
         {{"a", "b"}, {"c", "d"}},
         false},
        {"0x00 ends the file", "#a#\n#b#\n\0#c#\n#d#\n"s, {{"a", "b"}}, false},
        {"0xFF ends the file inside a token",
         "#a#\n#b#\n#c#\n#d\xFF"
         "e#\n",
         {{"a", "b"}, {"c", "d"}},
         false},
        {"empty key ends", "#a#\n#b#\n##\n#c#\n#d#\n", {{"a", "b"}}, false},
        {"key without text at the end", "#a#\n#b#\n#c#\n", {{"a", "b"}}, true},
        {"empty file", "", {}, false},
        {"line ends kept inside texts", "#k#\n#one\r\ntwo#", {{"k", "one\r\ntwo"}}, false},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("texts.cfg");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        core::FileConfig config;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(config.load(path));
        const std::string out = testing::internal::GetCapturedStdout();
        Table probe = c.entries;
        for (const char* k : {"a", "c", "k", "New version", "NewVersionMSG1"}) probe.emplace(k, "");
        EXPECT_EQ(entriesOf(config, probe), c.entries);
        EXPECT_EQ(config.size(), c.entries.size());
        if (c.warns) {
            EXPECT_EQ(out.rfind("WARNING:FileConfig::load::", 0), 0u) << out;
            EXPECT_NE(out.find(": Error parsing " + path + ", ignoring the name "),
                      std::string::npos)
                << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST(FileConfig, MissingFileFailsAndEmptiesTheTable) {
    core::FileConfig config;
    config.fillDefaults();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(config.load("/nonexistent/rezevud/texts.cfg"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("ERROR:FileConfig::load::", 0), 0u) << out;
    EXPECT_NE(out.find(": Error reading file: /nonexistent/rezevud/texts.cfg\n"),
              std::string::npos);
    EXPECT_EQ(config.size(), 0u);
}

TEST(FileConfig, DefaultsAndLookup) {
    core::FileConfig config;
    EXPECT_EQ(config.lookup("New version"), "");
    config.fillDefaults();
    EXPECT_EQ(config.lookup("New version"), "New version");
    EXPECT_EQ(config.lookup("NewVersionMSG1"), "A new version of ");
    EXPECT_EQ(config.lookup("NewVersionMSG2"), " is released\r\n you want download it now?");
    EXPECT_EQ(config.lookup("ErrorOpenBrowser"),
              "Error opening your browser\r\nrun it manually and go to '");
    EXPECT_EQ(config.lookup("Unknown"), "");
}

}  // namespace
