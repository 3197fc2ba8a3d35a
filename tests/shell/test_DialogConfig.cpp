// The settings dialog: the preferences over [Config], the price-distance
// warning and the order confirmation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include "shell/settings/DialogConfig.h"
#include "model/market/FtrDefs.h"
#include "tests/support/shell/OdrTestKit.h"
#include "model/market/QELDefs.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/Sinks.h"
#include "tests/support/TestMoney.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"
#include "shell/ShellServices.h"

namespace {

// Section that holds each key these tests read or write; the dialog and the tests must name the
// same one to meet in the ini.
const QString kConfig = QStringLiteral("Config");

// The dialog and the tests share one TWenloIni, so a test can change a preference behind the
// dialog's back and see at once whether the dialog follows. SetUp writes no key, so each test
// starts from the built-in defaults.
class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        // Registered before the dialog exists, so a question it asks goes to the recorder and no
        // modal window blocks the run.
        promptsReg = TRegistration(ShellServices().Prompts, &prompts);
        DefaultSink().clear();
        // The User folder has to exist before btnOkClick can put config.ini into it.
        QDir().mkpath(folder.Path(QStringLiteral("User")));
        ini = std::make_unique<TWenloIni>(folder.Path(QStringLiteral("User/config.ini")));
        dlg = std::make_unique<TdlgConfig>(nullptr, ini.get(), nullptr, folder.Path());
    }
    void TearDown() override
    {
        // The dialog goes first, while the ini it was given by raw pointer and the registered
        // prompts are still there.
        dlg.reset();
        promptsReg.Reset();
    }

    TProgramFolder folder;
    TRecordingPrompts prompts;
    std::unique_ptr<TWenloIni> ini;
    std::unique_ptr<TdlgConfig> dlg;
    TRegistration promptsReg;
};

// The getters hold no copy of their own: a value written to the ini shows on the next call,
// without LoadConfig.
TEST_F(ConfigDialogTest, PreferencesReadTheirKeyEachTime)
{
    // Nothing is stored yet, so this block pins the defaults. The bid side defaults to bsSell and
    // the ask side to bsBuy.
    EXPECT_FALSE(dlg->EnMin());
    EXPECT_EQ(dlg->EnMinPos(), -1);
    EXPECT_EQ(dlg->OdrWarFtrTick(), 10);
    EXPECT_EQ(dlg->OdrWarOptTick(), 10);
    EXPECT_EQ(dlg->XQtyLimit(), 200);
    EXPECT_TRUE(dlg->AllDelCfm());
    EXPECT_EQ(dlg->PriceOdrBidPrice(), bsSell);
    EXPECT_EQ(dlg->PriceOdrBuyShares(), bsSell);
    EXPECT_EQ(dlg->PriceOdrAskPrice(), bsBuy);
    EXPECT_EQ(dlg->PriceOdrSellShares(), bsBuy);

    // Each new value differs from its default (3 against 10, false against true), so a getter that
    // kept its first answer would fail below.
    ini->WriteInteger(kConfig, QStringLiteral("OdrWarFtrTick"), 3);
    ini->WriteBool(kConfig, QStringLiteral("AllDelCfm"), false);
    ini->WriteInteger(kConfig, QStringLiteral("OdrPriceAskPrice"), 1);
    EXPECT_EQ(dlg->OdrWarFtrTick(), 3);
    EXPECT_FALSE(dlg->AllDelCfm());
    // The ask quantity has no key of its own.
    EXPECT_EQ(dlg->PriceOdrSellShares(), bsSell);
}

// Combo index = stored value + 1. With no key the combo shows its first item, as for a stored -1;
// a stored 0 gives index 1, the second item.
TEST_F(ConfigDialogTest, CombosShowTheStoredIndexPlusOne)
{
    dlg->LoadConfig();
    EXPECT_EQ(dlg->cbxSAllDel->currentText(), QStringLiteral("單一帳號"));
    ini->WriteInteger(kConfig, QStringLiteral("SAllDel"), 0);
    dlg->LoadConfig();
    EXPECT_EQ(dlg->cbxSAllDel->currentText(), QStringLiteral("所有帳號"));
    // A value no item has shows the first.
    ini->WriteInteger(kConfig, QStringLiteral("SAllDel"), 7);
    // 7 would mean index 8, which the combo lacks, so it falls back to index 0 instead of being
    // left with no selection.
    dlg->LoadConfig();
    EXPECT_EQ(dlg->cbxSAllDel->currentIndex(), 0);
}

// Sets controls to values other than their defaults, presses OK and reads the keys back from the
// file.
TEST_F(ConfigDialogTest, OkWritesEveryControlledKeyToDisk)
{
    dlg->LoadConfig();
    // The quantity field follows its check box: off after loading the defaults, on as soon as the
    // box is ticked.
    EXPECT_FALSE(dlg->edtXQtyLimit->isEnabled());
    dlg->cbxChkXQtyLimit->setChecked(true);
    EXPECT_TRUE(dlg->edtXQtyLimit->isEnabled());
    dlg->edtXQtyLimit->setText(QStringLiteral("35"));
    // Index 1 must be stored as 0, the reverse of the + 1 done on loading.
    dlg->cbAllDelCfm_A->setCurrentIndex(1);
    dlg->cbxOdrWarFtrEnabled01->setChecked(true);
    dlg->sedtOdrWarFtrTick->setValue(4);
    dlg->cbxAllDelCfm->setChecked(false);
    dlg->btnOkClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("dlgConfig.btnOkClick")));

    // A second TWenloIni reads the file itself, so values held only in the dialog's own instance
    // would not pass. Each fallback given below differs from the expected value, which makes a key
    // that was not written fail too.
    TWenloIni saved(folder.Path(QStringLiteral("User/config.ini")));
    EXPECT_TRUE(saved.ReadBool(kConfig, QStringLiteral("ChkXQtyLimit"), false));
    EXPECT_EQ(saved.ReadInteger(kConfig, QStringLiteral("XQtyLimit"), 0), 35);
    EXPECT_EQ(saved.ReadInteger(kConfig, QStringLiteral("AllDelCfm_A"), 9), 0);
    // This combo was not touched: it stood at index 0, so OK stores 0 - 1 = -1.
    EXPECT_EQ(saved.ReadInteger(kConfig, QStringLiteral("SAllDel"), 9), -1);
    EXPECT_TRUE(saved.ReadBool(kConfig, QStringLiteral("OdrWarFtrEnabled01"), false));
    EXPECT_EQ(saved.ReadInteger(kConfig, QStringLiteral("OdrWarFtrTick"), 0), 4);
    EXPECT_FALSE(saved.ReadBool(kConfig, QStringLiteral("AllDelCfm"), true));
    // Keys without a control are never written.
    EXPECT_EQ(saved.ReadString(kConfig, QStringLiteral("OdrPriceBidPrice"), QStringLiteral("none")),
              QStringLiteral("none"));
}

// The limit is the base price plus the ticks for a buy (side 0) or minus them for a sell (side 1).
// Only a price beyond the limit asks; one exactly on it passes. With base 150 and 10 ticks a buy
// at 160 passes and 161 asks.
TEST_F(ConfigDialogTest, PriceDistanceWarningAtAndBeyondItsTicks)
{
    TFtr ftr("FITX", "202601");
    // The floor and ceiling enclose every price and limit in the table, and the reference of 140
    // differs from the last price of 150, so the results tell which of the two was the base.
    ftr.SetFloorPrice(Cur("100"));
    ftr.SetCeilPrice(Cur("200"));
    ftr.SetRefPrice(Cur("140"));
    ini->WriteInteger(kConfig, QStringLiteral("OdrWarFtrTick"), 10);

    // goesOn is the expected return value: true when nothing was asked or the user said yes. The
    // number in brackets in msg is the last price, so it reads 0 before the first trade although
    // the limit is counted from the reference: 140 + 10 = 150.
    const struct {
        const char* last; // "0": no trade yet
        const char* price;
        int side;
        bool answer;
        bool asked;
        bool goesOn;
        const char* msg;
    } cases[] = {
        {"150", "160", 0, false, false, true, ""},
        {"150", "161", 0, false, true, false, "買超過Tick : 10,161>160(150)"},
        {"150", "161", 0, true, true, true, "買超過Tick : 10,161>160(150)"},
        {"150", "140", 1, false, false, true, ""},
        {"150", "139", 1, false, true, false, "賣超過Tick : 10,139<140(150)"},
        // A sell far above and a buy far below are no warning.
        {"150", "190", 1, false, false, true, ""},
        {"150", "101", 0, false, false, true, ""},
        // Before the first trade the reference price is the base.
        {"0", "150", 0, false, false, true, ""},
        {"0", "151", 0, false, true, false, "買超過Tick : 10,151>150(0)"},
        {"0", "129", 1, false, true, false, "賣超過Tick : 10,129<130(0)"},
    };
    for (const auto& c : cases) {
        ftr.SetSalPrice(Cur(c.last));
        prompts.questions.clear();
        prompts.answer = c.answer;
        DefaultSink().clear();
        // Starts non-empty to prove that the call clears msg when there is no warning.
        QString msg = QStringLiteral("stale");
        EXPECT_EQ(dlg->IsOdrFtrWarTick(nullptr, &ftr, msg, Cur(c.price), c.side), c.goesOn) << c.price;
        EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.price;
        EXPECT_EQ(prompts.questions.size(), c.asked ? 1 : 0) << c.price;
        // The user's answer is logged in front of the same text that msg returns.
        if (c.asked) {
            EXPECT_TRUE(DefaultSink().lines().contains((c.answer ? QStringLiteral("YES : ") : QStringLiteral("NO : "))
                                                       + QString::fromUtf8(c.msg)));
        }
    }

    // The question put to the user is worded differently from msg, so it is checked separately,
    // once for each side.
    ftr.SetSalPrice(Cur("150"));
    prompts.questions.clear();
    QString msg;
    dlg->IsOdrFtrWarTick(nullptr, &ftr, msg, Cur("161"), 0);
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions.first(), QStringLiteral("價格警示(現價 : 150 , 買進 : 161>160)請確認?"));
    prompts.questions.clear();
    // 130 is 20 ticks below the last price; the question still names the limit, 150 - 10 = 140,
    // and not the distance.
    dlg->IsOdrFtrWarTick(nullptr, &ftr, msg, Cur("130"), 1);
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions.first(), QStringLiteral("價格警示(現價 : 150 , 賣出 : 130<140)請確認?"));
}

// An option must use OdrWarOptTick. The two settings differ, 10 and 2, so taking the futures one
// would let the price three ticks up pass without a question.
TEST_F(ConfigDialogTest, OptionsTakeTheirOwnTicks)
{
    TOpt opt("TXO", Cur("18000"), cpCall, "202601");
    opt.SetFloorPrice(Cur("1"));
    opt.SetCeilPrice(Cur("40"));
    opt.SetSalPrice(Cur("20"));
    ini->WriteInteger(kConfig, QStringLiteral("OdrWarFtrTick"), 10);
    ini->WriteInteger(kConfig, QStringLiteral("OdrWarOptTick"), 2);
    // The prices come from GetPriceByTicks so that the test does not depend on the option's tick
    // size. The ASSERT makes sure the price really moved and was not held at 20.
    const Currency upper = GetPriceByTicks(&opt, 2, Cur("20"));
    ASSERT_GT(upper, Cur("20"));
    // With "no" as the answer, a true result also proves that no question was asked.
    prompts.answer = false;
    QString msg;
    EXPECT_TRUE(dlg->IsOdrFtrWarTick(nullptr, &opt, msg, upper, 0));
    const Currency beyond = GetPriceByTicks(&opt, 3, Cur("20"));
    ASSERT_GT(beyond, upper);
    EXPECT_FALSE(dlg->IsOdrFtrWarTick(nullptr, &opt, msg, beyond, 0));
    EXPECT_TRUE(msg.startsWith(QStringLiteral("買超過Tick : 2,"))) << msg.toStdString();
}

// Stands in for the windows the dialog works with: it decides whether confirmation is wanted,
// records the fields it is shown and counts the grid set-ups.
class TTestConfirm : public IConfigNeighbours {
public:
    bool OdrConfirm() const override { return confirm; }
    int ShowOdrConfirm(const TOdrConfirmFields& f) override
    {
        shown.append(f);
        return result;
    }
    void InitGridXOdrs() override { ++gridInits; }
    bool confirm = false;
    // Rejected by default, so the answer from this window cannot be mistaken for the Accepted
    // returned when nothing is asked.
    int result = QDialog::Rejected;
    QList<TOdrConfirmFields> shown;
    int gridInits = 0;
};

// Three states in turn: no neighbour registered, one that wants no confirmation, and one that
// does. The first two accept the order unasked; in the third the window's result is passed back.
TEST_F(ConfigDialogTest, OrderConfirmationOnlyWhenTheQuickTradeSettingAsks)
{
    TFtr ftr("FITX", "202601");
    EXPECT_EQ(
        dlg->ChkOdrConfirm(nullptr, &ftr, QStringLiteral("ROD"), QStringLiteral("150"), QStringLiteral("2"), bsBuy),
        QDialog::Accepted);

    TTestConfirm confirm;
    // Declared after confirm, so it is destroyed first and the registration does not outlast the
    // object it points to.
    TRegistration neighboursReg(ShellServices().ConfigNeighbours, &confirm);
    EXPECT_EQ(
        dlg->ChkOdrConfirm(nullptr, &ftr, QStringLiteral("ROD"), QStringLiteral("150"), QStringLiteral("2"), bsBuy),
        QDialog::Accepted);
    EXPECT_TRUE(confirm.shown.isEmpty());

    // The order now differs in type, price, quantity and side from the earlier calls, so the
    // recorded fields can only come from this one.
    confirm.confirm = true;
    EXPECT_EQ(
        dlg->ChkOdrConfirm(nullptr, &ftr, QStringLiteral("IOC"), QStringLiteral("151"), QStringLiteral("3"), bsSell),
        QDialog::Rejected);
    ASSERT_EQ(confirm.shown.size(), 1);
    const TOdrConfirmFields& f = confirm.shown.first();
    EXPECT_EQ(f.Obj, &ftr);
    EXPECT_EQ(f.BS, bsSell);
    EXPECT_EQ(f.FType, QStringLiteral("IOC"));
    EXPECT_EQ(f.Price, QStringLiteral("151"));
    EXPECT_EQ(f.Qty, QStringLiteral("3"));
    EXPECT_TRUE(f.EnHotKey);
    EXPECT_EQ(f.Caption, QStringLiteral("確認"));
    EXPECT_EQ(f.Msg, QStringLiteral("請確認是否執行 !!"));
    EXPECT_EQ(f.KeyHint, QStringLiteral("[+,F12]執行 ; [-,ESC]取消"));

    // OK also has the neighbour set up its grid again, exactly once.
    dlg->LoadConfig();
    dlg->btnOkClick();
    EXPECT_EQ(confirm.gridInits, 1);
}

} // namespace
