// The layout following the settings: which rows show and where (AdjStyle),
// fonts, row heights and column widths (AdjFormWidth), the multi-order
// panel (AdjMulOrds) and the buttons' states (UpdateButtons). Layout runs on
// settings, binding and resize events, never on quotes.
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include "common/TextUtil.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeLayoutShared.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/settings/SiteSettings.h"

using namespace qtlayout;

// Does nothing until the rows exist. It decides visibility first and then rebuilds the stacks, but
// sets no ladder row heights: AdjFormWidth does that and skips hidden rows, so a row newly shown
// here gets its height when AdjFormWidth next runs.
void TQuickTradeLayout::AdjStyle()
{
    if (!Built_) return;
    TdlgQuickTradeSettings* s = Settings();
    w_.core_.LoadStyle();
    const bool ftrWindow = w_.core_.QTOdrMkt() == omFtr;

    // 1. Pictures or captions.
    ApplyButtonImages();
    // 2.
    w_.core_.UpdateProductCaption();
    btnFtrOpt_->setText(w_.core_.Texts().ProductCaption);
    // Without settings only the button pictures and the product caption are refreshed; rows, tabs
    // and strategy panels stay as they were.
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
    // The value for "not shown" differs by row: 0 hides the price row, while the P098_ and P002_
    // rows are hidden by 2, and 0 leaves them on.
    P093_.Panel->setVisible(pos.PricePos != 0);
    P098_.Panel->setVisible(pos.DelPos != 2);
    P002_->setVisible(pos.ToolPos != 2);
    w_.ctl_.p089()->setVisible(pos.MPricePos != 0);
    w_.acct_.P_CallPrice()->setVisible(w_.core_.CallPriceShown());
    P088_.Panel->setVisible((pos.DerPos == 1 || pos.DerPos == 2) && w_.core_.Ftr());
    pMFtr_->setVisible(s->GetEnMFtr());
    w_.acct_.P096()->setVisible(pos.TimePos != 0);

    // 4, 5. The stacks above and below the ladder, from the top.
    const auto rowWidget = [&](TLayoutRow r) -> QWidget* {
        // Each row that RowsAbove or RowsBelow can return needs a case here. The fallback is a
        // null pointer, and the loops below call through the rows they get.
        switch (r) {
        case lrP089: return w_.ctl_.p089();
        case lrP096: return w_.acct_.P096();
        case lrP093: return P093_.Panel;
        case lrP001: return P001_.Panel;
        case lrP002: return P002_;
        case lrP098: return P098_.Panel;
        case lrP088: return P088_.Panel;
        case lrP099: return P099_.Panel;
        }
        return nullptr;
    };
    // The lists still hold the previous arrangement, so the widgets must leave the layouts before
    // the lists are cleared. Both layouts are asked because a setting can move a row from one side
    // of the ladder to the other.
    for (QWidget* w : aboveRows_ + belowRows_) {
        above_->removeWidget(w);
        below_->removeWidget(w);
    }
    aboveRows_.clear();
    belowRows_.clear();
    for (TLayoutRow r : RowsAbove(pos)) aboveRows_ << rowWidget(r);
    for (TLayoutRow r : RowsBelow(pos)) belowRows_ << rowWidget(r);
    // Rows below the ladder are numbered from the top: the first gets kBottomOrderBase, the second
    // kBottomOrderBase + 1, and so on.
    int order = kBottomOrderBase;
    for (QWidget* w : aboveRows_) above_->addWidget(w);
    for (QWidget* w : belowRows_) {
        below_->addWidget(w);
        w->setProperty("top", order++);
    }
    // A row in neither stack (P088 of a window that is not omFtr) does not show.
    for (QWidget* w : {P088_.Panel}) {
        if (!aboveRows_.contains(w) && !belowRows_.contains(w)) w->hide();
    }

    // 6. The order-condition panel goes last in a stock window with QTStk601 = 2.
    {
        auto* right = static_cast<QBoxLayout*>(plRBody_->layout());
        // Taken out before the insertion index is worked out, so that count() no longer includes
        // the panel and means "after the last item". Otherwise the panel goes to index 1, the
        // second place.
        right->removeWidget(pFtrType_);
        const bool bottom = w_.core_.QTOdrMkt() == omStk && s->QTStk601() == 2;
        right->insertWidget(bottom ? right->count() : 1, pFtrType_);
    }

    // 7. Quantity buttons and their captions.
    const bool shown[TQuickTradeOrderControls::kQtyButtons] = {s->GetCQty1(),  s->GetCQty2(),  s->GetCQty3(),  s->GetCQty4(),  s->GetCQty5(),
                            false,          false,          false,          false,          false,
                            s->GetCQty10(), s->GetCQty11(), s->GetCQty12(), s->GetCQty13(), s->GetCQty14(),
                            s->GetCQty15(), s->GetCQty16(), s->GetCQty17(), s->GetCQty18(), s->GetCQty19()};
    for (int n = 0; n < TQuickTradeOrderControls::kQtyButtons; ++n) {
        QPushButton* b = w_.ctl_.btnQty(n);
        if (!b) continue;
        // isHidden() equal to the wanted visibility means the two disagree, so setVisible is
        // called only on a real change. Slots 5 to 9 are false in the table and so stay hidden.
        if (b->isHidden() == shown[n]) b->setVisible(shown[n]);
        // The first five slots are numbered from one in the settings and the later ones by their
        // index: slot 0 reads Qty1, slot 4 reads Qty5, slot 10 reads Qty10.
        if (s->ChkQTY) b->setText(s->DialogText(QStringLiteral("Qty%1").arg(n < 5 ? n + 1 : n)));
    }
    if (w_.ctl_.btnQty6()->isHidden() == s->GetCQty6()) w_.ctl_.btnQty6()->setVisible(s->GetCQty6());
    if (w_.ctl_.btnQtyC()->isHidden() == s->GetCQtyC()) w_.ctl_.btnQtyC()->setVisible(s->GetCQtyC());

    // 8. Tabs, then their positions follow the visible ones.
    const bool tabs[kTabCount] = {true,           s->GetSel2(),  s->GetSel3(),  s->GetSel4(),  s->GetSel5(),
                                  s->GetSel10(),  s->GetSel14(), s->GetSel15(), s->GetSel16(), s->GetSel17(),
                                  s->GetSel11(),  s->GetSel12(), s->GetSel13()};
    QTabBar* bar = w_.acct_.ts001();
    // Starts at 1 because tab 0 is not switchable; its entry in the table is a constant true.
    for (int i = 1; i < kTabCount; ++i)
        if (bar->isTabVisible(i) != tabs[i]) bar->setTabVisible(i, tabs[i]);
    // Must follow the visibility loop, since hiding one tab shifts the position of those after it.
    // Tab 0 and hidden tabs get a value too.
    for (int i = 0; i < kTabCount; ++i) bar->setTabData(i, GetTabIndex(i));

    // 9. Cancel buttons.
    w_.ctl_.btnTouchDelB()->setText(DispStr(QString::fromUtf8(kTouchDel)));
    w_.ctl_.btnTouchDelS()->setText(DispStr(QString::fromUtf8(kTouchDel)));
    w_.ctl_.btnDelAll()->setText(QString::fromUtf8(kDelAll));
    w_.ctl_.btnDelAll()->setVisible(s->GetEnableADel());
    pnl_LawSync_->setVisible(s->GetEnLawSync());
    w_.ctl_.btnLawSync()->setVisible(s->GetEnLawSync());

    // 10. Strategy panels.
    const int law = w_.ctl_.rgLaw()->ItemIndex();
    const bool touch = law == kLawTouch, oco = law == kLawOCO;
    const bool vrule = s->GetEnVRule();
    // The touch and OCO laws share pt001_1_, pt002_ and pt003_. With any other law all the panels
    // switched in this step are hidden, except plQTList_.
    pt001_1_->setVisible(touch || oco);
    pt001_->setVisible(touch && FtrTouch);
    pt002_->setVisible(vrule && (touch || oco));
    pt003_->setVisible(vrule && (touch || oco));
    // Under OCO pt002_ takes the current height of pt003_, so the two match; under the other laws
    // it has its own fixed height.
    pt002_->setFixedHeight(oco ? pt003_->height() : kStopLossHeight);
    pt012_->setVisible(vrule && touch);
    pt013_->setVisible(vrule && touch);
    pt011_->setVisible(vrule && oco);
    // Asks isHidden() and not isVisible(): the latter is also false while the window itself is not
    // on screen, which would drop the panel when the layout runs before the window is shown.
    pnl_OCO2_->setVisible(!pt011_->isHidden() && s->GetEnOCO2());
    plQTList_->show();

    // 11. The subtotal cells and the summary grid.
    w_.core_.gridX().SetCellEx(lcPrice, kSubtotalRow, DispStr(QString::fromUtf8(kTimeSubtotal)));
    // The footer subtotal is written only when the grid has more rows than those above the first
    // rung.
    if (w_.core_.gridX().RowCount() > kFirstRungRow)
        w_.core_.gridX().SetCellEx(lcPrice, w_.core_.FooterRow(), DispStr(QString::fromUtf8(kTimeSubtotal)));
    // The setting is inverted: when it is on, the summary grid is hidden. AdjFormWidth later
    // counts this panel's height only if it is not hidden.
    plM002_->setVisible(!s->GetEnplM002V());

    // 12, 13. Sum rows by SumPos and grid lines, as the ladder reads them.
    w_.ApplyStyle();
}

// Works from the font outwards: the font gives the text widths, these give the column widths, and
// the rows are placed last against the finished columns. Visibility set by AdjStyle is read here,
// so after a settings change AdjStyle has to come first.
void TQuickTradeLayout::AdjFormWidth(const QFont* cFont)
{
    if (!Built_) return;
    TdlgQuickTradeSettings* s = Settings();

    // 1. The font.
    QFont font = w_.gridX_->font();
    // The argument wins, then the stored font, then the font the grid already has. The type check
    // matters because std::get throws when the value holds something else.
    if (cFont) font = *cFont;
    else if (s && std::holds_alternative<TFont>(s->DialogValue(QStringLiteral("Font"))))
        font = FromStored(std::get<TFont>(s->DialogValue(QStringLiteral("Font"))));
    w_.gridX_->setFont(font);
    for (const TRow* row : {&P001_, &P099_, &P098_, &P093_})
        for (QPushButton* b : row->Panel->findChildren<QPushButton*>()) b->setFont(font);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.ctl_.ePrc(), w_.ctl_.cbPrc(), Ll12_, Ll13_, ll14_, Ll15_, Ll16_})
        w->setFont(font);
    if (s) SetFontColor(ll14_, QTColor("04", "F"));
    AdjButtonColors();

    // 2. Wheel step and row height.
    const int wheel = s ? std::max(1, s->DialogInt(QStringLiteral("WheelIncrement"))) : 1;
    w_.core_.LoadStyle();
    const int R = w_.core_.Style().RowHeight;
    // A WheelIncrement of 3 with a row height of 20 gives a single step of 60. The lower bound of
    // 1 above keeps a zero or negative setting from stopping the wheel.
    w_.gridX_->verticalScrollBar()->setSingleStep(wheel * R);

    // 3. Account panels: the figures of a derivatives window, the margin pair with XPL2,
    // the stock information of a stock window.
    const bool derivatives = w_.core_.QTOdrMkt() != omStk;
    for (const char* name : {"PnlXPL01_0_Caption", "PnlXPL01_0_Text", "PnlXPL01_1_Caption", "PnlXPL01_1_Text"})
        if (QWidget* w = w_.acct_.PnlXPL00_GB()->findChild<QWidget*>(QLatin1String(name))) w->setVisible(derivatives);
    // The stock information of a stock window, unless 證券資訊文字 is off.
    w_.acct_.pnlStkInfo()->setVisible(!derivatives && (!s || s->GetEnInfo()));
    const bool xpl = derivatives && s && s->GetXPL2();
    for (const char* name : {"PnlXPL02_0_Caption", "PnlXPL02_0_Text", "PnlXPL02_1_Caption", "PnlXPL02_1_Text"})
        if (QWidget* w = w_.acct_.PnlXPL00_GB()->findChild<QWidget*>(QLatin1String(name))) w->setVisible(xpl);

    // 4. Row heights.
    const bool enRG = s && s->GetEnRG();
    // EnRG collapses both market button rows to zero height instead of hiding them, because their
    // visibility belongs to UpdateButtons, which shows one of the two.
    for (QWidget* w : {P001_.Panel, P099_.Panel}) w->setFixedHeight(enRG ? 0 : R + 5);
    for (QWidget* w : {P088_.Panel, static_cast<QWidget*>(w_.ctl_.p089()), P093_.Panel, w_.acct_.P096(), P098_.Panel})
        if (!w->isHidden()) w->setFixedHeight(R + 5);
    P002_->setFixedHeight(kToolRowHeight);
    {
        QFont f = plClient_->font();
        // Four pixels less than the row, so a row of 20 gives 16; Qt needs a pixel size above
        // zero, hence the minimum of 1.
        f.setPixelSize(std::max(1, R - 4));
        plClient_->setFont(f);
    }

    // 5-7. Column widths from the texts, minimums, pairs, the price box and hidden columns.
    const QFontMetrics fm(font);
    int longestPrice = 0;
    const TColWidths text = CellTextWidths(w_.core_, fm, longestPrice);
    const int rows = w_.core_.gridX().RowCount();
    int priceDigits = 0;
    if (!P093_.Panel->isHidden() && longestPrice > 0) {
        // The price box accepts as many characters as the longest price, but at least two. A
        // longest price of 6 limits it to 6 and makes priceDigits the width of "999999" plus 10.
        const int n = std::max(2, longestPrice);
        w_.ctl_.ePrc()->setMaxLength(n);
        priceDigits = fm.horizontalAdvance(QString(n, u'9')) + 10;
    } else if (longestPrice == 0) {
        // No prices yet: two characters would cut every price typed before the binding's next layout.
        w_.ctl_.ePrc()->setMaxLength(32767);
    }
    const bool plusLess = s && s->GetEnPlusLess();
    const TColWidths w = LadderColWidths(text, s ? s->TickSharesDisp() : 0, priceDigits, plusLess);
    TColSwitches sw;
    sw.Law = w_.ctl_.rgLaw()->ItemIndex();
    sw.EnableGDel = s && s->GetEnableGDel();
    sw.EnPlusLess = plusLess;
    sw.EnOdr = s && s->GetEnOdr();
    const std::array<bool, kLayoutCols> hidden = HiddenLadderCols(sw);
    // hidden and w are indexed by the same column numbers as the grid. Hidden columns get a width
    // as well.
    for (int c = 0; c < kLadderCols; ++c) {
        w_.gridX_->setColumnHidden(c, hidden[size_t(c)]);
        w_.gridX_->setColumnWidth(c, w[size_t(c)]);
    }
    w_.gridX_->setVerticalScrollBarPolicy(w_.core_.Centring() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (plusLess)
        for (int r = kFirstRungRow; r < rows - 1; ++r) {
            // The signs fill the rungs only; the loop stops before the last row, which is left as
            // it is.
            w_.core_.gridX().SetCellEx(lcBuyDel, r, QStringLiteral("-"));
            w_.core_.gridX().SetCellEx(lcSellDel, r, QStringLiteral("-"));
            w_.core_.gridX().SetCellEx(lcBuy, r, QStringLiteral("+"));
            w_.core_.gridX().SetCellEx(lcSell, r, QStringLiteral("+"));
        }

    // 8. The limit-up row and the label row.
    const bool noCeil = w_.core_.Style().EnCF || w_.core_.ExFtr() || w_.core_.QTOdrMkt() == omExFtr;
    // Zero height removes the row from view without touching its visibility flag.
    P097_.Panel->setFixedHeight(noCeil ? 0 : R);
    w_.ApplyStyle();

    // 9. The quantity area.
    w_.ctl_.plM004()->setVisible(s && s->ChkQty2());
    w_.acct_.plAcc()->setFixedHeight(kAccRowHeight);
    // A hidden second bar takes no room: counting it would leave a gap.
    plM00_->setFixedHeight((w_.acct_.plAcc()->isHidden() ? 0 : kAccRowHeight) + (plM002_->isHidden() ? 0 : kSummaryHeight)
                            + kQtyBarHeight + (w_.ctl_.plM004()->isHidden() ? 0 : kQtyBarHeight));

    // 10.
    w_.gridX_->horizontalScrollBar()->setValue(0);
    LayoutQtyBars();
    PlaceRows();
}

// A nonzero MulOrdsMode takes precedence over the market's own switch and leaves the price level
// and quantity choices alone. In plain mode only omStk and omFtr windows can show the panel, each
// with its own switch and values.
void TQuickTradeLayout::AdjMulOrds()
{
    if (!Built_) return;
    TdlgQuickTradeSettings* s = Settings();
    bool show = false;
    if (!MulOrds || !s) {
        show = false;
    } else if (s->GetMulOrdsMode() != 0) {
        show = true;
        pMulOrds_->setFixedHeight(kMulOrdsSpecialHeight);
        w_.ctl_.cbxMulOrds()->setText(DispStr(QString::fromUtf8(kMulOrdsSpecial)));
    } else {
        const auto select = [](QComboBox* box, int value) {
            const int i = box->findText(QString::number(value));
            // A stored value that is not among the box's entries gives -1, and the current choice
            // is kept.
            if (i >= 0) box->setCurrentIndex(i);
        };
        if (w_.core_.QTOdrMkt() == omStk && s->GetStkMulOrds()) {
            show = true;
            select(w_.ctl_.sedtMulPriceLevels(), s->StkMulPriceLevels());
            select(w_.ctl_.sedtMulQty(), s->StkMulQty());
        } else if (w_.core_.QTOdrMkt() == omFtr && s->GetFtrMulOrds()) {
            show = true;
            select(w_.ctl_.sedtMulPriceLevels(), s->FtrMulPriceLevels());
            select(w_.ctl_.sedtMulQty(), s->FtrMulQty());
        }
        pMulOrds_->setFixedHeight(kMulOrdsHeight);
        w_.ctl_.cbxMulOrds()->setText(DispStr(QString::fromUtf8(kMulOrdsPlain)));
    }
    pMulOrds_->setVisible(show);
    // Hiding the panel also clears its check box, so the option cannot stay on with no visible
    // control to turn it off.
    if (!show) w_.ctl_.cbxMulOrds()->setChecked(false);
}

void TQuickTradeLayout::UpdateButtons(int n)
{
    if (!Built_) return;
    TdlgQuickTradeSettings* s = Settings();
    const TOdrMkt mkt = w_.core_.QTOdrMkt();

    // 1.
    w_.ResetEdtQty();
    L_AllDel_->hide();
    // 2. The one-key button at the bar's right edge.
    w_.acct_.b001()->setVisible(mkt == omFtr && s && s->GetEnF001());
    // 3. Stock-id entry and its 期 label.
    const bool stkInput = mkt == omStk || (mkt == omFtr && s && s->GetEnFtrStkID());
    plStkInput_->setVisible(stkInput);
    plFtrC_->setVisible(mkt == omFtr && stkInput);
    // Only the bar's visibility changes here. The height of plM00_, which depends on it, is worked
    // out in AdjFormWidth.
    w_.ctl_.plM004()->setVisible(s && s->ChkQty2());
    if (s) w_.ctl_.edtQty()->setProperty("pageStep", s->QtyPg());

    // 4. Market buttons: the lower row with MktPos, else the upper.
    const bool lower = s && s->MktPos() != 0;
    P099_.Panel->setVisible(lower);
    P001_.Panel->setVisible(!lower);
    // Only the buttons of the row being shown are updated below; those of the other row keep their
    // old state behind their hidden panel.
    QPushButton* range[2] = {lower ? plb02_ : plb32_, lower ? plb06_ : plb36_};
    QPushButton* market[2] = {lower ? plb03_ : plb33_, lower ? plb05_ : plb35_};
    bool showRange = false, showMarket = true;
    if (mkt == omFtr) {
        // For omFtr, 0 shows both pairs, 1 the market pair and 2 the range pair; another value
        // shows neither. Missing settings count as 1, and other markets have the market pair only.
        const int en = s ? s->MktEn() : 1;
        showRange = en == 0 || en == 2;
        showMarket = en == 0 || en == 1;
    }
    const char* rangeText[2] = {"市範買", "市範賣"};
    const char* marketText[2] = {"市價買", "市價賣"};
    for (int i = 0; i < 2; ++i) {
        range[i]->setVisible(showRange);
        // The caption is emptied when the button is hidden or when pictures are in use, so text
        // and picture do not appear together.
        range[i]->setText(showRange && !w_.core_.Style().EnBtnImg ? DispStr(QString::fromUtf8(rangeText[i])) : QString());
        market[i]->setVisible(showMarket);
        market[i]->setText(showMarket && !w_.core_.Style().EnBtnImg ? DispStr(QString::fromUtf8(marketText[i])) : QString());
    }

    // 5. The own-order headers.
    const bool rdel = s && s->GetEnableRDel();
    w_.core_.gridX().SetCellEx(lcBuyOdr, kHeaderRow, QString::fromUtf8(rdel ? kBuyDelHeader : kBuyHeader));
    w_.core_.gridX().SetCellEx(lcSellOdr, kHeaderRow, QString::fromUtf8(rdel ? kSellDelHeader : kSellHeader));

    // 6.
    AdjColor();
    if (n != 0) w_.LoadQTList(w_.CurrentTab());
    LayoutQtyBars();
}
