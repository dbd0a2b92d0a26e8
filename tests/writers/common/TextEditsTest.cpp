/*
 * Feeds one table of edit lists to ApplyTextEdits twice, as narrow and as wide text, and expects
 * the same result.
 */
#include "writers/common/TextEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TextEdits, NarrowAndWideTextGetTheSameEdits)
{
    struct Case {
        const char* name;
        std::string text;
        // Each edit is start, length to remove, replacement, with starts counted in the original
        // text: {8, 0, "++"} still lands before the '8' after earlier edits changed the length.
        std::vector<TextEdit> edits;
        std::string edited;
    };
    const std::string big = std::string(3 << 20, 'a') + "TAIL";
    const Case cases[] = {
        {"no edits", "abc", {}, "abc"},
        {"replace, delete, insert", "0123456789", {{1, 2, "xy"}, {5, 1, ""}, {8, 0, "++"}}, "0xy3467++89"},
        {"at both ends", "abc", {{0, 1, "<"}, {3, 0, ">"}}, "<bc>"},
        {"overlapping edit skipped", "abcdef", {{1, 3, "X"}, {2, 1, "Y"}, {5, 1, "Z"}}, "aXeZ"},
        {"past the end not applied", "abc", {{1, 1, "B"}, {2, 5, "!"}}, "aBc"},
        {"far into a long text", big, {{(1 << 20) - 1, 2, "|"}, {(3 << 20) + 1, 2, "--"}},
         std::string((1 << 20) - 1, 'a') + "|" + std::string((2 << 20) - 1, 'a') + "T--L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        ApplyTextEdits(text, c.edits);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
        EXPECT_TRUE(text == c.edited);

        std::wstring wide(c.text.begin(), c.text.end());
        ApplyTextEdits(wide, c.edits);
        EXPECT_TRUE(wide == std::wstring(c.edited.begin(), c.edited.end()));
    }
}
