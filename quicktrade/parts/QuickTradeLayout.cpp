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

void TQuickTradeLayout::BuildClientWidgets(QWidget* parent)
{
    plClient_ = new QPushButton(parent);
    ll14_ = new QLabel(parent);
    btnFtrOpt_ = new QPushButton(parent);
}

void TQuickTradeLayout::BuildRightPanel(QWidget* parent) { plRPanel_ = new QWidget(parent); }

void TQuickTradeLayout::SetSetColumns(int colp, int colBL, int colBP, int colSL, int colSP, int coldhAM)
{
    FCOLP_ = colp;
    FColBL_ = colBL;
    FColBP_ = colBP;
    FColSL_ = colSL;
    FColSP_ = colSP;
    FColdhAM_ = coldhAM;
}

void TQuickTradeLayout::BuildLayout()
{
    Built_ = true;

    // What the plain arrangement placed; whatever is not placed below ends in a last row.
    QList<QWidget*> before;
    CollectWidgets(w_.layout(), before);
    for (QWidget* w : {plRPanel_, w_.ctl_.plM003(), w_.ctl_.plM004()})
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
    plb02_ = button("市範買", "plb02");
    plb03_ = w_.ctl_.btnMktBuy();
    plb04_ = button("置中", "plb04");
    plb05_ = w_.ctl_.btnMktSell();
    plb06_ = button("市範賣", "plb06");
    plb03_->setObjectName(QStringLiteral("plb03"));
    plb05_->setObjectName(QStringLiteral("plb05"));
    plb32_ = button("市範買", "plb32");
    plb33_ = button("市價買", "plb33");
    plb34_ = button("置中", "plb34");
    plb35_ = button("市價賣", "plb35");
    plb36_ = button("市範賣", "plb36");
    // Tag 0: at the market; 1: within the price range.
    for (QPushButton* b : {plb02_, plb06_, plb32_, plb36_}) b->setProperty("tag", 1);
    for (QPushButton* b : {plb03_, plb05_, plb33_, plb35_}) b->setProperty("tag", 0);
    for (QPushButton* b : {plb02_, plb32_, plb33_})
        connect(b, &QPushButton::clicked, &w_, [this, b] { w_.btnMktPriceBuyClick(b); });
    for (QPushButton* b : {plb06_, plb35_, plb36_})
        connect(b, &QPushButton::clicked, &w_, [this, b] { w_.btnMktPriceSellClick(b); });
    for (QPushButton* b : {plb04_, plb34_}) connect(b, &QPushButton::clicked, this, &TQuickTradeLayout::CentringClick);
    disconnect(plClient_, &QPushButton::clicked, nullptr, nullptr);
    connect(plClient_, &QPushButton::clicked, this, &TQuickTradeLayout::CentringClick);
    plClient_->setObjectName(QStringLiteral("plClient"));

    plb64_ = w_.findChild<QLabel*>(QStringLiteral("plb64"));
    if (!plb64_) plb64_ = RowLabel(QStringLiteral("plb64"), DispStr(QStringLiteral("衍生一檔")));
    Ll12_ = RowLabel(QStringLiteral("Ll12"));
    Ll13_ = RowLabel(QStringLiteral("Ll13"));
    ll14_->setObjectName(QStringLiteral("Ll14"));
    ll14_->setAlignment(Qt::AlignCenter);
    Ll15_ = RowLabel(QStringLiteral("Ll15"));
    Ll16_ = RowLabel(QStringLiteral("Ll16"));

    pnlLeftMain_ = NewPanel(&w_, QStringLiteral("pnlLeftMain"), panels_);
    QWidget* left = pnlLeftMain_;
    P001_ = NewRow(left, QStringLiteral("P001"), QStringLiteral("pl3"), 9,
                    {{2, plb32_}, {3, plb33_}, {4, plb34_}, {5, plb35_}, {6, plb36_}}, panels_);
    P099_ = NewRow(left, QStringLiteral("P099"), QStringLiteral("pl0"), 9,
                    {{2, plb02_}, {3, plb03_}, {4, plb04_}, {5, plb05_}, {6, plb06_}}, panels_);
    P098_ = NewRow(left, QStringLiteral("P098"), QStringLiteral("pl2"), 9,
                    {{1, w_.ctl_.btnTouchDelB()}, {2, w_.ctl_.btnDelB()}, {4, w_.ctl_.btnDelAll()}, {6, w_.ctl_.btnDelS()}, {7, w_.ctl_.btnTouchDelS()}}, panels_);
    P093_ = NewRow(left, QStringLiteral("P093"), QStringLiteral("pl4"), 8,
                    {{2, w_.ctl_.btnPriceTouchBuy()}, {3, w_.ctl_.plb43()}, {4, w_.ctl_.ePrc()}, {5, w_.ctl_.plb45()}, {6, w_.ctl_.btnPriceTouchSell()}}, panels_);
    pl47_ = P093_.Subs[7];
    Place(w_.ctl_.cbPrc(), P093_.Subs[6], static_cast<QBoxLayout*>(P093_.Subs[6]->layout()), 1);
    P088_ = NewRow(left, QStringLiteral("P088"), QStringLiteral("pl6"), 9,
                    {{2, w_.acct_.L62()}, {3, w_.acct_.L63()}, {4, plb64_}, {5, w_.acct_.L65()}, {6, w_.acct_.L66()}}, panels_);
    P097_ = NewRow(left, QStringLiteral("P097"), QStringLiteral("pl1"), 9,
                    {{2, Ll12_}, {3, Ll13_}, {4, ll14_}, {5, Ll15_}, {6, Ll16_}}, panels_);
    w_.ctl_.ePrc()->setMinimumWidth(0);
    w_.ctl_.ePrc()->setMaximumWidth(QWIDGETSIZE_MAX);

    // The tool row.
    P002_ = NewPanel(left, QStringLiteral("P002"), panels_);
    auto* tool = Row(P002_);
    L_AllDel_ = NewPanel(P002_, QStringLiteral("L_AllDel"), panels_);
    auto* allDel = Row(L_AllDel_);
    Place(plClient_, P002_, tool);
    Place(w_.acct_.btnTopQT(), P002_, tool);
    Place(w_.vols_->btnErr(), P002_, tool);
    Place(w_.ctl_.btnAllDel(), L_AllDel_, allDel);
    tool->addWidget(L_AllDel_);
    Place(w_.acct_.P_CallPrice(), P002_, tool, 1);
    tool->addStretch();
    w_.acct_.P_CallPrice()->setObjectName(QStringLiteral("P_CallPrice"));

    w_.ctl_.p089()->setObjectName(QStringLiteral("P089"));
    Place(w_.ctl_.p089(), left);
    w_.acct_.P096()->setObjectName(QStringLiteral("P096"));
    Place(w_.acct_.P096(), left);

    // ---- The top: product, stock id, months, copy and the panel switches ----
    plTop_ = NewPanel(left, QStringLiteral("plTop"), panels_);
    auto* top = Row(plTop_, 2);
    btnFtrOpt_->setObjectName(QStringLiteral("btnFtrOpt"));
    Place(btnFtrOpt_, plTop_, top, 1);
    plFtrC_ = RowLabel(QStringLiteral("plFtrC"), DispStr(QStringLiteral("期")));
    Place(plFtrC_, plTop_, top);
    plStkInput_ = NewPanel(plTop_, QStringLiteral("plStkInput"), panels_);
    Place(w_.acct_.edtStkId(), plStkInput_, Row(plStkInput_));
    top->addWidget(plStkInput_);
    pMFtr_ = NewPanel(plTop_, QStringLiteral("pMFtr"), panels_);
    Place(w_.acct_.cbxMFtr(), pMFtr_, Row(pMFtr_));
    top->addWidget(pMFtr_);
    for (QWidget* w : std::initializer_list<QWidget*>{w_.acct_.btnCopy(), w_.acct_.btnXPL(), w_.btnQTDemo_, w_.ctl_.btnUpPanel()}) Place(w, plTop_, top);
    btnRPanel_ = new QPushButton(plTop_);
    btnRPanel_->setObjectName(QStringLiteral("btnRPanel"));
    btnRPanel_->setProperty("tag", 0);
    btnRPanel_->setIcon(ButtonPicture(2));
    top->addWidget(btnRPanel_);
    connect(btnRPanel_, &QPushButton::clicked, this, &TQuickTradeLayout::btnRPanelClick);
    connect(btnFtrOpt_, &QPushButton::clicked, this, &TQuickTradeLayout::btnFtrOptClick);

    // ---- The quantity area ----
    plM00_ = NewPanel(left, QStringLiteral("plM00"), panels_);
    auto* m00 = Column(plM00_);
    Place(w_.acct_.plAcc(), plM00_, m00);
    if (!w_.acct_.plAcc()->layout()) Row(w_.acct_.plAcc());
    if (w_.acct_.cbxAccs()->parentWidget() != w_.acct_.plAcc()) Place(w_.acct_.cbxAccs(), w_.acct_.plAcc(), static_cast<QBoxLayout*>(w_.acct_.plAcc()->layout()));
    // The accounts come after the layout: the box fits them as they come.
    connect(w_.acct_.cbxAccs()->model(), &QAbstractItemModel::rowsInserted, this, &TQuickTradeLayout::FitAccountBox);
    plM002_ = NewPanel(plM00_, QStringLiteral("plM002"), panels_);
    Place(w_.sg01_, plM002_, Column(plM002_), 1);
    m00->addWidget(plM002_);
    Place(w_.ctl_.plM003(), plM00_, m00);
    Place(w_.ctl_.plM004(), plM00_, m00);
    plQtyMain_ = NewPanel(w_.ctl_.plM003(), QStringLiteral("plQtyMain"), panels_);
    Column(w_.ctl_.plM003())->addWidget(plQtyMain_);
    plQTY_ = NewPanel(plQtyMain_, QStringLiteral("plQTY"), panels_);
    PQty_ = NewPanel(plQTY_, QStringLiteral("PQty"), panels_);
    w_.ctl_.pQty()->setObjectName(QStringLiteral("L_001"));
    Place(w_.ctl_.pQty(), PQty_);
    Place(w_.ctl_.edtQty(), PQty_);
    w_.ctl_.edtQty()->setMinimumWidth(0);
    w_.ctl_.edtQty()->setMaximumWidth(QWIDGETSIZE_MAX);
    for (int n = 0; n < 5; ++n) Place(w_.ctl_.btnQty(n), plQTY_);
    Place(w_.ctl_.btnQty6(), plQTY_);
    Place(w_.ctl_.btnQtyC(), plQTY_);
    Place(w_.acct_.b001(), plQTY_);
    plQty2_ = NewPanel(w_.ctl_.plM004(), QStringLiteral("plQty2"), panels_);
    Column(w_.ctl_.plM004())->addWidget(plQty2_);
    PQty1_ = RowLabel(QStringLiteral("PQty1"));
    Place(PQty1_, plQty2_);
    for (int n = 10; n < 20; ++n) Place(w_.ctl_.btnQty(n), plQty2_);
    for (QWidget* w : {w_.ctl_.plM003(), w_.ctl_.plM004()}) w->setFixedHeight(kQtyBarHeight);
    w_.acct_.plAcc()->setFixedHeight(kAccRowHeight);
    plM002_->setFixedHeight(kSummaryHeight);

    // ---- Account panels ----
    PAccStkInfo_ = NewPanel(left, QStringLiteral("PAccStkInfo"), panels_);
    auto* acc = Column(PAccStkInfo_);
    Place(w_.acct_.PnlXPL00_GB(), PAccStkInfo_, acc);
    w_.acct_.PnlXPL00_GB()->setObjectName(QStringLiteral("PnlXPL00_GB"));
    Place(w_.acct_.pnlStkInfo(), PAccStkInfo_, acc);

    // ---- The left column: quantity area, account panels, rows, ladder ----
    leftBox_ = Column(left);
    leftBox_->addWidget(plTop_);
    leftBox_->addWidget(plM00_);
    leftBox_->addWidget(PAccStkInfo_);
    above_ = new QVBoxLayout;
    above_->setContentsMargins(0, 0, 0, 0);
    above_->setSpacing(0);
    leftBox_->addLayout(above_);
    Place(w_.gridX_, left, leftBox_, 1);
    leftBox_->addWidget(P097_.Panel);
    below_ = new QVBoxLayout;
    below_->setContentsMargins(0, 0, 0, 0);
    below_->setSpacing(0);
    leftBox_->addLayout(below_);
    leftovers_ = NewPanel(left, QStringLiteral("plOthers"), panels_);
    Row(leftovers_, 2);
    leftBox_->addWidget(leftovers_);
    // A plain frame line of one pixel: the rows' sub-panels line up with the columns.
    w_.gridX_->setFrameShape(QFrame::Box);
    w_.gridX_->setLineWidth(1);
    w_.gridX_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // ---- The right panel ----
    Place(plRPanel_, &w_);
    plRPanel_->setObjectName(QStringLiteral("plRPanel"));
    plRPanel_->setFixedWidth(kRPanelWidth);
    // In a window too short for it the panel scrolls: its buttons keep their
    // size and place; as tall as it needs, it lays out as before.
    auto* scroll = new QScrollArea(plRPanel_);
    scroll->setObjectName(QStringLiteral("sbRPanel"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    Column(plRPanel_)->addWidget(scroll);
    plRBody_ = new QWidget;
    plRBody_->setObjectName(QStringLiteral("plRBody"));
    auto* right = Column(plRBody_, 1);
    // Its width is the panel's, however wide its controls would like to be.
    right->setSizeConstraint(QLayout::SetNoConstraint);
    plRBody_->setMinimumWidth(1);
    // The product buttons and their tabs, made with the buttons.
    plQTList_ = plRPanel_->findChild<QWidget*>(QStringLiteral("plQTList"), Qt::FindDirectChildrenOnly);
    w_.acct_.ts001()->setObjectName(QStringLiteral("ts001"));
    plQTList_->setAutoFillBackground(true);
    panels_ << plQTList_;
    right->addWidget(plQTList_, 1);
    const auto panel = [&](const QString& name, std::initializer_list<QWidget*> content) {
        QWidget* p = NewPanel(plRPanel_, name, panels_);
        auto* l = Column(p, 1);
        for (QWidget* w : content) Place(w, p, l);
        right->addWidget(p);
        return p;
    };
    pFtrType_ = panel(QStringLiteral("pFtrType"), {w_.ctl_.rgOdrLimit(), w_.ctl_.rgOpenCode(), w_.ctl_.rgOType(), w_.ctl_.rgLaw()});
    pMulOrds_ = panel(QStringLiteral("pMulOrds"), {w_.ctl_.cbxMulOrds(), w_.ctl_.sedtMulPriceLevels(), w_.ctl_.sedtMulQty()});
    pt001_1_ = panel(QStringLiteral("pt001_1"), {w_.ctl_.rgTouchMode()});
    pt001_ = panel(QStringLiteral("pt001"), {w_.ctl_.rgTouchDel()});
    pt011_ = panel(QStringLiteral("pt011"), {w_.ctl_.cbOCO()});
    pt012_ = panel(QStringLiteral("pt012"), {w_.ctl_.cbxStopLoss()});
    pt002_ = panel(QStringLiteral("pt002"), {w_.ctl_.sedtStopLossTick(), w_.ctl_.rgStopLossMove()});
    pt013_ = panel(QStringLiteral("pt013"), {w_.ctl_.cbxTakeProfit()});
    pt003_ = panel(QStringLiteral("pt003"), {w_.ctl_.sedtTakeProfitTick()});
    pnl_OCO2_ = panel(QStringLiteral("pnl_OCO2"), {w_.ctl_.cbOCO2(), w_.ctl_.sedtStopLossTick2(), w_.ctl_.sedtTakeProfitTick2()});
    pnl_LawSync_ = panel(QStringLiteral("pnl_LawSync"), {w_.ctl_.btnLawSync()});
    // 無淨部位 keeps its room when hidden: the panels below do not w_.move up.
    QSizePolicy keep = pt001_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    pt001_->setSizePolicy(keep);
    for (QWidget* w : {pt002_, pt003_}) w->setFixedHeight(kStopLossHeight);
    scroll->setWidget(plRBody_);

    auto* root = new QHBoxLayout(&w_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The window may be made narrower than its controls: the columns follow.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->addWidget(left, 1);
    root->addWidget(plRPanel_);

    // What nobody placed stays reachable in a last row.
    auto* others = static_cast<QBoxLayout*>(leftovers_->layout());
    for (QWidget* w : before)
        if (w && w != leftovers_ && !pnlLeftMain_->isAncestorOf(w) && !plRPanel_->isAncestorOf(w)
            && w != plRPanel_)
            Place(w, leftovers_, others);
    leftovers_->setVisible(others->count() > 0);

    // SG01's headers in the display language, the tick and change columns narrower.
    for (int c = 0; c < kSG01SideCol; ++c) w_.core_.SG01().SetCellEx(c, 0, w_.core_.SG01().Cells(c, 0));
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
                leftBox_->activate();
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
    btnFtrOpt_->installEventFilter(filter);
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
        if (!sizeGiven_ && !widenedForProduct_ && w_.isVisible() && w_.core_.Quote()) {
            widenedForProduct_ = true;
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
    const QTabBar* tabs = w_.acct_.ts001();
    for (int i = 0; Built_ && i < tabs->count(); ++i) visible.push_back(tabs->isTabVisible(i));
    return TabIndexOfPosition(s1, visible);
}

int TQuickTradeLayout::GetTabIndex(int i1) const
{
    std::vector<bool> visible;
    const QTabBar* tabs = w_.acct_.ts001();
    for (int i = 0; Built_ && i < tabs->count(); ++i) visible.push_back(tabs->isTabVisible(i));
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
        w_.core_.SetFtrOptID(QString());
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
