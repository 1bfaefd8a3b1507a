#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shell/MimeAppsList.h"
#include "support/TempDir.h"

namespace {

struct Case {
    const char* what;
    std::string before;
    std::string group;
    std::string type;
    bool first;
    std::string afterAdd;
};

TEST(MimeAppsList, AddsAndRemovesWithoutTouchingOtherBytes) {
    const std::string id = "ours.desktop";
    const Case cases[] = {
        {"new file", "", "Added Associations", "audio/mpeg", false,
         "[Added Associations]\naudio/mpeg=ours.desktop;\n"},
        {"appended after a closing separator", "[Added Associations]\naudio/mpeg=vlc.desktop;\n",
         "Added Associations", "audio/mpeg", false,
         "[Added Associations]\naudio/mpeg=vlc.desktop;ours.desktop;\n"},
        {"appended without a closing separator", "[Added Associations]\naudio/mpeg=vlc.desktop\n",
         "Added Associations", "audio/mpeg", false,
         "[Added Associations]\naudio/mpeg=vlc.desktop;ours.desktop\n"},
        {"a default goes first", "[Default Applications]\nx/y=a.desktop;b.desktop\n",
         "Default Applications", "x/y", true,
         "[Default Applications]\nx/y=ours.desktop;a.desktop;b.desktop\n"},
        {"new key before the blank lines of its group",
         "# mine\n[Added Associations]\na/b=c.desktop;\n\n[Default Applications]\na/b=c.desktop;\n",
         "Added Associations", "x/y", false,
         "# mine\n[Added Associations]\na/b=c.desktop;\nx/y=ours.desktop;\n\n[Default "
         "Applications]\na/b=c.desktop;\n"},
        {"new group at the end", "[Default Applications]\na/b=c.desktop;\n", "Added Associations",
         "x/y", false,
         "[Default Applications]\na/b=c.desktop;\n[Added Associations]\nx/y=ours.desktop;\n"},
        {"already listed", "[Added Associations]\nx/y=a.desktop;ours.desktop;b.desktop;\n",
         "Added Associations", "x/y", false,
         "[Added Associations]\nx/y=a.desktop;ours.desktop;b.desktop;\n"},
        {"a longer id that contains ours is someone else's",
         "[Added Associations]\nx/y=not-ours.desktop;\n", "Added Associations", "x/y", false,
         "[Added Associations]\nx/y=not-ours.desktop;ours.desktop;\n"},
    };
    testing_support::TempDir dir;
    const auto file = dir.path() / "mimeapps.list";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (!c.before.empty()) std::ofstream(file, std::ios::binary) << c.before;
        shell::MimeAppsList list;
        ASSERT_TRUE(list.load(file));
        list.add(c.group, c.type, id, c.first);
        list.add(c.group, c.type, id, c.first);  // twice is once
        EXPECT_EQ(list.text(), c.afterAdd);
        ASSERT_TRUE(list.save());

        shell::MimeAppsList again;
        ASSERT_TRUE(again.load(file));
        const auto ids = again.list(c.group, c.type);
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
        if (c.first) {
            EXPECT_EQ(ids.front(), id);
        }
        again.removeEverywhere(c.group, id);
        ASSERT_TRUE(again.save());
        if (c.before.empty()) {
            EXPECT_FALSE(std::filesystem::exists(file));
        } else if (std::string(c.what) == "already listed") {
            EXPECT_EQ(again.text(), "[Added Associations]\nx/y=a.desktop;b.desktop;\n");
        } else {
            std::stringstream s;
            s << std::ifstream(file, std::ios::binary).rdbuf();
            EXPECT_EQ(s.str(), c.before);
        }
    }
}

}  // namespace
