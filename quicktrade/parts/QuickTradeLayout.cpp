// TQuickTradeLayout, building: the rows of controls around the ladder and
// the right panel made once from the plain arrangement, the product tabs'
// positions, and the product button's handlers. Colours and fonts are
// QuickTradeLayoutStyle.cpp, sizes and columns QuickTradeLayoutWidths.cpp;
// the window's own layout methods are window/FormQuickTradeLayout.cpp.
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
#include "model/market/FtrDefs.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeLayoutShared.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/ShellServices.h"

using namespace qtlayout;

namespace {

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
    for (QWidget* w : {plRPanel, w_.ctl_.plM003(), w_.ctl_.plM004()})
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
    L.plb03 = w_.ctl_.btnMktBuy();
    L.plb04 = button("置中", "plb04");
    L.plb05 = w_.ctl_.btnMktSell();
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
                    {{1, w_.ctl_.btnTouchDelB()}, {2, w_.ctl_.btnDelB()}, {4, w_.ctl_.btnDelAll()}, {6, w_.ctl_.btnDelS()}, {7, w_.ctl_.btnTouchDelS()}}, panels);
    L.P093 = NewRow(left, QStringLiteral("P093"), QStringLiteral("pl4"), 8,
                    {{2, w_.ctl_.btnPriceTouchBuy()}, {3, w_.ctl_.plb43()}, {4, w_.ctl_.ePrc()}, {5, w_.ctl_.plb45()}, {6, w_.ctl_.btnPriceTouchSell()}}, panels);
    L.pl47 = L.P093.Subs[7];
    Place(w_.ctl_.cbPrc(), L.P093.Subs[6], static_cast<QBoxLayout*>(L.P093.Subs[6]->layout()), 1);
    L.P088 = NewRow(left, QStringLiteral("P088"), QStringLiteral("pl6"), 9,
                    {{2, w_.acct_.L62()}, {3, w_.acct_.L63()}, {4, L.plb64}, {5, w_.acct_.L65()}, {6, w_.acct_.L66()}}, panels);
    L.P097 = NewRow(left, QStringLiteral("P097"), QStringLiteral("pl1"), 9,
                    {{2, L.Ll12}, {3, L.Ll13}, {4, ll14}, {5, L.Ll15}, {6, L.Ll16}}, panels);
    w_.ctl_.ePrc()->setMinimumWidth(0);
    w_.ctl_.ePrc()->setMaximumWidth(QWIDGETSIZE_MAX);

    // The tool row.
    L.P002 = NewPanel(left, QStringLiteral("P002"), panels);
    auto* tool = Row(L.P002);
    L.L_AllDel = NewPanel(L.P002, QStringLiteral("L_AllDel"), panels);
    auto* allDel = Row(L.L_AllDel);
    Place(plClient, L.P002, tool);
    Place(w_.acct_.btnTopQT(), L.P002, tool);
    Place(w_.vols_->btnErr(), L.P002, tool);
    Place(w_.ctl_.btnAllDel(), L.L_AllDel, allDel);
    tool->addWidget(L.L_AllDel);
    Place(w_.acct_.P_CallPrice(), L.P002, tool, 1);
    tool->addStretch();
    w_.acct_.P_CallPrice()->setObjectName(QStringLiteral("P_CallPrice"));

    w_.ctl_.p089()->setObjectName(QStringLiteral("P089"));
    Place(w_.ctl_.p089(), left);
    w_.acct_.P096()->setObjectName(QStringLiteral("P096"));
    Place(w_.acct_.P096(), left);

    // ---- The top: product, stock id, months, copy and the panel switches ----
    L.plTop = NewPanel(left, QStringLiteral("plTop"), panels);
    auto* top = Row(L.plTop, 2);
    btnFtrOpt->setObjectName(QStringLiteral("btnFtrOpt"));
    Place(btnFtrOpt, L.plTop, top, 1);
    L.plFtrC = RowLabel(QStringLiteral("plFtrC"), DispStr(QStringLiteral("期")));
    Place(L.plFtrC, L.plTop, top);
    L.plStkInput = NewPanel(L.plTop, QStringLiteral("plStkInput"), panels);
    Place(w_.acct_.edtStkId(), L.plStkInput, Row(L.plStkInput));
    top->addWidget(L.plStkInput);
    L.pMFtr = NewPanel(L.plTop, QStringLiteral("pMFtr"), panels);
    Place(w_.acct_.cbxMFtr(), L.pMFtr, Row(L.pMFtr));
    top->addWidget(L.pMFtr);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.acct_.btnCopy(), w_.acct_.btnXPL(), w_.btnQTDemo_, w_.ctl_.btnUpPanel()}) Place(w, L.plTop, top);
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
    Place(w_.acct_.plAcc(), L.plM00, m00);
    if (!w_.acct_.plAcc()->layout()) Row(w_.acct_.plAcc());
    if (w_.acct_.cbxAccs()->parentWidget() != w_.acct_.plAcc()) Place(w_.acct_.cbxAccs(), w_.acct_.plAcc(), static_cast<QBoxLayout*>(w_.acct_.plAcc()->layout()));
    L.plM002 = NewPanel(L.plM00, QStringLiteral("plM002"), panels);
    Place(w_.sg01_, L.plM002, Column(L.plM002), 1);
    m00->addWidget(L.plM002);
    Place(w_.ctl_.plM003(), L.plM00, m00);
    Place(w_.ctl_.plM004(), L.plM00, m00);
    L.plQtyMain = NewPanel(w_.ctl_.plM003(), QStringLiteral("plQtyMain"), panels);
    Column(w_.ctl_.plM003())->addWidget(L.plQtyMain);
    L.plQTY = NewPanel(L.plQtyMain, QStringLiteral("plQTY"), panels);
    L.PQty = NewPanel(L.plQTY, QStringLiteral("PQty"), panels);
    w_.ctl_.pQty()->setObjectName(QStringLiteral("L_001"));
    Place(w_.ctl_.pQty(), L.PQty);
    Place(w_.ctl_.edtQty(), L.PQty);
    w_.ctl_.edtQty()->setMinimumWidth(0);
    w_.ctl_.edtQty()->setMaximumWidth(QWIDGETSIZE_MAX);
    for (int n = 0; n < 5; ++n) Place(w_.ctl_.btnQty(n), L.plQTY);
    Place(w_.ctl_.btnQty6(), L.plQTY);
    Place(w_.ctl_.btnQtyC(), L.plQTY);
    Place(w_.acct_.b001(), L.plQTY);
    L.plQty2 = NewPanel(w_.ctl_.plM004(), QStringLiteral("plQty2"), panels);
    Column(w_.ctl_.plM004())->addWidget(L.plQty2);
    L.PQty1 = RowLabel(QStringLiteral("PQty1"));
    Place(L.PQty1, L.plQty2);
    for (int n = 10; n < 20; ++n) Place(w_.ctl_.btnQty(n), L.plQty2);
    for (QWidget* w : {w_.ctl_.plM003(), w_.ctl_.plM004()}) w->setFixedHeight(kQtyBarHeight);
    w_.acct_.plAcc()->setFixedHeight(kAccRowHeight);
    L.plM002->setFixedHeight(kSummaryHeight);

    // ---- Account panels ----
    L.PAccStkInfo = NewPanel(left, QStringLiteral("PAccStkInfo"), panels);
    auto* acc = Column(L.PAccStkInfo);
    Place(w_.acct_.PnlXPL00_GB(), L.PAccStkInfo, acc);
    w_.acct_.PnlXPL00_GB()->setObjectName(QStringLiteral("PnlXPL00_GB"));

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
    L.ts001 = w_.acct_.ts001();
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
    L.pFtrType = panel(QStringLiteral("pFtrType"), {w_.ctl_.rgOdrLimit(), w_.ctl_.rgOpenCode(), w_.ctl_.rgOType(), w_.ctl_.rgLaw()});
    L.pMulOrds = panel(QStringLiteral("pMulOrds"), {w_.ctl_.cbxMulOrds(), w_.ctl_.sedtMulPriceLevels(), w_.ctl_.sedtMulQty()});
    L.pt001_1 = panel(QStringLiteral("pt001_1"), {w_.ctl_.rgTouchMode()});
    L.pt001 = panel(QStringLiteral("pt001"), {w_.ctl_.rgTouchDel()});
    L.pt011 = panel(QStringLiteral("pt011"), {w_.ctl_.cbOCO()});
    L.pt012 = panel(QStringLiteral("pt012"), {w_.ctl_.cbxStopLoss()});
    L.pt002 = panel(QStringLiteral("pt002"), {w_.ctl_.sedtStopLossTick(), w_.ctl_.rgStopLossMove()});
    L.pt013 = panel(QStringLiteral("pt013"), {w_.ctl_.cbxTakeProfit()});
    L.pt003 = panel(QStringLiteral("pt003"), {w_.ctl_.sedtTakeProfitTick()});
    L.pnl_OCO2 = panel(QStringLiteral("pnl_OCO2"), {w_.ctl_.cbOCO2(), w_.ctl_.sedtStopLossTick2(), w_.ctl_.sedtTakeProfitTick2()});
    L.pnl_LawSync = panel(QStringLiteral("pnl_LawSync"), {w_.ctl_.btnLawSync()});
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
    connect(w_.ctl_.rgLaw(), &TRadioGroup::Clicked, &w_, [this] { AdjButtonColors(); });
    // Centring takes the scroll bar away, and with it part of the narrowest w_.width.
    connect(&w_.core_, &TQuickTradeCore::CentringChanged, &w_, [this] {
        if (w_.core_.ResizeOpen()) w_.SetResizeOpen(true);
    });

    w_.AdjStyle();
    w_.AdjMulOrds();
    w_.AdjFormWidth(nullptr);
    w_.UpdateButtons(0);
}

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

// ---- The product button -----------------------------------------------------------------------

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
