// TQuickTradeLayout, style: the buttons' pictures or captions, the
// centring switch's caption, the colours of the panels, rows and buttons
// from the settings' colour table; and the helpers over colours and fonts
// the layout's files share.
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
#include "gateway/GatewayServices.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeLayoutShared.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"

namespace qtlayout {

// Without a settings dialog the result is an invalid QColor, which SetBack and SetFontColor skip,
// so the widget keeps the palette it has.
QColor QTColor(const char* id, const char* kind)
{
    TdlgQuickTradeSettings* s = Settings();
    if (!s) return QColor();
    return ToQColor(s->GetQTColor(QString::fromLatin1(id), QString::fromLatin1(kind)));
}

// Three roles are set because widgets paint their ground from different ones: plain panels from
// Window, push buttons from Button, edits and item views from Base. One call therefore serves them
// alike. A null widget or an invalid colour changes nothing.
void SetBack(QWidget* w, const QColor& c)
{
    if (!w || !c.isValid()) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    // A plain child widget does not paint its Window colour by itself; without this the parent's
    // ground would show through.
    w->setAutoFillBackground(true);
}

// The counterpart of SetBack for text: labels draw with WindowText, buttons with ButtonText, edits
// and views with Text.
void SetFontColor(QWidget* w, const QColor& c)
{
    if (!w || !c.isValid()) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void SetFontSize(QWidget* w, int points)
{
    if (!w || points <= 0) return;
    QFont f = w->font();
    // The rows and bars call this again on each fit. Leaving an equal size alone spares the size
    // hint and layout updates that setFont would set off.
    if (f.pointSize() == points) return;
    f.setPointSize(points);
    w->setFont(f);
}

QFont FromStored(const TFont& t)
{
    // Asked for by its stored name: fontconfig stands in a face that is missing.
    QFont f(t.Name);
    // A stored size of zero or below keeps the default size of a new QFont, since Qt takes only
    // positive point sizes.
    if (t.Size > 0) f.setPointSize(t.Size);
    f.setBold(t.Bold);
    f.setItalic(t.Italic);
    f.setUnderline(t.Underline);
    f.setStrikeOut(t.StrikeOut);
    return f;
}

// The pictures are drawn in code on a transparent ground. An index without a case gives a blank
// icon, not a null one, so it still takes icon room on a button; for no picture use a null QIcon,
// as ApplyButtonImages does.
QIcon ButtonPicture(int index)
{
    constexpr int kSize = 16;
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor buy(200, 0, 0), sell(0, 0, 200);
    // A filled triangle 12 wide and 6 high, centred on x = 8, with y0 as its top edge whichever
    // way it points. With y0 = 5 an up arrow has its tip at 5 and its base at 11, a down arrow the
    // reverse.
    const auto arrow = [&](const QColor& c, bool up, int y0) {
        QPainterPath path;
        const int tip = up ? y0 : y0 + 6, base = up ? y0 + 6 : y0;
        path.moveTo(8, tip);
        path.lineTo(2, base);
        path.lineTo(14, base);
        path.closeSubpath();
        p.fillPath(path, c);
    };
    switch (index) {
    case 0:
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
        break;
    case 1: arrow(buy, true, 5); break;
    case 2: arrow(sell, false, 5); break;
    case 3:
        // Two arrows from 1 to 7 and from 8 to 14 stand one pixel apart and stay within the 16
        // pixels.
        arrow(buy, true, 1);
        arrow(buy, true, 8);
        break;
    case 4:
        arrow(sell, false, 1);
        arrow(sell, false, 8);
        break;
    default: break;
    }
    return QIcon(pm);
}

} // namespace qtlayout

using namespace qtlayout;

using TRow = TQuickTradeLayout::TRow;

// The icon and the imageIndex property are set together from the style's switch, so the property
// tells which picture a button wears. The buttons' own texts are left alone; only the centring
// switch gets its caption here.
void TQuickTradeLayout::ApplyButtonImages()
{
    const bool img = w_.core_.Style().EnBtnImg;
    struct TPicture {
        QPushButton* Button;
        int Index;
    };
    const TPicture pictures[] = {
        {plb02_, 3}, {plb32_, 3}, {plb03_, 1}, {plb33_, 1}, {plb05_, 2},          {plb35_, 2},
        {plb06_, 4}, {plb36_, 4}, {w_.ctl_.btnTouchDelB(), 0}, {w_.ctl_.btnDelB(), 0}, {w_.ctl_.btnDelAll(), 0}, {w_.ctl_.btnDelS(), 0},
        {w_.ctl_.btnTouchDelS(), 0},
    };
    for (const TPicture& p : pictures) {
        // With pictures off the icon becomes null, and ButtonTextNeed then adds no icon room when
        // it measures the caption.
        const int index = img ? p.Index : kNoPicture;
        p.Button->setProperty("imageIndex", index);
        p.Button->setIcon(index == kNoPicture ? QIcon() : ButtonPicture(index));
    }
    // With pictures on, the mark alone stands for the state; otherwise the whole caption goes
    // through DispStr.
    if (img) plClient_->setText(QString::fromUtf8(w_.core_.Centring() ? "√" : "ㄨ"));
    else plClient_->setText(DispStr(QString::fromUtf8(w_.core_.Centring() ? kCentreOn : kCentreOff)));
}

// The core handles the click first, because the caption, the scroll bar and the column fit below
// all read Centring() afterwards.
void TQuickTradeLayout::CentringClick()
{
    w_.core_.plb04Click();
    // The click's own caption, in the pictures' form when they show.
    if (w_.core_.Style().EnBtnImg) plClient_->setText(QString::fromUtf8(w_.core_.Centring() ? "√" : "ㄨ"));
    else plClient_->setText(w_.core_.Texts().plClientCaption);
    // This must agree with ScrollBarWidth, which counts no bar while centring; otherwise the
    // columns would be fitted to the wrong room.
    w_.gridX_->setVerticalScrollBarPolicy(w_.core_.Centring() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The columns come before the rows: PlaceRows takes its boundaries from the column widths set
    // here.
    FitColWidths();
    PlaceRows();
}

// ---- Colours ----------------------------------------------------------------------------------

void TQuickTradeLayout::AdjColor()
{
    if (!Built_ || !Settings()) return;
    const QColor b16 = QTColor("16", "B"), f16 = QTColor("16", "F");
    // The general colour 16 goes on first and the more particular ids follow, so a widget named
    // twice ends with the later one. P_CallPrice, for example, gets 16 here and 25 further down.
    for (QWidget* w : panels_) SetBack(w, b16);
    for (QWidget* w : {static_cast<QWidget*>(plRPanel_), static_cast<QWidget*>(w_.acct_.plAcc()), w_.ctl_.plM003(), w_.ctl_.plM004(),
                       static_cast<QWidget*>(w_.acct_.P096()), w_.acct_.P_CallPrice(), static_cast<QWidget*>(w_.ctl_.cbPrc()),
                       static_cast<QWidget*>(w_.ctl_.p089()), static_cast<QWidget*>(w_.acct_.ts001())})
        SetBack(w, b16);
    QWidget* font16[] = {w_.ctl_.p089(), w_.ctl_.pQty(), w_.acct_.L_StkPrice(), plb64_, w_.ctl_.plb43(), w_.ctl_.plb45(), w_.ctl_.btnPriceTouchBuy(), w_.ctl_.btnPriceTouchSell(),
                         w_.ctl_.cbPrc(), w_.ctl_.rgOdrLimit(), w_.ctl_.rgOpenCode(), w_.ctl_.rgLaw(), w_.ctl_.rgTouchDel(), w_.ctl_.rgTouchMode(), w_.ctl_.cbxMulOrds(),
                         w_.ctl_.cbxStopLoss(), w_.ctl_.cbOCO(), w_.ctl_.sedtStopLossTick(), w_.ctl_.rgStopLossMove(), w_.ctl_.cbxTakeProfit(),
                         w_.ctl_.sedtTakeProfitTick(), plFtrC_, btnFtrOpt_, w_.acct_.btnCopy(), plClient_, w_.ctl_.btnAllDel(), w_.acct_.lbMPrice()};
    // Some of these fonts are set again later: L_StkPrice takes 25, and the touch price buttons,
    // plb43 and plb45 take 18 or 19 in AdjButtonColors.
    for (QWidget* w : font16) SetFontColor(w, f16);
    // The tab set marks its selected tab a shade off its background.
    const TColor tabBack = Settings()->GetQTColor(QStringLiteral("16"), QStringLiteral("B"));
    QTabBar* tabs = w_.acct_.ts001();
    QPalette tp = tabs->palette();
    tp.setColor(QPalette::Highlight, ToQColor(TabSelectedColor(tabBack)));
    tabs->setPalette(tp);
    // The same shade is kept as a number too, beside the Highlight role, so both have to be
    // changed together.
    tabs->setProperty("selectedColor", QVariant::fromValue(qlonglong(TabSelectedColor(tabBack))));

    // Account panels.
    const QColor b08 = QTColor("08", "B"), f08 = QTColor("08", "F");
    SetBack(w_.acct_.PnlXPL00_GB(), b08);
    // The search goes through all levels below the strip, so captions and figures get the same
    // pair of colours.
    for (QLabel* l : w_.acct_.PnlXPL00_GB()->findChildren<QLabel*>()) {
        SetBack(l, b08);
        SetFontColor(l, f08);
    }
    SetFontColor(w_.acct_.btnXPL(), f08);
    SetBack(w_.acct_.pnlStkInfo(), b08);
    SetBack(w_.acct_.lb_StkInfo(), b08);
    SetFontColor(w_.acct_.lb_StkInfo(), f08);
    SetBack(PAccStkInfo_, QTColor("13", "B"));

    SetBack(w_.acct_.P_CallPrice(), QTColor("25", "B"));
    SetBack(w_.acct_.L_StkPrice(), QTColor("25", "B"));
    SetFontColor(w_.acct_.L_StkPrice(), QTColor("25", "F"));

    // The ladder.
    const QColor b24 = QTColor("24", "B"), f24 = QTColor("24", "F");
    SetBack(w_.gridX_, b24);
    // The viewport is a widget of its own that lies over the table's inside, so it is coloured as
    // well.
    SetBack(w_.gridX_->viewport(), b24);
    SetFontColor(w_.gridX_, f24);

    // The label row under the ladder.
    const std::pair<QWidget*, const char*> labels[] = {{P097_.Subs[2], "11"}, {P097_.Subs[3], "01"},
                                                        {P097_.Subs[4], "04"}, {P097_.Subs[5], "02"},
                                                        {P097_.Subs[6], "12"}};
    // This list runs parallel to labels: entry i of both takes the same colour id, so Ll12_ goes
    // with Subs[2] and id 11. Keep the two in the same order.
    const QLabel* texts[] = {Ll12_, Ll13_, ll14_, Ll15_, Ll16_};
    for (int i = 0; i < 5; ++i) {
        SetBack(labels[i].first, QTColor(labels[i].second, "B"));
        SetBack(const_cast<QLabel*>(texts[i]), QTColor(labels[i].second, "B"));
        SetFontColor(const_cast<QLabel*>(texts[i]), QTColor(labels[i].second, "F"));
    }
    // With sub-panels 2 to 6 done above, these four complete the nine and blend into the ladder's
    // ground.
    for (int i : {0, 1, 7, 8}) SetBack(P097_.Subs[i], b24);

    // A hidden row is passed over, so after it is shown it takes these colours from the next
    // AdjColor.
    if (!P088_.Panel->isHidden()) {
        const QColor b27 = QTColor("27", "B"), f27 = QTColor("27", "F");
        for (int i : {0, 1, 7, 8}) SetBack(P088_.Subs[i], b27);
        for (QLabel* l : {w_.acct_.L62(), w_.acct_.L63(), w_.acct_.L65(), w_.acct_.L66()}) {
            SetBack(l, b27);
            SetFontColor(l, f27);
        }
    }
    // Last, because it replaces some of the general colours set above.
    AdjButtonColors();
}

void TQuickTradeLayout::AdjButtonColors()
{
    if (!Built_ || !Settings()) return;
    TdlgQuickTradeSettings* s = Settings();
    const QColor b16 = QTColor("16", "B"), b17 = QTColor("17", "B"), b18 = QTColor("18", "B"), b19 = QTColor("19", "B");
    const QColor f17 = QTColor("17", "F"), f18 = QTColor("18", "F"), f19 = QTColor("19", "F");
    // Whole rows take 17 first; the buy side (18) and the sell side (19) are then laid over single
    // sub-panels, so this order matters.
    for (QWidget* w : {P001_.Panel, P093_.Panel, P098_.Panel, P098_.Subs[4], P099_.Panel}) SetBack(w, b17);
    if (!w_.ctl_.btnDelAll()->isHidden()) SetFontColor(w_.ctl_.btnDelAll(), f17);
    for (QWidget* w : {P098_.Subs[1], P098_.Subs[2], P093_.Subs[3]}) SetBack(w, b18);
    for (QWidget* w : {P098_.Subs[6], P098_.Subs[7], P093_.Subs[5]}) SetBack(w, b19);
    // Only the touch strategy colours these two as buy and sell. Under the others 不清價格 sits in
    // Subs[6], on the general ground.
    const bool touch = w_.ctl_.rgLaw()->ItemIndex() == kLawTouch;
    SetBack(P093_.Subs[2], touch ? b18 : b16);
    SetBack(P093_.Subs[6], touch ? b19 : b16);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.ctl_.btnTouchDelB(), w_.ctl_.btnDelB(), w_.ctl_.btnPriceTouchBuy(), w_.ctl_.plb43(), plb02_,
                                                      plb03_, plb32_, plb33_})
        SetFontColor(w, f18);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.ctl_.btnDelS(), w_.ctl_.btnTouchDelS(), w_.ctl_.plb45(), w_.ctl_.btnPriceTouchSell(), plb05_,
                                                      plb06_, plb35_, plb36_})
        SetFontColor(w, f19);
    // MktPos picks which of the two rows is coloured as the market row: 0 takes P001_, anything
    // else P099_. The sub-panels of the other row are not touched below.
    const bool lower = s->MktPos() != 0;
    const TRow& mkt = lower ? P099_ : P001_;
    const int en = s->MktEn();
    // MktEn 0 turns on both kinds, 1 market only, 2 range only. Range also needs omFtr, so 0 in
    // another mode colours the market pair and leaves the range pair on the general ground.
    const bool range = (en == 0 || en == 2) && w_.core_.QTOdrMkt() == omFtr;
    const bool market = en == 0 || en == 1;
    SetBack(mkt.Subs[2], range ? b18 : b16);
    SetBack(mkt.Subs[6], range ? b19 : b16);
    SetBack(mkt.Subs[3], market ? b18 : b16);
    SetBack(mkt.Subs[5], market ? b19 : b16);
}
