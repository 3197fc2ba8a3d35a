// The split-order settings over their file: the split size the order entry
// asks for, loading with its caps, saving with its checks, the grid menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <climits>
#include <memory>
#include "common/Sinks.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/core/ProgramState.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestMoney.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/ShellTestKit.h"
#include "views/orders/FormCutXOrd.h"

namespace {

// Builds the split-order form over a small ini text and compares three things with it: what the
// form shows, what it saves and which split size GetQty gives for a product. Open writes the text
// first and then makes the form, because the form loads its file while it is constructed. INT_MAX
// from GetQty means the order is not split. The global EnCutXOrd switches splitting on or off, so
// the fixture saves it, turns it on and puts it back. Messages and questions go to a recorder,
// which lets refused saves and deletes be checked without opening a dialog.
class TRecordingPrompts : public IPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    bool Confirm(const QString& title, const QString& text) override
    {
        // Title and text are joined with a bar, so one string comparison covers both, as in
        // "確認|確定刪除 ? ".
        questions << title + u'|' + text;
        return answer;
    }
    QStringList messages;
    QStringList questions;
    // Given to every question until a test changes it.
    bool answer = true;
};

class CutXOrdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        savedEnCut_ = EnCutXOrd;
        EnCutXOrd = true;
        promptsReg_ = TRegistration(ShellServices().Prompts, &prompts);
        DefaultSink().clear();
    }
    void TearDown() override
    {
        // The form goes while the prompts it may call are still registered and the folder with its
        // file still exists.
        form.reset();
        promptsReg_.Reset();
        EnCutXOrd = savedEnCut_;
    }
    QString File() const { return folder.Path("User/CutXOrd.ini"); }
    QByteArray FileBytes() const
    {
        QFile f(File());
        // A file that cannot be opened reads as empty bytes, so a missing file and an empty one
        // look the same here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The form over the file as it is now (no file when text is null).
    void Open(const char* text)
    {
        // The previous form is destroyed before its file is replaced or removed, so two forms
        // never share the file.
        form.reset();
        if (text) WriteText(File(), QString::fromUtf8(text));
        else QFile::remove(File());
        form = std::make_unique<TfrmCutXOrd>(nullptr, File());
    }

    TProgramFolder folder;
    ScopedProgramState programState;
    TRecordingPrompts prompts;
    std::unique_ptr<TfrmCutXOrd> form;

private:
    bool savedEnCut_ = true;
    TRegistration promptsReg_;
};

TEST_F(CutXOrdTest, TheSplitSizeOfEachKindOfProduct)
{
    TFtr near(QStringLiteral("FITX"), QStringLiteral("202403"));
    TFtr far(QStringLiteral("FITX"), QStringLiteral("202404"));
    // A spread is built from its two legs and is split by the futures size: the second row expects
    // 10, not INT_MAX.
    TFtr spread(&near, &far);
    TOpt opt(QStringLiteral("TXO"), Cur("16500"), cpCall, QStringLiteral("202403"));
    TExFtr exFtr(QStringLiteral("CME.ES"), QStringLiteral("202403"));
    TStkMasterRec rec;
    // The id is padded with spaces to six characters.
    rec.Id = QStringLiteral("2330  ");
    TStk stk(rec);

    struct Row {
        const char* file; // nullptr: no file
        bool enCut;
        TQuote* quote;
        int qty;
    } rows[] = {
        {"[qty]\nFtr=10\nOpt=20\n", true, &near, 10},
        {"[qty]\nFtr=10\nOpt=20\n", true, &spread, 10},
        {"[qty]\nFtr=10\nOpt=20\n", true, &opt, 20},
        {"[qty]\nFtr=10\nOpt=20\n", true, &exFtr, INT_MAX},
        {"[qty]\nFtr=10\nOpt=20\n", true, &stk, INT_MAX},
        {"[qty]\nFtr=10\nOpt=20\n", true, nullptr, INT_MAX},
        {"[qty]\nFtr=10\nOpt=20\n", false, &near, INT_MAX},
        {"[qty]\nFtr=10\nOpt=20\n", false, &opt, INT_MAX},
        {"[qty]\nFtr=0\nOpt=20\n", true, &near, INT_MAX},
        {"[qty]\nFtr=abc\nOpt=x\n", true, &near, INT_MAX},
        {"[qty]\nFtr=abc\nOpt=x\n", true, &opt, INT_MAX},
        {"[qty]\nOpt=5\n", true, &near, INT_MAX},
        {nullptr, true, &near, INT_MAX},
        {nullptr, true, &opt, INT_MAX},
    };
    for (const Row& r : rows) {
        Open(r.file);
        // Set after the form was built, so a row that turns the switch off shows that GetQty looks
        // at it when called and does not rely on its state at loading.
        EnCutXOrd = r.enCut;
        EXPECT_EQ(form->GetQty(r.quote), r.qty) << (r.file ? r.file : "(no file)") << " on=" << r.enCut;
    }
}

TEST_F(CutXOrdTest, LoadingCapsTheSizesChecksTheBoxesAndKeepsTheGridInFileOrder)
{
    // 150 and 250 lie above the caps of 100 and 200 and come back as the caps. The grid keys run 2
    // then 1, so sorting by key would swap the rows. The fields of a row start at column 1: in
    // "0;TXF;臺指;5;" the code TXF lands in column 2 and the 5 in column 4.
    Open("[qty]\nFtr=150\nOpt=250\n[grid]\n2=0;TXF;臺指;5;\n1=1;TXO;臺指選;7;\n");
    EXPECT_EQ(form->edtFtr->text(), "100");
    EXPECT_EQ(form->edtOPT->text(), "200");
    EXPECT_TRUE(form->cbxChkFtr->isChecked());
    EXPECT_TRUE(form->cbxChkOpt->isChecked());
    EXPECT_TRUE(form->edtFtr->isEnabled());
    TFtr ftr(QStringLiteral("FITX"), QStringLiteral("202403"));
    EXPECT_EQ(form->GetQty(&ftr), 100);
    ASSERT_EQ(form->grid->rowCount(), 2);
    EXPECT_EQ(form->grid->item(0, 2)->text(), "TXF");
    EXPECT_EQ(form->grid->item(1, 2)->text(), "TXO");
    EXPECT_EQ(form->grid->item(1, 4)->text(), "7");
    // The form is never shown, so isVisible would be false for any child. isVisibleTo asks whether
    // the grid would appear if the form did.
    EXPECT_FALSE(form->grid->isVisibleTo(form.get()));

    Open("[qty]\nFtr=0\n");
    EXPECT_FALSE(form->cbxChkFtr->isChecked());
    EXPECT_FALSE(form->edtFtr->isEnabled());
    // The file has no Opt key, and a missing size shows as 0.
    EXPECT_EQ(form->edtOPT->text(), "0");
    const QStringList lines = DefaultSink().lines();
    EXPECT_TRUE(lines.contains("frmCutXOrd.LoadToIni Start"));
    EXPECT_TRUE(lines.contains("frmCutXOrd.LoadToIni End"));
}

TEST_F(CutXOrdTest, ASaveWritesTheFileAnewWithTheShownValuesAndRows)
{
    // The [old] section is there to vanish: a save that only updated keys in place would leave it
    // behind.
    Open("[qty]\nFtr=10\n[old]\nx=1\n[grid]\n1=0;TXF;TX;5;\n");
    form->cbxChkOpt->setChecked(true);
    EXPECT_TRUE(form->edtOPT->isEnabled()) << "checking a box enables its edit";
    form->edtOPT->setText(QStringLiteral("30"));
    ASSERT_TRUE(form->SaveToIni());
    EXPECT_TRUE(prompts.messages.isEmpty());
    // The whole text is compared, so section order, key order and the CRLF line ends count as well
    // as the values.
    EXPECT_EQ(ReadText(File()), QStringLiteral("[qty]\r\nFtr=10\r\nOpt=30\r\n[grid]\r\n1=0;TXF;TX;5;\r\n"));
    TOpt opt(QStringLiteral("TXO"), Cur("16500"), cpCall, QStringLiteral("202403"));
    EXPECT_EQ(form->GetQty(&opt), 30);

    // An unchecked box saves 0, and its products are not split.
    form->cbxChkFtr->setChecked(false);
    ASSERT_TRUE(form->SaveToIni());
    // The save also puts the 0 into the edit, so the form and the file agree afterwards.
    EXPECT_EQ(form->edtFtr->text(), "0");
    TFtr ftr(QStringLiteral("FITX"), QStringLiteral("202403"));
    EXPECT_EQ(form->GetQty(&ftr), INT_MAX);
    EXPECT_TRUE(ReadText(File()).contains("Ftr=0\r\n"));
}

TEST_F(CutXOrdTest, ARefusedSaveShowsEachFailedCheckInTurnAndKeepsTheFile)
{
    struct Row {
        bool ftrOn;
        const char* ftr;
        bool optOn;
        const char* opt;
        // The zero check covers both boxes with one message, so two zeros give one text. The caps
        // are checked apart, futures first: 150 and 201 give two. An unchecked box is left out, so
        // its 150 raises nothing in the last row.
        QStringList messages;
    } rows[] = {
        {true, "0", true, "300", {"拆單數量不可為 0 !!", "選擇權拆單口數不可大於200"}},
        {true, "5", true, "0", {"拆單數量不可為 0 !!"}},
        {true, "0", true, "0", {"拆單數量不可為 0 !!"}},
        {true, "150", false, "0", {"期貨拆單口數不可大於100"}},
        {true, "150", true, "201", {"期貨拆單口數不可大於100", "選擇權拆單口數不可大於200"}},
        {false, "150", true, "250", {"選擇權拆單口數不可大於200"}},
    };
    const char* const stored = "[qty]\nFtr=10\nOpt=20\n";
    TFtr ftr(QStringLiteral("FITX"), QStringLiteral("202403"));
    for (const Row& r : rows) {
        Open(stored);
        const QByteArray before = FileBytes();
        prompts.messages.clear();
        form->cbxChkFtr->setChecked(r.ftrOn);
        form->edtFtr->setText(QString::fromLatin1(r.ftr));
        form->cbxChkOpt->setChecked(r.optOn);
        form->edtOPT->setText(QString::fromLatin1(r.opt));
        EXPECT_FALSE(form->SaveToIni()) << r.ftr << " " << r.opt;
        EXPECT_EQ(prompts.messages, r.messages) << r.ftr << " " << r.opt;
        EXPECT_EQ(FileBytes(), before) << "the file stays as it was";
        // The edits hold other values by now, yet GetQty still answers with the 10 that was
        // loaded.
        EXPECT_EQ(form->GetQty(&ftr), 10) << "the refused size is not used";
    }
}

TEST_F(CutXOrdTest, EditsTheDialogDidNotConfirmNeverChangeTheSplit)
{
    Open("[qty]\nFtr=10\n");
    TFtr ftr(QStringLiteral("FITX"), QStringLiteral("202403"));
    form->edtFtr->setText(QStringLiteral("5"));
    EXPECT_EQ(form->GetQty(&ftr), 10);
    // Cancelled: the next opening loads the file again.
    form->LoadToIni();
    EXPECT_EQ(form->edtFtr->text(), "10");
    EXPECT_EQ(form->GetQty(&ftr), 10);
}

TEST_F(CutXOrdTest, TheGridMenusDeleteAsksAndSaysWhenThereIsNothing)
{
    Open("[qty]\nFtr=10\n[grid]\n1=0;TXF;臺指;5;\n2=1;TXO;臺指選;7;\n");
    // DeleteRow works on the current row. Row 1 is TXO, which is why TXF is the row left after the
    // confirmed delete.
    form->grid->setCurrentCell(1, 1);
    prompts.answer = false;
    form->DeleteRow();
    EXPECT_EQ(form->grid->rowCount(), 2);
    EXPECT_EQ(prompts.questions, QStringList{"確認|確定刪除 ? "});
    prompts.answer = true;
    form->DeleteRow();
    ASSERT_EQ(form->grid->rowCount(), 1);
    EXPECT_EQ(form->grid->item(0, 2)->text(), "TXF");
    // No cell is chosen again: the remaining row is deleted by the same call.
    form->DeleteRow();
    EXPECT_EQ(form->grid->rowCount(), 0);
    EXPECT_TRUE(prompts.messages.isEmpty());
    // With an empty grid the message comes in place of the question.
    form->DeleteRow();
    EXPECT_EQ(prompts.messages, QStringList{"無資料..."});
}

} // namespace
