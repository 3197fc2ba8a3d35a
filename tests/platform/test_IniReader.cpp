// The settings-file reader the plain libraries share: sections, keys,
// comments, blanks and the case of names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ini/IniReader.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a directory of its own, so a file one test writes can't be found by a lookup in
// another.
class IniReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable string. dir_ is set only
        // once the directory exists; if that fails it stays empty and TearDown has nothing to
        // remove.
        std::string templ = (fs::temp_directory_path() / "qelini.XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps "\r\n" and a missing last line end exactly as the case gives them. The
        // unnamed stream closes at the end of this statement, so the text is in the file before
        // the path goes back to the reader.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    std::string dir_;
};

} // namespace

TEST_F(IniReader, SectionEntries)
{
    using Entries = std::vector<ini::Entry>;
    struct Case {
        const char* name;
        std::string text;
        Entries expected;
    };
    const Case cases[] = {
        {"keys of the section only",
         "[Other]\nA=1\n[Feed]\nPassword=x\nB = 2\n[Last]\nC=3\n",
         {{"Password", "x"}, {"B", "2"}}},
        {"section name in any case, blanks inside the brackets", "[ fEED ]\nA=1\n", {{"A", "1"}}},
        {"blanks, tabs and CR around keys and values", "[Feed]\r\n \tKey \t=  a b \r\n", {{"Key", "a b"}}},
        {"comments, blank lines and lines without '='", "[Feed]\n; A=1\n\n  ;B=2\nnothing\nC=3\n", {{"C", "3"}}},
        {"the first '=' ends the key", "[Feed]\nA==b=c\n", {{"A", "=b=c"}}},
        {"empty key and empty value", "[Feed]\n=v\nK=\n", {{"", "v"}, {"K", ""}}},
        {"a key given twice, in file order", "[Feed]\nA=1\nA=2\n", {{"A", "1"}, {"A", "2"}}},
        {"a section given twice is read in both places",
         "[Feed]\nA=1\n[X]\nB=2\n[Feed]\nC=3\n",
         {{"A", "1"}, {"C", "3"}}},
        {"a header without ']' ends the section", "[Feed]\nA=1\n[Feed\nB=2\n", {{"A", "1"}}},
        {"text after ']' is ignored", "[Feed] trailing\nA=1\n", {{"A", "1"}}},
        {"keys before any section belong to none", "A=1\n[Feed]\nB=2\n", {{"B", "2"}}},
        {"a last line without a line end", "[Feed]\nA=1", {{"A", "1"}}},
        {"no such section", "[Other]\nA=1\n", {}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses case.ini, and truncation in Write keeps the tail of a longer earlier
        // text out.
        EXPECT_EQ(ini::ReadSection(Write("case.ini", c.text), "Feed"), c.expected);
    }
    // A missing file gives the same empty list as a missing section.
    EXPECT_TRUE(ini::ReadSection(dir_ + "/missing.ini", "Feed").empty());
}

TEST_F(IniReader, FileFoundWhateverTheCaseOfItsName)
{
    const std::string path = Write("quotectl.INI", "[Feed]\nPassword=x\n");
    // The result carries the spelling found on disk, "quotectl.INI", not the one asked for,
    // because a case-sensitive file system opens only the former.
    EXPECT_EQ(ini::FindFile(dir_, "QuoteCtl.ini"), path);
    EXPECT_EQ(ini::FindFile(dir_, "Solace.ini"), "");
    EXPECT_EQ(ini::FindFile(dir_ + "/no-such-folder", "QuoteCtl.ini"), "");
}

TEST(IniTrim, BlanksAtEitherEnd)
{
    struct Case {
        std::string in, out;
    };
    // The last row fixes the set of blanks: space, tab, CR and LF go, but a vertical tab stays, so
    // isspace would be too broad a test here.
    const Case cases[] = {
        {"", ""}, {" \t\r\n", ""}, {"a", "a"}, {" a b ", "a b"}, {"\ta\r\n", "a"}, {"\va\v", "\va\v"},
    };
    for (const Case& c : cases) EXPECT_EQ(ini::Trim(c.in), c.out) << "[" << c.in << "]";
}
