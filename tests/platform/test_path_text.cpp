// The path and text helpers at their edges: the empty text, the root, a bare name, trailing
// and repeated separators.
#include "platform/path_text.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* path;
    const char* withTrailingSlash;
    const char* withoutTrailingSlashes;
    const char* fileName;
    const char* joinedWithName;  // Joined(path, "n")
};

const PathCase kPathCases[] = {
    {"", "", "", "", "n"},
    {"/", "/", "", "", "/n"},
    {"//", "//", "", "", "//n"},
    {"a", "a/", "a", "a", "a/n"},
    {"a/", "a/", "a", "", "a/n"},
    {"/a", "/a/", "/a", "a", "/a/n"},
    {"/a/b/", "/a/b/", "/a/b", "", "/a/b/n"},
    {"/a/b//", "/a/b//", "/a/b", "", "/a/b//n"},
    {"/a/b.pptx", "/a/b.pptx/", "/a/b.pptx", "b.pptx", "/a/b.pptx/n"},
    {"b.pptx", "b.pptx/", "b.pptx", "b.pptx", "b.pptx/n"},
    {"a\\b", "a\\b/", "a\\b", "a\\b", "a\\b/n"},  // a backslash is a plain character here
};

TEST(PathText, PathHelpersAgreeOnEveryEdge)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(std::string("path \"") + c.path + "\"");
        EXPECT_EQ(WithTrailingSlash(c.path), c.withTrailingSlash);
        EXPECT_EQ(WithoutTrailingSlashes(c.path), c.withoutTrailingSlashes);
        EXPECT_EQ(FileName(c.path), c.fileName);
        EXPECT_EQ(Joined(c.path, "n"), c.joinedWithName);
    }
}

TEST(PathText, TrimmedStripsEveryBlankAtTheEndsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"\v/home/u/Decks\f", "/home/u/Decks"},
        {" \t/a b/c \r\n", "/a b/c"},
        {"x", "x"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(Trimmed(text), trimmed) << '"' << text << '"';
}

TEST(PathText, AsciiLowerFoldsOnlyTheLettersAToZ)
{
    EXPECT_EQ(AsciiLower(""), "");
    EXPECT_EQ(AsciiLower("Q3 Deck.PPTX"), "q3 deck.pptx");
    EXPECT_EQ(AsciiLower("@[`{"), "@[`{");  // the neighbours of A-Z and a-z
    // The UTF-8 bytes of "ÄÖ" stay as they are.
    EXPECT_EQ(AsciiLower("\xC3\x84\xC3\x96.JPG"), "\xC3\x84\xC3\x96.jpg");
}

}  // namespace
