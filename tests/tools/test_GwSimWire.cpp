// The gateway simulator's own wire code and scenario reader.
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tools/gwsim/GwSimAnswers.h"
#include "tools/gwsim/GwSimScenario.h"
#include "tools/gwsim/GwSimWire.h"

using namespace gwsim;

TEST(GwSimWire, HeaderFieldsStandAtTheirPlaces)
{
    Header h;
    h.acc = "1234567";
    h.pw = "PW";
    h.txid = "101";
    h.ret = "000123";
    const std::string f = FixedFrame(h, "BODY");
    // One byte each for STX and ETX, four for the body.
    ASSERT_EQ(f.size(), 1 + kHeaderLen + 4 + 1);
    EXPECT_EQ(f.front(), kSTX);
    EXPECT_EQ(f.back(), kETX);
    // Frame positions count from 1 with STX at 1.
    const auto at = [&f](size_t pos, size_t n) { return f.substr(pos - 1, n); };
    // The test never set these first three fields, so they show what a fresh Header holds.
    EXPECT_EQ(at(2, 2), "QK");
    EXPECT_EQ(at(4, 8), "99999999");
    EXPECT_EQ(at(12, 3), "000");
    // Text fields are filled with blanks on the right: seven characters of account and eight
    // blanks make 15.
    EXPECT_EQ(at(15, 15), "1234567        ");
    EXPECT_EQ(at(30, 20), "PW                  ");
    EXPECT_EQ(at(50, 3), "101");
    EXPECT_EQ(at(53, 6), "000123");
    // The body's length in five digits, the last header field. It ends at position 63, so the body
    // starts at 64.
    EXPECT_EQ(at(59, 5), "00004");
    EXPECT_EQ(at(64, 4), "BODY");
    // Over-long fields are cut to their width, never shift the next one.
    h.pw = std::string(30, 'x');
    // 30 characters go into a field of 20. The header must keep its length, or the body length and
    // the body would be read from the wrong positions.
    EXPECT_EQ(HeaderText(h, 0).size(), kHeaderLen);
}

TEST(GwSimWire, Escapes)
{
    // The expected text is split after \x02 because the b that follows is itself a hex digit.
    EXPECT_EQ(*Unescape("a\\x02b\\x7F\\r\\n\\t\\s\\\\"), std::string("a\x02"
                                                                     "b\x7F\r\n\t \\"));
    // A lone backslash, \x without two hex digits and an unknown letter give no value at all, not
    // a partly decoded text.
    for (const char* bad : {"\\", "\\x", "\\x4", "\\xZZ", "\\q"}) EXPECT_FALSE(Unescape(bad)) << bad;
    // A backslash is printed as \x5C, not doubled, so it cannot be mistaken for the start of one
    // of the other escapes.
    EXPECT_EQ(Printable(std::string("\x02OK\x03\\")), "\\x02OK\\x03\\x5C");
}

TEST(GwSimScenario, StepsAndTheirBytes)
{
    const Scenario s = ParseScenario("# comment\n"
                                     "\n"
                                     "accept\n"
                                     "frame <hello />\r\n"
                                     "fixed 113 pw=p\\x41 ret=000001 -- B C\n"
                                     "fill 3 \\x03\n"
                                     "garbage 100 5\n"
                                     "split 4 10\n"
                                     "expect 8\n"
                                     "reject 2\n"
                                     "echo hi there\n");
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.steps.size(), 9u);
    EXPECT_EQ(s.steps[0].op, Op::Accept);
    // The value accept takes when the line gives none.
    EXPECT_EQ(s.steps[0].a, 30000);
    EXPECT_EQ(s.steps[0].line, 3);
    // frame adds STX and ETX itself, and the carriage return before the line end is not part of
    // the text.
    EXPECT_EQ(s.steps[1].bytes, "\x02<hello />\x03");
    Header h;
    h.txid = "113";
    h.pw = "pA";
    h.ret = "000001";
    // The first word is the function and name=value pairs set header fields, with escapes decoded:
    // p\x41 becomes pA. What follows -- is the body, so its blank is kept.
    EXPECT_EQ(s.steps[2].bytes, FixedFrame(h, "B C"));
    EXPECT_EQ(s.steps[3].bytes, "\x03\x03\x03");
    EXPECT_EQ(s.steps[4].bytes.size(), 100u);
    // Garbage holds no STX or ETX, so it can neither open nor close a frame by accident.
    EXPECT_EQ(s.steps[4].bytes.find_first_of(std::string("\x02\x03")), std::string::npos);
    EXPECT_EQ(s.steps[5].op, Op::Split);
    EXPECT_EQ(s.steps[5].a, 4);
    EXPECT_EQ(s.steps[5].b, 10);
    // expect has a default too, and it is held in b, where accept holds its own in a.
    EXPECT_EQ(s.steps[6].b, 10000);
    EXPECT_EQ(s.steps[7].a, 2);
    EXPECT_EQ(s.steps[8].bytes, "hi there");
}

TEST(GwSimScenario, ABadLineIsNamed)
{
    for (const char* bad : {"bogus\n", "accept x\n", "split 1\n", "fill 2 ab\n", "fixed\n", "fixed 101 zz=1\n",
                            "send \\x4\n", "expect\n", "serve\n", "serve a b\n", "serve a 1 2\n"}) {
        // The good line in front proves two things: the error counts lines from 1 and names the
        // second, and one bad line discards the steps already read.
        const Scenario s = ParseScenario(std::string("wait 1\n") + bad);
        EXPECT_EQ(s.error.rfind("line 2: ", 0), 0u) << bad << " -> " << s.error;
        EXPECT_TRUE(s.steps.empty());
    }
}

TEST(GwSimAnswers, RequestsAreToldApartByFunction)
{
    const auto xml = ParseRequest("<req sys_code='QK' gate_func='077' cust_id='A1' cust_pass='p&amp;w&apos;' />");
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->xml);
    EXPECT_EQ(xml->func, "077");
    EXPECT_EQ(xml->custId, "A1");
    // Entities are decoded before the password is kept: p&amp;w&apos; becomes p&w'.
    EXPECT_EQ(xml->custPass, std::string("p&w'"));
    // A missing attribute leaves custPass without a value, which differs from an empty password:
    // Answer skips the password check only when there is no value.
    EXPECT_FALSE(ParseRequest("<req gate_func='077' cust_id='A1' />")->custPass);

    Header h;
    h.txid = "004";
    const std::string fixed = FixedFrame(h, "202401021");
    // ParseRequest takes the text between STX and ETX, so both are cut off first.
    const auto req = ParseRequest(fixed.substr(1, fixed.size() - 2));
    ASSERT_TRUE(req);
    EXPECT_FALSE(req->xml);
    // For a fixed frame the function is the header's txid; for XML it is gate_func, or cmdname in
    // an hcmd.
    EXPECT_EQ(req->func, "004");

    // The client's OK, a short frame, a function that is no number, an
    // attribute that only ends in the name.
    for (const char* none : {"OK", "QK99", "<req gate_func='0x7' />", "<req xgate_func='077' />", ""})
        EXPECT_FALSE(ParseRequest(none)) << none;
}

TEST(GwSimAnswers, FilesPlaceholdersLoginCheckAndThe007Frame)
{
    namespace fs = std::filesystem;
    // The process ID in the name keeps test runs at the same time from writing into each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("gwsim_answers_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&dir](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("077.txt", "<?xml version='1.0'?>\n  <apgw>\n  <ret retcode='000000'/>\n</apgw>\n");
    write("000.txt", "fixed 000 -- {yyyymmdd}{hhnnss}\n");
    write("login.txt", "A1 p&w\n");
    write("notes.md", "ignored");
    Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(dir.string(), &error)) << error;

    Request login;
    login.func = "077";
    login.custId = "A1";
    login.custPass = "p&w";
    // The file is chosen by the function's number and sent as one frame, with its line breaks and
    // indentation dropped.
    EXPECT_EQ(answers.Answer(login, "20240102030405"),
              "\x02<?xml version='1.0'?><apgw><ret retcode='000000'/></apgw>\x03");
    // Another password or ID is refused; a request without a password (an
    // edition that sends none) only needs the ID.
    for (const auto& [id, pw] : {std::pair<std::string, std::string>{"A1", "p&x"}, {"B2", "p&w"}}) {
        // Each case changes one half of the pair in login.txt, so both the ID and the password
        // must match.
        Request r = login;
        r.custId = id;
        r.custPass = pw;
        EXPECT_NE(answers.Answer(r, "20240102030405").find("retcode='000001'"), std::string::npos) << id << pw;
    }
    Request noPass = login;
    noPass.custPass.reset();
    EXPECT_NE(answers.Answer(noPass, "20240102030405").find("retcode='000000'"), std::string::npos);

    Request time;
    time.func = "000";
    Header h;
    h.txid = "000";
    // The placeholders are filled from the time passed in, not from the clock: 20240102 and 030405
    // make the 14 digits of the body.
    EXPECT_EQ(answers.Answer(time, "20240102030405"), FixedFrame(h, "20240102030405"));

    Request r007;
    r007.func = "007";
    h.txid = "007";
    // No 007.txt was written: this function still gets a frame, with an empty body.
    EXPECT_EQ(answers.Answer(r007, "20240102030405"), FixedFrame(h, ""));

    Request r113;
    r113.func = "113";
    // Any other function without a file, such as 113 here, gives an empty string, not an empty
    // frame.
    EXPECT_EQ(answers.Answer(r113, "20240102030405"), "");
    fs::remove_all(dir);

    EXPECT_FALSE(Answers().Load((dir / "missing").string(), &error));
}

TEST(GwSimAnswers, AccountQueriesAnswerTheAskingAccount)
{
    Header h;
    h.txid = "113";
    h.branch = "9A9";
    h.acc = "0011111";
    const std::string fixed = FixedFrame(h, "");
    const auto r113 = ParseRequest(fixed.substr(1, fixed.size() - 2));
    ASSERT_TRUE(r113);
    EXPECT_EQ(r113->branch, "9A9");
    EXPECT_EQ(r113->acc, "0011111");
    const auto r513 = ParseRequest("<req gate_func='513' branch_id='9A9' cust_id='0011112' cust_pass='' />");
    ASSERT_TRUE(r513);
    EXPECT_EQ(r513->branch, "9A9");
    // In an XML request cust_id also serves as the account; an hcmd names it in qelacc.
    EXPECT_EQ(r513->acc, "0011112");
    const auto cmd = ParseRequest("<hcmd cmdtype='cmd' cmdname='hacctinfo' net_seqno='00000101' "
                                  "qelbranch='9A9' qelacc='0022222' />");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->func, "hacctinfo");
    EXPECT_EQ(cmd->netSeqNo, "00000101");
    EXPECT_EQ(cmd->acc, "0022222");
    EXPECT_FALSE(ParseRequest("<hcmd cmdtype='cmd' />"));

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("gwsim_acctq_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&dir](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("113.txt", "fixed 113 branch={branch} acc={acc} -- X\\nY\n");
    write("hacctinfo.txt", "<root><hcmdret net_seqno='{net_seqno}' acc='{acc}'/></root>\n");
    Answers answers;
    std::string error;
    ASSERT_TRUE(answers.Load(dir.string(), &error)) << error;
    // The folder goes before the first answer is asked for, so Load must have read the files into
    // memory.
    fs::remove_all(dir);
    // The header h that made the request also describes the reply: {branch} and {acc} are filled
    // from the request, and the file's \n escape becomes a real line break.
    EXPECT_EQ(answers.Answer(*r113, "20240102030405"), FixedFrame(h, "X\nY"));
    EXPECT_EQ(answers.Answer(*cmd, "20240102030405"),
              "\x02<root><hcmdret net_seqno='00000101' acc='0022222'/></root>\x03");
}

TEST(GwSimAnswers, NowIsFourteenDigits)
{
    // The clock moves on, so only the form is checked: 14 digits, the same length as the times
    // passed to Answer above.
    const std::string now = NowUtc8Digits();
    ASSERT_EQ(now.size(), 14u);
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}
