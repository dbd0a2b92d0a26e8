#include "writers/common/TextEdits.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(TextEdits, TextAndStreamedFileGetTheSameEdits)
{
    struct Case {
        const char* name;
        std::string text;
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
        {"across the copy buffer", big, {{(1 << 20) - 1, 2, "|"}, {(3 << 20) + 1, 2, "--"}},
         std::string((1 << 20) - 1, 'a') + "|" + std::string((2 << 20) - 1, 'a') + "T--L"},
    };
    pwtest::TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        ApplyTextEdits(text, c.edits);
        EXPECT_TRUE(text == c.edited);

        std::wstring wide(c.text.begin(), c.text.end());
        ApplyTextEdits(wide, c.edits);
        EXPECT_TRUE(wide == std::wstring(c.edited.begin(), c.edited.end()));

        const fs::path source = temp / "source";
        const fs::path target = temp / "target";
        std::ofstream(source, std::ios::binary) << c.text;
        const bool copied = CopyFileWithEdits(source.string(), target.string(), c.edits);
        std::ifstream in(target, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (std::string(c.name) == "past the end not applied") {
            EXPECT_FALSE(copied) << "an edit beyond the file shows the file is not the text it was made for";
        } else {
            EXPECT_TRUE(copied);
            EXPECT_TRUE(written == c.edited);
        }
    }
    EXPECT_FALSE(CopyFileWithEdits((temp / "missing").string(), (temp / "out").string(), {}));
}
