// TfrmQuickTrade's layout methods over its TQuickTradeLayout: the rows
// above and below the ladder, the style from the settings (AdjStyle), fonts,
// row heights and column widths (AdjFormWidth), the multi-order panel, the
// buttons' states, its width hint, resizing and the quantity box's focus.
// Layout runs on settings, binding and resize events, never on quotes.
#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeLayoutShared.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/settings/SiteSettings.h"

using namespace qtlayout;

using TRow = TQuickTradeLayout::TRow;

// ---- Rows above and below the ladder ----------------------------------------------------------

QWidget* TfrmQuickTrade::LayoutPanel(const QString& name) const
{
    if (objectName() == name) return const_cast<TfrmQuickTrade*>(this);
    if (lay_.Built && name == u"ts001") return lay_.ts001;
    return findChild<QWidget*>(name);
}

QList<QWidget*> TfrmQuickTrade::RowsAboveLadder() const { return lay_.Built ? lay_.aboveRows : QList<QWidget*>(); }

QList<QWidget*> TfrmQuickTrade::RowsBelowLadder() const { return lay_.Built ? lay_.belowRows : QList<QWidget*>(); }

// ---- Style ------------------------------------------------------------------------------------

void TfrmQuickTrade::AdjStyle()
{
    if (!lay_.Built) return;
    TQuickTradeLayout& L = lay_;
    TdlgQuickTradeSettings* s = Settings();
    core_.Style.Load();
    const bool ftrWindow = core_.QTOdrMkt() == omFtr;

    // 1. Pictures or captions.
    lay_.ApplyButtonImages();
    // 2.
    core_.UpdateProductCaption();
    lay_.btnFtrOpt->setText(core_.ProductCaption);
    if (!s) return;

    // 3. Which rows show.
    TRowPositions pos;
    pos.MPricePos = s->MPricePos();
    pos.TimePos = s->TimePos();
    pos.PricePos = s->PricePos();
    pos.ToolPos = s->ToolPos();
    pos.DelPos = s->DelPos();
    pos.DerPos = s->DerPos();
    pos.FtrWindow = ftrWindow;
    L.P093.Panel->setVisible(pos.PricePos != 0);
    L.P098.Panel->setVisible(pos.DelPos != 2);
    L.P002->setVisible(pos.ToolPos != 2);
    ctl_.p089()->setVisible(pos.MPricePos != 0);
    acct_.P_CallPrice()->setVisible(core_.CallPriceShown());
    L.P088.Panel->setVisible((pos.DerPos == 1 || pos.DerPos == 2) && core_.Ftr());
    L.pMFtr->setVisible(s->GetEnMFtr());
    acct_.P096()->setVisible(pos.TimePos != 0);

    // 4, 5. The stacks above and below the ladder, from the top.
    const auto rowWidget = [&](TLayoutRow r) -> QWidget* {
        switch (r) {
        case lrP089: return ctl_.p089();
        case lrP096: return acct_.P096();
        case lrP093: return L.P093.Panel;
        case lrP001: return L.P001.Panel;
        case lrP002: return L.P002;
        case lrP098: return L.P098.Panel;
        case lrP088: return L.P088.Panel;
        case lrP099: return L.P099.Panel;
        }
        return nullptr;
    };
    for (QWidget* w : L.aboveRows + L.belowRows) {
        L.above->removeWidget(w);
        L.below->removeWidget(w);
    }
    L.aboveRows.clear();
    L.belowRows.clear();
    for (TLayoutRow r : RowsAbove(pos)) L.aboveRows << rowWidget(r);
    for (TLayoutRow r : RowsBelow(pos)) L.belowRows << rowWidget(r);
    int order = kBottomOrderBase;
    for (QWidget* w : L.aboveRows) L.above->addWidget(w);
    for (QWidget* w : L.belowRows) {
        L.below->addWidget(w);
        w->setProperty("top", order++);
    }
    // A row in neither stack (P088 of a window that is not omFtr) does not show.
    for (QWidget* w : {L.P088.Panel}) {
        if (!L.aboveRows.contains(w) && !L.belowRows.contains(w)) w->hide();
    }

    // 6. The order-condition panel goes last in a stock window with QTStk601 = 2.
    {
        auto* right = static_cast<QBoxLayout*>(lay_.plRBody->layout());
        right->removeWidget(L.pFtrType);
        const bool bottom = core_.QTOdrMkt() == omStk && s->QTStk601() == 2;
        right->insertWidget(bottom ? right->count() : 1, L.pFtrType);
    }

    // 7. Quantity buttons and their captions.
    const bool shown[20] = {s->GetCQty1(),  s->GetCQty2(),  s->GetCQty3(),  s->GetCQty4(),  s->GetCQty5(),
                            false,          false,          false,          false,          false,
                            s->GetCQty10(), s->GetCQty11(), s->GetCQty12(), s->GetCQty13(), s->GetCQty14(),
                            s->GetCQty15(), s->GetCQty16(), s->GetCQty17(), s->GetCQty18(), s->GetCQty19()};
    for (int n = 0; n < 20; ++n) {
        QPushButton* b = ctl_.btnQty(n);
        if (!b) continue;
        if (b->isHidden() == shown[n]) b->setVisible(shown[n]);
        if (s->ChkQTY) b->setText(s->DialogText(QStringLiteral("Qty%1").arg(n < 5 ? n + 1 : n)));
    }
    if (ctl_.btnQty6()->isHidden() == s->GetCQty6()) ctl_.btnQty6()->setVisible(s->GetCQty6());
    if (ctl_.btnQtyC()->isHidden() == s->GetCQtyC()) ctl_.btnQtyC()->setVisible(s->GetCQtyC());

    // 8. Tabs, then their positions follow the visible ones.
    const bool tabs[kTabCount] = {true,           s->GetSel2(),  s->GetSel3(),  s->GetSel4(),  s->GetSel5(),
                                  s->GetSel10(),  s->GetSel14(), s->GetSel15(), s->GetSel16(), s->GetSel17(),
                                  s->GetSel11(),  s->GetSel12(), s->GetSel13()};
    for (int i = 1; i < kTabCount; ++i)
        if (L.ts001->isTabVisible(i) != tabs[i]) L.ts001->setTabVisible(i, tabs[i]);
    for (int i = 0; i < kTabCount; ++i) L.ts001->setTabData(i, lay_.GetTabIndex(i));

    // 9. Cancel buttons.
    ctl_.btnTouchDelB()->setText(DispStr(QString::fromUtf8(kTouchDel)));
    ctl_.btnTouchDelS()->setText(DispStr(QString::fromUtf8(kTouchDel)));
    ctl_.btnDelAll()->setText(QString::fromUtf8(kDelAll));
    ctl_.btnDelAll()->setVisible(s->GetEnableADel());
    L.pnl_LawSync->setVisible(s->GetEnLawSync());
    ctl_.btnLawSync()->setVisible(s->GetEnLawSync());

    // 10. Strategy panels.
    const int law = ctl_.rgLaw()->ItemIndex();
    const bool touch = law == kLawTouch, oco = law == kLawOCO;
    const bool vrule = s->GetEnVRule();
    L.pt001_1->setVisible(touch || oco);
    L.pt001->setVisible(touch && FtrTouch);
    L.pt002->setVisible(vrule && (touch || oco));
    L.pt003->setVisible(vrule && (touch || oco));
    L.pt002->setFixedHeight(oco ? L.pt003->height() : kStopLossHeight);
    L.pt012->setVisible(vrule && touch);
    L.pt013->setVisible(vrule && touch);
    L.pt011->setVisible(vrule && oco);
    L.pnl_OCO2->setVisible(!L.pt011->isHidden() && s->GetEnOCO2());
    L.plQTList->show();

    // 11. The subtotal cells and the summary grid.
    core_.gridX.SetCellEx(lcPrice, kSubtotalRow, DispStr(QString::fromUtf8(kTimeSubtotal)));
    if (core_.gridX.RowCount() > kFirstRungRow)
        core_.gridX.SetCellEx(lcPrice, core_.FooterRow(), DispStr(QString::fromUtf8(kTimeSubtotal)));
    L.plM002->setVisible(!s->GetEnplM002V());

    // 12, 13. Sum rows by SumPos and grid lines, as the ladder reads them.
    ApplyStyle();
}

// ---- Fonts, heights and column widths ---------------------------------------------------------

void TfrmQuickTrade::AdjFormWidth(const QFont* cFont)
{
    if (!lay_.Built) return;
    TQuickTradeLayout& L = lay_;
    TdlgQuickTradeSettings* s = Settings();

    // 1. The font.
    QFont font = gridX_->font();
    if (cFont) font = *cFont;
    else if (s && std::holds_alternative<TFont>(s->DialogValue(QStringLiteral("Font"))))
        font = FromStored(std::get<TFont>(s->DialogValue(QStringLiteral("Font"))));
    gridX_->setFont(font);
    for (const TRow* row : {&L.P001, &L.P099, &L.P098, &L.P093})
        for (QPushButton* b : row->Panel->findChildren<QPushButton*>()) b->setFont(font);
    for (QWidget* w : std::initializer_list<QWidget*>{ctl_.ePrc(), ctl_.cbPrc(), L.Ll12, L.Ll13, lay_.ll14, L.Ll15, L.Ll16})
        w->setFont(font);
    if (s) SetFontColor(lay_.ll14, QTColor("04", "F"));
    lay_.AdjButtonColors();

    // 2. Wheel step and row height.
    const int wheel = s ? std::max(1, s->DialogInt(QStringLiteral("WheelIncrement"))) : 1;
    core_.Style.Load();
    const int R = core_.Style.RowHeight;
    gridX_->verticalScrollBar()->setSingleStep(wheel * R);

    // 3. Account panels: the figures of a derivatives window, the margin pair with XPL2.
    const bool derivatives = core_.QTOdrMkt() != omStk;
    for (const char* name : {"PnlXPL01_0_Caption", "PnlXPL01_0_Text", "PnlXPL01_1_Caption", "PnlXPL01_1_Text"})
        if (QWidget* w = acct_.PnlXPL00_GB()->findChild<QWidget*>(QLatin1String(name))) w->setVisible(derivatives);
    const bool xpl = derivatives && s && s->GetXPL2();
    for (const char* name : {"PnlXPL02_0_Caption", "PnlXPL02_0_Text", "PnlXPL02_1_Caption", "PnlXPL02_1_Text"})
        if (QWidget* w = acct_.PnlXPL00_GB()->findChild<QWidget*>(QLatin1String(name))) w->setVisible(xpl);

    // 4. Row heights.
    const bool enRG = s && s->GetEnRG();
    for (QWidget* w : {L.P001.Panel, L.P099.Panel}) w->setFixedHeight(enRG ? 0 : R + 5);
    for (QWidget* w : {L.P088.Panel, static_cast<QWidget*>(ctl_.p089()), L.P093.Panel, acct_.P096(), L.P098.Panel})
        if (!w->isHidden()) w->setFixedHeight(R + 5);
    L.P002->setFixedHeight(kToolRowHeight);
    {
        QFont f = lay_.plClient->font();
        f.setPixelSize(std::max(1, R - 4));
        lay_.plClient->setFont(f);
    }

    // 5-7. Column widths from the texts, minimums, pairs, the price box and hidden columns.
    const QFontMetrics fm(font);
    int longestPrice = 0;
    const TColWidths text = CellTextWidths(core_, fm, longestPrice);
    const int rows = core_.gridX.RowCount();
    int priceDigits = 0;
    if (!L.P093.Panel->isHidden() && longestPrice > 0) {
        const int n = std::max(2, longestPrice);
        ctl_.ePrc()->setMaxLength(n);
        priceDigits = fm.horizontalAdvance(QString(n, u'9')) + 10;
    } else if (longestPrice == 0) {
        // No prices yet: two characters would cut every price typed before the binding's next layout.
        ctl_.ePrc()->setMaxLength(32767);
    }
    const bool plusLess = s && s->GetEnPlusLess();
    const TColWidths w = LadderColWidths(text, s ? s->TickSharesDisp() : 0, priceDigits, plusLess);
    TColSwitches sw;
    sw.Law = ctl_.rgLaw()->ItemIndex();
    sw.EnableGDel = s && s->GetEnableGDel();
    sw.EnPlusLess = plusLess;
    sw.EnOdr = s && s->GetEnOdr();
    const std::array<bool, kLayoutCols> hidden = HiddenLadderCols(sw);
    for (int c = 0; c < kLadderCols; ++c) {
        gridX_->setColumnHidden(c, hidden[size_t(c)]);
        gridX_->setColumnWidth(c, w[size_t(c)]);
    }
    gridX_->setVerticalScrollBarPolicy(core_.Centring() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (plusLess)
        for (int r = kFirstRungRow; r < rows - 1; ++r) {
            core_.gridX.SetCellEx(lcBuyDel, r, QStringLiteral("-"));
            core_.gridX.SetCellEx(lcSellDel, r, QStringLiteral("-"));
            core_.gridX.SetCellEx(lcBuy, r, QStringLiteral("+"));
            core_.gridX.SetCellEx(lcSell, r, QStringLiteral("+"));
        }

    // 8. The limit-up row and the label row.
    const bool noCeil = core_.Style.EnCF || core_.ExFtr() || core_.QTOdrMkt() == omExFtr;
    L.P097.Panel->setFixedHeight(noCeil ? 0 : R);
    ApplyStyle();

    // 9. The quantity area.
    ctl_.plM004()->setVisible(s && s->ChkQty2());
    acct_.plAcc()->setFixedHeight(kAccRowHeight);
    // A hidden second bar takes no room: counting it would leave a gap.
    L.plM00->setFixedHeight((acct_.plAcc()->isHidden() ? 0 : kAccRowHeight) + (L.plM002->isHidden() ? 0 : kSummaryHeight)
                            + kQtyBarHeight + (ctl_.plM004()->isHidden() ? 0 : kQtyBarHeight));

    // 10.
    gridX_->horizontalScrollBar()->setValue(0);
    lay_.LayoutQtyBars();
    lay_.PlaceRows();
}

// ---- Multi-order panel ------------------------------------------------------------------------

void TfrmQuickTrade::AdjMulOrds()
{
    if (!lay_.Built) return;
    TQuickTradeLayout& L = lay_;
    TdlgQuickTradeSettings* s = Settings();
    bool show = false;
    if (!MulOrds || !s) {
        show = false;
    } else if (s->GetMulOrdsMode() != 0) {
        show = true;
        L.pMulOrds->setFixedHeight(kMulOrdsSpecialHeight);
        ctl_.cbxMulOrds()->setText(DispStr(QString::fromUtf8(kMulOrdsSpecial)));
    } else {
        const auto select = [](QComboBox* box, int value) {
            const int i = box->findText(QString::number(value));
            if (i >= 0) box->setCurrentIndex(i);
        };
        if (core_.QTOdrMkt() == omStk && s->GetStkMulOrds()) {
            show = true;
            select(ctl_.sedtMulPriceLevels(), s->StkMulPriceLevels());
            select(ctl_.sedtMulQty(), s->StkMulQty());
        } else if (core_.QTOdrMkt() == omFtr && s->GetFtrMulOrds()) {
            show = true;
            select(ctl_.sedtMulPriceLevels(), s->FtrMulPriceLevels());
            select(ctl_.sedtMulQty(), s->FtrMulQty());
        }
        L.pMulOrds->setFixedHeight(kMulOrdsHeight);
        ctl_.cbxMulOrds()->setText(DispStr(QString::fromUtf8(kMulOrdsPlain)));
    }
    L.pMulOrds->setVisible(show);
    if (!show) ctl_.cbxMulOrds()->setChecked(false);
}

// ---- Buttons ----------------------------------------------------------------------------------

void TfrmQuickTrade::UpdateButtons(int n)
{
    if (!lay_.Built) return;
    TQuickTradeLayout& L = lay_;
    TdlgQuickTradeSettings* s = Settings();
    const TOdrMkt mkt = core_.QTOdrMkt();

    // 1.
    ResetEdtQty();
    L.L_AllDel->hide();
    // 2. The one-key button at the bar's right edge.
    acct_.b001()->setVisible(mkt == omFtr && s && s->GetEnF001());
    // 3. Stock-id entry and its 期 label.
    const bool stkInput = mkt == omStk || (mkt == omFtr && s && s->GetEnFtrStkID());
    L.plStkInput->setVisible(stkInput);
    L.plFtrC->setVisible(mkt == omFtr && stkInput);
    ctl_.plM004()->setVisible(s && s->ChkQty2());
    if (s) ctl_.edtQty()->setProperty("pageStep", s->QtyPg());

    // 4. Market buttons: the lower row with MktPos, else the upper.
    const bool lower = s && s->MktPos() != 0;
    L.P099.Panel->setVisible(lower);
    L.P001.Panel->setVisible(!lower);
    QPushButton* range[2] = {lower ? L.plb02 : L.plb32, lower ? L.plb06 : L.plb36};
    QPushButton* market[2] = {lower ? L.plb03 : L.plb33, lower ? L.plb05 : L.plb35};
    bool showRange = false, showMarket = true;
    if (mkt == omFtr) {
        const int en = s ? s->MktEn() : 1;
        showRange = en == 0 || en == 2;
        showMarket = en == 0 || en == 1;
    }
    const char* rangeText[2] = {"市範買", "市範賣"};
    const char* marketText[2] = {"市價買", "市價賣"};
    for (int i = 0; i < 2; ++i) {
        range[i]->setVisible(showRange);
        range[i]->setText(showRange && !core_.Style.EnBtnImg ? DispStr(QString::fromUtf8(rangeText[i])) : QString());
        market[i]->setVisible(showMarket);
        market[i]->setText(showMarket && !core_.Style.EnBtnImg ? DispStr(QString::fromUtf8(marketText[i])) : QString());
    }

    // 5. The own-order headers.
    const bool rdel = s && s->GetEnableRDel();
    core_.gridX.SetCellEx(lcBuyOdr, kHeaderRow, QString::fromUtf8(rdel ? kBuyDelHeader : kBuyHeader));
    core_.gridX.SetCellEx(lcSellOdr, kHeaderRow, QString::fromUtf8(rdel ? kSellDelHeader : kSellHeader));

    // 6.
    lay_.AdjColor();
    if (n != 0) LoadQTList(CurrentTab());
    lay_.LayoutQtyBars();
}

// ---- Widths and resizing ----------------------------------------------------------------------

QSize TfrmQuickTrade::sizeHint() const
{
    // Those who open a window take this as the least width it opens at.
    const QSize base = QWidget::sizeHint();
    return lay_.Built ? QSize(lay_.TextWidth(), base.height()) : base;
}

void TfrmQuickTrade::SetResizeOpen(bool open)
{
    core_.SetResizeOpen(open);
    if (!open) {
        setMinimumWidth(0);
        return;
    }
    // The narrowest a person may drag it; the window manager keeps to it.
    const int least = MinFormWidth(ScrollBarWidth(gridX_, core_.Centring()), lay_.plRPanel->isHidden() ? 0 : lay_.plRPanel->width());
    setMinimumWidth(least);
    if (width() < least) resize(least, height());
    lay_.SetWidth();
}

// ---- Focus ------------------------------------------------------------------------------------

void TfrmQuickTrade::SetQTYFocus()
{
    if (!core_.ResizeOpen() || !isVisible() || !core_.Quote() || !ctl_.edtQty()->isEnabled() || ctl_.edtQty()->isHidden())
        return;
    QelLog(QStringLiteral("TfrmQuickTrade.SetQTYFocus A"));
    ctl_.edtQty()->selectAll();
    ctl_.edtQty()->setFocus();
    QelLog(QStringLiteral("TfrmQuickTrade.SetQTYFocus B"));
}
