#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

using app::ArgumentList;

struct SplitCase {
    const char* what;
    ArgumentList before;
    std::u16string text;
    int result;
    ArgumentList after;
};

TEST(CommandLine, Splits) {
    const SplitCase cases[] = {
        {"blanks separate", {}, u"  a   b  ", 2, {u"a", u"b"}},
        {"tabs are ordinary characters", {}, u"a\tb c", 2, {u"a\tb", u"c"}},
        {"quoted word then a blank and a word", {}, u"\"/a b/x.mp3\" y", 2, {u"/a b/x.mp3", u"y"}},
        {"the character after a closing quote is skipped", {}, u"\"a b\"c d", 2, {u"a b", u"d"}},
        {"a quote right after a closing quote is skipped too",
         {},
         u"\"a\"\"b\"",
         2,
         {u"a", u"b\""}},
        {"empty quotes are dropped", {}, u"\"\" x \"\"", 1, {u"x"}},
        {"appends to what is pending", {u"old"}, u"new", 2, {u"old", u"new"}},
        {"unterminated quote drops earlier arguments", {u"old"}, u"x \"y z", -1, {}},
        {"a zero ends the text", {}, std::u16string(u"a b\0c d", 7), 2, {u"a", u"b"}},
        {"a zero inside a quote leaves it unterminated", {}, std::u16string(u"\"a\0\"", 4), -1, {}},
        {"only blanks", {u"old"}, u"   ", 1, {u"old"}},
        {"non-ASCII text", {}, u"\"Ä ö\" ß", 2, {u"Ä ö", u"ß"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ArgumentList pending = c.before;
        EXPECT_EQ(app::splitCommandLine(c.text, pending), c.result);
        EXPECT_EQ(pending, c.after);
    }
}

TEST(CommandLine, TextSplitsBackIntoTheArguments) {
    const std::vector<std::string> args{"-list", "/music/my list.vovaru", "x\"y", "ünï"};
    ArgumentList pending;
    ASSERT_EQ(app::splitCommandLine(app::commandLineText(args), pending), 4);
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(app::toUtf8(pending[i]), args[i]);
}

}  // namespace
