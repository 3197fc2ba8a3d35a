// TfrmQuickTrade: the quantity bars, the one-key combination, the
// delete-all of the accounts, the strategy switch and its synchronisation,
// the upper-panel toggle, the multi-order combos, and the relay that brings
// the controls' keys and mouse presses to the window.
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <exception>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XOdrBooks.h"
#include "platform/vkey/VirtualKey.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "model/trading/AccountGate.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/certs/FormEKey.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"

namespace {

const QString k233Question =
    QStringLiteral("將目前未組合之所有未平倉部位，依本公司之期權組合規則進行配置並完成組合部位建立");

QString LawLogText(int index)
{
    switch (index) {
    case 0: return QStringLiteral("QT-一般模式");
    case 1: return QStringLiteral("QT-觸價模式");
    case 2: return QStringLiteral("QT-OCO模式");
    default: return QString();
    }
}

// The quantity buttons' settings: shown (CQty<n>) and caption (Qty<n>).
bool QtyShown(const TdlgQuickTradeSettings* s, int n)
{
    switch (n) {
    case 1: return s->GetCQty1();
    case 2: return s->GetCQty2();
    case 3: return s->GetCQty3();
    case 4: return s->GetCQty4();
    case 5: return s->GetCQty5();
    case 10: return s->GetCQty10();
    case 11: return s->GetCQty11();
    case 12: return s->GetCQty12();
    case 13: return s->GetCQty13();
    case 14: return s->GetCQty14();
    case 15: return s->GetCQty15();
    case 16: return s->GetCQty16();
    case 17: return s->GetCQty17();
    case 18: return s->GetCQty18();
    case 19: return s->GetCQty19();
    default: return true;
    }
}

} // namespace

// Qt gives no window a first look at its controls' keys: this relay gives
// the window the key-downs of the ladder, the price, quantity and product
// boxes and the tick edits, and their key-ups twice (the window's own, then
// the control's), as the window had them. It also takes the right presses
// of the quantity buttons, the quantity box's click and the multi-order
// drop-downs closing.
class TfrmQuickTrade::TKeyRelay : public QObject {
public:
    explicit TKeyRelay(TfrmQuickTrade* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const TVirtualKey k = VirtualKeyOf(*static_cast<QKeyEvent*>(event));
            form_->FormKeyDown(watched, k.Code, k.Modifiers);
            // The ladder has no keys of its own: they would only move its rows.
            return watched == form_->gridX_;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat()) break;
            const TVirtualKey k = VirtualKeyOf(*key);
            form_->FormKeyUp(form_, k.Code, k.Modifiers);
            if (watched == form_->gridX_ || watched == form_->ctl_.ePrc() || watched == form_->ctl_.edtQty())
                form_->FormKeyUp(watched, k.Code, k.Modifiers);
            break;
        }
        case QEvent::MouseButtonPress:
            if (auto* b = qobject_cast<QPushButton*>(watched);
                b && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                form_->btnQty1MouseDown(b);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // After the box's own handling, which would clear the selection.
            if (watched == form_->ctl_.edtQty()) QTimer::singleShot(0, form_, [f = form_] { f->edtQtyClick(); });
            break;
        case QEvent::Hide:
            if (watched == form_->ctl_.sedtMulPriceLevels()->view()->parentWidget()) form_->sedtMulPriceLevelsCloseUp();
            else if (watched == form_->ctl_.sedtMulQty()->view()->parentWidget()) form_->sedtMulQtyCloseUp();
            break;
        default: break;
        }
        return false;
    }

private:
    TfrmQuickTrade* form_;
};

// ---- Set-up ---------------------------------------------------------------------------------

void TfrmQuickTrade::InitQtyControls(QBoxLayout* layout)
{
    auto* relay = new TKeyRelay(this);
    keyRelay_ = relay;
    // Clicked into, the ladder takes the keys.
    gridX_->setFocusPolicy(Qt::ClickFocus);
    for (QObject* o : std::initializer_list<QObject*>{gridX_, ctl_.ePrc(), ctl_.edtQty(), acct_.edtStkId(), ctl_.sedtStopLossTick(),
                                                      ctl_.sedtTakeProfitTick(), ctl_.sedtStopLossTick2(), ctl_.sedtTakeProfitTick2()})
        o->installEventFilter(relay);

    // The account row as a panel of its own, so the upper-panel toggle can hide it.
    acct_.BuildAccountRow(this);
    if (QLayout* top = this->layout())
        if (QLayoutItem* old = top->replaceWidget(acct_.cbxAccs(), acct_.plAcc())) {
            delete old;
            acct_.plAcc()->layout()->addWidget(acct_.cbxAccs());
        }

    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    ctl_.BuildQtyBars(this, layout);
    for (int n = 0; n < TQuickTradeOrderControls::kQtyButtons; ++n) {
        QPushButton* b = ctl_.btnQty(n);
        if (!b) continue;
        const int number = n < 5 ? n + 1 : n;
        if (s) {
            b->setText(s->DialogText(QStringLiteral("Qty%1").arg(number)));
            b->setVisible(QtyShown(s, number));
        }
        b->installEventFilter(relay);
        connect(b, &QPushButton::clicked, this, [this, b] { btnQty1Click(b); });
    }
    if (s) {
        ctl_.btnQty6()->setVisible(s->GetCQty6());
        ctl_.btnQtyC()->setVisible(s->GetCQtyC());
        ctl_.plM004()->setVisible(s->ChkQty2());
    }
    connect(ctl_.btnQty6(), &QPushButton::clicked, this, &TfrmQuickTrade::btnQty6Click);
    connect(ctl_.btnQtyC(), &QPushButton::clicked, this, &TfrmQuickTrade::btnQtyCClick);

    for (int tag = 1; tag <= 10; ++tag)
        connect(ctl_.pmQty()->addAction(QString::number(tag)), &QAction::triggered, this, [this, tag] { N101Click(tag); });
    connect(ctl_.pmQty()->addAction(DispStr(QStringLiteral("無動作"))), &QAction::triggered, this, [this] { N101Click(0); });
    connect(ctl_.pmQty()->addAction(DispStr(QStringLiteral("其他數量"))), &QAction::triggered, this,
            &TfrmQuickTrade::Others1Click);

    ctl_.btnAllDel()->setVisible(core_.QTOdrMkt() == omFtr);
    connect(ctl_.btnAllDel(), &QPushButton::clicked, this, &TfrmQuickTrade::btnAllDelClick);
    ctl_.btnLawSync()->setVisible(s && s->GetEnLawSync());
    connect(ctl_.btnLawSync(), &QPushButton::clicked, this, &TfrmQuickTrade::btn_LawSyncClick);
    connect(ctl_.btnUpPanel(), &QPushButton::clicked, this, [this] { btnUpPanelClick(true); });

    connect(acct_.b001(), &QPushButton::clicked, this, &TfrmQuickTrade::B_001Click);
    connect(&core_, &TQuickTradeCore::Bound, this, [this] { acct_.b001()->setVisible(core_.Texts().B001Visible); });

    connect(ctl_.timer1(), &QTimer::timeout, this, &TfrmQuickTrade::Timer1Timer);
    connect(ctl_.rgLaw(), &TRadioGroup::Clicked, this, &TfrmQuickTrade::btnTouchClick);

    for (QComboBox* c : {ctl_.sedtMulPriceLevels(), ctl_.sedtMulQty()}) {
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, &TfrmQuickTrade::sedtMulPriceLevelsChange);
        c->view()->parentWidget()->installEventFilter(relay);
    }

    connect(ctl_.edtQty(), &QLineEdit::textChanged, this, [this] { edtQtyChange(ctl_.edtQty()); });
    ResetEdtQty();
}

// ---- One-key combination ----------------------------------------------------------------------

void TfrmQuickTrade::B_001Click()
{
    TXAcc* xacc = core_.XAcc();
    if (!xacc) return;
    if (OdrEntry() && !PassAccountGate(xacc, TGatePurpose::Optimise)) return;
    if (dlgQuickTradeSettings() && dlgQuickTradeSettings()->G233Confirm()
        && !Prompts().Confirm(DispStr(QStringLiteral("確認")), DispStr(k233Question)))
        return;
    acct_.b001()->setEnabled(false);
    acct_.SetTime233(NowUtc8());
    if (IGatewayLink* link = GatewayLink()) link->Get233(xacc);
    if (frmEKey() && !IsDemo) {
        const QString company = dlgLogin() ? dlgLogin()->CompanyID : QString();
        frmEKey()->NewCAOdr(QStringLiteral("func=233|branch=") + company + QStringLiteral("|acc=") + xacc->AccNo
                                + QStringLiteral("|DateTime=")
                                + FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), acct_.Time233()),
                            xacc);
    }
}

// ---- Delete-all -------------------------------------------------------------------------------

void TfrmQuickTrade::btnAllDelClick()
{
    core_.QTLog(QStringLiteral("btnAllDelClick"));
    TOdrEntry* e = OdrEntry();
    if (core_.QTOdrMkt() != omFtr || !e || !dlgConfig()) return;
    switch (dlgConfig()->SAllDel()) {
    case -1:
        if (TXAcc* xacc = core_.XAcc()) e->XAllDel(xacc);
        break;
    case 0: e->XAllDel(); break;
    default: break;
    }
}

// ---- Strategy ---------------------------------------------------------------------------------

void TfrmQuickTrade::btnTouchClick() { SetStrategy(ctl_.GetTouchIndex()); }

void TfrmQuickTrade::SetStrategy(int index)
{
    ctl_.SetTouchIndex(index);
    const QString text = LawLogText(index);
    if (text.isEmpty()) return;
    core_.QTLog(text);
    if (index == ctl_.OldTouchIndex()) return;
    if (!chkTouch()) {
        ctl_.timer1()->start();
        return;
    }
    ctl_.AcceptTouchIndex();
    AdjStyle();
    AdjFormWidth();
    // 觸價 and OCO bring the touch columns: a window too narrow for them
    // widens so that no price is cut.
    if (index != 0) lay_.WidenToColumns();
    for (TBS side : {bsBuy, bsSell}) {
        core_.CancelAllXTouch(side, true);
        core_.CancelAllTouch(side, true);
    }
    ShowOwnTouches();
    // Fills of the old strategy's orders no longer come back to this window.
    XOdrBooks().XOdrsOK.ClearGUID(core_.GUID());
    SetResizeOpen(true);
}

void TfrmQuickTrade::ShowOwnTouches()
{
    if (core_.QTOdrMkt() == omStk) UpdateAccTouch(core_.Acc(), core_.Stk());
    else UpdateXAccTouch(core_.XAcc(), core_.FtrOpt());
}

void TfrmQuickTrade::Timer1Timer()
{
    ctl_.timer1()->stop();
    ctl_.RestoreTouchIndex();
}

void TfrmQuickTrade::btn_LawSyncClick()
{
    core_.QTLog(QStringLiteral("btn_LawSyncClick"));
    const TOrderSettings mine = ctl_.Settings();
    QList<TfrmQuickTrade*> others = AllWindows();
    others.removeAll(this);
    for (TfrmQuickTrade* w : others) {
        if (w->ctl_.GetTouchIndex() == mine.Law || !(w->core_.ChkSTouch() || w->core_.ChkXTouch())) continue;
        // Asked once, for the first window that would lose touches.
        if (!w->chkTouch()) {
            core_.QTLog(QStringLiteral("btn_LawSyncClick not CanDelTouch"));
            return;
        }
        break;
    }
    for (TfrmQuickTrade* w : others) {
        try {
            for (TBS side : {bsBuy, bsSell}) w->core_.CancelAllXTouch(side, true);
            w->ShowOwnTouches();
            w->SetStrategy(mine.Law);
            // The order limit and open code stay each window's own.
            TOrderSettings synced = mine;
            const TOrderSettings own = w->ctl_.Settings();
            synced.OdrLimit = own.OdrLimit;
            synced.OpenCode = own.OpenCode;
            w->ctl_.Apply(synced);
        } catch (const std::exception& ex) {
            QelLog(QStringLiteral("btn_LawSyncClick failed: ") + QString::fromUtf8(ex.what()));
        }
    }
}

// ---- Upper panels -----------------------------------------------------------------------------

void TfrmQuickTrade::btnUpPanelClick(bool clicked)
{
    core_.QTLog(QStringLiteral("btnUpPanelClick A"));
    int tag = ctl_.btnUpPanel()->property("tag").toInt();
    if (clicked) {
        tag = tag == 1 ? 0 : 1;
        ctl_.btnUpPanel()->setProperty("tag", tag);
    }
    ctl_.btnUpPanel()->setIcon(style()->standardIcon(tag == 1 ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
    acct_.plAcc()->setVisible(tag != 1);
    core_.QTLog(QStringLiteral("btnUpPanelClick B"));
    // The layout stacks the panels and sizes them to what shows.
    core_.QTLog(QStringLiteral("btnUpPanelClick C"));
    core_.QTLog(QStringLiteral("btnUpPanelClick D"));
    AdjStyle();
    core_.QTLog(QStringLiteral("btnUpPanelClick E"));
    SetQTYFocus();
    core_.QTLog(QStringLiteral("btnUpPanelClick F"));
}

// ---- Multi-order combos -----------------------------------------------------------------------

// The check box's change handler, which these run, does nothing.
void TfrmQuickTrade::sedtMulPriceLevelsChange() {}
