// The window's side of the window sets: writing itself as a set section and
// the three passes of opening one (the registry reads the file and runs them).
#include "quicktrade/window/FormQuickTrade.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include "common/WenloIni.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "quicktrade/registry/QuickTradeSet.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/RadioGroup.h"

namespace {

QString Key(const char* k) { return QString::fromLatin1(k); }

// A choice from the file; one out of the group's range becomes the first.
int Choice(int index, int count) { return index >= 0 && index < count ? index : 0; }

int OrCurrent(int value, int current) { return value == TQTSetSection::kCurrent ? current : value; }

} // namespace

void TfrmQuickTrade::WriteSetSection(TWenloIni& ini, const QString& section)
{
    auto str = [&](const char* k, const QString& v) { ini.WriteString(section, Key(k), v); };
    auto num = [&](const char* k, int v) { ini.WriteInteger(section, Key(k), v); };
    num("OdrMkt", int(core_.QTOdrMkt()));
    if (TStk* stk = core_.Stk()) str("StkID", stk->ID());
    if (TFtr* ftr = core_.Ftr()) str("FtrID", core_.FtrOptID().isEmpty() ? ftr->NewId : core_.FtrOptID());
    if (TOpt* opt = core_.Opt()) str("OptID", core_.FtrOptID().isEmpty() ? opt->Id10() : core_.FtrOptID());
    if (TExFtr* ex = core_.ExFtr()) str("ExFtrID", ex->FullID());
    if (TXAcc* xacc = core_.XAcc()) str("XAcc", xacc->AccNo);
    if (TAcc* acc = core_.Acc()) str("Acc", acc->AccNo);
    num("Qty", ctl_.edtQty()->text().toInt());
    for (int i = 0; i < 5; ++i) ini.WriteString(section, QStringLiteral("Qty%1").arg(i + 1), ctl_.btnQty(i)->text());
    num("btnR", lay_.plRPanel()->isHidden() ? 0 : 1);
    num("btnU", ctl_.btnUpPanel()->property("tag").toInt());
    num("Clnt", core_.Centring() ? 1 : 0);
    num("Left", x());
    num("Top", y());
    num("Height", height());
    num("Width", width());
    for (int c = 0; c < kLadderCols; ++c) num(kQTSetColKeys[c], gridX_->columnWidth(c));
    // A set holds no OCO, no second ticks and no multi-order choice.
    const TOrderSettings o = ctl_.Settings();
    num("rgLaw", o.Law);
    num("TouchMode", o.TouchMode);
    num("StopLossTick", o.StopLossTick);
    num("StopLossMove", o.StopLossMove);
    num("TakeProfitTick", o.TakeProfitTick);
    num("TouchDel", o.TouchDel);
    num("OdrLimit", o.OdrLimit);
    num("OpenCode", o.OpenCode);
    num("TouchIndex", o.Law);
}

void TfrmQuickTrade::ApplySetControls(const TQTSetSection& s, const std::function<void(const char*)>& step)
{
    ctl_.edtQty()->setText(QString::number(s.Qty));
    step("C");
    lay_.SetSetColumns(s.COLP, s.COLBL, s.COLBP, s.ColSL, s.ColSP, s.ColdhAM);
    step("D");
    AdjFormWidth();
    step("E");
    for (int i = 0; i < 5; ++i) ctl_.btnQty(i)->setText(s.QtyCaptions[i]);
    step("F");
    lay_.plRPanel()->setVisible(s.btnR == 1);
    step("G");
    ctl_.btnUpPanel()->setProperty("tag", s.btnU);
    btnUpPanelClick(false);
    step("H");
    if (core_.Centring() != (s.Clnt == 1)) {
        core_.plb04Click();
        lay_.plClient()->setText(core_.Texts().plClientCaption);
    }
    step("i");
    // What a set does not hold stays the window's own; the order limit, open
    // code and strategy come in the third pass.
    TOrderSettings o = ctl_.Settings();
    o.StopLossTick = s.StopLossTick;
    o.StopLossMove = s.StopLossMove;
    o.TakeProfitTick = s.TakeProfitTick;
    o.TouchDel = s.TouchDel;
    o.TouchMode = s.TouchMode;
    step("j");
    // Nothing is armed by opening a set: the person turns them on again.
    o.StopLoss = false;
    o.TakeProfit = false;
    ctl_.Apply(o);
    step("k");
    UpdateButtons(false);
    step("l");
}

void TfrmQuickTrade::SetRestored()
{
    AdjStyle();
    SetQTYFocus();
}

void TfrmQuickTrade::BindSetProduct(const TQTSetSection& s)
{
    switch (s.OdrMkt) {
    case omFtr:
        core_.SetFtrOptID(QString());
        if (!s.FtrID.isEmpty()) {
            if (TFtr* ftr = FtrList ? FtrList->FindFtrByNewId(s.FtrID) : nullptr) {
                core_.SetFtrOptID(s.FtrID);
                core_.WriteFtrOpt(ftr);
            }
        } else if (!s.OptID.isEmpty()) {
            if (TOpt* opt = OptList ? OptList->FindOptById10(s.OptID) : nullptr) {
                core_.SetFtrOptID(s.OptID);
                core_.WriteFtrOpt(opt);
            }
        }
        break;
    case omExFtr:
        if (!s.ExFtrID.isEmpty())
            if (TExFtr* ex = ExFtrList ? ExFtrList->FindExFtr(s.ExFtrID) : nullptr) {
                core_.SetFtrOptID(s.ExFtrID);
                core_.WriteFtrOpt(ex);
            }
        break;
    case omStk:
        if (!s.StkID.isEmpty())
            if (TStk* stk = GlobalMarket() ? GlobalMarket()->FindStk(s.StkID, -1) : nullptr) core_.WriteStk(stk);
        break;
    default:
        // A spread window comes back empty: the person picks its legs again.
        break;
    }
}

void TfrmQuickTrade::ApplySetAccountAndPlace(const TQTSetSection& s)
{
    if (!s.XAcc.isEmpty())
        for (int i = 0; i < acct_.cbxAccs()->count(); ++i) {
            auto* xacc = dynamic_cast<TXAcc*>(reinterpret_cast<TAccObj*>(acct_.cbxAccs()->itemData(i).value<quintptr>()));
            if (xacc && xacc->AccNo == s.XAcc) {
                BindAccount(i);
                btnXPLClick();
                break;
            }
        }
    if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnOC()) {
        TOrderSettings o = ctl_.Settings();
        o.OdrLimit = Choice(s.OdrLimit, ctl_.rgOdrLimit()->Count());
        o.OpenCode = Choice(s.OpenCode, ctl_.rgOpenCode()->Count());
        ctl_.Apply(o);
    }
    SetStrategy(s.rgLaw);
    // Left and top place the frame; width and height are the client's.
    const QRect place = FitToScreens(
        QRect(OrCurrent(s.Left, x()), OrCurrent(s.Top, y()), OrCurrent(s.Width, width()), OrCurrent(s.Height, height())));
    PlaceWindow(*this, place);
    SetResizeOpen(true);
}

void TfrmQuickTrade::CloseByProgram()
{
    closingByProgram_ = true;
    close();
    closingByProgram_ = false;
}
