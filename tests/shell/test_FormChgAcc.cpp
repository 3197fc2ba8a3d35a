// The account order: the file merged with the logged-in accounts, its
// numeric order, short-code duplicates, and saving from the grid.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include "model/trading/AccDefs.h"
#include "shell/settings/FormChgAcc.h"
#include "tests/support/shell/OdrTestKit.h"
#include "model/core/ProgramState.h"
#include "tests/support/shell/ShellTestKit.h"
#include "tests/support/TestSupport.h"
#include "shell/ShellServices.h"

namespace {

// Reduces merged lines to their text, so a whole result can be compared with a list of strings.
QStringList Texts(const QList<TChgAccLine>& lines)
{
    QStringList t;
    for (const TChgAccLine& l : lines) t << l.Line;
    return t;
}

// Reads raw bytes so that the CRLF line ends are compared too. A file that cannot be opened reads
// as empty.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test its own accounts, program folder and recorded messages. The forms are locals of
// the tests, so they are gone before TearDown withdraws the prompts.
class ChgAccTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
        // The views are global and hold a pointer to the open form, so they are emptied before and
        // after each test.
        OdrViews() = TOdrViews{};
    }
    void TearDown() override
    {
        promptsReg.Reset();
        OdrViews() = TOdrViews{};
    }
    TAcc* AddAcc(const QString& no)
    {
        auto* a = new TAcc();
        a->AccNo = no;
        a->SetName(QStringLiteral("戶") + no);
        AccList()->AddAcc(a);
        return a;
    }
    TXAcc* AddXAcc(const QString& no)
    {
        auto* a = new TXAcc();
        a->AccNo = no;
        a->SetName(QStringLiteral("期") + no);
        XAccList()->AddXAcc(a);
        return a;
    }

    // Declared first and therefore destroyed last, after the folder and the prompts.
    ScopedProgramState programState;
    TProgramFolder folder;
    TRecordingPrompts prompts;
    TRegistration promptsReg;
};

TEST_F(ChgAccTest, MergeKeepsKnownLinesAddsNewAccountsDropsGoneOnes)
{
    TAcc* s1 = AddAcc("S1");
    TAcc* s2 = AddAcc("S2");
    TXAcc* f1 = AddXAcc("F1");
    // This order decides the numbering when there is no file: S1, S2, F1 become 1, 2, 3.
    const QList<TAccObj*> accs{s1, s2, f1};
    const struct {
        const char* name;
        QStringList file;
        QStringList expected;
    } cases[] = {
        {"no file", {}, {"1;S1;", "2;S2;", "3;F1;"}},
        {"kept order and codes", {"1;F1;ff", "2;S2;b", "3;S1;a"}, {"1;F1;ff", "2;S2;b", "3;S1;a"}},
        {"new account after the file", {"1;S2;b", "2;F1;"}, {"1;S2;b", "2;F1;", "3;S1;"}},
        {"gone account dropped", {"1;OLD;x", "2;S1;a", "3;S2;", "4;F1;"}, {"2;S1;a", "3;S2;", "4;F1;"}},
        // The number counts, not the text: 10 comes after 9.
        {"numbers as numbers", {"10;S1;", "9;S2;", "1;F1;"}, {"1;F1;", "9;S2;", "10;S1;"}},
        {"a line without a number last", {"x;S1;", "2;S2;", "1;F1;"}, {"1;F1;", "2;S2;", "x;S1;"}},
    };
    // A line is number;account;short code. Merging sorts by number but does not renumber: with OLD
    // dropped the rest still starts at 2. An account missing from the file gets the next number, 3
    // after two lines.
    for (const auto& c : cases) {
        const QList<TChgAccLine> merged = MergeChgAccs(c.file, accs);
        EXPECT_EQ(Texts(merged), c.expected) << c.name;
        for (const TChgAccLine& l : merged) {
            ASSERT_NE(l.Acc, nullptr) << c.name;
            // Fields count from 1, so field 2 of "1;S1;a" is S1. Each line must point at the
            // account it names, also after sorting.
            EXPECT_EQ(l.Acc->AccNo, ChgAccField(l.Line, 2)) << c.name;
        }
    }
    // Ten accounts and more keep their numeric order.
    QList<TAccObj*> many;
    QStringList file;
    for (int i = 1; i <= 11; ++i) {
        many << AddAcc(QStringLiteral("M%1").arg(i));
        // Prepending writes the file from 11 down to 1, so the right order can only come from
        // sorting.
        file.prepend(QStringLiteral("%1;M%1;").arg(i));
    }
    const QStringList order = Texts(MergeChgAccs(file, many));
    // Entries nine to eleven. Sorted as text the order would be 1, 10, 11, 2 and so on, which puts
    // 7, 8 and 9 here.
    EXPECT_EQ(order.mid(8, 3), (QStringList{"9;M9;", "10;M10;", "11;M11;"}));
}

// Two rows clash only when both the kind and the trimmed code are equal and the code is not blank,
// so a securities and a derivatives account may share "A".
TEST(ChgAccDuplicates, SameKindAndCodeOnly)
{
    const QString stk = QStringLiteral("證券"), ftr = QStringLiteral("期貨");
    const struct {
        const char* name;
        QList<TChgAccRow> rows;
        bool duplicate;
    } cases[] = {
        {"two securities, one code", {{stk, "A"}, {ftr, "B"}, {stk, "A"}}, true},
        {"securities and derivatives share", {{stk, "A"}, {ftr, "A"}}, false},
        {"blank codes never clash", {{stk, ""}, {stk, " "}, {stk, ""}}, false},
        {"surrounding blanks count as none", {{ftr, "A "}, {ftr, "A"}}, true},
        {"different codes", {{stk, "A"}, {stk, "B"}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasDuplicateShortCodes(c.rows), c.duplicate) << c.name;
}

TEST_F(ChgAccTest, TheFormSavesTheUsersOrderAndRefusesDuplicates)
{
    TAcc* s1 = AddAcc("S1");
    TAcc* s2 = AddAcc("S2");
    TXAcc* f1 = AddXAcc("F1");
    const QString file = folder.Path("User/A123_ChgAcc.Txt");
    WriteText(file, QStringLiteral("1;S1;a\r\n2;S2;b\r\n3;F1;c\r\n"));
    TfrmChgAcc form(nullptr, folder.Path(), QStringLiteral("A123"));
    // The form registers itself in the global views when it is built.
    EXPECT_EQ(OdrViews().ChgAcc, &form);
    EXPECT_EQ(form.ChgAccList(), (QList<TAccObj*>{s1, s2, f1}));
    ASSERT_EQ(form.RowCount(), 3);
    EXPECT_EQ(form.Cell(0, 1), s1->AccNoName());
    EXPECT_EQ(form.Cell(2, 2), QStringLiteral("期貨"));

    // Nothing changed: nothing written, no message.
    EXPECT_TRUE(form.TrySave());
    EXPECT_TRUE(prompts.messages.isEmpty());

    // The third row dragged to the top.
    form.MoveRow(2, 0);
    // The numbers follow the new positions while the code travels with its account, so F1 is now 1
    // with code c.
    EXPECT_EQ(form.Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(form.Cell(0, 3), QStringLiteral("c"));
    EXPECT_TRUE(form.TrySave());
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("需重新登入 , 帳號才會依設定調整 !!"));
    EXPECT_EQ(ReadBytes(file), QByteArray("1;F1;c\r\n2;S1;a\r\n3;S2;b\r\n"));
    // The list follows the saved order at once, although the message asks for a new login.
    EXPECT_EQ(form.ChgAccList(), (QList<TAccObj*>{f1, s1, s2}));

    // A duplicate short code of two securities accounts saves nothing.
    prompts.messages.clear();
    // Row 2 is S2 and row 1 is S1 with code a, so two securities accounts now share a code.
    form.SetCell(2, 3, QStringLiteral("a"));
    EXPECT_FALSE(form.TrySave());
    EXPECT_EQ(prompts.messages, QStringList{"帳號簡碼重覆 , 無法儲存!!"});
    EXPECT_EQ(ReadBytes(file), QByteArray("1;F1;c\r\n2;S1;a\r\n3;S2;b\r\n"));
    EXPECT_EQ(form.Cell(2, 3), QStringLiteral("a")) << "the grid keeps what was typed";

    // The same code on a derivatives account is fine; a typed number moves its row.
    form.SetCell(2, 3, QStringLiteral("b"));
    form.SetCell(0, 3, QStringLiteral("a"));
    // Row 2 is S2 and row 0 is F1. They swap numbers while S1 keeps 2, and saving sorts by the
    // typed numbers into S2, S1, F1.
    form.SetCell(2, 0, QStringLiteral("1"));
    form.SetCell(0, 0, QStringLiteral("3"));
    EXPECT_TRUE(form.TrySave());
    EXPECT_EQ(ReadBytes(file), QByteArray("1;S2;b\r\n2;S1;a\r\n3;F1;a\r\n"));
}

TEST_F(ChgAccTest, ANewLoginGetsItsOwnFileInsideTheUserFolder)
{
    AddAcc("S1");
    // Used as it stands, this login would lead out of the program folder. The name after User/
    // must hold no further slash.
    TfrmChgAcc form(nullptr, folder.Path(), QStringLiteral("../../x"));
    EXPECT_TRUE(form.FileName().startsWith(folder.Path("User/"))) << form.FileName().toStdString();
    EXPECT_FALSE(form.FileName().mid(folder.Path("User/").size()).contains(u'/'));
    EXPECT_TRUE(QDir(folder.Path("User")).exists());
    // No file exists for this login, so the single row comes from the account list.
    EXPECT_EQ(form.RowCount(), 1);
}

} // namespace
