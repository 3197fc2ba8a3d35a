// The XML mode's command lines.
#include <gtest/gtest.h>

#include "tools/gwsim/GwSimXml.h"

using gwsim::ParseXmlCommand;

TEST(GwSimXml, CommandsReadTheirPortKeyAndText)
{
    struct Case {
        const char* line;
        const char* op;
        const char* port;
        const char* key;
        std::string text;
    };
    // Each row holds a line and the op, port, key and text expected from it. Which of port and key
    // is filled depends on the op: report and subacc take a key, accreply takes neither. An empty
    // op marks a line that is not a command.
    const Case cases[] = {
        {"frame order <hello/>", "frame", "order", "", "<hello/>"},
        {"send resp a\\x03b", "send", "resp", "",
         std::string("a\x03"
                     "b")},
        {"drop acc", "drop", "acc", "", ""},
        {"refuse order", "refuse", "order", "", ""},
        {"listen order", "listen", "order", "", ""},
        {"report 1234567 <ack lineno='1'/>", "report", "", "1234567", "<ack lineno='1'/>"},
        {"accreply <root a='1' b='2'/>", "accreply", "", "", "<root a='1' b='2'/>"},
        {"subacc A123456789 <s subacct='001'/>", "subacc", "", "A123456789", "<s subacct='001'/>"},
        // Not commands: an unknown port, a missing port, a bad escape, an unknown word.
        {"frame quote <hello/>", "", "", "", ""},
        {"drop", "", "", "", ""},
        {"frame order \\xZZ", "", "", "", ""},
        {"hello order", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const gwsim::XmlCommand got = ParseXmlCommand(c.line);
        EXPECT_EQ(got.op, c.op);
        // For a line that is not a command only the empty op counts; its other fields are left
        // unchecked.
        if (got.op.empty()) continue;
        EXPECT_EQ(got.port, c.port);
        EXPECT_EQ(got.key, c.key);
        EXPECT_EQ(got.text, c.text);
    }
}

// SubaccReply looks up the request's idno in the map. It has three outcomes: the rows, a refusal,
// or an empty string when the command is not subacclogin.
TEST(GwSimXml, ASubaccountLoginIsAnsweredWithTheRowsHeldForItsCustomer)
{
    // B1 is held with no rows while C9, asked for below, is not held at all; both must get the
    // same refusal.
    const std::map<std::string, std::vector<std::string>> rows{
        {"A123456789", {"<s subacct='001'/>", "<s subacct='002'/>"}}, {"B1", {}}};
    const std::string ask = "<cmd cmdtype='cmd' cmdname='subacclogin' idno='A123456789' needpassword='2' />";
    // The rows are put in as they stand and in the order held.
    EXPECT_EQ(gwsim::SubaccReply(ask, rows),
              "<root><cmdret status='OK'/><subacc_datas><s subacct='001'/><s subacct='002'/></subacc_datas></root>");
    // A customer without sub-accounts is refused.
    for (const char* idno : {"B1", "C9"})
        EXPECT_EQ(gwsim::SubaccReply("<cmd cmdtype='cmd' cmdname='subacclogin' idno='" + std::string(idno) + "' />", rows),
                  "<root><cmdret status='NG'/></root>")
            << idno;
    // Other account requests are not its to answer.
    EXPECT_EQ(gwsim::SubaccReply("<cmd cmdtype='cmd' cmdname='acctinfo' net_seqno='00000001' />", rows), "");
}
