/*
 * Runs the window in which the user picks a stock, future, spread, foreign future or option, or
 * ticks several to open a quick-trade window for each. A type button leads to Rebuild, which picks
 * one of two pages, fills it from the global product lists and sizes the window around it. Grid
 * cells and list items carry the product pointer under one item role, and a choice travels through
 * the shared member Quote, which Choose and ChooseMulti read after exec returns. The multi-select
 * flag has to be set before Rebuild, because cells are made differently for ticking and for
 * picking. Filling combo boxes in code is fenced by filling_, so their change handlers do not
 * rebuild half-filled grids.
 */
#include "quicktrade/products/DialogSelFtrOptView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "model/market/Contracts.h"
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/ShellServices.h"
#include "shell/login/AfterLogin.h"
#include "shell/settings/SiteSettings.h"

namespace {

// Holds a TQuote address as a number, in the stock list as well as in both grids. The completer
// models keep their keys under the next role, so the two uses never mix.
constexpr int kProductRole = Qt::UserRole;
constexpr int kTypeWidth = 110;
constexpr int kVisibleFtrRows = 12;
// The middle of the eleven option columns: calls take 0 to 4 on its left, puts 6 to 10 on its
// right.
constexpr int kStrikeCol = 5;
constexpr int kStrikeWidth = 59;
// Rows 0 and 1 hold the headings and row 2 stays empty, so strike s sits in row 3 + s.
constexpr int kFirstStrikeRow = 3;
// The most months that fit on one side of the strikes. A sixth would give the call column 4 - 5 =
// -1.
constexpr int kOptMonths = 5;

const QColor kLime(0, 255, 0);

// Product rows moved to the top, in this order.
const char* const kFtrFirst[] = {"TXF", "EXF", "FXF", "MXF", "MX1", "MX2", "MX3", "MX4", "MX5", "MX6", "MX7",
                                 "MX8", "MX9", "T5F", "GBF", "TGF", "GDF", "GTF", "XIF", "G2F"};
// Option products put first in the combo box, in this order. FillOptProducts passes over an id
// that has no options loaded, and the remaining products follow in list order.
const char* const kOptFirst[] = {"TXO", "TX1", "TX2", "TX3", "TX4", "TX5", "TX6", "TX7",
                                 "TX8", "TX9", "TEO", "TFO", "XIO", "GTO", "TGO"};

// Stores the bare address. The item does not own the product, so the product has to outlive the
// item that points to it.
QVariant ProductData(const TQuote* q) { return QVariant::fromValue(quintptr(q)); }

bool IsWarrant(const TStk* s) { return s->LevelType == ltWarrant || s->IsWn; }

// The month is cut to four digits: "202503" shows as "2503".
QString FtrHint(const TFtr* f) { return f->NewId + u' ' + f->Name() + u' ' + f->YYYYMM.mid(2, 4); }

QString OptProductName(const TOpt* o)
{
    // The name of the contract family is preferred; the option's own name serves when there is no
    // contract or its name is empty.
    if (o->Contract() && !o->Contract()->Name.isEmpty()) return o->Contract()->Name;
    return o->Name();
}

QString OptHint(const TOpt* o)
{
    return o->Id10() + u' ' + OptProductName(o) + o->YYYYMM.mid(2, 4) + u' ' + o->CPStr() + o->SPriceStr();
}

// The exchange whose id begins the first three characters of the id.
TExchange* ExchangeOf(const QString& id)
{
    // The first match in list order wins. Exchanges with an empty id are passed over, because
    // every string starts with the empty string and such an entry would match any product.
    if (!ExchangeList) return nullptr;
    const QString head = id.left(3);
    for (int i = 0; i < ExchangeList->Count(); ++i)
        if (TExchange* e = ExchangeList->GetExchange(i); e && !e->Id().isEmpty() && head.startsWith(e->Id()))
            return e;
    return nullptr;
}

} // namespace

// Builds both pages once; what they show is filled in later by Rebuild. The order matters towards
// the end: the filters and grids can only be filled after BuildDerivPage has made their widgets.
TSelFtrOptWindow::TSelFtrOptWindow(TWenloIni* iniUser, QWidget* parent)
    : T_FrmBase(parent),
      iniUser_(iniUser),
      plTop_(new QWidget(this)),
      rgType_(new QGroupBox(plTop_)),
      typeGroup_(new QButtonGroup(this)),
      pages_(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("選擇商品"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Copied once here; ShowFlowGroups does nothing unless it is set.
    En2QT = IsDemo2;
    auto* top = new QHBoxLayout(plTop_);
    top->setContentsMargins(2, 2, 2, 2);
    top->addWidget(rgType_);
    top->addStretch();
    auto* types = new QHBoxLayout(rgType_);
    // Offered by the login's categories, in this order.
    const std::pair<TOdrMkt, const char*> offered[] = {
        {omStk, "證券"}, {omFtr, "國內期貨"}, {omFtr2, "價差單"}, {omExFtr, "國外期貨"}};
    // Runs parallel to offered: entry i tells whether type i gets a button, so both arrays must
    // keep the same order.
    const bool on[] = {EnStk, EnFtr, EnFtr2, EnForeign};
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (!on[i]) continue;
        auto* b = new QRadioButton(QString::fromUtf8(offered[i].second), rgType_);
        typeGroup_->addButton(b, n);
        types->addWidget(b);
        // Button ids are numbered without gaps over the offered types only. With just stocks and
        // foreign futures enabled, omStk gets 0 and omExFtr gets 1. SelProdType and SetSelProdType
        // translate through this table.
        ProdTypeIdx[offered[i].first] = n++;
    }
    if (n > 0) typeGroup_->button(0)->setChecked(true);
    rgType_->setFixedWidth(kTypeWidth * std::max(n, 1));
    // With a single type there is nothing to choose, so the bar is hidden.
    plTop_->setVisible(n >= 2);
    // idClicked comes from the user's clicks only, not from setChecked, which is why
    // SetSelProdType calls Rebuild itself.
    connect(typeGroup_, &QButtonGroup::idClicked, this, [this] { Rebuild(); });

    auto* stockPage = new QWidget(pages_);
    auto* derivPage = new QWidget(pages_);
    BuildStockPage(stockPage);
    BuildDerivPage(derivPage);
    // Rebuild selects the pages by number, 0 for stocks and 1 for the grids, so the order of these
    // two calls is fixed.
    pages_->addWidget(stockPage);
    pages_->addWidget(derivPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(plTop_);
    layout->addWidget(pages_, 1);

    plTop_->installEventFilter(this);
    if (EnForeign) FillForeignFilters();
    // The futures grid comes first, because the option columns take their width from its columns
    // in SizeOptGrid.
    if (EnFtr) {
        BuildFtrGrid();
        FillOptProducts();
    }
    FormCreate();
}

TSelFtrOptWindow::~TSelFtrOptWindow() = default;

// ---- Building ------------------------------------------------------------------------------

void TSelFtrOptWindow::BuildStockPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    auto* symbolsBar = new QHBoxLayout;
    symbolsBar->addWidget(new QLabel(QStringLiteral("股票中文第一碼注音符號查詢"), page));
    const char* const captions[] = {"第一字", "第二字", "第三字"};
    for (int i = 0; i < 3; ++i) {
        symbolsBar->addWidget(new QLabel(QString::fromUtf8(captions[i]), page));
        edts_[i] = new QLineEdit(page);
        edts_[i]->setMaxLength(2);
        edts_[i]->setFixedWidth(30);
        edts_[i]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edts_[i]));
        symbols_[i] = new QLabel(page);
        symbols_[i]->setMinimumWidth(20);
        symbolsBar->addWidget(edts_[i]);
        symbolsBar->addWidget(symbols_[i]);
        // Listens to textChanged rather than textEdited, so that text set by the symbol buttons
        // and the clearing in btnReInputClick and Rebuild also reload the list.
        connect(edts_[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            bool ok = false;
            const int v = text.toInt(&ok);
            // The label has to be set before the reload, because ReloadStkList looks at the labels
            // to see whether any valid symbol was entered. A number outside 1 to 37 leaves the
            // label empty.
            symbols_[i]->setText(ok ? BpmSymbol(v) : QString());
            ReloadStkList();
        });
    }
    btnReInput_ = new QPushButton(QStringLiteral("重新輸入"), page);
    symbolsBar->addWidget(btnReInput_);
    symbolsBar->addStretch();
    connect(btnReInput_, &QPushButton::clicked, this, &TSelFtrOptWindow::btnReInputClick);
    layout->addLayout(symbolsBar);

    auto* middle = new QHBoxLayout;
    auto* buttons = new QGridLayout;
    buttons->setSpacing(1);
    for (int n = 1; n <= 37; ++n) {
        auto* b = new QPushButton(QString::number(n) + u' ' + BpmSymbol(n), page);
        // The buttons must not take the focus: SymbolButtonClick finds the box to fill by asking
        // which edit has it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(48);
        b->setProperty("tag", n);
        symbolButtons_ << b;
        // Ten buttons to a column, filled downwards: 1 is at row 0, column 0, 11 at row 0, column
        // 1, and 37 at row 6, column 3.
        buttons->addWidget(b, (n - 1) % 10, (n - 1) / 10);
        connect(b, &QPushButton::clicked, this, [this, n] { SymbolButtonClick(n); });
    }
    middle->addLayout(buttons);
    lbxStks_ = new QListWidget(page);
    middle->addWidget(lbxStks_, 1);
    // Follows the arrow keys as well as the mouse. Clearing the list can report row -1, which
    // lbxStksClick ignores because there is no such item.
    connect(lbxStks_, &QListWidget::currentRowChanged, this, &TSelFtrOptWindow::lbxStksClick);
    connect(lbxStks_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { lbxStksDblClick(lbxStks_->row(item)); });
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    edtStkName_ = new QLineEdit(page);
    edtStkID_ = new QLineEdit(page);
    for (QLineEdit* e : {edtStkName_, edtStkID_}) e->setMaxLength(6);
    idLookup_ = new QStandardItemModel(this);
    nameLookup_ = new QStandardItemModel(this);
    idCompleter_ = new QCompleter(idLookup_, this);
    nameCompleter_ = new QCompleter(nameLookup_, this);
    for (QCompleter* c : {idCompleter_, nameCompleter_}) {
        // Matching and completion use the bare id or name stored under this role, while the popup
        // shows the display text with both. The edit thus receives exactly the key that byId_ or
        // byName_ is searched with.
        c->setCompletionRole(Qt::UserRole + 1);
        c->setFilterMode(Qt::MatchStartsWith);
    }
    edtStkID_->setCompleter(idCompleter_);
    edtStkName_->setCompleter(nameCompleter_);
    btnOk_ = new QPushButton(QStringLiteral("確定"), page);
    btnOk_->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("取消"), page);
    bottom->addWidget(new QLabel(QStringLiteral("股票中文名稱查詢"), page));
    bottom->addWidget(edtStkName_);
    bottom->addWidget(new QLabel(QStringLiteral("股票代號查詢"), page));
    bottom->addWidget(edtStkID_);
    bottom->addStretch();
    bottom->addWidget(btnOk_);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    // textEdited is sent for the user's typing only, so the setText calls in ChooseStock do not
    // come back into these handlers. A pick from the completer sets the text in code too, hence
    // the separate activated connections below.
    connect(edtStkID_, &QLineEdit::textEdited, this, &TSelFtrOptWindow::edtStkIDChange);
    connect(edtStkName_, &QLineEdit::textEdited, this, &TSelFtrOptWindow::edtStkNameChange);
    // A pick from the list only while the window is shown.
    connect(idCompleter_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& v) {
        if (isVisible()) edtStkIDChange(v);
    });
    connect(nameCompleter_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& v) {
        if (isVisible()) edtStkNameChange(v);
    });
    for (QLineEdit* e : {edtStkName_, edtStkID_})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            // Enter goes through the button, so it is ignored while the typed text does not name a
            // stock.
            if (btnOk_->isEnabled()) btnOk_->click();
        });
    connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Lays out the page shared by futures, spreads, foreign futures and options. All bars and both
// grids are made here once, and Rebuild shows or hides them by type.
void TSelFtrOptWindow::BuildDerivPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    gridFtrs_ = new QTableWidget(page);
    gridOpts_ = new QTableWidget(page);
    for (QTableWidget* g : {gridFtrs_, gridOpts_}) {
        g->horizontalHeader()->hide();
        g->verticalHeader()->hide();
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Selection is off because the cell backgrounds carry the state: yellow for the row under
        // the mouse, lime for a ticked cell.
        g->setSelectionMode(QAbstractItemView::NoSelection);
        // Without tracking, cellEntered would arrive only while a mouse button is held, and the
        // row highlight would not follow the mouse.
        g->setMouseTracking(true);
        connect(g, &QTableWidget::cellClicked, this, [this, g](int row, int col) { CellClick(g, row, col); });
    }
    connect(gridFtrs_, &QTableWidget::cellEntered, this, [this](int row, int) {
        // Moving along the same row changes nothing, so the repaint happens only on a change of
        // row. The old row is restored before the new number is stored.
        if (row == FFtrSelRow) return;
        ColourFtrRow(FFtrSelRow, false);
        FFtrSelRow = row;
        ColourFtrRow(row, true);
    });
    layout->addWidget(gridFtrs_, 1);

    plDomestic_ = new QWidget(page);
    auto* dom = new QHBoxLayout(plDomestic_);
    e001_ = new QLineEdit(plDomestic_);
    e002_ = new QLineEdit(plDomestic_);
    e003_ = new QLineEdit(plDomestic_);
    const std::pair<const char*, QLineEdit*> filters[] = {{"代號:", e001_}, {"名稱:", e002_}, {"股票代號:", e003_}};
    for (const auto& [caption, edit] : filters) {
        dom->addWidget(new QLabel(QString::fromUtf8(caption), plDomestic_));
        dom->addWidget(edit);
        edit->installEventFilter(this);
        // The edit is copied into a new capture because a structured binding cannot be captured by
        // name in C++17.
        connect(edit, &QLineEdit::textEdited, this, [this, e = edit] { DomesticFilterChange(e); });
    }
    plDomestic_->installEventFilter(this);
    layout->addWidget(plDomestic_);

    plForeign_ = new QWidget(page);
    auto* foreign = new QHBoxLayout(plForeign_);
    cbxExchange_ = new QComboBox(plForeign_);
    cbxExType_ = new QComboBox(plForeign_);
    foreign->addWidget(new QLabel(QStringLiteral("交易所:"), plForeign_));
    foreign->addWidget(cbxExchange_, 1);
    foreign->addWidget(new QLabel(QStringLiteral("分類:"), plForeign_));
    foreign->addWidget(cbxExType_, 1);
    for (QComboBox* c : {cbxExchange_, cbxExType_})
        connect(c, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
            // Skipped while FillForeignFilters loads the boxes; otherwise adding the first entry
            // would already build the grid.
            if (!filling_) BuildFtrGrid();
        });
    layout->addWidget(plForeign_);

    plMulti_ = new QWidget(page);
    auto* multi = new QHBoxLayout(plMulti_);
    btnMultiDone_ = new QPushButton(QStringLiteral("多選完成"), plMulti_);
    multi->addStretch();
    multi->addWidget(btnMultiDone_);
    connect(btnMultiDone_, &QPushButton::clicked, this, &TSelFtrOptWindow::btnMultiDoneClick);
    layout->addWidget(plMulti_);

    plOpts_ = new QWidget(page);
    auto* opts = new QVBoxLayout(plOpts_);
    opts->setContentsMargins(0, 0, 0, 0);
    plOptTitle_ = new QWidget(plOpts_);
    auto* title = new QHBoxLayout(plOptTitle_);
    cb001_ = new QComboBox(plOptTitle_);
    title->addWidget(new QLabel(QStringLiteral("選擇權:"), plOptTitle_));
    title->addWidget(cb001_, 1);
    plOptTitle_->installEventFilter(this);
    connect(cb001_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        // Entries read "id name", so the part before the first blank is the product id: "TXO ..."
        // gives "TXO".
        if (!filling_) LoadOptGrid(cb001_->currentText().section(u' ', 0, 0));
    });
    opts->addWidget(plOptTitle_);
    opts->addWidget(gridOpts_, 1);
    layout->addWidget(plOpts_, 2);
}

void TSelFtrOptWindow::FillForeignFilters()
{
    // Adding the first item to an empty combo box makes it current and sends a change signal,
    // which the flag holds back until both boxes are complete.
    filling_ = true;
    cbxExchange_->clear();
    cbxExType_->clear();
    // "all" has to stay at index 0 in both boxes: BuildFtrGrid takes any index above 0 as a
    // filter.
    cbxExchange_->addItem(QStringLiteral("all"));
    cbxExType_->addItem(QStringLiteral("all"));
    if (ExchangeList && ExFtrList)
        for (int i = 0; i < ExchangeList->Count(); ++i)
            if (TExchange* e = ExchangeList->GetExchange(i); e && ExFtrList->FindExchange(e->Id()))
                cbxExchange_->addItem(e->Id() + u':' + e->Caption());
    if (TExCTYPEs* types = ExCTYPEs(); types && ExFtrList) {
        // Only categories that some loaded foreign future carries are offered, so no entry leads
        // to an empty grid by itself. They keep the order of the category list.
        QSet<QString> carried;
        for (int i = 0; i < ExFtrList->Count(); ++i)
            if (TExFtr* f = ExFtrList->GetExFtr(i)) carried.insert(f->CTypeName);
        for (int i = 0; i < types->Count(); ++i)
            if (TExCTYPE* t = types->GetExCTYPE(i); t && carried.contains(t->Caption())) cbxExType_->addItem(t->Caption());
    }
    cbxExchange_->setCurrentIndex(0);
    cbxExType_->setCurrentIndex(0);
    filling_ = false;
}

// ---- Type ----------------------------------------------------------------------------------

TOdrMkt TSelFtrOptWindow::SelProdType() const
{
    // checkedId is -1 when no button is checked. The test for >= 0 below keeps a type with a
    // negative index from matching that, and the result then falls back to domestic futures.
    const int checked = typeGroup_->checkedId();
    for (int t = 0; t < 4; ++t)
        if (ProdTypeIdx[t] >= 0 && ProdTypeIdx[t] == checked) return TOdrMkt(t);
    return omFtr;
}

void TSelFtrOptWindow::SetSelProdType(TOdrMkt aType)
{
    // If the group has no button for the type, the checked one stays as it is and is rebuilt.
    if (QAbstractButton* b = typeGroup_->button(ProdTypeIdx[aType])) b->setChecked(true);
    Rebuild();
}

QList<QString> TSelFtrOptWindow::TypeTexts() const
{
    QList<QString> out;
    for (QAbstractButton* b : typeGroup_->buttons()) out << b->text();
    return out;
}

// Null when nothing is chosen and also when the chosen product is not a TFtrOpt, so callers have
// to test it.
TFtrOpt* TSelFtrOptWindow::FtrOpt() const { return dynamic_cast<TFtrOpt*>(Quote); }

// Brings the window into the state for the checked type and the current mode: page, bars, grid
// contents, then size and position. It has to run after every change of isMuitiMode, since
// PutProduct decides by that flag whether a cell gets a tick box.
void TSelFtrOptWindow::Rebuild()
{
    const TOdrMkt type = SelProdType();
    pages_->setCurrentIndex(type == omStk ? 0 : 1);
    plMulti_->setVisible(isMuitiMode);
    const int topH = plTop_->isVisible() ? plTop_->sizeHint().height() : 0;
    const int multiH = isMuitiMode ? plMulti_->sizeHint().height() : 0;
    // The height of twelve rows; a longer list scrolls.
    const int rowsH = kVisibleFtrRows * gridFtrs_->verticalHeader()->defaultSectionSize();
    switch (type) {
    case omFtr:
        plDomestic_->show();
        plForeign_->hide();
        plOpts_->show();
        gridFtrs_->setFixedHeight(rowsH);
        BuildFtrGrid();
        // The option grid is loaded again although its product has not changed, because its cells
        // may still be in the form of the other mode.
        if (cb001_->count() > 0) LoadOptGrid(cb001_->currentText().section(u' ', 0, 0));
        resize(width(), 727);
        break;
    case omFtr2:
        plDomestic_->show();
        plForeign_->hide();
        plOpts_->hide();
        // setFixedHeight in the other cases sets both the minimum and the maximum; both have to be
        // released here so that the grid can fill the window.
        gridFtrs_->setMinimumHeight(0);
        gridFtrs_->setMaximumHeight(QWIDGETSIZE_MAX);
        BuildFtrGrid();
        resize(width(), 400);
        break;
    case omExFtr:
        plDomestic_->hide();
        plForeign_->show();
        plOpts_->hide();
        gridFtrs_->setFixedHeight(rowsH);
        BuildFtrGrid();
        resize(width(), topH + rowsH + plForeign_->sizeHint().height() + multiH + 65);
        break;
    case omStk:
        resize(846, 355);
        for (QLineEdit* e : {edtStkID_, edtStkName_}) {
            e->setEnabled(true);
            e->clear();
        }
        // Clearing sends textChanged where there was text, so the symbols and the stock list empty
        // themselves along with the boxes.
        for (QLineEdit* e : edts_) e->clear();
        edts_[0]->setFocus();
        // clear() does not send textEdited, so the handlers that switch the button off do not run
        // and it has to be done here.
        btnOk_->setEnabled(false);
        // Read from the market again at each switch to stocks, so that the lookups match the list
        // as it is now.
        FillLookups();
        break;
    }
    // Centred last, because rect() must already have the size set above.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// ---- Stock page ------------------------------------------------------------------------------

QString TSelFtrOptWindow::BpmSymbol(int n)
{
    // 1-21 initials ㄅ..ㄙ, 22-24 medials ㄧㄨㄩ, 25-37 finals ㄚ..ㄦ.
    if (n >= 1 && n <= 21) return QString(QChar(char16_t(0x3105 + n - 1)));
    // In Unicode the finals (U+311A to U+3126) come before the medials (U+3127 to U+3129), the
    // reverse of the numbering here: 22 gives U+3127, 25 gives U+311A and 37 gives U+3126.
    if (n >= 22 && n <= 24) return QString(QChar(char16_t(0x3127 + n - 22)));
    if (n >= 25 && n <= 37) return QString(QChar(char16_t(0x311A + n - 25)));
    // Empty for 0, negative numbers and anything above 37; callers use that as the test for an
    // invalid number.
    return QString();
}

// The code string has two digits for each character of the name, so character i starts at 2 * i.
// Inputs that are empty or no valid symbol are skipped, the others must all match, and with no
// valid input the result is false.
bool TSelFtrOptWindow::BpmMatches(const QString& bpm, const QString& e1, const QString& e2, const QString& e3)
{
    const QString given[] = {e1, e2, e3};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int n = given[i].toInt(&ok);
        if (!ok || BpmSymbol(n).isEmpty()) continue;
        any = true;
        // Pads the input to two digits before comparing: "5" in the first box matches a code
        // beginning "05", and "12" in the second box matches digits 3 and 4 being "12". A code
        // that is too short fails here.
        if (bpm.mid(2 * i, 2) != QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))) return false;
    }
    return any;
}

void TSelFtrOptWindow::FillLookups()
{
    // Emptied before the market is tested, so without a market no old stock pointer stays behind
    // in the lookups.
    idLookup_->clear();
    nameLookup_->clear();
    byId_.clear();
    byName_.clear();
    TMarket* market = GlobalMarket();
    if (!market) return;
    TStkList& list = market->StkList();
    for (qsizetype i = 0; i < list.count(); ++i) {
        TStk* s = list.GetStk(int(i));
        if (!s) continue;
        // The key is trimmed so that a typed id without padding finds the stock; the display text
        // keeps the id as it is.
        const QString id = s->Id6.trimmed();
        auto* byName = new QStandardItem(s->Name() + u' ' + s->Id6);
        byName->setData(s->Name(), Qt::UserRole + 1);
        nameLookup_->appendRow(byName);
        auto* byId = new QStandardItem(s->Id6 + u' ' + s->Name());
        byId->setData(id, Qt::UserRole + 1);
        idLookup_->appendRow(byId);
        byId_.insert(id, s);
        byName_.insert(s->Name(), s);
    }
}

// The one place where a stock becomes the choice: it binds Quote, shows the stock in both edits
// and enables OK. The stock must not be null.
void TSelFtrOptWindow::ChooseStock(TStk* stk)
{
    Quote = stk;
    edtStkName_->setText(stk->Name());
    edtStkID_->setText(stk->Id6.trimmed());
    btnOk_->setEnabled(true);
}

void TSelFtrOptWindow::edtStkIDChange(const QString& text)
{
    // Off first, on again only for an exact match. Quote keeps an earlier stock while the text is
    // incomplete, so the disabled button is what stops that stock from being accepted.
    btnOk_->setEnabled(false);
    if (TStk* s = byId_.value(text)) ChooseStock(s);
}

void TSelFtrOptWindow::edtStkNameChange(const QString& text)
{
    // Works like the search by id, but the text must equal the full name.
    btnOk_->setEnabled(false);
    if (TStk* s = byName_.value(text)) ChooseStock(s);
}

void TSelFtrOptWindow::SymbolButtonClick(int n)
{
    const QString text = QString::number(n);
    // Fills the box that has the focus and moves on, so three clicks enter three symbols; after
    // the third box the focus goes to the stock list.
    for (int i = 0; i < 3; ++i) {
        if (!edts_[i]->hasFocus()) continue;
        edts_[i]->setText(text);
        if (i < 2) edts_[i + 1]->setFocus();
        else lbxStks_->setFocus();
        return;
    }
    // No box has the focus, for example when it is in the stock list: the first empty one of the
    // first two boxes is filled.
    if (edts_[0]->text().isEmpty()) {
        edts_[0]->setText(text);
        edts_[1]->setFocus();
    } else if (edts_[1]->text().isEmpty()) {
        edts_[1]->setText(text);
    }
}

void TSelFtrOptWindow::btnReInputClick()
{
    for (QLineEdit* e : edts_) e->clear();
    edts_[0]->setFocus();
}

void TSelFtrOptWindow::ReloadStkList()
{
    lbxStks_->clear();
    bool any = false;
    // At least one valid symbol is needed, otherwise the list stays empty instead of showing the
    // whole market.
    for (QLabel* l : symbols_) any = any || !l->text().isEmpty();
    TMarket* market = GlobalMarket();
    if (!any || !market) return;
    TStkList& list = market->StkList();
    for (qsizetype i = 0; i < list.count(); ++i) {
        TStk* s = list.GetStk(int(i));
        // Warrants are left out here, while the lookups by id and name do contain them.
        if (!s || IsWarrant(s) || !BpmMatches(s->BPM, edts_[0]->text(), edts_[1]->text(), edts_[2]->text())) continue;
        auto* item = new QListWidgetItem(s->Id6 + s->Name(), lbxStks_);
        item->setData(kProductRole, ProductData(s));
    }
}

void TSelFtrOptWindow::lbxStksClick(int index)
{
    QListWidgetItem* item = lbxStks_->item(index);
    if (!item) return;
    auto* s = reinterpret_cast<TStk*>(item->data(kProductRole).value<quintptr>());
    if (s) ChooseStock(s);
}

void TSelFtrOptWindow::lbxStksDblClick(int index)
{
    // Binds the row first, which enables the button, and then accepts through it.
    lbxStksClick(index);
    if (btnOk_->isEnabled()) btnOk_->click();
}

// ---- Grids -------------------------------------------------------------------------------------

void TSelFtrOptWindow::ClearGrid(QTableWidget* grid, int rows, int cols)
{
    // Spans survive clear(), so those set by LoadOptGrid are removed separately. clear() deletes
    // the items, and with them the product pointers they carried.
    grid->clearSpans();
    grid->clear();
    grid->setRowCount(rows);
    grid->setColumnCount(cols);
}

// Makes one clickable cell for a product. The caption may be empty, as it is for options, where
// the position already tells month, strike and side.
void TSelFtrOptWindow::PutProduct(QTableWidget* grid, int row, int col, TQuote* q, const QString& caption)
{
    auto* item = new QTableWidgetItem(caption);
    item->setData(kProductRole, ProductData(q));
    item->setTextAlignment(Qt::AlignCenter);
    if (isMuitiMode) {
        // The box shows the tick; the cell's click sets it, once.
        item->setFlags(Qt::ItemIsEnabled);
        // Setting a state is enough to make the box appear. ItemIsUserCheckable is left out on
        // purpose: with it the view would flip the box on a click and CellClick would flip it
        // back.
        item->setCheckState(Qt::Unchecked);
    } else {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(QApplication::palette().button());
    }
    // Tried by type in turn; a spread is a TFtr too and gets the futures hint.
    if (auto* f = dynamic_cast<TFtr*>(q)) item->setToolTip(FtrHint(f));
    else if (auto* o = dynamic_cast<TOpt*>(q)) item->setToolTip(OptHint(o));
    else if (auto* ex = dynamic_cast<TExFtr*>(q)) item->setToolTip(ex->Id + u' ' + ex->Name() + u' ' + ex->YYYYMM.mid(2, 4));
    // The grid takes ownership of the item and deletes one that was in the cell before.
    grid->setItem(row, col, item);
}

TQuote* TSelFtrOptWindow::CellProduct(QTableWidget* grid, int row, int col) const
{
    // Gives null for a missing grid, an empty cell and a heading or label cell, whose missing role
    // data reads as 0. That lets callers pass any row and column.
    const QTableWidgetItem* item = grid ? grid->item(row, col) : nullptr;
    return item ? reinterpret_cast<TQuote*>(item->data(kProductRole).value<quintptr>()) : nullptr;
}

void TSelFtrOptWindow::CellClick(QTableWidget* grid, int row, int col)
{
    TQuote* q = CellProduct(grid, row, col);
    if (!q) return;
    QTableWidgetItem* item = grid->item(row, col);
    if (isMuitiMode) {
        // A click on the text ticks as a click on the box does.
        const bool on = item->checkState() != Qt::Checked;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // An empty brush returns the cell to the grid's normal background.
        item->setBackground(on ? QBrush(kLime) : QBrush());
        return;
    }
    // Set before accept, because Choose reads it as soon as exec returns. One click is thus enough
    // to choose and close.
    Quote = q;
    accept();
}

int TSelFtrOptWindow::GridWidth(QTableWidget* grid) const
{
    int w = 0;
    // One pixel more per column for the grid line.
    for (int c = 0; c < grid->columnCount(); ++c) w += grid->columnWidth(c) + 1;
    return w;
}

// Counted without the heading row, so label 0 belongs to grid row 1. Out of range gives an empty
// string.
QString TSelFtrOptWindow::RowLabel(int row) const { return rowLabels_.value(row); }

void TSelFtrOptWindow::BuildFtrGrid()
{
    // Works in two passes over the product list: the first collects the rows and months that
    // occur, the second puts each product where its row and month cross. In between the grid is
    // emptied and sized, which drops any ticks.
    const TOdrMkt type = SelProdType();
    const int defWidth = isMuitiMode ? 40 : 30;
    QStringList rows;
    QStringList months;
    QHash<QString, int> rowOf;
    // Domestic and spreads share the product rows; a row's first future gives its long id.
    QHash<QString, TFtr*> firstOfRow;
    if (type == omExFtr) {
        // The entry reads "id:caption"; the part before the colon is compared with the start of
        // the product id.
        const QString exchange = cbxExchange_->currentIndex() > 0 ? cbxExchange_->currentText().section(u':', 0, 0)
                                                                  : QString();
        const QString ctype = cbxExType_->currentIndex() > 0 ? cbxExType_->currentText() : QString();
        QSet<QString> monthSet;
        for (int i = 0; ExFtrList && i < ExFtrList->Count(); ++i) {
            TExFtr* f = ExFtrList->GetExFtr(i);
            if (!f) continue;
            // Months are collected before the filters are applied, so the columns stay the same
            // whatever the filter leaves.
            monthSet.insert(f->YYYYMM);
            if (!exchange.isEmpty() && !f->Id.left(3).startsWith(exchange)) continue;
            if (!ctype.isEmpty() && f->CTypeName != ctype) continue;
            if (!rowOf.contains(f->Id)) {
                rowOf.insert(f->Id, int(rows.size()));
                rows << f->Id;
            }
        }
        months = QStringList(monthSet.begin(), monthSet.end());
    } else {
        const QString code = e001_->text().trimmed();
        const QString name = e002_->text().trimmed();
        const QString stock = e003_->text().trimmed();
        QSet<QString> monthSet;
        for (int i = 0; FtrList && i < FtrList->Count(); ++i) {
            TFtr* f = FtrList->GetFtr(i);
            // Spreads are skipped, so rows and months come from single-month futures alone.
            if (!f || f->isFtr2) continue;
            monthSet.insert(f->YYYYMM);
            if (!code.isEmpty() && !f->NewId3.contains(code)) continue;
            if (!name.isEmpty() && !f->Name().contains(name)) continue;
            if (!stock.isEmpty() && !f->StkId().contains(stock)) continue;
            if (!firstOfRow.contains(f->NewId3)) {
                firstOfRow.insert(f->NewId3, f);
                rows << f->NewId3;
            }
        }
        months = QStringList(monthSet.begin(), monthSet.end());
        QStringList top;
        for (const char* c : kFtrFirst) {
            const QString code3 = QString::fromLatin1(c);
            // removeOne succeeds only for an id that is present, so a favourite that is missing or
            // filtered out leaves no gap. Rows CDF, MXF, TXF become TXF, MXF, CDF.
            if (rows.removeOne(code3)) top << code3;
        }
        rows = top + rows;
        // Numbered only now, after the reordering; earlier numbers would point to the wrong rows.
        for (int i = 0; i < rows.size(); ++i) rowOf.insert(rows.at(i), i);
    }
    // A set has no order. Year-month texts of equal length sort by date.
    std::sort(months.begin(), months.end());
    QStringList columns = months;
    // A spread column stands for a pair of months, the nearer first. Months 202501, 202502 and
    // 202503 give three columns: 01 with 02, 01 with 03, and 02 with 03.
    if (type == omFtr2) {
        columns.clear();
        for (int a = 0; a < months.size(); ++a)
            for (int b = a + 1; b < months.size(); ++b) columns << months.at(a) + u';' + months.at(b);
    }
    QHash<QString, int> colOf;
    // Counted from 1, because column 0 holds the labels. rowOf counts from 0, so the heading row
    // is added as r + 1 when a cell is placed.
    for (int i = 0; i < columns.size(); ++i) colOf.insert(columns.at(i), i + 1);

    ClearGrid(gridFtrs_, int(rows.size()) + 1, int(columns.size()) + 1);
    // The remembered row belonged to the old contents, so no row counts as highlighted now.
    FFtrSelRow = -1;
    gridFtrs_->horizontalHeader()->setDefaultSectionSize(defWidth);
    for (int c = 1; c <= columns.size(); ++c) gridFtrs_->setColumnWidth(c, defWidth);
    const QString header = type == omFtr ? QStringLiteral("期貨") : type == omFtr2 ? QStringLiteral("複式")
                                                                                  : QStringLiteral("外期");
    gridFtrs_->setItem(0, 0, new QTableWidgetItem(DispStr(header)));
    for (int c = 0; c < columns.size(); ++c) gridFtrs_->setItem(0, c + 1, new QTableWidgetItem(columns.at(c)));
    rowLabels_ = rows;
    QList<bool> rowFilled(rows.size(), false);

    if (type == omFtr) {
        for (int i = 0; FtrList && i < FtrList->Count(); ++i) {
            TFtr* f = FtrList->GetFtr(i);
            if (!f || f->isFtr2) continue;
            const int r = rowOf.value(f->NewId3, -1);
            const int c = colOf.value(f->YYYYMM, -1);
            // A product that the filters removed has no row number and is skipped.
            if (r < 0 || c < 0) continue;
            PutProduct(gridFtrs_, r + 1, c, f, f->YYYYMM.right(2));
            QString label = f->Id.leftJustified(6, u' ') + f->Name();
            if (!f->StkId().isEmpty()) label += QStringLiteral(" (") + f->StkId() + u')';
            // Written again by each future of the row, so the last one in the list decides the
            // label.
            rowLabels_[r] = label;
        }
    } else if (type == omFtr2) {
        for (int r = 0; r < rows.size(); ++r) {
            TFtr* any = firstOfRow.value(rows.at(r));
            if (!any) continue;
            for (int c = 0; c < columns.size(); ++c) {
                const QString m1 = columns.at(c).section(u';', 0, 0);
                const QString m2 = columns.at(c).section(u';', 1, 1);
                // The row's first future supplies the long id; the pair of legs is then looked up
                // by that id and each month of the column.
                TFtr* legA = FtrList->FindFtr(any->Id, m1);
                TFtr* legB = FtrList->FindFtr(any->Id, m2);
                if (!legA || !legB) continue;
                // Found in the spread list, or made there from its legs.
                TFtr* spread = SpreadOfLegs(legA, legB);
                if (!spread) continue;
                // Months 202503 and 202506 are captioned "2503/2506".
                PutProduct(gridFtrs_, r + 1, c + 1, spread, m1.mid(2, 4) + u'/' + m2.mid(2, 4));
                rowFilled[r] = true;
            }
        }
        // Rows with no spread at all go.
        for (int r = int(rows.size()) - 1; r >= 0; --r) {
            // Goes from the bottom up, so a removal does not shift the rows still to be tested.
            // The grid row and its label go together, which keeps both aligned.
            if (rowFilled.at(r)) continue;
            gridFtrs_->removeRow(r + 1);
            rowLabels_.removeAt(r);
        }
    } else {
        for (int i = 0; ExFtrList && i < ExFtrList->Count(); ++i) {
            TExFtr* f = ExFtrList->GetExFtr(i);
            if (!f) continue;
            const int r = rowOf.value(f->Id, -1);
            const int c = colOf.value(f->YYYYMM, -1);
            if (r < 0 || c < 0) continue;
            PutProduct(gridFtrs_, r + 1, c, f, f->YYYYMM.right(2));
            QString label = f->Id.leftJustified(6, u' ');
            if (TExchange* e = ExchangeOf(f->Id)) label += QStringLiteral(" (") + e->Caption() + u')';
            rowLabels_[r] = label + f->Name();
        }
    }
    QFont bold = gridFtrs_->font();
    bold.setBold(true);
    // The labels are put in last, once the rows are final and their texts complete.
    for (int r = 0; r < rowLabels_.size(); ++r) {
        auto* item = new QTableWidgetItem(rowLabels_.at(r));
        item->setFont(bold);
        gridFtrs_->setItem(r + 1, 0, item);
    }
    gridFtrs_->resizeColumnToContents(0);
    // The heading row keeps its texts but gets no height, so the first product row, number 1,
    // appears at the top.
    gridFtrs_->setRowHeight(0, 0);
    if (type == omFtr2) {
        // Pair captions are wider than a month, so the column is measured with the widest expected
        // text in the current font.
        const int w = gridFtrs_->fontMetrics().horizontalAdvance(QStringLiteral("9999/9999 "));
        for (int c = 1; c < gridFtrs_->columnCount(); ++c) gridFtrs_->setColumnWidth(c, w);
    }
    gridFtrs_->setHorizontalScrollBarPolicy(type == omFtr2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    gridFtrs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The width follows the columns plus the scroll bar and a margin, but is at least 390: a grid
    // of 300 with a bar of 16 needs 326 and still gets 390.
    resize(std::max(390, GridWidth(gridFtrs_) + scroll + 10), height());
    // The option grid is shown with domestic futures only, and its columns have to follow the new
    // widths above it.
    if (type == omFtr) SizeOptGrid();
}

void TSelFtrOptWindow::ColourFtrRow(int row, bool hot)
{
    // Covers -1 for no row, the heading row, and a row number beyond the end of a shorter grid.
    if (row <= 0 || row >= gridFtrs_->rowCount()) return;
    for (int c = 1; c < gridFtrs_->columnCount(); ++c) {
        QTableWidgetItem* item = gridFtrs_->item(row, c);
        if (!item) continue;
        // A tick outranks the highlight, so ticked cells stay lime while the mouse passes over the
        // row and after it leaves.
        if (isMuitiMode && item->checkState() == Qt::Checked) item->setBackground(kLime);
        else if (hot) item->setBackground(QColor(Qt::yellow));
        else item->setBackground(isMuitiMode ? QBrush() : QApplication::palette().button());
    }
}

void TSelFtrOptWindow::DomesticFilterChange(QLineEdit* sender)
{
    if (filtering_) return;
    filtering_ = true;
    // Only one of the three filters holds at a time: typing in one empties the other two before
    // the grid is built from them.
    for (QLineEdit* e : {e001_, e002_, e003_})
        if (e != sender) e->clear();
    filtering_ = false;
    BuildFtrGrid();
}

// ---- Options -----------------------------------------------------------------------------------

void TSelFtrOptWindow::FillOptProducts()
{
    // Holds back the combo box handler while the entries change; the grid is then loaded once,
    // explicitly, at the end.
    filling_ = true;
    cb001_->clear();
    QStringList ids;
    QHash<QString, QString> names;
    for (int i = 0; OptList && i < OptList->Count(); ++i) {
        TOpt* o = OptList->GetOpt(i);
        if (!o) {
            QelLog(QStringLiteral("TdlgSelFtrOpt.load001 Err ") + QString::number(i));
            continue;
        }
        // One entry per product id; its first option in the list gives the name.
        if (names.contains(o->Id)) continue;
        names.insert(o->Id, OptProductName(o));
        ids << o->Id;
    }
    QStringList ordered;
    for (const char* c : kOptFirst) {
        const QString id = QString::fromLatin1(c);
        if (ids.removeOne(id)) ordered << id;
    }
    ordered += ids;
    // The id has to come first, followed by a blank, because the change handler cuts it off there.
    for (const QString& id : ordered) cb001_->addItem(id + u' ' + names.value(id));
    cb001_->setCurrentIndex(cb001_->count() > 0 ? 0 : -1);
    filling_ = false;
    if (cb001_->count() > 0) LoadOptGrid(ordered.first());
}

void TSelFtrOptWindow::SizeOptGrid()
{
    int sum = 0;
    for (int c = 0; c < gridFtrs_->columnCount(); ++c) sum += gridFtrs_->columnWidth(c);
    // The ten option columns share the width of the futures grid less the strike column. A sum of
    // 459 gives (459 - 59) / 10 = 40; a sum of 150 gives 9, which is too narrow and becomes 30.
    int w = (sum - kStrikeWidth) / 10;
    if (w < 10) w = 30;
    gridOpts_->horizontalHeader()->setDefaultSectionSize(w);
    for (int c = 0; c < gridOpts_->columnCount(); ++c) gridOpts_->setColumnWidth(c, c == kStrikeCol ? kStrikeWidth : w);
    // Stays zero when the future looked up below is not there, and ColourOptGrid then marks no
    // strike for the first product.
    TXORedPrice = Currency();
    if (FtrList)
        if (TFtr* second = FtrList->FindFtrByNewId(QStringLiteral("TXF@")))
            TXORedPrice = RoundToPriceStep(Currency(100), second->RefPrice());
}

void TSelFtrOptWindow::LoadOptGrid(const QString& aProductId)
{
    // Any option of the product leads to its contract family, which holds the months and strikes.
    // An unknown id leaves all of that empty, and the grid then shows only its headings.
    TOpt* first = nullptr;
    for (int i = 0; OptList && i < OptList->Count() && !first; ++i)
        if (TOpt* o = OptList->GetOpt(i); o && o->Id == aProductId) first = o;
    TContract* family = first ? first->Contract() : nullptr;
    QStringList months;
    if (family && family->YYYYMMs)
        for (int i = 0; i < family->YYYYMMs->Count() && months.size() < kOptMonths; ++i)
            months << family->YYYYMMs->Key(i);
    const int strikes = family && family->SPrices ? family->SPrices->Count() : 0;
    ClearGrid(gridOpts_, kFirstStrikeRow + strikes, 11);
    // After ClearGrid, because the widths are set for the columns that exist at that moment.
    SizeOptGrid();
    // Calls and puts have one heading across their five columns each; the strike heading covers
    // both heading rows instead.
    gridOpts_->setSpan(0, 0, 1, 5);
    gridOpts_->setSpan(0, kStrikeCol, 2, 1);
    gridOpts_->setSpan(0, 6, 1, 5);
    gridOpts_->setItem(0, 0, new QTableWidgetItem(DispStr(QStringLiteral("買  權"))));
    gridOpts_->setItem(0, kStrikeCol, new QTableWidgetItem(DispStr(QStringLiteral("履約價"))));
    gridOpts_->setItem(0, 6, new QTableWidgetItem(DispStr(QStringLiteral("賣  權"))));
    // Nearest month next to the strikes: calls at 4, 3, 2, 1, 0, puts at 6..10.
    QHash<QString, int> callCol, putCol;
    for (int m = 0; m < months.size(); ++m) {
        callCol.insert(months.at(m), 4 - m);
        putCol.insert(months.at(m), 6 + m);
        gridOpts_->setItem(1, 4 - m, new QTableWidgetItem(months.at(m).right(2)));
        gridOpts_->setItem(1, 6 + m, new QTableWidgetItem(months.at(m).right(2)));
    }
    for (int s = 0; s < strikes; ++s) {
        const int row = kFirstStrikeRow + s;
        gridOpts_->setItem(row, kStrikeCol, new QTableWidgetItem(family->SPrices->Strings(s)));
        TSPriceOpts* opts = family->SPrices->Item(s);
        for (int i = 0; opts && i < opts->Count(); ++i) {
            TOpt* o = opts->GetOpt(i);
            // A strike may list options of other product ids in the same family; only those of the
            // chosen product belong in this grid.
            if (!o || o->Id != aProductId) continue;
            const int col = (o->CP == cpCall ? callCol : putCol).value(o->YYYYMM, -1);
            // Months beyond the fifth have no column and are left out.
            if (col >= 0) PutProduct(gridOpts_, row, col, o, QString());
        }
    }
    // The middle strike: with 9 strikes it is row 3 + 4 = 7. It must be known before ColourOptGrid
    // runs, which marks that row for products other than the first.
    optMidRow_ = strikes > 0 ? kFirstStrikeRow + strikes / 2 : -1;
    ColourOptGrid();
    if (optMidRow_ >= 0) gridOpts_->scrollToItem(gridOpts_->item(optMidRow_, kStrikeCol), QAbstractItemView::PositionAtCenter);
}

void TSelFtrOptWindow::ColourOptGrid()
{
    QFont bold = gridOpts_->font();
    bold.setBold(true);
    const QBrush face = QApplication::palette().button();
    for (int r = 0; r < gridOpts_->rowCount(); ++r)
        for (int c = 0; c < gridOpts_->columnCount(); ++c) {
            QTableWidgetItem* item = gridOpts_->item(r, c);
            if (!item) continue;
            item->setFont(bold);
            item->setTextAlignment(Qt::AlignCenter);
            if (r < 2) {
                // Calls are headed in red and puts in blue; an invalid colour leaves the strike
                // heading to the default.
                item->setForeground(c < kStrikeCol ? QColor(Qt::red) : c > kStrikeCol ? QColor(Qt::blue) : QColor());
                item->setBackground(face);
            }
        }
    // The first product marks the strike that equals TXORedPrice; the others have no such price
    // and mark the middle row instead.
    const bool firstProduct = cb001_->currentIndex() == 0;
    for (int r = kFirstStrikeRow; r < gridOpts_->rowCount(); ++r) {
        QTableWidgetItem* strike = gridOpts_->item(r, kStrikeCol);
        if (!strike) continue;
        bool atm = false;
        if (firstProduct) {
            bool ok = false;
            const double v = strike->text().toDouble(&ok);
            // Needs exact equality, so no strike turns red when the price is zero, the text is no
            // number, or the price is not among the strikes.
            atm = ok && TXORedPrice != Currency() && Currency::fromDouble(v) == TXORedPrice;
        } else {
            atm = r == optMidRow_;
        }
        strike->setForeground(atm ? QColor(Qt::red) : QColor());
    }
}

void TSelFtrOptWindow::ShowFlowGroups()
{
    if (!En2QT) return;
    for (int r = kFirstStrikeRow; r < gridOpts_->rowCount(); ++r)
        for (int c = 0; c < gridOpts_->columnCount(); ++c) {
            auto* o = dynamic_cast<TOpt*>(CellProduct(gridOpts_, r, c));
            // Replaces the empty captions of the option cells. The texts last until LoadOptGrid
            // fills the grid again.
            if (o) gridOpts_->item(r, c)->setText(o->FlowGroup ? o->FlowGroup->ID() : QString());
        }
}

// ---- Multi-select ------------------------------------------------------------------------------

void TSelFtrOptWindow::MultiDoneGrid(QTableWidget* grid)
{
    // Opens one quick-trade window for each ticked cell of the grid. Without the service no window
    // can be made and the ticks are passed over.
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    const QRect screenRect = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
    const int w = screenRect.width() / 6;
    // Three quarters of the screen height: 1080 gives 810, and a width of 1920 gives 320 for one
    // sixth.
    const int h = screenRect.height() - screenRect.height() / 4;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            TQuote* q = CellProduct(grid, r, c);
            // The product is tested first: when there is one the item exists as well, so its tick
            // can be read.
            if (!q || item->checkState() != Qt::Checked) continue;
            QWidget* form = services ? services->NewQuickTrade(nullptr, q->Mkt()) : nullptr;
            auto* f = qobject_cast<TfrmQuickTrade*>(form);
            if (!f) continue;
            // The window's market is matched to the product before the product itself is written.
            if (f->ReadQTOdrMkt() != q->Mkt()) f->WriteQTOdrMkt(q->Mkt());
            f->WriteQuote(q);
            f->AdjMulOrds();
            f->AdjFormWidth();
            f->UpdateButtons(0);
            services->PrepareQuickTrade(f);
            services->AddQuickTradeForm(f);
            f->show();
            // A sixth of the screen, or what the window needs to show its texts.
            const int fw = std::max(w, std::min(f->sizeHint().width(), screenRect.width()));
            f->setGeometry(screenRect.x() + (screenRect.width() - fw) / 2, screenRect.y() + (screenRect.height() - h) / 2,
                           fw, h);
        }
}

void TSelFtrOptWindow::btnMultiDoneClick()
{
    MultiDoneGrid(gridFtrs_);
    // Options count only while their grid is shown with domestic futures; ticks left in the hidden
    // grid must not open windows.
    if (SelProdType() == omFtr) MultiDoneGrid(gridOpts_);
    // Once, after both grids are done, rather than for each new window.
    if (IQuickTradeServices* services = ShellServices().QuickTrade.Get()) services->ReFreshAllQT(false);
    // Not OK: the windows are open, nothing is left to bind.
    reject();
}

// ---- Showing and closing ---------------------------------------------------------------------

bool TSelFtrOptWindow::Choose(TOdrMkt aType, TQuote*& chosen)
{
    chosen = nullptr;
    // Set before the type, because SetSelProdType rebuilds the cells according to this flag.
    isMuitiMode = false;
    SetSelProdType(aType);
    if (exec() != QDialog::Accepted) return false;
    chosen = Quote;
    // False also when the dialog was accepted without a bound product, so a true result means
    // chosen is not null.
    return chosen != nullptr;
}

bool TSelFtrOptWindow::ChooseMulti(TQuote*& chosen)
{
    chosen = nullptr;
    isMuitiMode = true;
    // The type is not set here, so the window opens with the one checked last.
    Rebuild();
    const bool ok = exec() == QDialog::Accepted;
    // Reset whatever the result was. Grid clicks only tick in this mode, so an accepted result
    // comes from the OK button of the stock page, with one stock in Quote.
    isMuitiMode = false;
    if (ok) chosen = Quote;
    return ok && chosen;
}

void TSelFtrOptWindow::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    // Forgets the choice of the previous run, so that a product can be returned only if it was
    // picked while the window was open.
    Quote = nullptr;
}

void TSelFtrOptWindow::done(int r)
{
    // Both accept and reject end in done, so the height is kept however the window closes. Without
    // an ini object nothing is written.
    if (iniUser_) iniUser_->WriteInteger(QStringLiteral("SelFtrOpt"), QStringLiteral("Height"), height());
    T_FrmBase::done(r);
}

bool TSelFtrOptWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click on the type bar or the option title reads the product lists again into the
    // futures grid.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == plTop_ || watched == plOptTitle_)) BuildFtrGrid();
    // A press on the filter bar itself, not in one of its edits, writes the flow groups into the
    // option cells.
    if (event->type() == QEvent::MouseButtonPress && watched == plDomestic_) ShowFlowGroups();
    // Clicking a filter edit selects its text.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* e = qobject_cast<QLineEdit*>(watched); e && (e == e001_ || e == e002_ || e == e003_)) e->selectAll();
    // Nothing is swallowed here: each event goes on to the base class after the extra action.
    return T_FrmBase::eventFilter(watched, event);
}
