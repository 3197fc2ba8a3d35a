// TfrmQuickTrade: the rows of controls around the ladder and where they
// stack, colours, fonts, row heights and column widths from the settings,
// the multi-order panel, the buttons' states, the window's widths and its
// resizing, the right panel, the product button and the product tabs.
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
#include "gateway/GatewayServices.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/ladder/QuickTradeLayoutCalc.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/ShellServices.h"
#include "shell/settings/SiteSettings.h"

namespace {

constexpr int kRPanelWidth = 170;
constexpr int kToolRowHeight = 26;
constexpr int kAccRowHeight = 30;
constexpr int kSummaryHeight = 40;
constexpr int kQtyBarHeight = 25;
constexpr int kQtyBarWide = 264;
constexpr int kQtyBarNarrow = 265;
constexpr int kQtyButtonWide = 31;
constexpr int kQtyCButtonWide = 26;
constexpr int kQtyLabelWide = 82;
constexpr int kQtyLabelNarrow = 40;
constexpr int kAccComboWide = 143;
constexpr int kMulOrdsSpecialHeight = 24;
constexpr int kMulOrdsHeight = 73;
constexpr int kStopLossHeight = 44;
constexpr int kWideAccPanel = 300;
constexpr int kSG01TickCol = 3;
constexpr int kSG01ChangeCol = 5;
constexpr int kSG01TickWidth = 40;
constexpr int kSG01ChangeWidth = 50;
// Rows get positions from here on so the bottom stack keeps its order.
constexpr int kBottomOrderBase = 100000;
// Picture 99: captions instead of pictures.
constexpr int kNoPicture = 99;

// The product tabs: 1-5, 選1-選5, 庫, 庫2, 暫.
constexpr int kTabCount = 13;

const char* const kTimeSubtotal = "小計";
const char* const kCentreOn = "√置中";
const char* const kCentreOff = "ㄨ置中";
const char* const kBuyHeader = "委買";
const char* const kSellHeader = "委賣";
const char* const kBuyDelHeader = "委買(刪)";
const char* const kSellDelHeader = "委賣(刪)";
const char* const kMulOrdsSpecial = "特殊鋪價下單";
const char* const kMulOrdsPlain = "啟用鋪價下單";
const char* const kTouchDel = "觸全刪";
const char* const kDelAll = "全刪";

TdlgQuickTradeSettings* Settings() { return dlgQuickTradeSettings(); }

bool Logined()
{
    IComuShell* shell = GatewayServices().ComuShell.Get();
    return shell && shell->Logined();
}

QColor QTColor(const char* id, const char* kind)
{
    TdlgQuickTradeSettings* s = Settings();
    if (!s) return QColor();
    return ToQColor(s->GetQTColor(QString::fromLatin1(id), QString::fromLatin1(kind)));
}

void SetBack(QWidget* w, const QColor& c)
{
    if (!w || !c.isValid()) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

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
    if (f.pointSize() == points) return;
    f.setPointSize(points);
    w->setFont(f);
}

QFont FromStored(const TFont& t)
{
    // Asked for by its stored name: fontconfig stands in a face that is missing.
    QFont f(t.Name);
    if (t.Size > 0) f.setPointSize(t.Size);
    f.setBold(t.Bold);
    f.setItalic(t.Italic);
    f.setUnderline(t.Underline);
    f.setStrikeOut(t.StrikeOut);
    return f;
}

// Our own pictures of the button image list: 0 cancel, 1 market buy,
// 2 market sell, 3 range buy, 4 range sell; also 2 and 3 for the right
// panel's switch (panel hidden, shown).
QIcon ButtonPicture(int index)
{
    constexpr int kSize = 16;
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor buy(200, 0, 0), sell(0, 0, 200);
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

// The form's own resize and the product button's right press, without
// overriding the form's handlers.
class TLayoutFilter : public QObject {
public:
    TLayoutFilter(QObject* parent, QObject* form, std::function<void()> resized,
                  std::function<void(Qt::MouseButton)> pressed)
        : QObject(parent), form_(form), resized_(std::move(resized)), pressed_(std::move(pressed))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Shown for the first time the controls have their sizes: a resize too.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == form_) resized_();
        if (event->type() == QEvent::MouseButtonPress && watched != form_)
            pressed_(static_cast<QMouseEvent*>(event)->button());
        return QObject::eventFilter(watched, event);
    }

private:
    QObject* form_;
    std::function<void()> resized_;
    std::function<void(Qt::MouseButton)> pressed_;
};

void CollectWidgets(QLayout* layout, QList<QWidget*>& out)
{
    if (!layout) return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) out << w;
        else if (QLayout* sub = item->layout()) CollectWidgets(sub, out);
    }
}

using TRow = TQuickTradeLayout::TRow;

// Each ladder column's widest text with its margin and line, and the
// longest price (in characters) of the rungs.
TColWidths CellTextWidths(const TQuickTradeCore& core, const QFontMetrics& fm, int& longestPrice)
{
    const int line = core.Style.EnNoFrame ? 0 : 1;
    TColWidths text{};
    longestPrice = 0;
    const int rows = core.gridX.RowCount();
    for (int c = 0; c < kLadderCols; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r) {
            const QString t = core.gridX.Cells(c, r);
            if (t.isEmpty()) continue;
            widest = std::max(widest, fm.horizontalAdvance(t));
            if (c == lcPrice && r >= kFirstRungRow && r < rows - 1) longestPrice = std::max(longestPrice, int(t.size()));
        }
        text[size_t(c)] = widest + 10 + line;
    }
    return text;
}

// The room a push button needs to show text whole in font f: the widest
// line with the style's margin and frame, without the least width some
// styles give every button with a caption.
int ButtonTextNeed(const QPushButton* b, const QString& text, const QFont& f)
{
    const QFontMetrics fm(f);
    int w = 0;
    for (const QString& line : QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")).split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    if (!b->icon().isNull()) w += b->iconSize().width() + 4;
    const QStyle* s = b->style();
    return w + s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) + 2 * s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
}

int LabelTextNeed(const QLabel* l, const QFont& f)
{
    return QFontMetrics(f).horizontalAdvance(l->text()) + 2 * l->margin() + 2 * l->frameWidth();
}

} // namespace

namespace {

QWidget* NewPanel(QWidget* parent, const QString& name, QList<QWidget*>& panels)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    panels << w;
    return w;
}

// Moves w into parent (and its layout, when given), keeping whether it was hidden.
void Place(QWidget* w, QWidget* parent, QBoxLayout* layout = nullptr, int stretch = 0)
{
    if (!w) return;
    const bool hidden = w->isHidden();
    if (w->parentWidget() != parent) w->setParent(parent);
    if (layout) layout->addWidget(w, stretch);
    w->setVisible(!hidden);
}

QHBoxLayout* Row(QWidget* w, int spacing = 1)
{
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout* Column(QWidget* w, int spacing = 0)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// A row of count sub-panels named prefix + 0..count-1; a control goes into
// the sub-panel of its index.
TRow NewRow(QWidget* parent, const QString& name, const QString& prefix, int count,
            std::initializer_list<std::pair<int, QWidget*>> controls, QList<QWidget*>& panels)
{
    TRow row;
    row.Panel = NewPanel(parent, name, panels);
    for (int i = 0; i < count; ++i) {
        QWidget* sub = NewPanel(row.Panel, prefix + QString::number(i), panels);
        Row(sub, 0);
        row.Subs << sub;
    }
    for (const auto& [index, control] : controls) Place(control, row.Subs[index], static_cast<QBoxLayout*>(row.Subs[index]->layout()), 1);
    return row;
}

QLabel* RowLabel(const QString& name, const QString& text = QString())
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    return l;
}

} // namespace

void TQuickTradeLayout::BuildLayout()
{
    Built = true;
    TQuickTradeLayout& L = *this;
    QList<QWidget*>& panels = L.panels;

    // What the plain arrangement placed; whatever is not placed below ends in a last row.
    QList<QWidget*> before;
    CollectWidgets(w_.layout(), before);
    for (QWidget* w : {plRPanel, w_.ctl_.plM003, w_.ctl_.plM004})
        if (w) {
            CollectWidgets(w->layout(), before);
            delete w->layout();
        }
    delete w_.layout();

    // ---- Market-button, cancel, price-entry, derived and label rows ----
    const auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(DispStr(QString::fromUtf8(caption)), &w_);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    L.plb02 = button("市範買", "plb02");
    L.plb03 = w_.ctl_.btnMktBuy;
    L.plb04 = button("置中", "plb04");
    L.plb05 = w_.ctl_.btnMktSell;
    L.plb06 = button("市範賣", "plb06");
    L.plb03->setObjectName(QStringLiteral("plb03"));
    L.plb05->setObjectName(QStringLiteral("plb05"));
    L.plb32 = button("市範買", "plb32");
    L.plb33 = button("市價買", "plb33");
    L.plb34 = button("置中", "plb34");
    L.plb35 = button("市價賣", "plb35");
    L.plb36 = button("市範賣", "plb36");
    // Tag 0: at the market; 1: within the price range.
    for (QPushButton* b : {L.plb02, L.plb06, L.plb32, L.plb36}) b->setProperty("tag", 1);
    for (QPushButton* b : {L.plb03, L.plb05, L.plb33, L.plb35}) b->setProperty("tag", 0);
    for (QPushButton* b : {L.plb02, L.plb32, L.plb33})
        connect(b, &QPushButton::clicked, &w_, [this, b] { w_.btnMktPriceBuyClick(b); });
    for (QPushButton* b : {L.plb06, L.plb35, L.plb36})
        connect(b, &QPushButton::clicked, &w_, [this, b] { w_.btnMktPriceSellClick(b); });
    for (QPushButton* b : {L.plb04, L.plb34}) connect(b, &QPushButton::clicked, this, &TQuickTradeLayout::CentringClick);
    disconnect(plClient, &QPushButton::clicked, nullptr, nullptr);
    connect(plClient, &QPushButton::clicked, this, &TQuickTradeLayout::CentringClick);
    plClient->setObjectName(QStringLiteral("plClient"));

    L.plb64 = w_.findChild<QLabel*>(QStringLiteral("plb64"));
    if (!L.plb64) L.plb64 = RowLabel(QStringLiteral("plb64"), DispStr(QStringLiteral("衍生一檔")));
    L.Ll12 = RowLabel(QStringLiteral("Ll12"));
    L.Ll13 = RowLabel(QStringLiteral("Ll13"));
    ll14->setObjectName(QStringLiteral("Ll14"));
    ll14->setAlignment(Qt::AlignCenter);
    L.Ll15 = RowLabel(QStringLiteral("Ll15"));
    L.Ll16 = RowLabel(QStringLiteral("Ll16"));

    L.pnlLeftMain = NewPanel(&w_, QStringLiteral("pnlLeftMain"), panels);
    QWidget* left = L.pnlLeftMain;
    L.P001 = NewRow(left, QStringLiteral("P001"), QStringLiteral("pl3"), 9,
                    {{2, L.plb32}, {3, L.plb33}, {4, L.plb34}, {5, L.plb35}, {6, L.plb36}}, panels);
    L.P099 = NewRow(left, QStringLiteral("P099"), QStringLiteral("pl0"), 9,
                    {{2, L.plb02}, {3, L.plb03}, {4, L.plb04}, {5, L.plb05}, {6, L.plb06}}, panels);
    L.P098 = NewRow(left, QStringLiteral("P098"), QStringLiteral("pl2"), 9,
                    {{1, w_.ctl_.btnTouchDelB}, {2, w_.ctl_.btnDelB}, {4, w_.ctl_.btnDelAll}, {6, w_.ctl_.btnDelS}, {7, w_.ctl_.btnTouchDelS}}, panels);
    L.P093 = NewRow(left, QStringLiteral("P093"), QStringLiteral("pl4"), 8,
                    {{2, w_.ctl_.btnPriceTouchBuy}, {3, w_.ctl_.plb43}, {4, w_.ctl_.ePrc}, {5, w_.ctl_.plb45}, {6, w_.ctl_.btnPriceTouchSell}}, panels);
    L.pl47 = L.P093.Subs[7];
    Place(w_.ctl_.cbPrc, L.P093.Subs[6], static_cast<QBoxLayout*>(L.P093.Subs[6]->layout()), 1);
    L.P088 = NewRow(left, QStringLiteral("P088"), QStringLiteral("pl6"), 9,
                    {{2, w_.acct_.L62}, {3, w_.acct_.L63}, {4, L.plb64}, {5, w_.acct_.L65}, {6, w_.acct_.L66}}, panels);
    L.P097 = NewRow(left, QStringLiteral("P097"), QStringLiteral("pl1"), 9,
                    {{2, L.Ll12}, {3, L.Ll13}, {4, ll14}, {5, L.Ll15}, {6, L.Ll16}}, panels);
    w_.ctl_.ePrc->setMinimumWidth(0);
    w_.ctl_.ePrc->setMaximumWidth(QWIDGETSIZE_MAX);

    // The tool row.
    L.P002 = NewPanel(left, QStringLiteral("P002"), panels);
    auto* tool = Row(L.P002);
    L.L_AllDel = NewPanel(L.P002, QStringLiteral("L_AllDel"), panels);
    auto* allDel = Row(L.L_AllDel);
    Place(plClient, L.P002, tool);
    Place(w_.acct_.btnTopQT, L.P002, tool);
    Place(w_.vols_->btnErr(), L.P002, tool);
    Place(w_.ctl_.btnAllDel, L.L_AllDel, allDel);
    tool->addWidget(L.L_AllDel);
    Place(w_.acct_.P_CallPrice, L.P002, tool, 1);
    tool->addStretch();
    w_.acct_.P_CallPrice->setObjectName(QStringLiteral("P_CallPrice"));

    w_.ctl_.p089->setObjectName(QStringLiteral("P089"));
    Place(w_.ctl_.p089, left);
    w_.acct_.P096->setObjectName(QStringLiteral("P096"));
    Place(w_.acct_.P096, left);

    // ---- The top: product, stock id, months, copy and the panel switches ----
    L.plTop = NewPanel(left, QStringLiteral("plTop"), panels);
    auto* top = Row(L.plTop, 2);
    btnFtrOpt->setObjectName(QStringLiteral("btnFtrOpt"));
    Place(btnFtrOpt, L.plTop, top, 1);
    L.plFtrC = RowLabel(QStringLiteral("plFtrC"), DispStr(QStringLiteral("期")));
    Place(L.plFtrC, L.plTop, top);
    L.plStkInput = NewPanel(L.plTop, QStringLiteral("plStkInput"), panels);
    Place(w_.acct_.edtStkId, L.plStkInput, Row(L.plStkInput));
    top->addWidget(L.plStkInput);
    L.pMFtr = NewPanel(L.plTop, QStringLiteral("pMFtr"), panels);
    Place(w_.acct_.cbxMFtr, L.pMFtr, Row(L.pMFtr));
    top->addWidget(L.pMFtr);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.acct_.btnCopy, w_.acct_.btnXPL, w_.btnQTDemo_, w_.ctl_.btnUpPanel}) Place(w, L.plTop, top);
    L.btnRPanel = new QPushButton(L.plTop);
    L.btnRPanel->setObjectName(QStringLiteral("btnRPanel"));
    L.btnRPanel->setProperty("tag", 0);
    L.btnRPanel->setIcon(ButtonPicture(2));
    top->addWidget(L.btnRPanel);
    connect(L.btnRPanel, &QPushButton::clicked, this, &TQuickTradeLayout::btnRPanelClick);
    connect(btnFtrOpt, &QPushButton::clicked, this, &TQuickTradeLayout::btnFtrOptClick);

    // ---- The quantity area ----
    L.plM00 = NewPanel(left, QStringLiteral("plM00"), panels);
    auto* m00 = Column(L.plM00);
    Place(w_.acct_.plAcc, L.plM00, m00);
    if (!w_.acct_.plAcc->layout()) Row(w_.acct_.plAcc);
    if (w_.acct_.cbxAccs->parentWidget() != w_.acct_.plAcc) Place(w_.acct_.cbxAccs, w_.acct_.plAcc, static_cast<QBoxLayout*>(w_.acct_.plAcc->layout()));
    L.plM002 = NewPanel(L.plM00, QStringLiteral("plM002"), panels);
    Place(w_.sg01_, L.plM002, Column(L.plM002), 1);
    m00->addWidget(L.plM002);
    Place(w_.ctl_.plM003, L.plM00, m00);
    Place(w_.ctl_.plM004, L.plM00, m00);
    L.plQtyMain = NewPanel(w_.ctl_.plM003, QStringLiteral("plQtyMain"), panels);
    Column(w_.ctl_.plM003)->addWidget(L.plQtyMain);
    L.plQTY = NewPanel(L.plQtyMain, QStringLiteral("plQTY"), panels);
    L.PQty = NewPanel(L.plQTY, QStringLiteral("PQty"), panels);
    w_.ctl_.pQty->setObjectName(QStringLiteral("L_001"));
    Place(w_.ctl_.pQty, L.PQty);
    Place(w_.ctl_.edtQty, L.PQty);
    w_.ctl_.edtQty->setMinimumWidth(0);
    w_.ctl_.edtQty->setMaximumWidth(QWIDGETSIZE_MAX);
    for (int n = 0; n < 5; ++n) Place(w_.ctl_.btnQty[n], L.plQTY);
    Place(w_.ctl_.btnQty6, L.plQTY);
    Place(w_.ctl_.btnQtyC, L.plQTY);
    Place(w_.acct_.b001, L.plQTY);
    L.plQty2 = NewPanel(w_.ctl_.plM004, QStringLiteral("plQty2"), panels);
    Column(w_.ctl_.plM004)->addWidget(L.plQty2);
    L.PQty1 = RowLabel(QStringLiteral("PQty1"));
    Place(L.PQty1, L.plQty2);
    for (int n = 10; n < 20; ++n) Place(w_.ctl_.btnQty[n], L.plQty2);
    for (QWidget* w : {w_.ctl_.plM003, w_.ctl_.plM004}) w->setFixedHeight(kQtyBarHeight);
    w_.acct_.plAcc->setFixedHeight(kAccRowHeight);
    L.plM002->setFixedHeight(kSummaryHeight);

    // ---- Account panels ----
    L.PAccStkInfo = NewPanel(left, QStringLiteral("PAccStkInfo"), panels);
    auto* acc = Column(L.PAccStkInfo);
    Place(w_.acct_.PnlXPL00_GB, L.PAccStkInfo, acc);
    w_.acct_.PnlXPL00_GB->setObjectName(QStringLiteral("PnlXPL00_GB"));

    // ---- The left column: quantity area, account panels, rows, ladder ----
    L.leftBox = Column(left);
    L.leftBox->addWidget(L.plTop);
    L.leftBox->addWidget(L.plM00);
    L.leftBox->addWidget(L.PAccStkInfo);
    L.above = new QVBoxLayout;
    L.above->setContentsMargins(0, 0, 0, 0);
    L.above->setSpacing(0);
    L.leftBox->addLayout(L.above);
    Place(w_.gridX_, left, L.leftBox, 1);
    L.leftBox->addWidget(L.P097.Panel);
    L.below = new QVBoxLayout;
    L.below->setContentsMargins(0, 0, 0, 0);
    L.below->setSpacing(0);
    L.leftBox->addLayout(L.below);
    L.leftovers = NewPanel(left, QStringLiteral("plOthers"), panels);
    Row(L.leftovers, 2);
    L.leftBox->addWidget(L.leftovers);
    // A plain frame line of one pixel: the rows' sub-panels line up with the columns.
    w_.gridX_->setFrameShape(QFrame::Box);
    w_.gridX_->setLineWidth(1);
    w_.gridX_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // ---- The right panel ----
    Place(plRPanel, &w_);
    plRPanel->setObjectName(QStringLiteral("plRPanel"));
    plRPanel->setFixedWidth(kRPanelWidth);
    // In a window too short for it the panel scrolls: its buttons keep their
    // size and place; as tall as it needs, it lays out as before.
    auto* scroll = new QScrollArea(plRPanel);
    scroll->setObjectName(QStringLiteral("sbRPanel"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    Column(plRPanel)->addWidget(scroll);
    plRBody = new QWidget;
    plRBody->setObjectName(QStringLiteral("plRBody"));
    auto* right = Column(plRBody, 1);
    // Its width is the panel's, however wide its controls would like to be.
    right->setSizeConstraint(QLayout::SetNoConstraint);
    plRBody->setMinimumWidth(1);
    // The product buttons and their tabs, made with the buttons.
    L.plQTList = plRPanel->findChild<QWidget*>(QStringLiteral("plQTList"), Qt::FindDirectChildrenOnly);
    L.ts001 = w_.acct_.ts001;
    L.ts001->setObjectName(QStringLiteral("ts001"));
    L.plQTList->setAutoFillBackground(true);
    panels << L.plQTList;
    right->addWidget(L.plQTList, 1);
    const auto panel = [&](const QString& name, std::initializer_list<QWidget*> content) {
        QWidget* p = NewPanel(plRPanel, name, panels);
        auto* l = Column(p, 1);
        for (QWidget* w : content) Place(w, p, l);
        right->addWidget(p);
        return p;
    };
    L.pFtrType = panel(QStringLiteral("pFtrType"), {w_.ctl_.rgOdrLimit, w_.ctl_.rgOpenCode, w_.ctl_.rgOType, w_.ctl_.rgLaw});
    L.pMulOrds = panel(QStringLiteral("pMulOrds"), {w_.ctl_.cbxMulOrds, w_.ctl_.sedtMulPriceLevels, w_.ctl_.sedtMulQty});
    L.pt001_1 = panel(QStringLiteral("pt001_1"), {w_.ctl_.rgTouchMode});
    L.pt001 = panel(QStringLiteral("pt001"), {w_.ctl_.rgTouchDel});
    L.pt011 = panel(QStringLiteral("pt011"), {w_.ctl_.cbOCO});
    L.pt012 = panel(QStringLiteral("pt012"), {w_.ctl_.cbxStopLoss});
    L.pt002 = panel(QStringLiteral("pt002"), {w_.ctl_.sedtStopLossTick, w_.ctl_.rgStopLossMove});
    L.pt013 = panel(QStringLiteral("pt013"), {w_.ctl_.cbxTakeProfit});
    L.pt003 = panel(QStringLiteral("pt003"), {w_.ctl_.sedtTakeProfitTick});
    L.pnl_OCO2 = panel(QStringLiteral("pnl_OCO2"), {w_.ctl_.cbOCO2, w_.ctl_.sedtStopLossTick2, w_.ctl_.sedtTakeProfitTick2});
    L.pnl_LawSync = panel(QStringLiteral("pnl_LawSync"), {w_.ctl_.btnLawSync});
    // 無淨部位 keeps its room when hidden: the panels below do not w_.move up.
    QSizePolicy keep = L.pt001->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    L.pt001->setSizePolicy(keep);
    for (QWidget* w : {L.pt002, L.pt003}) w->setFixedHeight(kStopLossHeight);
    scroll->setWidget(plRBody);

    auto* root = new QHBoxLayout(&w_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The window may be made narrower than its controls: the columns follow.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->addWidget(left, 1);
    root->addWidget(plRPanel);

    // What nobody placed stays reachable in a last row.
    auto* others = static_cast<QBoxLayout*>(L.leftovers->layout());
    for (QWidget* w : before)
        if (w && w != L.leftovers && !L.pnlLeftMain->isAncestorOf(w) && !plRPanel->isAncestorOf(w)
            && w != plRPanel)
            Place(w, L.leftovers, others);
    L.leftovers->setVisible(others->count() > 0);

    // SG01's headers in the display language, the tick and change columns narrower.
    for (int c = 0; c < kSG01SideCol; ++c) w_.core_.SG01.SetCellEx(c, 0, w_.core_.SG01.Cells(c, 0));
    w_.sg01_->setColumnWidth(kSG01TickCol, kSG01TickWidth);
    w_.sg01_->setColumnWidth(kSG01ChangeCol, kSG01ChangeWidth);

    auto* filter = new TLayoutFilter(
        this, &w_,
        [this] {
            if (!w_.core_.ResizeOpen()) {
                // Not yet laid out to its width (no product bound): the
                // quantity bar (with its label), the columns and the rows
                // over them still follow the width it opened at.
                if (!w_.isVisible()) return;
                if (QLayout* l = w_.layout()) l->activate();
                leftBox->activate();
                FitColWidths();
                LayoutQtyBars();
                PlaceRows();
                return;
            }
            FormCanResize(w_.width());
            SetWidth();
        },
        [this](Qt::MouseButton b) { btnFtrOptMouseDown(b); });
    w_.installEventFilter(filter);
    btnFtrOpt->installEventFilter(filter);
    connect(&w_.core_, &TQuickTradeCore::Bound, &w_, [this] {
        const bool laidOut = w_.core_.ResizeOpen();
        if (laidOut) {
            w_.AdjMulOrds();
            w_.AdjStyle();
            w_.AdjFormWidth(nullptr);
        }
        w_.UpdateButtons(0);
        // A window from the menu opens a sixth of the screen wide, which cuts
        // the price and the side columns of most products: the first product
        // widens it to what its columns need. A narrower w_.width chosen later
        // stays (the columns shrink with it).
        if (!sizeGiven && !widenedForProduct && w_.isVisible() && w_.core_.Quote()) {
            widenedForProduct = true;
            if (!laidOut) w_.AdjFormWidth(nullptr);
            WidenToColumns();
        }
        w_.SetResizeOpen(true);
    });
    connect(w_.ctl_.rgLaw, &TRadioGroup::Clicked, &w_, [this] { AdjButtonColors(); });
    // Centring takes the scroll bar away, and with it part of the narrowest w_.width.
    connect(&w_.core_, &TQuickTradeCore::CentringChanged, &w_, [this] {
        if (w_.core_.ResizeOpen()) w_.SetResizeOpen(true);
    });

    w_.AdjStyle();
    w_.AdjMulOrds();
    w_.AdjFormWidth(nullptr);
    w_.UpdateButtons(0);
}

// ---- Rows above and below the ladder ----------------------------------------------------------

QWidget* TfrmQuickTrade::LayoutPanel(const QString& name) const
{
    if (objectName() == name) return const_cast<TfrmQuickTrade*>(this);
    if (lay_.Built && name == u"ts001") return lay_.ts001;
    return findChild<QWidget*>(name);
}

QList<QWidget*> TfrmQuickTrade::RowsAboveLadder() const { return lay_.Built ? lay_.aboveRows : QList<QWidget*>(); }

QList<QWidget*> TfrmQuickTrade::RowsBelowLadder() const { return lay_.Built ? lay_.belowRows : QList<QWidget*>(); }

int TQuickTradeLayout::GetTabIndex(const QString& s1) const
{
    std::vector<bool> visible;
    for (int i = 0; Built && i < ts001->count(); ++i) visible.push_back(ts001->isTabVisible(i));
    return TabIndexOfPosition(s1, visible);
}

int TQuickTradeLayout::GetTabIndex(int i1) const
{
    std::vector<bool> visible;
    for (int i = 0; Built && i < ts001->count(); ++i) visible.push_back(ts001->isTabVisible(i));
    return TabPositionOf(i1, visible);
}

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
    ctl_.p089->setVisible(pos.MPricePos != 0);
    acct_.P_CallPrice->setVisible(core_.CallPriceShown());
    L.P088.Panel->setVisible((pos.DerPos == 1 || pos.DerPos == 2) && core_.Ftr());
    L.pMFtr->setVisible(s->GetEnMFtr());
    acct_.P096->setVisible(pos.TimePos != 0);

    // 4, 5. The stacks above and below the ladder, from the top.
    const auto rowWidget = [&](TLayoutRow r) -> QWidget* {
        switch (r) {
        case lrP089: return ctl_.p089;
        case lrP096: return acct_.P096;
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
        QPushButton* b = ctl_.btnQty[n];
        if (!b) continue;
        if (b->isHidden() == shown[n]) b->setVisible(shown[n]);
        if (s->ChkQTY) b->setText(s->DialogText(QStringLiteral("Qty%1").arg(n < 5 ? n + 1 : n)));
    }
    if (ctl_.btnQty6->isHidden() == s->GetCQty6()) ctl_.btnQty6->setVisible(s->GetCQty6());
    if (ctl_.btnQtyC->isHidden() == s->GetCQtyC()) ctl_.btnQtyC->setVisible(s->GetCQtyC());

    // 8. Tabs, then their positions follow the visible ones.
    const bool tabs[kTabCount] = {true,           s->GetSel2(),  s->GetSel3(),  s->GetSel4(),  s->GetSel5(),
                                  s->GetSel10(),  s->GetSel14(), s->GetSel15(), s->GetSel16(), s->GetSel17(),
                                  s->GetSel11(),  s->GetSel12(), s->GetSel13()};
    for (int i = 1; i < kTabCount; ++i)
        if (L.ts001->isTabVisible(i) != tabs[i]) L.ts001->setTabVisible(i, tabs[i]);
    for (int i = 0; i < kTabCount; ++i) L.ts001->setTabData(i, lay_.GetTabIndex(i));

    // 9. Cancel buttons.
    ctl_.btnTouchDelB->setText(DispStr(QString::fromUtf8(kTouchDel)));
    ctl_.btnTouchDelS->setText(DispStr(QString::fromUtf8(kTouchDel)));
    ctl_.btnDelAll->setText(QString::fromUtf8(kDelAll));
    ctl_.btnDelAll->setVisible(s->GetEnableADel());
    L.pnl_LawSync->setVisible(s->GetEnLawSync());
    ctl_.btnLawSync->setVisible(s->GetEnLawSync());

    // 10. Strategy panels.
    const int law = ctl_.rgLaw->ItemIndex();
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

void TQuickTradeLayout::ApplyButtonImages()
{
    TQuickTradeLayout& L = *this;
    const bool img = w_.core_.Style.EnBtnImg;
    struct TPicture {
        QPushButton* Button;
        int Index;
    };
    const TPicture pictures[] = {
        {L.plb02, 3}, {L.plb32, 3}, {L.plb03, 1}, {L.plb33, 1}, {L.plb05, 2},          {L.plb35, 2},
        {L.plb06, 4}, {L.plb36, 4}, {w_.ctl_.btnTouchDelB, 0}, {w_.ctl_.btnDelB, 0}, {w_.ctl_.btnDelAll, 0}, {w_.ctl_.btnDelS, 0},
        {w_.ctl_.btnTouchDelS, 0},
    };
    for (const TPicture& p : pictures) {
        const int index = img ? p.Index : kNoPicture;
        p.Button->setProperty("imageIndex", index);
        p.Button->setIcon(index == kNoPicture ? QIcon() : ButtonPicture(index));
    }
    if (img) plClient->setText(QString::fromUtf8(w_.core_.Centring() ? "√" : "ㄨ"));
    else plClient->setText(DispStr(QString::fromUtf8(w_.core_.Centring() ? kCentreOn : kCentreOff)));
}

void TQuickTradeLayout::CentringClick()
{
    w_.core_.plb04Click();
    // The click's own caption, in the pictures' form when they show.
    if (w_.core_.Style.EnBtnImg) plClient->setText(QString::fromUtf8(w_.core_.Centring() ? "√" : "ㄨ"));
    else plClient->setText(w_.core_.plClientCaption);
    w_.gridX_->setVerticalScrollBarPolicy(w_.core_.Centring() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    FitColWidths();
    PlaceRows();
}

// ---- Colours ----------------------------------------------------------------------------------

void TQuickTradeLayout::AdjColor()
{
    if (!Built || !Settings()) return;
    TQuickTradeLayout& L = *this;
    const QColor b16 = QTColor("16", "B"), f16 = QTColor("16", "F");
    for (QWidget* w : L.panels) SetBack(w, b16);
    for (QWidget* w : {static_cast<QWidget*>(plRPanel), static_cast<QWidget*>(w_.acct_.plAcc), w_.ctl_.plM003, w_.ctl_.plM004,
                       static_cast<QWidget*>(w_.acct_.P096), w_.acct_.P_CallPrice, static_cast<QWidget*>(w_.ctl_.cbPrc),
                       static_cast<QWidget*>(w_.ctl_.p089), static_cast<QWidget*>(L.ts001)})
        SetBack(w, b16);
    QWidget* font16[] = {w_.ctl_.p089, w_.ctl_.pQty, w_.acct_.L_StkPrice, L.plb64, w_.ctl_.plb43, w_.ctl_.plb45, w_.ctl_.btnPriceTouchBuy, w_.ctl_.btnPriceTouchSell,
                         w_.ctl_.cbPrc, w_.ctl_.rgOdrLimit, w_.ctl_.rgOpenCode, w_.ctl_.rgLaw, w_.ctl_.rgTouchDel, w_.ctl_.rgTouchMode, w_.ctl_.cbxMulOrds,
                         w_.ctl_.cbxStopLoss, w_.ctl_.cbOCO, w_.ctl_.sedtStopLossTick, w_.ctl_.rgStopLossMove, w_.ctl_.cbxTakeProfit,
                         w_.ctl_.sedtTakeProfitTick, L.plFtrC, btnFtrOpt, w_.acct_.btnCopy, plClient, w_.ctl_.btnAllDel, w_.acct_.lbMPrice};
    for (QWidget* w : font16) SetFontColor(w, f16);
    // The tab set marks its selected tab a shade off its background.
    const TColor tabBack = Settings()->GetQTColor(QStringLiteral("16"), QStringLiteral("B"));
    QPalette tp = L.ts001->palette();
    tp.setColor(QPalette::Highlight, ToQColor(TabSelectedColor(tabBack)));
    L.ts001->setPalette(tp);
    L.ts001->setProperty("selectedColor", QVariant::fromValue(qlonglong(TabSelectedColor(tabBack))));

    // Account panels.
    const QColor b08 = QTColor("08", "B"), f08 = QTColor("08", "F");
    SetBack(w_.acct_.PnlXPL00_GB, b08);
    for (QLabel* l : w_.acct_.PnlXPL00_GB->findChildren<QLabel*>()) {
        SetBack(l, b08);
        SetFontColor(l, f08);
    }
    SetFontColor(w_.acct_.btnXPL, f08);
    SetBack(L.PAccStkInfo, QTColor("13", "B"));

    SetBack(w_.acct_.P_CallPrice, QTColor("25", "B"));
    SetBack(w_.acct_.L_StkPrice, QTColor("25", "B"));
    SetFontColor(w_.acct_.L_StkPrice, QTColor("25", "F"));

    // The ladder.
    const QColor b24 = QTColor("24", "B"), f24 = QTColor("24", "F");
    SetBack(w_.gridX_, b24);
    SetBack(w_.gridX_->viewport(), b24);
    SetFontColor(w_.gridX_, f24);

    // The label row under the ladder.
    const std::pair<QWidget*, const char*> labels[] = {{L.P097.Subs[2], "11"}, {L.P097.Subs[3], "01"},
                                                        {L.P097.Subs[4], "04"}, {L.P097.Subs[5], "02"},
                                                        {L.P097.Subs[6], "12"}};
    const QLabel* texts[] = {L.Ll12, L.Ll13, ll14, L.Ll15, L.Ll16};
    for (int i = 0; i < 5; ++i) {
        SetBack(labels[i].first, QTColor(labels[i].second, "B"));
        SetBack(const_cast<QLabel*>(texts[i]), QTColor(labels[i].second, "B"));
        SetFontColor(const_cast<QLabel*>(texts[i]), QTColor(labels[i].second, "F"));
    }
    for (int i : {0, 1, 7, 8}) SetBack(L.P097.Subs[i], b24);

    if (!L.P088.Panel->isHidden()) {
        const QColor b27 = QTColor("27", "B"), f27 = QTColor("27", "F");
        for (int i : {0, 1, 7, 8}) SetBack(L.P088.Subs[i], b27);
        for (QLabel* l : {w_.acct_.L62, w_.acct_.L63, w_.acct_.L65, w_.acct_.L66}) {
            SetBack(l, b27);
            SetFontColor(l, f27);
        }
    }
    AdjButtonColors();
}

void TQuickTradeLayout::AdjButtonColors()
{
    if (!Built || !Settings()) return;
    TQuickTradeLayout& L = *this;
    TdlgQuickTradeSettings* s = Settings();
    const QColor b16 = QTColor("16", "B"), b17 = QTColor("17", "B"), b18 = QTColor("18", "B"), b19 = QTColor("19", "B");
    const QColor f17 = QTColor("17", "F"), f18 = QTColor("18", "F"), f19 = QTColor("19", "F");
    for (QWidget* w : {L.P001.Panel, L.P093.Panel, L.P098.Panel, L.P098.Subs[4], L.P099.Panel}) SetBack(w, b17);
    if (!w_.ctl_.btnDelAll->isHidden()) SetFontColor(w_.ctl_.btnDelAll, f17);
    for (QWidget* w : {L.P098.Subs[1], L.P098.Subs[2], L.P093.Subs[3]}) SetBack(w, b18);
    for (QWidget* w : {L.P098.Subs[6], L.P098.Subs[7], L.P093.Subs[5]}) SetBack(w, b19);
    const bool touch = w_.ctl_.rgLaw->ItemIndex() == kLawTouch;
    SetBack(L.P093.Subs[2], touch ? b18 : b16);
    SetBack(L.P093.Subs[6], touch ? b19 : b16);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.ctl_.btnTouchDelB, w_.ctl_.btnDelB, w_.ctl_.btnPriceTouchBuy, w_.ctl_.plb43, L.plb02,
                                                      L.plb03, L.plb32, L.plb33})
        SetFontColor(w, f18);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.ctl_.btnDelS, w_.ctl_.btnTouchDelS, w_.ctl_.plb45, w_.ctl_.btnPriceTouchSell, L.plb05,
                                                      L.plb06, L.plb35, L.plb36})
        SetFontColor(w, f19);
    const bool lower = s->MktPos() != 0;
    const TRow& mkt = lower ? L.P099 : L.P001;
    const int en = s->MktEn();
    const bool range = (en == 0 || en == 2) && w_.core_.QTOdrMkt() == omFtr;
    const bool market = en == 0 || en == 1;
    SetBack(mkt.Subs[2], range ? b18 : b16);
    SetBack(mkt.Subs[6], range ? b19 : b16);
    SetBack(mkt.Subs[3], market ? b18 : b16);
    SetBack(mkt.Subs[5], market ? b19 : b16);
}

// ---- Fonts, heights and column widths ---------------------------------------------------------

void TQuickTradeLayout::AdjColW(int aColW, int bColW)
{
    const int wide = std::max(w_.gridX_->columnWidth(aColW), w_.gridX_->columnWidth(bColW));
    w_.gridX_->setColumnWidth(aColW, wide);
    w_.gridX_->setColumnWidth(bColW, wide);
}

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
    for (QWidget* w : std::initializer_list<QWidget*>{ctl_.ePrc, ctl_.cbPrc, L.Ll12, L.Ll13, lay_.ll14, L.Ll15, L.Ll16})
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
        if (QWidget* w = acct_.PnlXPL00_GB->findChild<QWidget*>(QLatin1String(name))) w->setVisible(derivatives);
    const bool xpl = derivatives && s && s->GetXPL2();
    for (const char* name : {"PnlXPL02_0_Caption", "PnlXPL02_0_Text", "PnlXPL02_1_Caption", "PnlXPL02_1_Text"})
        if (QWidget* w = acct_.PnlXPL00_GB->findChild<QWidget*>(QLatin1String(name))) w->setVisible(xpl);

    // 4. Row heights.
    const bool enRG = s && s->GetEnRG();
    for (QWidget* w : {L.P001.Panel, L.P099.Panel}) w->setFixedHeight(enRG ? 0 : R + 5);
    for (QWidget* w : {L.P088.Panel, static_cast<QWidget*>(ctl_.p089), L.P093.Panel, acct_.P096, L.P098.Panel})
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
        ctl_.ePrc->setMaxLength(n);
        priceDigits = fm.horizontalAdvance(QString(n, u'9')) + 10;
    } else if (longestPrice == 0) {
        // No prices yet: two characters would cut every price typed before the binding's next layout.
        ctl_.ePrc->setMaxLength(32767);
    }
    const bool plusLess = s && s->GetEnPlusLess();
    const TColWidths w = LadderColWidths(text, s ? s->TickSharesDisp() : 0, priceDigits, plusLess);
    TColSwitches sw;
    sw.Law = ctl_.rgLaw->ItemIndex();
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
    ctl_.plM004->setVisible(s && s->ChkQty2());
    acct_.plAcc->setFixedHeight(kAccRowHeight);
    // A hidden second bar takes no room: counting it would leave a gap.
    L.plM00->setFixedHeight((acct_.plAcc->isHidden() ? 0 : kAccRowHeight) + (L.plM002->isHidden() ? 0 : kSummaryHeight)
                            + kQtyBarHeight + (ctl_.plM004->isHidden() ? 0 : kQtyBarHeight));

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
        ctl_.cbxMulOrds->setText(DispStr(QString::fromUtf8(kMulOrdsSpecial)));
    } else {
        const auto select = [](QComboBox* box, int value) {
            const int i = box->findText(QString::number(value));
            if (i >= 0) box->setCurrentIndex(i);
        };
        if (core_.QTOdrMkt() == omStk && s->GetStkMulOrds()) {
            show = true;
            select(ctl_.sedtMulPriceLevels, s->StkMulPriceLevels());
            select(ctl_.sedtMulQty, s->StkMulQty());
        } else if (core_.QTOdrMkt() == omFtr && s->GetFtrMulOrds()) {
            show = true;
            select(ctl_.sedtMulPriceLevels, s->FtrMulPriceLevels());
            select(ctl_.sedtMulQty, s->FtrMulQty());
        }
        L.pMulOrds->setFixedHeight(kMulOrdsHeight);
        ctl_.cbxMulOrds->setText(DispStr(QString::fromUtf8(kMulOrdsPlain)));
    }
    L.pMulOrds->setVisible(show);
    if (!show) ctl_.cbxMulOrds->setChecked(false);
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
    acct_.b001->setVisible(mkt == omFtr && s && s->GetEnF001());
    // 3. Stock-id entry and its 期 label.
    const bool stkInput = mkt == omStk || (mkt == omFtr && s && s->GetEnFtrStkID());
    L.plStkInput->setVisible(stkInput);
    L.plFtrC->setVisible(mkt == omFtr && stkInput);
    ctl_.plM004->setVisible(s && s->ChkQty2());
    if (s) ctl_.edtQty->setProperty("pageStep", s->QtyPg());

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

namespace {

int ScrollBarWidth(const QTableView* grid, bool centring)
{
    return centring ? 0 : grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
}

} // namespace

void TQuickTradeLayout::WidenToColumns()
{
    if (!w_.isVisible() || !w_.core_.Quote()) return;
    WidenTo(std::max(GetWidth(), TextWidth()));
}

void TQuickTradeLayout::WidenToTexts()
{
    if (w_.isVisible()) WidenTo(TextWidth());
}

void TQuickTradeLayout::WidenTo(int need)
{
    if (const QScreen* screen = w_.screen()) need = std::min(need, screen->availableGeometry().width());
    if (w_.width() < need) w_.resize(need, w_.height());
}

TColWidths TQuickTradeLayout::TextColWidths() const
{
    TdlgQuickTradeSettings* s = Settings();
    const QFontMetrics fm(w_.gridX_->font());
    int longestPrice = 0;
    const TColWidths text = CellTextWidths(w_.core_, fm, longestPrice);
    const int priceDigits =
        !P093.Panel->isHidden() && longestPrice > 0 ? fm.horizontalAdvance(QString(std::max(2, longestPrice), u'9')) + 10 : 0;
    TColWidths w = LadderColWidths(text, s ? s->TickSharesDisp() : 0, priceDigits, s && s->GetEnPlusLess());
    for (int c = 0; c < kLadderCols; ++c)
        if (w_.gridX_->isColumnHidden(c)) w[size_t(c)] = 0;
    return w;
}

int TQuickTradeLayout::TextWidth() const
{
    if (!Built) return 0;
    TdlgQuickTradeSettings* s = Settings();

    // The ladder: the columns as their texts make them, all widened alike
    // until each row button's caption (and 不清價格) fits over the columns it stands on.
    TColWidths cols = TextColWidths();
    const std::array<int, 9> ends = ColumnBoundaries(cols);
    QFont rowFont = plb04->font();
    rowFont.setPointSize(std::max(1, ButtonRowFontSize(cols[lcPrice])));
    double factor = 1;
    for (const auto& [row, count] : {std::pair{&P001, 9}, {&P099, 9}, {&P098, 9}, {&P093, 7}}) {
        if (row->Panel->isHidden()) continue;
        int x = 0;
        for (int i = 0; i < count && i < row->Subs.size(); ++i) {
            const int span = ends[size_t(i)] - x;
            x = ends[size_t(i)];
            if (span <= 0) continue;
            for (QPushButton* b : row->Subs[i]->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (!b->isHidden() && !b->text().isEmpty())
                    factor = std::max(factor, double(ButtonTextNeed(b, b->text(), rowFont)) / span);
            // 不清價格 keeps its own font.
            for (QCheckBox* b : row->Subs[i]->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
                if (!b->isHidden()) factor = std::max(factor, double(b->sizeHint().width()) / span);
        }
    }
    for (int& c : cols)
        if (c > 0) c = int(std::ceil(c * factor));
    TColSwitches sw;
    sw.Law = w_.ctl_.rgLaw->ItemIndex();
    sw.EnableGDel = s && s->GetEnableGDel();
    sw.EnPlusLess = s && s->GetEnPlusLess();
    sw.EnOdr = s && s->GetEnOdr();
    int left = FormWidthFor(cols, sw, ScrollBarWidth(w_.gridX_, w_.core_.Centring()), 0).Result;

    // The top bar: the product button's caption in the font its width gives,
    // beside what the other controls of the bar take.
    if (auto* bar = static_cast<QBoxLayout*>(plTop->layout())) {
        int others = 0, items = 0;
        for (int i = 0; i < bar->count(); ++i) {
            QWidget* c = bar->itemAt(i)->widget();
            if (!c || c->isHidden()) continue;
            ++items;
            if (c != btnFtrOpt) others += bar->itemAt(i)->sizeHint().width();
        }
        const bool custom = s && s->GetCustomTitleSize();
        const int customSize = s ? s->GetCustomTitleFSize() : 12;
        QFont f = btnFtrOpt->font();
        int caption = 0;
        for (int i = 0; i < 8; ++i) {
            f.setPointSize(std::max(1, ProductButtonFontSize(w_.core_.Ftr() != nullptr, caption, custom, customSize)));
            const int need = ButtonTextNeed(btnFtrOpt, btnFtrOpt->text(), f);
            if (need <= caption) break;
            caption = need;
        }
        caption = std::max(caption, btnFtrOpt->minimumSizeHint().width());
        const QMargins m = bar->contentsMargins();
        left = std::max(left, m.left() + m.right() + others + caption + bar->spacing() * std::max(0, items - 1));
    }

    // The quantity bar shows its label from its wide form on.
    bool qtyButtons = !w_.ctl_.btnQty6->isHidden() || !w_.ctl_.btnQtyC->isHidden();
    for (int n = 0; n < 5; ++n) qtyButtons = qtyButtons || !w_.ctl_.btnQty[n]->isHidden();
    if (qtyButtons) left = std::max(left, kQtyBarNarrow);

    // The figures strip shows its captions from kWideAccPanel on; then each
    // column of the strip takes its widest caption or figure.
    if (!PAccStkInfo->isHidden()) {
        QWidget* gb = w_.acct_.PnlXPL00_GB;
        const auto label = [gb](const char* name) { return gb->findChild<QLabel*>(QLatin1String(name)); };
        struct TPair {
            const char* Caption;
            const char* Text;
            int Column;
        };
        const TPair pairs[] = {{"PnlXPL00_Caption", "PnlXPL00_Text", 0},
                               {"PnlXPL01_0_Caption", "PnlXPL01_0_Text", 2},
                               {"PnlXPL01_1_Caption", "PnlXPL01_1_Text", 4},
                               {"PnlXPL02_0_Caption", "PnlXPL02_0_Text", 2},
                               {"PnlXPL02_1_Caption", "PnlXPL02_1_Text", 4}};
        int strip = kWideAccPanel + 1;
        for (int pass = 0; pass < 3; ++pass) {
            const int big = XPL00TextSize(strip);
            std::array<int, 6> column{};
            for (const TPair& p : pairs) {
                QLabel* caption = label(p.Caption);
                QLabel* text = label(p.Text);
                if (!caption || !text || text->isHidden()) continue;
                QFont f = text->font();
                f.setPointSize(std::max(1, p.Column == 0 ? big : big - 2));
                column[size_t(p.Column)] = std::max(column[size_t(p.Column)], LabelTextNeed(caption, caption->font()));
                column[size_t(p.Column + 1)] = std::max(column[size_t(p.Column + 1)], LabelTextNeed(text, f));
            }
            const auto* grid = static_cast<QGridLayout*>(gb->layout());
            const QMargins m = grid->contentsMargins();
            int need = m.left() + m.right(), shown = 0;
            for (int c : column)
                if (c > 0) {
                    need += c;
                    ++shown;
                }
            need += grid->horizontalSpacing() * std::max(0, shown - 1);
            if (need <= strip) break;
            strip = need;
        }
        left = std::max(left, strip);
    }

    return left + (plRPanel->isHidden() ? 0 : plRPanel->width());
}

int TQuickTradeLayout::GetWidth()
{
    TColWidths w{};
    for (int c = 0; c < kLadderCols; ++c) w[size_t(c)] = w_.gridX_->columnWidth(c);
    TdlgQuickTradeSettings* s = Settings();
    TColSwitches sw;
    sw.Law = w_.ctl_.rgLaw->ItemIndex();
    sw.EnableGDel = s && s->GetEnableGDel();
    sw.EnPlusLess = s && s->GetEnPlusLess();
    sw.EnOdr = s && s->GetEnOdr();
    const int v = ScrollBarWidth(w_.gridX_, w_.core_.Centring());
    const int rp = plRPanel->isHidden() ? 0 : plRPanel->width();
    const TFormWidth fw = FormWidthFor(w, sw, v, rp);
    QelLog(QStringLiteral("TfrmQuickTrade.GetWidth ") + QStringLiteral("S = %1 V = %2 RPanel = %3 Ret = %4")
                                                             .arg(fw.Columns)
                                                             .arg(v)
                                                             .arg(rp)
                                                             .arg(fw.Result));
    return fw.Result;
}

int TQuickTradeLayout::FormCanResize(int newWidth)
{
    const int v = ScrollBarWidth(w_.gridX_, w_.core_.Centring());
    const int rp = plRPanel->isHidden() ? 0 : plRPanel->width();
    const int least = MinFormWidth(v, rp);
    if (newWidth >= least) return newWidth;
    QelLog(QStringLiteral("TfrmQuickTrade.FormCanResize gridX.ScrollWidth = ") + QString::number(v) + u' '
           + QStringLiteral("imax = ") + QString::number(29 + v) + u' ' + QStringLiteral("Ret = ")
           + QString::number(least) + u' ' + QStringLiteral("NewWidth = ") + QString::number(newWidth));
    return least;
}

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

void TQuickTradeLayout::SetWindow(int l, int t, int w, int h)
{
    QelLog(QStringLiteral("SetWindow Start"));
    // The client size, as it was saved: the frame is the window manager's.
    sizeGiven = true;
    w_.move(l, t);
    w_.resize(w, h);
    w_.SetResizeOpen(true);
}

void TQuickTradeLayout::FitColWidths()
{
    TColWidths w{};
    for (int c = 0; c < kLadderCols; ++c) w[size_t(c)] = w_.gridX_->isColumnHidden(c) ? 0 : w_.gridX_->columnWidth(c);
    const int frame = w_.gridX_->frameWidth() * 2;
    const int room = w_.gridX_->width() - frame - ScrollBarWidth(w_.gridX_, w_.core_.Centring());
    const TColWidths fit = FitWidths(w, room, 0);
    for (int c = 0; c < kLadderCols; ++c)
        if (fit[size_t(c)] > 0) w_.gridX_->setColumnWidth(c, fit[size_t(c)]);
    TColWidths sw{};
    for (int c = 0; c < kSG01SideCol; ++c) sw[size_t(c)] = w_.sg01_->columnWidth(c);
    const TColWidths sfit = FitWidths(sw, w_.sg01_->viewport()->width(), 0);
    for (int c = 0; c < kSG01SideCol; ++c)
        if (sfit[size_t(c)] > 0) w_.sg01_->setColumnWidth(c, sfit[size_t(c)]);
}

void TQuickTradeLayout::SetWidth()
{
    // Measured only while shown: a window not yet shown has no real sizes to fit to.
    if (!Built || !Logined() || !w_.isVisible()) return;
    TQuickTradeLayout& L = *this;
    TdlgQuickTradeSettings* s = Settings();
    QelLog(QStringLiteral("SetWidth Start"));
    // The layouts settle the children's sizes before they are measured.
    if (QLayout* l = w_.layout()) l->activate();
    L.leftBox->activate();

    // 1. Account panels.
    const int gb = w_.acct_.PnlXPL00_GB->width();
    const int big = XPL00TextSize(gb);
    SetFontSize(w_.acct_.PnlXPL00_Text, big);
    for (QLabel* l : {w_.acct_.PnlXPL01_0_Text, w_.acct_.PnlXPL01_1_Text, w_.acct_.PnlXPL02_0_Text, w_.acct_.PnlXPL02_1_Text})
        SetFontSize(l, std::max(1, big - 2));
    w_.acct_.PnlXPL00_Caption->setVisible(gb > kWideAccPanel);
    // A caption shows with its figure (the window's market decides that) while the strip is wide.
    for (const char* panel : {"PnlXPL01_0", "PnlXPL01_1", "PnlXPL02_0", "PnlXPL02_1"}) {
        QWidget* caption = w_.acct_.PnlXPL00_GB->findChild<QWidget*>(QLatin1String(panel) + QLatin1String("_Caption"));
        QWidget* text = w_.acct_.PnlXPL00_GB->findChild<QWidget*>(QLatin1String(panel) + QLatin1String("_Text"));
        if (caption && text) caption->setVisible(gb > kWideAccPanel && !text->isHidden());
    }

    // 2. Both grids fitted.
    FitColWidths();

    // 3. The account combo.
    if (L.pnlLeftMain->width() > kAccComboWide - 1) {
        w_.acct_.cbxAccs->setFixedWidth(kAccComboWide);
        SetFontSize(w_.acct_.cbxAccs, 9);
    } else {
        w_.acct_.cbxAccs->setFixedWidth(std::max(1, L.pnlLeftMain->width() - 2));
        SetFontSize(w_.acct_.cbxAccs, std::max(1, std::min(L.pnlLeftMain->width() / 10, 9)));
    }

    // 4. Quantity bars.
    LayoutQtyBars();

    // 5, 6. Rows by the column boundaries, and fonts that follow widths.
    PlaceRows();
    SetFontSize(plClient, std::max(1, std::min(plClient->width() / 6, 9)));
    SetFontSize(w_.acct_.lbMPrice, std::max(1, std::min(w_.acct_.lbMPrice->width() / 20, 9)));
    const bool custom = s && s->GetCustomTitleSize();
    SetFontSize(btnFtrOpt, ProductButtonFontSize(w_.core_.Ftr() != nullptr, btnFtrOpt->width(), custom,
                                                  s ? s->GetCustomTitleFSize() : 12));
    QelLog(QStringLiteral("SetWidth End"));
}

void TQuickTradeLayout::LayoutQtyBars()
{
    if (!Built) return;
    TQuickTradeLayout& L = *this;
    const int mainWidth = L.plQtyMain->width();
    QList<QPushButton*> first;
    for (int n = 0; n < 5; ++n)
        if (!w_.ctl_.btnQty[n]->isHidden()) first << w_.ctl_.btnQty[n];
    if (!w_.ctl_.btnQty6->isHidden()) first << w_.ctl_.btnQty6;
    if (!w_.ctl_.btnQtyC->isHidden()) first << w_.ctl_.btnQtyC;
    QList<QPushButton*> second;
    for (int n = 10; n < 20; ++n)
        if (!w_.ctl_.btnQty[n]->isHidden()) second << w_.ctl_.btnQty[n];
    const int h = kQtyBarHeight;

    if (!first.isEmpty()) {
        if (mainWidth < kQtyBarNarrow) {
            w_.ctl_.pQty->hide();
            L.PQty->setFixedWidth(kQtyLabelNarrow);
            L.PQty1->setFixedWidth(kQtyLabelNarrow);
            L.plQTY->setGeometry(0, 0, mainWidth, h);
            const int a = QtyButtonWidth(mainWidth, kQtyLabelNarrow, int(first.size()));
            for (QPushButton* b : first) {
                b->setFixedWidth(a);
                SetFontSize(b, std::max(1, a / 3));
            }
        } else if (L.plQTY->width() != kQtyBarWide) {
            L.plQTY->setGeometry(0, 0, kQtyBarWide, h);
            for (QPushButton* b : first) {
                b->setFixedWidth(b == w_.ctl_.btnQtyC ? kQtyCButtonWide : kQtyButtonWide);
                SetFontSize(b, 10);
            }
            w_.ctl_.pQty->show();
            L.PQty->setFixedWidth(kQtyLabelWide);
            L.PQty1->setFixedWidth(kQtyLabelWide);
        }
        // The label and the box share PQty; the buttons follow its right edge.
        L.PQty->setGeometry(0, 0, L.PQty->width(), h);
        if (w_.ctl_.pQty->isHidden()) {
            w_.ctl_.edtQty->setGeometry(0, 0, L.PQty->width(), h);
        } else {
            w_.ctl_.pQty->setGeometry(0, 0, L.PQty->width() / 2, h);
            w_.ctl_.edtQty->setGeometry(L.PQty->width() / 2, 0, L.PQty->width() - L.PQty->width() / 2, h);
        }
        int x = L.PQty->width();
        for (QPushButton* b : first) {
            b->setGeometry(x, 0, b->width(), h);
            x += b->width();
        }
    }
    if (!w_.acct_.b001->isHidden()) {
        const int bw = w_.acct_.b001->sizeHint().width();
        w_.acct_.b001->setGeometry(std::max(0, L.plQTY->width() - bw), 0, bw, h);
    }

    if (!second.isEmpty()) {
        const int room = L.plQty2->width() - L.PQty1->width();
        int a = room / int(second.size()) - 1;
        int fontSize = 10;
        if (a < kQtyButtonWide) {
            a = std::max(a, 15);
            fontSize = std::max(1, a / 3);
        } else {
            a = kQtyButtonWide;
        }
        L.PQty1->setGeometry(0, 0, L.PQty1->width(), h);
        int x = L.PQty1->width();
        for (QPushButton* b : second) {
            b->setFixedWidth(a);
            SetFontSize(b, fontSize);
            b->setGeometry(x, 0, a, h);
            x += a;
        }
    }
}

void TQuickTradeLayout::PlaceRows()
{
    if (!Built) return;
    TQuickTradeLayout& L = *this;
    TColWidths w{};
    for (int c = 0; c < kLadderCols; ++c) w[size_t(c)] = w_.gridX_->isColumnHidden(c) ? 0 : w_.gridX_->columnWidth(c);
    const std::array<int, 9> b = ColumnBoundaries(w);
    const int fontSize = std::max(1, ButtonRowFontSize(w[lcPrice]));
    const auto place = [&](const TRow& row, int count) {
        int x = 0;
        for (int i = 0; i < row.Subs.size(); ++i) {
            // The price row's last sub-panel takes what is left.
            const int end = i < count ? b[size_t(i)] : std::max(x, row.Panel->width());
            row.Subs[i]->setGeometry(x, 0, std::max(0, end - x), row.Panel->height());
            x = end;
        }
        for (QWidget* c : row.Panel->findChildren<QWidget*>())
            if (qobject_cast<QPushButton*>(c) || qobject_cast<QLabel*>(c)) SetFontSize(c, fontSize);
    };
    for (const TRow* row : {&L.P088, &L.P098, &L.P099, &L.P001, &L.P097}) place(*row, 9);
    place(L.P093, 7);
    // The touch-price buttons belong to the touch strategy; 不清價格 moves beside them.
    const bool touch = w_.ctl_.rgLaw->ItemIndex() == kLawTouch;
    w_.ctl_.btnPriceTouchBuy->setVisible(touch);
    w_.ctl_.btnPriceTouchSell->setVisible(touch);
    QWidget* box = touch ? L.pl47 : L.P093.Subs[6];
    if (w_.ctl_.cbPrc->parentWidget() != box) {
        const bool hidden = w_.ctl_.cbPrc->isHidden();
        w_.ctl_.cbPrc->setParent(box);
        static_cast<QBoxLayout*>(box->layout())->addWidget(w_.ctl_.cbPrc);
        w_.ctl_.cbPrc->setVisible(!hidden);
    }
}

// ---- The right panel, the product button, focus ---------------------------------------------

void TQuickTradeLayout::btnRPanelClick()
{
    if (!Built) return;
    TQuickTradeLayout& L = *this;
    const int tag = L.btnRPanel->property("tag").toInt() == 1 ? 0 : 1;
    L.btnRPanel->setProperty("tag", tag);
    L.btnRPanel->setIcon(ButtonPicture(tag == 1 ? 3 : 2));
    plRPanel->setVisible(tag == 1);
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    if ((services && services->RegistryExists()) || dlgSelFtrOpt()) {
        w_.SetQTYFocus();
        w_.gridX_->horizontalScrollBar()->setValue(0);
        // The panel takes its width from the ladder's side unless the window widens for it.
        if (tag == 1) WidenToTexts();
        w_.SetResizeOpen(true);
    } else {
        w_.resize(GetWidth(), w_.height());
    }
}

void TQuickTradeLayout::btnFtrOptClick()
{
    QelLog(QStringLiteral("QT : btnFtrOptClick Start"));
    TOdrMkt market = w_.core_.QTOdrMkt();
    TQuote* chosen = nullptr;
    bool ok = false;
    if (IQuickTradeServices* services = ShellServices().QuickTrade.Get())
        ok = services->ChooseProduct(market, chosen) && chosen;
    if (ok && w_.chkTouch()) {
        // Only this window's touches: another window's on the same account and stock stay armed.
        if (w_.core_.Stk())
            for (TBS side : {bsBuy, bsSell}) w_.core_.CancelAllTouch(side, true);
        w_.core_.FtrOptID.clear();
        if (market != w_.core_.QTOdrMkt()) w_.WriteQTOdrMkt(market);
        w_.core_.WriteQuote(chosen);
    }
    w_.SetQTYFocus();
    if (w_.core_.ResizeOpen()) SetWidth();
    QelLog(QStringLiteral("QT : btnFtrOptClick End"));
}

void TQuickTradeLayout::btnFtrOptMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) w_.gridX_->viewport()->update();
}

void TQuickTradeLayout::Best5PriceChange(TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt) return;
    if (static_cast<TQuote*>(aFtrOpt) == w_.core_.Quote() && (w_.core_.Ftr() || w_.core_.Opt())) w_.core_.Update5BestPrices();
}

void TfrmQuickTrade::SetQTYFocus()
{
    if (!core_.ResizeOpen() || !isVisible() || !core_.Quote() || !ctl_.edtQty->isEnabled() || ctl_.edtQty->isHidden())
        return;
    QelLog(QStringLiteral("TfrmQuickTrade.SetQTYFocus A"));
    ctl_.edtQty->selectAll();
    ctl_.edtQty->setFocus();
    QelLog(QStringLiteral("TfrmQuickTrade.SetQTYFocus B"));
}
