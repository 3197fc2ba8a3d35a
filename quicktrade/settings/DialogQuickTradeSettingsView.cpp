/*
 * Builds the tabbed dialog that edits the quick-trade settings and carries its values to and from
 * TdlgQuickTradeSettings. The Build methods create the controls and enter most of them in bound_
 * under their settings key; FillControls and CollectControls walk that map, so a control bound
 * there needs no loading or storing code of its own. Showing the dialog runs FormShow, which loads
 * the values, fills the controls and remembers the current colours. Colour changes and preset
 * loads act on the shared settings in memory at once, so cancelling has to put the remembered
 * colours back. OK checks the hotkeys, stores everything, reloads the hotkey list and then re-lays
 * the open quick-trade windows.
 */
#include "quicktrade/settings/DialogQuickTradeSettingsView.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/GatewayServices.h"
#include "gateway/reports/AckMatUtil.h"
#include "gateway/session/SessionGlobals.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/HKGrid.h"
#include "quicktrade/settings/QuickTradeKeys.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrViews.h"
#include "shell/settings/SiteSettings.h"

namespace {

constexpr int kClientWidth = 544;
constexpr int kClientHeight = 596;
constexpr int kMaxTabs = 5;

// These texts are UTF-8 bytes and must pass through DispU, which decodes them and applies the
// display conversion, before they reach a widget or a prompt.
const char* const kDuplicateKeys = "設定之快速鍵有重複, 請再檢查設定!";
const char* const kDuplicateKeysAt = "設定之快速鍵有重複(";
const char* const kDuplicateKeysAtEnd = "), 請再檢查設定!";
const char* const kTooManyTabs = "不可超過5個頁籤 ...";
const char* const kUpdateQtyButtons = "更新(所有閃電視窗)口數按鈕初值 ?";
const char* const kConfirmTitle = "確認";
const char* const kClosesDialog = "注意執行此動作將關閉此設定窗";

// The window sets of cbxQTPos, in its order.
const char* const kWindowSets[] = {"QuickTrades", "QuickTrades01", "QuickTrades02", "QuickTrades03"};

// The same three words in two orders. A combo stores the index and not the text, so 0 means hidden
// with the first list and top with the second. Giving a key the other list, or reordering one,
// changes what the numbers already in the file mean.
const QStringList kHideTopBottom = {QStringLiteral("不顯示"), QStringLiteral("上"), QStringLiteral("下")};
const QStringList kTopBottomHide = {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("不顯示")};

// The preview's sample ladder.
constexpr int kPreviewRows = 14;
constexpr int kPreviewCols = 5;
// The price column has no entry in kColumnItems (it is null there), so it is coloured by its own
// rules in RefreshPreview.
constexpr int kPreviewPriceCol = 2;
// This row and kReferenceRow must stay equal to the rows of "07" and "28" in kSpecialRows:
// RefreshPreview measures the high/low boundary and the Better rows from them.
constexpr int kLastPriceRow = 6;
constexpr int kReferenceRow = 8;
constexpr int kPreviewRowHeight = 24;
// A preview row with a meaning of its own: Name is written in its first column, and its price cell
// takes the colours of the colour item whose id is Item.
struct TSpecialRow {
    int Row;
    const char* Item;
    const char* Name;
};
constexpr TSpecialRow kSpecialRows[] = {
    {1, "03", "03.漲停"}, {2, "05", "05.最高"}, {6, "07", "07.現價"},
    {8, "28", "28.平盤"}, {10, "22", "22.現貨"}, {12, "06", "06.最低"},
};
// Bid orders, bid volume, (price), ask volume, ask orders.
const char* const kColumnItems[kPreviewCols] = {"11", "01", nullptr, "02", "12"};
// Used twice, for the five ask rows 2 to 6 and again for the five bid rows 7 to 11.
const int kSampleVolumes[] = {1, 4, 16, 4, 23};

QStringList Disp(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts) out << DispStr(t);
    return out;
}

QString DispU(const char* text) { return DispStr(QString::fromUtf8(text)); }

// Packs red into the lowest byte and blue into the third. Red 255, green 128, blue 0 gives
// 0x0080FF, not the 0xFF8000 that an RGB order would give.
TColor FromQColor(const QColor& c) { return TColor(c.blue()) << 16 | TColor(c.green()) << 8 | TColor(c.red()); }

// Sets both the window and the button roles so that one helper serves frames, labels and push
// buttons. The background fill has to be switched on because a child widget does not paint its
// palette background by default. A null widget or an id missing from the table leaves things as
// they are.
void Paint(QWidget* w, const TQTColor* item)
{
    if (!w || !item) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(item->BColor));
    p.setColor(QPalette::Button, ToQColor(item->BColor));
    p.setColor(QPalette::WindowText, ToQColor(item->FColor));
    p.setColor(QPalette::ButtonText, ToQColor(item->FColor));
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

} // namespace

// Gives the dialog already made, else asks the registered maker for one. The result is null when
// no maker is registered, so callers have to test it.
TdlgQuickTradeSettingsView* dlgQuickTradeSettingsView()
{
    if (TdlgQuickTradeSettingsView* made = dlgQuickTradeSettingsViewSlot().Get()) return made;
    IQuickTradeSettingsViewMaker* maker = QuickTradeSettingsViewMaker().Get();
    return maker ? maker->MakeSettingsView() : nullptr;
}

// Creates the controls but loads no settings values; that waits for FormShow, each time the dialog
// is shown. The colour combo is filled after all pages exist because its first item already
// changes the current index, and the RefreshPreview this triggers reads controls from several
// pages.
TdlgQuickTradeSettingsView::TdlgQuickTradeSettingsView(TdlgQuickTradeSettings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings)
{
    setObjectName(QStringLiteral("dlgQuickTradeSettings"));
    setWindowTitle(DispU("閃電設定"));
    setFont(QFont(QStringLiteral("新細明體")));
    setFixedSize(kClientWidth, kClientHeight);
    // Hands back no value when the user cancels, which btnColorClick takes as "leave the colour
    // alone". An empty function is also accepted there and makes the button do nothing.
    PickColor = [this](const QColor& c) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(c, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    PickFont = [this](const QFont& f) -> std::optional<QFont> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, f, this);
        if (!ok) return std::nullopt;
        return chosen;
    };

    // The order of these calls fixes the tab indexes: general 0, securities 1, special 2, style 3,
    // hotkeys 4, strategy 5. The hiding of tab 1 below and the return to tab 0 in FormShow rely on
    // it. BuildStrategyPage must stay last, since it connects combos that the earlier pages
    // create.
    pages_ = new QTabWidget(this);
    BuildGeneralPage();
    BuildStockPage();
    BuildSpecialPage();
    BuildStylePage();
    BuildHotKeyPage();
    BuildStrategyPage();
    // The securities page is reached by no tab.
    pages_->setTabVisible(1, false);

    btnOK_ = new QPushButton(DispU("確定"), this);
    btnOK_->setDefault(true);
    btnCancel_ = new QPushButton(DispU("取消"), this);
    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, &TdlgQuickTradeSettingsView::btnCancelClick);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnOK_);
    bottom->addWidget(btnCancel_);
    auto* root = new QVBoxLayout(this);
    root->addWidget(pages_, 1);
    root->addLayout(bottom);

    // The item data holds the colour id. btnColorClick and RefreshPreview look colours up by that
    // id, so the visible caption can change freely.
    for (const TQTColor* item : settings_.QTColors.Items())
        cbxQTColor_->addItem(item->IdCaption(), item->Id());
    cbxQTColor_->setCurrentIndex(0);
    cbxQTStyle_->setCurrentIndex(0);
    // Setting index 0 again emits no signal when it is already current, so the first full painting
    // is asked for here.
    RefreshPreview();
}

TdlgQuickTradeSettingsView::~TdlgQuickTradeSettingsView()
{
    // The split-order panel goes back to its own window.
    if (cutPanel_ && cutPanelHome_) {
        // The panel is only borrowed. It must leave this dialog before the base class destructor
        // runs, because Qt deletes the children a widget still has, and the split-order window
        // would lose its panel.
        cutPanel_->setParent(cutPanelHome_);
        if (cutPanelHome_->layout()) cutPanelHome_->layout()->addWidget(cutPanel_);
    }
    // Given up here, ahead of the deletion of the child widgets, so that a lookup during the rest
    // of the destruction does not find a half-destroyed dialog.
    instanceSlot_.Reset();
}

// ---- Builders ---------------------------------------------------------------------

namespace {

// Wraps the page in a resizable scroll area, so a page taller than the fixed dialog can still be
// reached. The caller gets the page's box layout through the last parameter; the tab widget owns
// the result.
QWidget* NewPage(QTabWidget* pages, const QString& title, QVBoxLayout*& layout)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    layout = new QVBoxLayout(page);
    scroll->setWidget(page);
    pages->addTab(scroll, title);
    return page;
}

} // namespace

// Opens a titled grid on the current page and resets the placing position. The Add methods that
// follow put their controls here until the next BeginGroup, so the order of calls is the order on
// screen. page_ must be set and must have a box layout, because the cast is not checked.
QGroupBox* TdlgQuickTradeSettingsView::BeginGroup(const QString& title, int columns)
{
    auto* group = new QGroupBox(DispStr(title), page_);
    static_cast<QBoxLayout*>(page_->layout())->addWidget(group);
    layout_ = new QGridLayout(group);
    columns_ = columns;
    placed_ = 0;
    return group;
}

// Fills the grid row by row from a running count. With 4 columns the sixth widget has placed_ 5
// and lands in row 5 / 4 = 1, column 5 % 4 = 1.
void TdlgQuickTradeSettingsView::Place(QWidget* w)
{
    auto* grid = static_cast<QGridLayout*>(layout_);
    grid->addWidget(w, placed_ / columns_, placed_ % columns_);
    ++placed_;
}

// Puts the control with its optional texts into one small row widget, so that they can be hidden
// together. The control's object name must be set before the call, since the label names are
// derived from it.
QWidget* TdlgQuickTradeSettingsView::LabelledRow(const QString& label, QWidget* control, const QString& after)
{
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    if (!label.isEmpty()) {
        auto* text = new QLabel(DispStr(label), row);
        text->setObjectName(QStringLiteral("lbl") + control->objectName());
        l->addWidget(text);
    }
    l->addWidget(control, 1);
    if (!after.isEmpty()) {
        auto* text = new QLabel(DispStr(after), row);
        text->setObjectName(QStringLiteral("lblAfter") + control->objectName());
        l->addWidget(text);
    }
    // The mark by which RowOf tells such a row from an ordinary parent widget.
    row->setProperty("qelRow", true);
    Place(row);
    return row;
}

// Gives the labelled row around a control, or the control itself when it was placed without one,
// as check boxes are. Hiding the result therefore takes the label along. Null gives null.
QWidget* TdlgQuickTradeSettingsView::RowOf(QWidget* control)
{
    QWidget* p = control ? control->parentWidget() : nullptr;
    return p && p->property("qelRow").toBool() ? p : control;
}

// An empty key leaves the box out of bound_, and it is then neither filled nor stored.
QCheckBox* TdlgQuickTradeSettingsView::AddCheck(const QString& key, const QString& name, const QString& caption)
{
    auto* box = new QCheckBox(DispStr(caption));
    box->setObjectName(name);
    if (!key.isEmpty()) bound_.insert(key, box);
    Place(box);
    return box;
}

// The stored value is the index of the chosen item, so the order of items is part of the file
// format: new choices belong at the end.
QComboBox* TdlgQuickTradeSettingsView::AddCombo(const QString& key, const QString& name, const QString& label,
                                                const QStringList& items)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->addItems(Disp(items));
    if (!key.isEmpty()) bound_.insert(key, box);
    LabelledRow(label, box);
    return box;
}

// A spin box clamps what it is given. A stored number outside min to max is shown as the nearest
// limit, and that limit is what OK writes back.
QSpinBox* TdlgQuickTradeSettingsView::AddSpin(const QString& key, const QString& name, const QString& label, int min,
                                              int max)
{
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(min, max);
    if (!key.isEmpty()) bound_.insert(key, box);
    LabelledRow(label, box);
    return box;
}

// The edit accepts any text as it stands; callers that need a number add a validator. A validator
// restricts typing, not a setText, so FillControls can still show a stored text outside the range.
QLineEdit* TdlgQuickTradeSettingsView::AddEdit(const QString& key, const QString& name, const QString& label)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    if (!key.isEmpty()) bound_.insert(key, edit);
    LabelledRow(label, edit);
    return edit;
}

void TdlgQuickTradeSettingsView::BuildGeneralPage()
{
    QVBoxLayout* pl = nullptr;
    page_ = NewPage(pages_, DispU("一般"), pl);

    BeginGroup(QStringLiteral("市價列設定"), 2);
    // The item index is the stored number: 0 is IOC and 1 is FOK, which agrees with MktOdrLimit
    // taking any number but 0 as FOK.
    auto* limit = new TRadioGroup(QString(), {QStringLiteral("IOC"), QStringLiteral("FOK")});
    limit->setObjectName(QStringLiteral("rgMktOdrLimit"));
    bound_.insert(QStringLiteral("MktOdrLimit"), limit);
    Place(limit);
    AddCheck(QStringLiteral("MktOdr"), QStringLiteral("CBxMktOdr"), QStringLiteral("改現價加減"));
    auto* price = new QSpinBox;
    price->setObjectName(QStringLiteral("sedtMktOdrPrice"));
    price->setRange(-99, 99);
    bound_.insert(QStringLiteral("MktOdrPrice"), price);
    LabelledRow(QString(), price, QStringLiteral("tick"));
    AddCombo(QStringLiteral("MktPos"), QStringLiteral("cbxMktPos"), QString(), {QStringLiteral("上"), QStringLiteral("下")});
    AddCombo(QStringLiteral("MktEn"), QStringLiteral("cbxMktEn"), QString(),
             {QStringLiteral("全部"), QStringLiteral("市價"), QStringLiteral("市範")});

    BeginGroup(QStringLiteral("口數按鈕初值"), 4);
    // The numbers are the suffixes of the keys, so 10 stands for the pair CQty10 and Qty10. 1 to 5
    // and 10 to 19 have a quantity edit; CQty6 and CQtyC below are switches without one here.
    const int qtys[] = {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (int n : qtys) {
        const QString num = QString::number(n);
        auto* check = new QCheckBox;
        check->setObjectName(QStringLiteral("cqty") + num);
        bound_.insert(QStringLiteral("CQty") + num, check);
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("qty") + num);
        edit->setValidator(new QIntValidator(0, 99999, edit));
        bound_.insert(QStringLiteral("Qty") + num, edit);
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(check);
        l->addWidget(edit, 1);
        Place(row);
        // FillControls sets these texts too. The filling_ test keeps that from counting as a
        // change by the user, which would bring up the question about the quantity buttons on OK.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!filling_) settings_.ChkQTY = true;
        });
    }
    AddCheck(QStringLiteral("CQty6"), QStringLiteral("cqty6"), QStringLiteral("快"));
    AddCheck(QStringLiteral("CQtyC"), QStringLiteral("cqtyc"), QStringLiteral("C"));
    AddCheck(QStringLiteral("EnNoQtyAdd"), QStringLiteral("CBxEnNoQtyAdd"), QStringLiteral("數量不累加"));
    AddSpin(QStringLiteral("QtyPg"), QStringLiteral("sedtQtyPg"), QStringLiteral("增減口數(PgUp/PgDn)"), 1, 9999);

    BeginGroup(QStringLiteral("防呆警示設定"), 1);
    QCheckBox* alert = AddCheck(QStringLiteral("EnableAlert"), QStringLiteral("cbxEnableAlert"),
                                QStringLiteral("啟動警示確認"));
    QSpinBox* sec = AddSpin(QStringLiteral("AlertSec"), QStringLiteral("sedtAlertSec"), QString(), 1, 10);
    // Kept as a member, not passed as a plain trailing text, because EnableAlert greys it together
    // with the two spin boxes.
    lblAlertSec_ = new QLabel(DispU("秒內連續下單"));
    lblAlertSec_->setObjectName(QStringLiteral("lblAlertSec"));
    RowOf(sec)->layout()->addWidget(lblAlertSec_);
    AddSpin(QStringLiteral("AlertCnt"), QStringLiteral("sedtAlertCnt"), QString(), 1, 9999);
    static_cast<QHBoxLayout*>(RowOf(Spin(QStringLiteral("AlertCnt")))->layout())->addWidget(new QLabel(DispU("筆")));
    // The toggled signal also comes when code changes the box, so the spin boxes follow a fill as
    // well as a click.
    connect(alert, &QCheckBox::toggled, this, &TdlgQuickTradeSettingsView::EnableAlert);

    BeginGroup(QStringLiteral("商品頁籤"), 4);
    const std::pair<const char*, const char*> tabs[] = {{"2", "2"}, {"3", "3"}, {"4", "4"},
                                                        {"5", "5"}, {"11", "庫存"}, {"13", "暫存"}};
    for (const auto& [n, caption] : tabs) {
        QCheckBox* box = AddCheck(QStringLiteral("Sel") + QLatin1String(n), QStringLiteral("sel") + QLatin1String(n),
                                  QString::fromUtf8(caption));
        sels_.push_back(box);
        // Uses clicked and not toggled, so the limit is checked for the user's own clicks and
        // filling the boxes from the file raises no message.
        connect(box, &QCheckBox::clicked, this, [this, box] { SelClick(box); });
    }
    auto* unused = new QSpinBox;
    unused->setObjectName(QStringLiteral("LMDSpinEdit1"));
    Place(unused);

    BeginGroup(QStringLiteral("一般功能"), 2);
    AddCheck(QStringLiteral("OdrConfirm"), QStringLiteral("cbxOdrConfirm"), QStringLiteral("下單前顯示再次確認視窗"));
    AddCheck(QStringLiteral("EnZeroQty"), QStringLiteral("CBxEnZeroQty"), QStringLiteral("預設單筆口數"));
    AddEdit(QStringLiteral("QtyC"), QStringLiteral("qtyc"), QString())->setValidator(new QIntValidator(0, 99999, this));
    AddCheck(QStringLiteral("isLimitQty"), QStringLiteral("CBxisLimitQty"), QStringLiteral("單筆口數最大值"));
    AddEdit(QStringLiteral("MaxQty"), QStringLiteral("ed_MaxQty"), QString())
        ->setValidator(new QIntValidator(0, 99999, this));
    AddCheck(QStringLiteral("EnableRDel"), QStringLiteral("CBxEnableRDel"), QStringLiteral("委買委賣欄位左鍵刪單"));
    AddCheck(QStringLiteral("EnableADel"), QStringLiteral("CBxEnableADel"), QStringLiteral("啟用委買賣雙邊「全刪」"));
    AddCheck(QStringLiteral("EnableLDel"), QStringLiteral("CBxEnableLDel"), QStringLiteral("啟用右鍵刪單"));
    AddCheck(QStringLiteral("EnCF"), QStringLiteral("CBxEnCF"), QStringLiteral("漲跌停列不顯示"));
    AddCheck(QStringLiteral("EnOdr"), QStringLiteral("CBxEnOdr"), QStringLiteral("委託欄位不顯示"));
    AddCheck(QStringLiteral("EnQtyDealed"), QStringLiteral("CBxEnQtyDealed"), QStringLiteral("顯示今日已成交量"));
    AddCheck(QStringLiteral("EnRG"), QStringLiteral("CBxEnRG"), QStringLiteral("市價列不顯示"));
    AddCheck(QStringLiteral("EnableGDel"), QStringLiteral("CBxEnableGDel"), QStringLiteral("刪單欄位開關"));
    AddCheck(QStringLiteral("EnPlusLess"), QStringLiteral("CBxEnPlusLess"), QStringLiteral("(+),(-)欄位開關"));
    AddCheck(QStringLiteral("EnDouble"), QStringLiteral("CBxEnDouble"), QStringLiteral("左鍵雙擊委託"));
    AddCheck(QStringLiteral("EnErrBtn"), QStringLiteral("CBxEnErrBtn"), QStringLiteral("啟用「錯」,提供有錯誤回報的提醒"));
    AddCheck(QStringLiteral("AllClientSync"), QStringLiteral("CBxAllClientSync"), QStringLiteral("置中全部同步"));
    AddCheck(QStringLiteral("DelAllAndTouch"), QStringLiteral("CBxDelAllAndTouch"), QStringLiteral("全刪包含觸價刪單"));
    AddCheck(QStringLiteral("EnplM002V"), QStringLiteral("CBxEnplM002V"), QStringLiteral("行情列不顯示"));
    AddCombo(QStringLiteral("ToolPos"), QStringLiteral("cbxToolPos"), QStringLiteral("置中、現貨價"), kTopBottomHide);
    AddCombo(QStringLiteral("PricePos"), QStringLiteral("cbxPricePos"), QStringLiteral("價格輸入位置"), kHideTopBottom);
    AddCombo(QStringLiteral("DelPos"), QStringLiteral("cbxDelPos"), QStringLiteral("刪除列位置"), kTopBottomHide);
    AddCombo(QStringLiteral("TimePos"), QStringLiteral("cbxTimePos"), QStringLiteral("時間列位置"), kHideTopBottom);
    AddCombo(QStringLiteral("MPricePos"), QStringLiteral("cbxMPricePos"), QStringLiteral("成交均價列"), kHideTopBottom);
    AddCombo(QStringLiteral("SumPos"), QStringLiteral("cbxSumPos"), QStringLiteral("小計位置"),
             {QStringLiteral("不顯示"), QStringLiteral("全部顯示"), QStringLiteral("上"), QStringLiteral("下")});
    QCheckBox* odrErr =
        AddCheck(QStringLiteral("EnOdrErr"), QStringLiteral("cbxEnOdrErr"), QStringLiteral("回報錯誤不跳錯誤窗 "));
    connect(odrErr, &QCheckBox::toggled, this, &TdlgQuickTradeSettingsView::EnableErrBtn);

    // Tabs no edition offers; their keys are still written.
    QGroupBox* hidden = BeginGroup(QString(), 3);
    // Hidden as a group, yet its boxes are in bound_, so their values still make the round trip
    // through load and save.
    hidden->setObjectName(QStringLiteral("plHiddenSels"));
    hidden->hide();
    AddCheck(QStringLiteral("Sel10"), QStringLiteral("sel10"), QStringLiteral("選1"));
    // The captions continue the numbering after Sel10: Sel14 is shown as number 2 and Sel17 as
    // number 5.
    for (int n = 14; n <= 17; ++n)
        AddCheck(QStringLiteral("Sel") + QString::number(n), QStringLiteral("sel") + QString::number(n),
                 QStringLiteral("選") + QString::number(n - 12));
    AddCheck(QStringLiteral("Sel12"), QStringLiteral("sel12"), QStringLiteral("B庫"));
    pl->addStretch(1);
}

void TdlgQuickTradeSettingsView::BuildStockPage()
{
    QVBoxLayout* pl = nullptr;
    page_ = NewPage(pages_, DispU("證券"), pl);
    BeginGroup(QStringLiteral("證券設定"), 1);
    // Starts without items. SetVisibilityOnce fills it at the first showing, which has to happen
    // before FillControls selects an index in it.
    AddCombo(QStringLiteral("DefOdrType"), QStringLiteral("cbDefOdrType"), QStringLiteral("預設交易類別"), {});
    AddCheck(QStringLiteral("EnInfo"), QStringLiteral("CBxEnInfo"), QStringLiteral("證券資訊文字"));
    AddCheck(QStringLiteral("EnType9Click"), QStringLiteral("CBxEnType9Click"),
             QStringLiteral("隱藏-點選方式之交易別(資券當沖)"));
    AddCheck(QStringLiteral("EnRGOdr"), QStringLiteral("CBxEnRGOdr"), QStringLiteral("漲跌停列可下單-證券"));
    AddCheck(QStringLiteral("EnTypeClick"), QStringLiteral("CBxEnTypeClick"), QStringLiteral("交易別改點選"));
    AddCheck(QStringLiteral("EnS001"), QStringLiteral("CBxEnS001"), QStringLiteral("證 : 沖銷鈕"));
    AddCombo(QStringLiteral("HoldPos"), QStringLiteral("cbxHoldPos"), QStringLiteral("證:庫存列"), kHideTopBottom);
    AddCombo(QStringLiteral("OTypePos"), QStringLiteral("cbxOTypePos"), QStringLiteral("證券雙邊交易別"), kHideTopBottom);
    AddCombo(QStringLiteral("QTStk601"), QStringLiteral("cbxQTStk601"), QStringLiteral("證券帳務資訊"), kHideTopBottom);
    pl->addStretch(1);
}

void TdlgQuickTradeSettingsView::BuildSpecialPage()
{
    QVBoxLayout* pl = nullptr;
    page_ = NewPage(pages_, DispU("特殊"), pl);
    BeginGroup(QStringLiteral("期貨設定"), 1);
    AddCombo(QStringLiteral("DerPos"), QStringLiteral("cbxDerPos"), QStringLiteral("期:衍生一檔"),
             {QStringLiteral("不顯示"), QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("* 買賣量")});
    AddEdit(QStringLiteral("Better"), QStringLiteral("ed_Better"), QStringLiteral("Better檔次"))
        ->setValidator(new QIntValidator(0, 99, this));
    AddCombo(QStringLiteral("TickSharesDisp"), QStringLiteral("CbxTickSharesDisp"), QStringLiteral("市場成交量顯示"),
             {QStringLiteral("不顯示"), QStringLiteral("#瞬間量"), QStringLiteral("(累計量)")});
    // Built by hand because AddEdit has no place for a text after the control. It is bound like
    // the others, and the trailing text says that 0 means a refresh for each report.
    auto* period = new QLineEdit;
    period->setObjectName(QStringLiteral("ed_QTOdrUpdateRealTime"));
    period->setValidator(new QIntValidator(0, 600000, period));
    bound_.insert(QStringLiteral("QTOdrUpdateRealTime"), period);
    LabelledRow(QStringLiteral("委託更新"), period, QStringLiteral("m/s (0為每筆刷新)"));
    AddCheck(QStringLiteral("EnMFtr"), QStringLiteral("CBxEnMFtr"), QStringLiteral("啟用月份快選"));
    AddCheck(QStringLiteral("EnOC"), QStringLiteral("CBxEnOC"), QStringLiteral("記憶倉別條件"));
    AddCheck(QStringLiteral("EnCallPrice"), QStringLiteral("CBxEnCallPrice"), QStringLiteral("上方現貨價"));
    AddCheck(QStringLiteral("EnFtrStkID"), QStringLiteral("CBxEnFtrStkID"), QStringLiteral("股期股號快選"));
    AddCheck(QStringLiteral("EnF001"), QStringLiteral("CBxEnF001"), QStringLiteral("一鍵組合鈕"));
    AddCheck(QStringLiteral("XPL2"), QStringLiteral("cbx_XPL2"), QStringLiteral("顯示可用、權益"));
    AddCheck(QStringLiteral("G233Confirm"), QStringLiteral("cbxG233Confirm"), QStringLiteral("組合前顯示再次確認視窗"));
    AddCheck(QStringLiteral("QTUpdate"), QStringLiteral("cbxQTUpdate"), QStringLiteral("閃電委託直接顯示 , 不等回報"));
    QGroupBox* hidden = BeginGroup(QString(), 1);
    hidden->setObjectName(QStringLiteral("plHiddenFtr"));
    hidden->hide();
    AddCombo(QStringLiteral("CanUsePos"), QStringLiteral("cbxCanUsePos"), QStringLiteral("期:多空單提醒"), kHideTopBottom);
    AddCombo(QStringLiteral("XPLPos"), QStringLiteral("cbxXPLPos"), QStringLiteral("期:保證金顯示"), kHideTopBottom);
    // Stays empty until EmbedCutXOrd moves the split-order panel into it.
    cutGroup_ = BeginGroup(QStringLiteral("期權拆單設定"), 1);
    cutGroup_->setObjectName(QStringLiteral("gbCutXOrd"));
    pl->addStretch(1);
}

void TdlgQuickTradeSettingsView::BuildStylePage()
{
    QVBoxLayout* pl = nullptr;
    page_ = NewPage(pages_, DispU("樣式"), pl);
    BeginGroup(QString(), 2);

    // Left: the preview and what colours it.
    auto* left = new QWidget;
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    preview_ = new QTableWidget(kPreviewRows, kPreviewCols, left);
    preview_->setObjectName(QStringLiteral("gridX"));
    preview_->horizontalHeader()->hide();
    preview_->verticalHeader()->hide();
    preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    const QStringList heads = {QStringLiteral("委買"), QStringLiteral("買量"), QStringLiteral("現價"),
                               QStringLiteral("賣量"), QStringLiteral("委賣")};
    // Each cell needs an item before anything else here runs: item(r, c) is null for an untouched
    // cell, and RefreshPreview uses the result unchecked.
    for (int r = 0; r < kPreviewRows; ++r)
        for (int c = 0; c < kPreviewCols; ++c) preview_->setItem(r, c, new QTableWidgetItem);
    for (int c = 0; c < kPreviewCols; ++c) preview_->item(0, c)->setText(DispStr(heads[c]));
    preview_->item(1, kPreviewPriceCol)->setText(QStringLiteral("3210"));
    // Prices fall by one per row: row 2 shows 2002, the last-price row 6 shows 1998 and row 13
    // shows 1991.
    for (int r = 2; r <= 13; ++r) preview_->item(r, kPreviewPriceCol)->setText(QString::number(2004 - r));
    // The ask volumes end at row 6 in column 3, and the bid volumes start one row below in column
    // 1, as the two sides meet on a ladder.
    for (int i = 0; i < 5; ++i) {
        preview_->item(2 + i, 3)->setText(QString::number(kSampleVolumes[i]));
        preview_->item(7 + i, 1)->setText(QString::number(kSampleVolumes[i]));
    }
    for (const TSpecialRow& s : kSpecialRows) preview_->item(s.Row, 0)->setText(DispU(s.Name));
    for (int c = 0; c < kPreviewCols; ++c) preview_->setColumnWidth(c, 56);
    ll->addWidget(preview_);

    auto* colorRow = new QHBoxLayout;
    cbxQTColor_ = new QComboBox(left);
    cbxQTColor_->setObjectName(QStringLiteral("cbxQTColor"));
    btnBackColor_ = new QPushButton(DispU("底色"), left);
    btnFontColor_ = new QPushButton(DispU("字色"), left);
    colorRow->addWidget(cbxQTColor_, 1);
    colorRow->addWidget(btnBackColor_);
    colorRow->addWidget(btnFontColor_);
    ll->addLayout(colorRow);
    connect(cbxQTColor_, &QComboBox::currentIndexChanged, this, &TdlgQuickTradeSettingsView::RefreshPreview);
    connect(btnBackColor_, &QPushButton::clicked, this, [this] { btnColorClick(QStringLiteral("B")); });
    connect(btnFontColor_, &QPushButton::clicked, this, [this] { btnColorClick(QStringLiteral("F")); });

    // The sample panels: window background, the button panels and buttons.
    sampleOuter_ = new QFrame(left);
    sampleOuter_->setObjectName(QStringLiteral("plSample"));
    auto* sl = new QGridLayout(sampleOuter_);
    const char* const buttons[] = {"市價買", "市價賣", "市範買", "市範賣"};
    for (int p = 0; p < 2; ++p) {
        auto* panel = new QFrame(sampleOuter_);
        auto* bl = new QHBoxLayout(panel);
        bl->setContentsMargins(2, 2, 2, 2);
        // The buttons are numbered across both panels: p * 2 + b gives 0 and 1 in the first, 2 and
        // 3 in the second. RefreshPreview relies on this order to match captions and icons.
        for (int b = 0; b < 2; ++b) {
            auto* button = new QPushButton(DispU(buttons[p * 2 + b]), panel);
            button->setObjectName(QStringLiteral("btnSample%1").arg(p * 2 + b + 1));
            bl->addWidget(button);
            sampleButtons_.push_back(button);
        }
        sampleButtonPanels_.push_back(panel);
        sl->addWidget(panel, 0, p);
    }
    samplePrice_ = new QLabel(QStringLiteral("1999"), sampleOuter_);
    samplePosition_ = new QLabel(QStringLiteral("10"), sampleOuter_);
    sampleLabel_ = new QLabel(DispU("項目預覽"), sampleOuter_);
    sampleLabel_->setObjectName(QStringLiteral("lblSample"));
    sl->addWidget(samplePrice_, 1, 0);
    sl->addWidget(samplePosition_, 1, 1);
    sl->addWidget(sampleLabel_, 2, 0, 1, 2);
    ll->addWidget(sampleOuter_);
    Place(left);

    // Right: sizes, font, window sets, presets and the switches.
    auto* right = new QWidget;
    auto* rl = new QGridLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    // The right column is a grid of its own, but the Add methods know just one placing position.
    // It is saved, pointed at the new grid with one column, and restored below, so that
    // Place(right) puts the column into the second cell of the outer group.
    QLayout* saved = layout_;
    const int savedColumns = columns_;
    const int savedPlaced = placed_;
    layout_ = rl;
    columns_ = 1;
    placed_ = 0;
    QSpinBox* rowHeight = AddSpin(QStringLiteral("RowHeight"), QStringLiteral("sedtRowHeight"), QStringLiteral("行距"), 8, 99);
    QSpinBox* wheel = AddSpin(QStringLiteral("WheelIncrement"), QStringLiteral("sedtWheelIncrement"),
                              QStringLiteral("價格滾動速度"), 1, 99);
    // Connected after AddSpin has set the range. Raising the minimum from 0 to 8 changes the
    // value, and a RefreshPreview at that moment would look for check boxes that are created
    // further down.
    connect(rowHeight, &QSpinBox::valueChanged, this, &TdlgQuickTradeSettingsView::RefreshPreview);
    connect(wheel, &QSpinBox::valueChanged, this, &TdlgQuickTradeSettingsView::RefreshPreview);
    btnFont_ = new QPushButton(DispU("字型(&F)"));
    btnFont_->setObjectName(QStringLiteral("btnFont"));
    Place(btnFont_);
    connect(btnFont_, &QPushButton::clicked, this, &TdlgQuickTradeSettingsView::btnFontClick);

    cbxQTPos_ = new QComboBox;
    cbxQTPos_->setObjectName(QStringLiteral("cbxQTPos"));
    // These four entries stand for the four names in kWindowSets, index by index.
    cbxQTPos_->addItems(Disp({QStringLiteral("還原"), QStringLiteral("自訂一"), QStringLiteral("自訂二"),
                              QStringLiteral("自訂三")}));
    LabelledRow(QStringLiteral("閃電位置"), cbxQTPos_);
    btnPosLoad_ = new QPushButton(DispU("載入"));
    btnPosSave_ = new QPushButton(DispU("存入"));
    RowOf(cbxQTPos_)->layout()->addWidget(btnPosLoad_);
    RowOf(cbxQTPos_)->layout()->addWidget(btnPosSave_);
    // Connected after the items are added and both buttons exist, since the handler uses the
    // buttons directly.
    connect(cbxQTPos_, &QComboBox::currentIndexChanged, this, &TdlgQuickTradeSettingsView::cbxQTPosChange);
    connect(btnPosLoad_, &QPushButton::clicked, this, &TdlgQuickTradeSettingsView::btnPosLoadClick);
    connect(btnPosSave_, &QPushButton::clicked, this, &TdlgQuickTradeSettingsView::btnPosSaveClick);

    cbxQTStyle_ = new QComboBox;
    cbxQTStyle_->setObjectName(QStringLiteral("cbxQTStyle"));
    // The first three names are the built-in presets and the last three the custom ones. The
    // handlers below tell them apart by index 3.
    cbxQTStyle_->addItems(Disp(TdlgQuickTradeSettings::QTStyleNames()));
    LabelledRow(QStringLiteral("閃電樣式"), cbxQTStyle_);
    btnStyleLoad_ = new QPushButton(DispU("載入"));
    btnStyleSave_ = new QPushButton(DispU("存入"));
    RowOf(cbxQTStyle_)->layout()->addWidget(btnStyleLoad_);
    RowOf(cbxQTStyle_)->layout()->addWidget(btnStyleSave_);
    connect(cbxQTStyle_, &QComboBox::currentIndexChanged, this, &TdlgQuickTradeSettingsView::cbxQTStyleChange);
    connect(btnStyleLoad_, &QPushButton::clicked, this, &TdlgQuickTradeSettingsView::btnStyleLoadClick);
    connect(btnStyleSave_, &QPushButton::clicked, this, &TdlgQuickTradeSettingsView::btnStyleSaveClick);

    QComboBox* highLow = AddCombo(QStringLiteral("HighLow"), QStringLiteral("cbxHighLow"), QStringLiteral("價高價低分界"),
                                  {QStringLiteral("現價"), QStringLiteral("平盤")});
    QComboBox* salColor =
        AddCombo(QStringLiteral("COLP_Sal_Color"), QStringLiteral("cbx_COLP_Sal_Color"), QStringLiteral("成交價顏色"),
                 {QStringLiteral("樣式設定"), QStringLiteral("內外盤"), QStringLiteral("成交趨勢")});
    QComboBox* align = AddCombo(QStringLiteral("QTQtyAlign"), QStringLiteral("cbx_QTQtyAlign"), QStringLiteral("數字對齊"),
                                {QStringLiteral("靠右"), QStringLiteral("置中")});
    // activated is emitted for choices of the user only, so filling these combos does not repaint;
    // FormShow repaints once at its end.
    for (QComboBox* box : {highLow, salColor, align})
        connect(box, &QComboBox::activated, this, &TdlgQuickTradeSettingsView::RefreshPreview);
    const std::pair<const char*, const char*> repainting[] = {{"EnLPClr", "現價列不提示顏色"},
                                                              {"EnNoFrame", "無任何框線及提示"},
                                                              {"EnBtnImg", "功能鈕改為圖示 "},
                                                              {"LastWindowsPos", "記憶最後畫面"}};
    for (const auto& [key, caption] : repainting) {
        QCheckBox* box = AddCheck(QLatin1String(key), QStringLiteral("CBx") + QLatin1String(key), QString::fromUtf8(caption));
        connect(box, &QCheckBox::toggled, this, &TdlgQuickTradeSettingsView::RefreshPreview);
    }
    AddCheck(QStringLiteral("ShowCostPriceColor"), QStringLiteral("cbx_ShowCostPriceColor"), QStringLiteral("顯示成本均價顏色"));
    AddCheck(QStringLiteral("CustomTitleSize"), QStringLiteral("cb_CustomTitleSize"), QStringLiteral("自訂商品名大小"));
    AddSpin(QStringLiteral("CustomTitleFSize"), QStringLiteral("se_CustomTitleFSize"), QString(), 6, 72);
    AddCheck(QStringLiteral("DrawSalpriceLine"), QStringLiteral("cb_DrawSalpriceLine"), QStringLiteral("標示成交價紅線"));
    layout_ = saved;
    columns_ = savedColumns;
    placed_ = savedPlaced;
    Place(right);
    pl->addStretch(1);
}

// The grid holds the hotkey rows itself, outside bound_: FormShow fills it from HotKeyRows, and
// CollectControls takes its bindings back.
void TdlgQuickTradeSettingsView::BuildHotKeyPage()
{
    QVBoxLayout* pl = nullptr;
    page_ = NewPage(pages_, DispU("熱鍵"), pl);
    hkGrid_ = new THKGrid(page_);
    hkGrid_->setMinimumHeight(300);
    pl->addWidget(hkGrid_, 1);
    pl->addWidget(new QLabel(DispU("重要提醒：請留意電腦輸入法必須維持在(英數)模式方能生效。"), page_));
    BeginGroup(QString(), 1);
    AddCheck(QStringLiteral("EnTouchNum"), QStringLiteral("cbxEnTouchNum"), QStringLiteral("鍵盤數字熱鍵帶入數量"));
    AddCheck(QStringLiteral("EnMQTFocus"), QStringLiteral("cbxEnMQTFocus"), QStringLiteral("閃電隨滑鼠而聚焦"));
    AddCheck(QStringLiteral("EnAltChgPrice"), QStringLiteral("cbx_EnAltChgPrice"), QStringLiteral("啟用ALT拖曳改價功能"));
    QLineEdit* delay = AddEdit(QStringLiteral("TTimeNum"), QStringLiteral("E_TTimeNum"), QStringLiteral("數量累加延遲"));
    static_cast<QHBoxLayout*>(RowOf(delay)->layout())->addWidget(new QLabel(QStringLiteral("ms")));
    // A changed delay raises the same flag as the quantity edits, so OK asks the quantity-button
    // question after it as well.
    connect(delay, &QLineEdit::textChanged, this, [this] {
        if (!filling_) settings_.ChkQTY = true;
    });
    QGroupBox* hidden = BeginGroup(QString(), 1);
    hidden->setObjectName(QStringLiteral("plHiddenKeys"));
    hidden->hide();
    AddCombo(QStringLiteral("QTFSize"), QStringLiteral("cbxQTFSize"), QString(),
             {QStringLiteral("標準"), QStringLiteral("大"), QStringLiteral("超大")});
    AddCheck(QStringLiteral("FastChgPrice"), QStringLiteral("cbxFastXChgPrice"), QStringLiteral("改價先送新單"));
}

// Builds the multi-order group with two exchangeable pages, then the stop-loss and strategy
// switches. It ends by connecting combos of the other pages, which is why those pages have to be
// built first.
void TdlgQuickTradeSettingsView::BuildStrategyPage()
{
    QVBoxLayout* pl = nullptr;
    page_ = NewPage(pages_, DispU("策略"), pl);
    gbMulOrds_ = new QGroupBox(DispU("鋪價下單"), page_);
    gbMulOrds_->setObjectName(QStringLiteral("gbMulOrds"));
    pl->addWidget(gbMulOrds_);
    auto* gl = new QVBoxLayout(gbMulOrds_);
    rgMulOrdsMode_ = new TRadioGroup(QString(), Disp({QStringLiteral("一般鋪價"), QStringLiteral("特殊鋪價")}), gbMulOrds_);
    rgMulOrdsMode_->setObjectName(QStringLiteral("rg_MulOrdsMode"));
    bound_.insert(QStringLiteral("MulOrdsMode"), rgMulOrdsMode_);
    gl->addWidget(rgMulOrdsMode_);
    connect(rgMulOrdsMode_, &TRadioGroup::Clicked, this, &TdlgQuickTradeSettingsView::MulOrdsModeChange);
    // Page 0 is the normal mode and page 1 the special one, the same numbers as the radio group's
    // items.
    mulPages_ = new QStackedWidget(gbMulOrds_);
    gl->addWidget(mulPages_);

    auto* normal = new QWidget;
    auto* nl = new QVBoxLayout(normal);
    nl->setContentsMargins(0, 0, 0, 0);
    // The index is stored, not the text. In this list "3" is stored as 2, while in the list below,
    // which starts at "0", "3" is stored as 3.
    const QStringList levels = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const QStringList extras = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    // Makes one panel from a key prefix: "Stk" yields the keys StkMulOrds, StkMulPriceLevels and
    // StkMulQty. deps receives the widgets that are enabled only while the panel's switch is on.
    auto panel = [&](const QString& prefix, const QString& caption, std::vector<QWidget*>& deps) {
        auto* p = new QWidget;
        p->setObjectName(QStringLiteral("pnl") + prefix + QStringLiteral("MulOrds"));
        auto* l = new QGridLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox(DispStr(caption), p);
        box->setObjectName(QStringLiteral("CBx") + prefix + QStringLiteral("MulOrds"));
        bound_.insert(prefix + QStringLiteral("MulOrds"), box);
        auto* lv = new QComboBox(p);
        lv->setObjectName(QStringLiteral("sedt") + prefix + QStringLiteral("MulPriceLevels"));
        lv->addItems(levels);
        bound_.insert(prefix + QStringLiteral("MulPriceLevels"), lv);
        auto* qty = new QComboBox(p);
        qty->setObjectName(QStringLiteral("sedt") + prefix + QStringLiteral("MulQty"));
        qty->addItems(extras);
        bound_.insert(prefix + QStringLiteral("MulQty"), qty);
        auto* l1 = new QLabel(DispU("跳動點"), p);
        auto* l2 = new QLabel(DispU("外加委託"), p);
        l->addWidget(box, 0, 0, 1, 2);
        l->addWidget(lv, 1, 0);
        l->addWidget(l1, 1, 1);
        l->addWidget(qty, 2, 0);
        l->addWidget(l2, 2, 1);
        deps = {lv, qty, l1, l2};
        connect(box, &QCheckBox::toggled, this, &TdlgQuickTradeSettingsView::EnableMulOrds);
        return p;
    };
    stkMulPanel_ = panel(QStringLiteral("Stk"), QStringLiteral("開關 證券 鋪價下單"), stkMulLabels_);
    ftrMulPanel_ = panel(QStringLiteral("Ftr"), QStringLiteral("開關 期權 鋪價下單"), ftrMulLabels_);
    nl->addWidget(stkMulPanel_);
    nl->addWidget(ftrMulPanel_);
    mulPages_->addWidget(normal);

    auto* special = new QWidget;
    auto* sl = new QGridLayout(special);
    sl->setContentsMargins(0, 0, 0, 0);
    // These spin boxes are not in bound_, as the five rows are no keys of the table; FillControls
    // and CollectControls copy them separately. Both start at 0, and a row with a 0 in either box
    // is not valid (IsMulOrdsSPRowValid).
    for (int i = 0; i < 5; ++i) {
        sl->addWidget(new QLabel(QString::number(i + 1) + u'.', special), i, 0);
        spTick_[i] = new QSpinBox(special);
        spTick_[i]->setObjectName(QStringLiteral("TickEdit%1").arg(i));
        spTick_[i]->setRange(0, 99);
        sl->addWidget(spTick_[i], i, 1);
        sl->addWidget(new QLabel(DispU("檔"), special), i, 2);
        spQty_[i] = new QSpinBox(special);
        spQty_[i]->setObjectName(QStringLiteral("QtyEdit%1").arg(i));
        spQty_[i]->setRange(0, 9999);
        sl->addWidget(spQty_[i], i, 3);
        sl->addWidget(new QLabel(DispU("口"), special), i, 4);
    }
    auto* scope = new QCheckBox(DispU("限價成交鋪價"), special);
    scope->setObjectName(QStringLiteral("cb_ScopeMulOrds_SP"));
    bound_.insert(QStringLiteral("ScopeMulOrds_SP"), scope);
    sl->addWidget(scope, 5, 0, 1, 5);
    sl->addWidget(new QLabel(DispU("提醒: 檔次或口數為0無效"), special), 6, 0, 1, 5);
    mulPages_->addWidget(special);

    touchG_ = BeginGroup(QStringLiteral("觸價及停損"), 1);
    touchG_->setObjectName(QStringLiteral("TouchG"));
    AddCheck(QStringLiteral("EnStopLoss"), QStringLiteral("CBxEnStopLoss"), QStringLiteral("期權停損單手動設定"));
    AddCombo(QStringLiteral("StopLossOC"), QStringLiteral("CBxStopLossOC"), QStringLiteral("期權停損出單倉別"),
             {QStringLiteral("自動"), QStringLiteral("平倉")});
    BeginGroup(QString(), 1);
    AddCheck(QStringLiteral("EnVRule"), QStringLiteral("CBxEnVRule"), QStringLiteral("展開策略設定"));
    AddCheck(QStringLiteral("EnLawSync"), QStringLiteral("cbxEnLawSync"), QStringLiteral("顯示策略同步按鈕"));
    AddCheck(QStringLiteral("EnOCO2"), QStringLiteral("cb_EnOCO2"), QStringLiteral("展開2次OCO"));
    pl->addStretch(1);

    // The combos whose closing checks the hotkeys first.
    const char* const checked[] = {"MktPos",   "MktEn",     "ToolPos",  "PricePos", "DelPos",         "TimePos",
                                   "MPricePos", "SumPos",   "HoldPos",  "OTypePos", "QTStk601",       "CanUsePos",
                                   "XPLPos",    "DerPos",   "TickSharesDisp", "QTFSize"};
    // Connects by key, so it covers combos from several pages. A key that has no combo yields null
    // and is passed over.
    for (const char* key : checked)
        if (QComboBox* box = Combo(QLatin1String(key)))
            connect(box, &QComboBox::activated, this, [this, box] { CheckComboDuplicate(box); });
}

// ---- Controls by key ----------------------------------------------------------------

QCheckBox* TdlgQuickTradeSettingsView::Check(const QString& key) const { return qobject_cast<QCheckBox*>(Control(key)); }
// Each of these lookups gives null when the control under the key is of another kind. Many callers
// use the result unchecked, so a key renamed or rebound in a Build method has to be followed up in
// the methods that ask for it.
QComboBox* TdlgQuickTradeSettingsView::Combo(const QString& key) const { return qobject_cast<QComboBox*>(Control(key)); }
QSpinBox* TdlgQuickTradeSettingsView::Spin(const QString& key) const { return qobject_cast<QSpinBox*>(Control(key)); }
QLineEdit* TdlgQuickTradeSettingsView::Edit(const QString& key) const { return qobject_cast<QLineEdit*>(Control(key)); }
TRadioGroup* TdlgQuickTradeSettingsView::Radio(const QString& key) const
{
    return qobject_cast<TRadioGroup*>(Control(key));
}

// Turns the font record into a Qt font. A size of 0 or less is replaced by the default, because Qt
// requires a point size above 0.
QFont TdlgQuickTradeSettingsView::PreviewFont() const
{
    QFont f(font_.Name);
    f.setPointSize(font_.Size > 0 ? font_.Size : TFont::DefaultSize);
    f.setBold(font_.Bold);
    f.setItalic(font_.Italic);
    f.setUnderline(font_.Underline);
    f.setStrikeOut(font_.StrikeOut);
    return f;
}

// ---- Showing ------------------------------------------------------------------------

void TdlgQuickTradeSettingsView::Prepare(QWidget* form, TXAcc* xacc, TFtr* ftr, TOpt* opt)
{
    // Plain pointers that the dialog does not own. This view leaves them in place when it closes,
    // so the next opener has to call Prepare again with its own.
    settings_.FQuickTradeForm = form;
    settings_.XAcc = xacc;
    settings_.Ftr = ftr;
    settings_.Opt = opt;
    touchG_->hide();
    gbMulOrds_->setVisible(MulOrds);
}

// Returns QDialog::Accepted after a successful OK and QDialog::Rejected after any cancel. The
// filling happens inside exec, through showEvent.
int TdlgQuickTradeSettingsView::ShowModalFor(QWidget* form, TXAcc* xacc, TFtr* ftr, TOpt* opt)
{
    Prepare(form, xacc, ftr, opt);
    return exec();
}

void TdlgQuickTradeSettingsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Reloading then would throw away what the user has typed.
    if (!event->spontaneous()) {
        FormShow();
        // Comes after FormShow because the rows hidden there change how wide and tall the pages
        // need to be.
        FitPages();
    }
}

void TdlgQuickTradeSettingsView::FitPages()
{
    // The pages scroll up and down within the fixed height, never sideways:
    // the dialog is as wide as its widest page needs in the fonts it has.
    QWidget* shown = pages_->currentWidget();
    if (!shown) return;
    // Brings the current page to its real size first, since its width and height are the measure
    // for the other pages, which may not have been laid out yet.
    if (layout()) layout()->activate();
    int over = 0;
    for (int i = 0; i < pages_->count(); ++i) {
        auto* scroll = qobject_cast<QScrollArea*>(pages_->widget(i));
        if (!scroll || !scroll->widget()) continue;
        const QSize need = scroll->widget()->minimumSizeHint();
        // A page taller than the room gets a vertical scroll bar, which takes width from its
        // content.
        const int bar = need.height() > shown->height() ? scroll->verticalScrollBar()->sizeHint().width() : 0;
        // Keeps the largest shortage of any page. A page that needs 600 with a bar of 17 and no
        // frame, in 520 of room, gives 600 + 17 - 520 = 97.
        over = std::max(over, need.width() + bar + 2 * scroll->frameWidth() - shown->width());
    }
    // The dialog is widened here and never narrowed, so once it is wide enough later showings
    // leave it alone.
    if (over <= 0) return;
    // Wider by as much on both sides, and still on its screen.
    setFixedWidth(width() + over);
    // Half of the growth goes to the left: with 97 more pixels the window moves 48 to the left and
    // gains the rest on the right.
    QRect place = frameGeometry().translated(-over / 2, 0);
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        // The right edge is limited first and the left edge last, so on a screen narrower than the
        // dialog the left side stays in view.
        place.moveRight(std::min(place.right(), room.right()));
        place.moveLeft(std::max(place.left(), room.left()));
    }
    move(place.topLeft());
}

// Applies what the edition and the site settings allow. It runs at the first showing and not in
// the constructor, and once only: a later change of these flags does not reach a dialog that has
// been shown.
void TdlgQuickTradeSettingsView::SetVisibilityOnce()
{
    if (visibilitySet_) return;
    visibilitySet_ = true;
    auto hide = [this](const char* key) {
        // Hides the whole labelled row where there is one, so no lone label stays behind.
        if (QWidget* w = Control(QLatin1String(key))) RowOf(w)->hide();
    };
    // Set before the market lists below, so that NoOdrMkt 1 can still hide the box after the
    // edition test has shown it.
    Check(QStringLiteral("EnF001"))->setVisible(!IsRolkEdition());
    if (NoOdrMkt == 1) {
        for (const char* key : {"CanUsePos", "XPLPos", "DerPos", "EnFtrStkID", "EnCallPrice", "EnOC", "EnF001"}) hide(key);
        // Hides the contents and not the panel, whose own visibility is set from the trade
        // categories in FormShow each time.
        for (QWidget* w : ftrMulPanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->hide();
    } else if (NoOdrMkt == 2) {
        for (const char* key : {"EnInfo", "EnTypeClick", "EnType9Click", "EnS001", "DefOdrType", "OTypePos", "HoldPos"})
            hide(key);
    }
    // Comes after the lists above on purpose of order: the DerPos row is shown whatever NoOdrMkt
    // is.
    RowOf(Control(QStringLiteral("DerPos")))->show();
    RowOf(Control(QStringLiteral("QTStk601")))->setVisible(EnQTStk601);
    Check(QStringLiteral("EnVRule"))->show();
    Check(QStringLiteral("EnOCO2"))->setVisible(IsRolkEdition());
    Check(QStringLiteral("Sel11"))->setVisible(IsRolkEdition());
    Check(QStringLiteral("Sel12"))->setVisible(IsRolkEdition());

    // The order types offered by default, read once the site settings are.
    QComboBox* types = Combo(QStringLiteral("DefOdrType"));
    types->clear();
    const TOTypes& all = OTypes();
    // Only types whose DefBool holds are listed, so the stored index counts those and not all
    // types. If the second of three types is left out, the third one has index 1.
    for (qsizetype i = 0; i < all.count(); ++i)
        if (const TOType* t = all.GetOType(i); t && t->DefBool()) types->addItem(t->QIdCaption());
}

// Order matters here: visibility and the order-type list first, then the values, then the
// controls, then the rules that enable or overrule them. The colours are remembered last, as the
// state that cancelling returns to.
void TdlgQuickTradeSettingsView::FormShow()
{
    SetVisibilityOnce();
    Check(QStringLiteral("EnStopLoss"))->show();
    RowOf(Combo(QStringLiteral("StopLossOC")))->show();

    filling_ = true;
    settings_.LoadDialogValues();
    hkGrid_->Fill(settings_.HotKeyRows);
    // Before FillControls, so that the split-order panel is in place and loaded in the same pass.
    // A missing split-order service leaves the group empty.
    EmbedCutXOrd();
    FillControls();

    // Multi-orders only once the gateway's configuration allows them.
    auto mul = [this](const QString& key, bool allowed, const std::vector<QWidget*>& deps) {
        QCheckBox* box = Check(key);
        // Overrules what FillControls has just set: a switch that is not allowed is shown off and
        // greyed, even when the stored value is on. OK takes over what the box shows.
        box->setChecked(allowed && settings_.DialogBool(key));
        box->setEnabled(allowed);
        // Set directly, because the toggled signal is absent when the box already had this state.
        for (QWidget* w : deps) w->setEnabled(allowed && box->isChecked());
    };
    mul(QStringLiteral("StkMulOrds"), StkMulOrdsAllowed, stkMulLabels_);
    mul(QStringLiteral("FtrMulOrds"), FtrMulOrdsAllowed, ftrMulLabels_);
    // Without a main window a default-made category set decides, so the code does not depend on
    // the main window being there.
    const TTradeCategorys tcs = FrmMain() ? FrmMain()->AllTCS : TTradeCategorys();
    stkMulPanel_->setVisible(tcs.Has(tcStk) || tcs.Has(tcEStk));
    ftrMulPanel_->setVisible(tcs.Has(tcFtr) || tcs.Has(tcExFtr));
    // After the panels' visibility is set, since the height of the group is added up from the
    // panels that are shown.
    MulOrdsModeChange();

    // The font has no control of its own; it lives in font_ until CollectControls stores it. A
    // value that is no font leaves font_ unchanged.
    const TQTValue font = settings_.DialogValue(QStringLiteral("Font"));
    if (const TFont* f = std::get_if<TFont>(&font)) font_ = *f;
    filling_ = false;

    // The two combos keep their selection between showings, but a window-set file may have
    // appeared or gone meanwhile, so the button states are worked out afresh.
    cbxQTStyleChange();
    cbxQTPosChange();
    settings_.ChkQTY = false;
    pages_->setCurrentIndex(0);
    // Called outright, because a fill that leaves a box in its old state emits no signal and the
    // dependent controls would keep a stale state.
    EnableAlert();
    EnableErrBtn();

    // Stored as background and font pairs in the order of Items(); RestoreColors puts them back by
    // position.
    confirmedColors_.clear();
    for (const TQTColor* item : settings_.QTColors.Items()) confirmedColors_.emplace_back(item->BColor, item->FColor);
    RefreshPreview();
}

// Matches each bound control with the type its value holds. A combination that does not fit, such
// as a text for a combo, leaves the control as it is, except that a check box without a bool is
// cleared.
void TdlgQuickTradeSettingsView::FillControls()
{
    for (auto it = bound_.cbegin(); it != bound_.cend(); ++it) {
        const TQTValue v = settings_.DialogValue(it.key());
        QWidget* w = it.value();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const bool* b = std::get_if<bool>(&v);
            box->setChecked(b && *b);
        } else if (const int* i = std::get_if<int>(&v)) {
            // An index past the end clears the selection: a stored 3 in a combo with two items
            // becomes -1. CollectControls skips such a combo, so the stored 3 survives an OK.
            if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(*i < combo->count() ? *i : -1);
            else if (auto* spin = qobject_cast<QSpinBox*>(w)) spin->setValue(*i);
            else if (auto* radio = qobject_cast<TRadioGroup*>(w)) radio->SetItemIndex(*i);
            else if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QString::number(*i));
        } else if (const QString* s = std::get_if<QString>(&v)) {
            if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(*s);
        }
    }
    for (int i = 0; i < 5; ++i) {
        spTick_[i]->setValue(settings_.MulOrdsSPs[i].TickEdit);
        spQty_[i]->setValue(settings_.MulOrdsSPs[i].QtyEdit);
    }
}

// Copies the controls into the dialog's values, in memory only; SaveINISetting writes them. The
// conversions here keep each value in the type that its key has in the table.
void TdlgQuickTradeSettingsView::CollectControls()
{
    for (auto it = bound_.cbegin(); it != bound_.cend(); ++it) {
        // A bound name without an entry in the key table has no type to store under and is passed
        // over.
        const TQTKey* k = FindQuickTradeKey(it.key());
        if (!k) continue;
        QWidget* w = it.value();
        if (auto* box = qobject_cast<QCheckBox*>(w)) settings_.SetDialogValue(it.key(), box->isChecked());
        else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // An empty choice (no order types listed) keeps the stored one.
            if (combo->currentIndex() >= 0) settings_.SetDialogValue(it.key(), combo->currentIndex());
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) settings_.SetDialogValue(it.key(), spin->value());
        else if (auto* radio = qobject_cast<TRadioGroup*>(w)) {
            // With no button chosen the earlier value is kept, as for a combo without a choice.
            if (radio->ItemIndex() >= 0) settings_.SetDialogValue(it.key(), radio->ItemIndex());
        }
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Text that is no number, an empty edit included, becomes 0 for a key of type Int.
            // Other keys take the text unchanged.
            if (k->Type == TQTKeyType::Int) settings_.SetDialogValue(it.key(), edit->text().toInt());
            else settings_.SetDialogValue(it.key(), edit->text());
        }
    }
    for (int i = 0; i < 5; ++i) {
        settings_.MulOrdsSPs[i].TickEdit = spTick_[i]->value();
        settings_.MulOrdsSPs[i].QtyEdit = spQty_[i]->value();
    }
    settings_.SetDialogValue(QStringLiteral("Font"), font_);
    // Replaces the whole array, so rows the user has cleared in the grid are cleared in the
    // settings too.
    settings_.HotKeyRows = hkGrid_->Bindings();
}

// Borrows the settings panel of the split-order window for this page; the destructor gives it
// back.
void TdlgQuickTradeSettingsView::EmbedCutXOrd()
{
    ICutXOrd* cut = OdrViews().CutXOrd;
    if (!cut) return;
    QWidget* panel = cut->SettingsPanel();
    // From the second showing on, the panel's parent is already this dialog. Without the
    // comparison that parent would be recorded as its home, and the destructor would return it to
    // the wrong place.
    if (panel && panel != cutPanel_) {
        cutPanel_ = panel;
        cutPanelHome_ = panel->parentWidget();
        cutGroup_->layout()->addWidget(panel);
        panel->show();
    }
    // Runs at every showing, whether or not the panel had to be moved.
    cut->LoadToIni();
}

// ---- Control rules ------------------------------------------------------------------

void TdlgQuickTradeSettingsView::EnableAlert()
{
    // Disabling greys the inputs but does not empty them: CollectControls still stores their
    // numbers while the alert is off.
    const bool on = Check(QStringLiteral("EnableAlert"))->isChecked();
    Spin(QStringLiteral("AlertSec"))->setEnabled(on);
    Spin(QStringLiteral("AlertCnt"))->setEnabled(on);
    lblAlertSec_->setEnabled(on);
}

// Suppressing the error window requires the error button, so the box is ticked and locked while
// EnOdrErr is on, in line with GetEnErrBtn. Switching EnOdrErr off unlocks the box but leaves it
// ticked.
void TdlgQuickTradeSettingsView::EnableErrBtn()
{
    QCheckBox* errBtn = Check(QStringLiteral("EnErrBtn"));
    const bool enable = !Check(QStringLiteral("EnOdrErr"))->isChecked();
    errBtn->setEnabled(enable);
    if (!enable) errBtn->setChecked(true);
}

// Unticking is always allowed. When a tick makes the count exceed the limit, that same tick is
// taken back: with five of the six boxes on, clicking the sixth shows the message and clears it
// again.
void TdlgQuickTradeSettingsView::SelClick(QCheckBox* sender)
{
    if (!sender->isChecked()) return;
    int checked = 0;
    for (const QCheckBox* box : sels_) checked += box->isChecked() ? 1 : 0;
    if (checked <= kMaxTabs) return;
    Prompts().ShowMessage(DispU(kTooManyTabs));
    // setChecked emits no clicked signal, so the handler does not call itself.
    sender->setChecked(false);
}

void TdlgQuickTradeSettingsView::EnableMulOrds()
{
    // Serves both switches and works out both sides at each call, so it need not know which box
    // was toggled.
    const bool stk = Check(QStringLiteral("StkMulOrds"))->isChecked();
    const bool ftr = Check(QStringLiteral("FtrMulOrds"))->isChecked();
    for (QWidget* w : stkMulLabels_) w->setEnabled(stk);
    for (QWidget* w : ftrMulLabels_) w->setEnabled(ftr);
}

// Switches the page and sizes the group to it. Any index other than 1, also -1 for no choice,
// counts as the normal mode.
void TdlgQuickTradeSettingsView::MulOrdsModeChange()
{
    const bool special = rgMulOrdsMode_->ItemIndex() == 1;
    mulPages_->setCurrentIndex(special ? 1 : 0);
    if (special) {
        gbMulOrds_->setFixedSize(200, 235);
        return;
    }
    // Adds up the radio group, 25 for the frame and the panels in use. With 40 for the radio group
    // and 90 for each panel that is 245, or 155 with one panel hidden.
    int height = rgMulOrdsMode_->sizeHint().height() + 25;
    for (QWidget* p : {stkMulPanel_, ftrMulPanel_})
        if (!p->isHidden()) height += p->sizeHint().height();
    gbMulOrds_->setFixedSize(198, height);
}

// Runs after the user picks an item in one of the connected combos. While the hotkey grid holds a
// duplicate, it reports this with the picked text and sets the combo to its first item.
void TdlgQuickTradeSettingsView::CheckComboDuplicate(QComboBox* sender)
{
    if (!hkGrid_->HasDuplicate()) return;
    Prompts().ShowMessage(DispU(kDuplicateKeysAt) + sender->currentText() + DispU(kDuplicateKeysAtEnd));
    // Changing the index in code does not emit activated, so the check is not started again.
    sender->setCurrentIndex(0);
}

// ---- Style page -----------------------------------------------------------------------

void TdlgQuickTradeSettingsView::RefreshPreview()
{
    // Repaints from the colours in memory and the present state of the controls, stored or not, so
    // unsaved choices can be seen at once. Nothing is changed in the settings.
    const TQTColors& colors = settings_.QTColors;
    auto item = [&colors](const char* id) { return colors.GetQTColorsByID(QLatin1String(id)); };
    const QFont font = PreviewFont();
    preview_->setFont(font);
    const QSpinBox* rowHeight = Spin(QStringLiteral("RowHeight"));
    const int height = rowHeight ? rowHeight->value() : kPreviewRowHeight;
    for (int r = 0; r < kPreviewRows; ++r) preview_->setRowHeight(r, height);

    const bool lpClr = Check(QStringLiteral("EnLPClr"))->isChecked();
    // Rows above the boundary get the colours of "29", the boundary row and those below get "30".
    // With the second choice the boundary is row 8, so rows 1 to 7 count as high; otherwise it is
    // row 6.
    const int boundary = Combo(QStringLiteral("HighLow"))->currentIndex() == 1 ? kReferenceRow : kLastPriceRow;
    const int better = Edit(QStringLiteral("Better"))->text().toInt();
    auto paint = [this](int r, int c, const TQTColor* it) {
        if (!it) return;
        preview_->item(r, c)->setBackground(ToQColor(it->BColor));
        preview_->item(r, c)->setForeground(ToQColor(it->FColor));
    };
    for (int c = 0; c < kPreviewCols; ++c) {
        preview_->item(0, c)->setForeground(Qt::black);
        preview_->item(0, c)->setTextAlignment(Qt::AlignCenter);
    }
    // Starts at 1 because row 0 holds the column headings, which keep their plain look.
    for (int r = 1; r < kPreviewRows; ++r) {
        for (int c = 0; c < kPreviewCols; ++c) {
            const bool price = c == kPreviewPriceCol;
            preview_->item(r, c)->setTextAlignment(price ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
            // The test is needed: the price column's entry in kColumnItems is null and must not be
            // looked up.
            if (!price) paint(r, c, item(kColumnItems[c]));
        }
        paint(r, kPreviewPriceCol, item(r < boundary ? "29" : "30"));
    }
    // Later paint wins over earlier paint: the special rows cover the high and low colours, and
    // the Better rows cover both. With EnLPClr ticked only the high and low colours remain.
    if (!lpClr) {
        for (const TSpecialRow& s : kSpecialRows) paint(s.Row, kPreviewPriceCol, item(s.Item));
        // Marks the rows that lie Better steps from the last price. Better 3 gives rows 9 and 3;
        // Better 10 gives 16 and -4, which are both outside the sample. Better 0 is left out, as
        // it would paint over the last-price row itself.
        for (int r : {kLastPriceRow + better, kLastPriceRow - better})
            if (better != 0 && r >= 1 && r < kPreviewRows) paint(r, kPreviewPriceCol, item("31"));
    }

    // The sample panels.
    Paint(sampleOuter_, item("16"));
    for (QWidget* p : sampleButtonPanels_) Paint(p, item("17"));
    const bool images = Check(QStringLiteral("EnBtnImg"))->isChecked();
    const char* const captions[] = {"市價買", "市價賣", "市範買", "市範賣"};
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_ArrowUp, QStyle::SP_ArrowDown, QStyle::SP_ArrowForward,
                                               QStyle::SP_ArrowBack};
    for (size_t i = 0; i < sampleButtons_.size(); ++i) {
        QPushButton* b = sampleButtons_[i];
        Paint(b, item("17"));
        // Shows either a picture or a caption: the one not in use is set to empty, as it may still
        // be there from the previous repaint.
        b->setText(images ? QString() : DispU(captions[i]));
        b->setIcon(images ? style()->standardIcon(pictures[i]) : QIcon());
    }
    Paint(samplePrice_, item("04"));
    // The id chosen in the colour combo decides the sample position: "10" shows -10 in that item's
    // colours, and any other id shows 10 in those of "09".
    const QString chosen = cbxQTColor_->currentData().toString();
    const bool shortPosition = chosen == QLatin1String("10");
    samplePosition_->setText(shortPosition ? QStringLiteral("-10") : QStringLiteral("10"));
    Paint(samplePosition_, item(shortPosition ? "10" : "09"));
    Paint(sampleLabel_, colors.GetQTColorsByID(chosen));
}

void TdlgQuickTradeSettingsView::btnColorClick(const QString& kind)
{
    TQTColor* item = settings_.QTColors.GetQTColorsByID(cbxQTColor_->currentData().toString());
    if (!item || !PickColor) return;
    // A reference into the shared settings, so the assignment below takes effect in memory before
    // OK. Cancelling undoes it through RestoreColors. Any kind other than "B" means the font
    // colour.
    TColor& target = kind == u"B" ? item->BColor : item->FColor;
    const std::optional<QColor> chosen = PickColor(ToQColor(target));
    if (!chosen) return;
    target = FromQColor(*chosen);
    RefreshPreview();
}

void TdlgQuickTradeSettingsView::btnFontClick()
{
    if (!PickFont) return;
    const std::optional<QFont> chosen = PickFont(PreviewFont());
    if (!chosen) return;
    font_.Name = chosen->family();
    // Qt reports -1 for a font whose size is set in pixels; the previous size is kept then.
    font_.Size = chosen->pointSize() > 0 ? chosen->pointSize() : font_.Size;
    font_.Bold = chosen->bold();
    font_.Italic = chosen->italic();
    font_.Underline = chosen->underline();
    font_.StrikeOut = chosen->strikeOut();
    RefreshPreview();
}

void TdlgQuickTradeSettingsView::cbxQTStyleChange()
{
    // Only the custom presets, index 3 and up, can be overwritten.
    btnStyleSave_->setEnabled(cbxQTStyle_->currentIndex() >= 3);
}

void TdlgQuickTradeSettingsView::btnStyleLoadClick()
{
    settings_.LoadQTStyle(cbxQTStyle_->currentText());
    // A built-in preset also sets the dialog's RowHeight to 20, so that value is brought into the
    // spin box. A custom preset holds colours only and leaves the row height the user has set.
    if (cbxQTStyle_->currentIndex() < 3) Spin(QStringLiteral("RowHeight"))->setValue(settings_.DialogInt(QStringLiteral("RowHeight")));
    RefreshPreview();
}

// Writes the preset file at once, so cancelling the dialog afterwards does not take the saved
// preset back.
void TdlgQuickTradeSettingsView::btnStyleSaveClick() { settings_.SaveQTStyle(cbxQTStyle_->currentText()); }

void TdlgQuickTradeSettingsView::cbxQTPosChange()
{
    const int index = cbxQTPos_->currentIndex();
    // The first entry is the normal window set: it can be loaded but not overwritten from here.
    // -1, for no selection, is treated the same way.
    if (index <= 0) {
        btnPosLoad_->setEnabled(true);
        btnPosSave_->setEnabled(false);
        return;
    }
    btnPosSave_->setEnabled(true);
    // A custom set can be loaded only after it has been saved. Index 2, for example, looks for
    // "QuickTrades02.ini" in the program folder, which ExeDir gives with its trailing slash.
    btnPosLoad_->setEnabled(
        QFileInfo::exists(settings_.ExeDir() + QLatin1String(kWindowSets[index]) + QStringLiteral(".ini")));
}

void TdlgQuickTradeSettingsView::btnPosLoadClick()
{
    const int index = cbxQTPos_->currentIndex();
    if (index < 0) return;
    // Asked first because loading ends in a cancel, which drops unsaved changes in this dialog.
    if (!Prompts().Confirm(DispU(kConfirmTitle), DispU(kClosesDialog))) return;
    if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get())
        qt->CreateQuickTradeForms(QLatin1String(kWindowSets[index]));
    btnCancelClick();
}

void TdlgQuickTradeSettingsView::btnPosSaveClick()
{
    const int index = cbxQTPos_->currentIndex();
    if (index < 0) return;
    if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get())
        qt->SaveQuickTradeForms(QLatin1String(kWindowSets[index]));
    // Saving may have created the file, so the load button is worked out again.
    cbxQTPosChange();
}

// ---- Confirm and cancel -------------------------------------------------------------

void TdlgQuickTradeSettingsView::RestoreColors()
{
    // Puts the colours back by position, which relies on Items() giving the same order as when
    // they were remembered. Before the first showing the list is empty and nothing is touched.
    const std::vector<TQTColor*> items = settings_.QTColors.Items();
    for (size_t i = 0; i < items.size() && i < confirmedColors_.size(); ++i) {
        items[i]->BColor = confirmedColors_[i].first;
        items[i]->FColor = confirmedColors_[i].second;
    }
}

void TdlgQuickTradeSettingsView::btnCancelClick() { reject(); }

// Overridden because Qt sends Escape and the window's close button here too, so each way of
// leaving without OK restores the colours.
void TdlgQuickTradeSettingsView::reject()
{
    // Nothing typed reaches the settings; colours changed in memory go back.
    RestoreColors();
    settings_.ChkQTY = false;
    QDialog::reject();
}

// Returns false and keeps the dialog open when the hotkeys or the split-order panel refuse. Both
// checks come before the first change to the settings, so a refusal leaves this dialog's own
// values unstored.
bool TdlgQuickTradeSettingsView::btnOKClick()
{
    if (hkGrid_->HasDuplicate()) {
        Prompts().ShowMessage(DispU(kDuplicateKeys));
        return false;
    }
    if (ICutXOrd* cut = OdrViews().CutXOrd; cut && !cut->SaveToIni()) return false;
    // A "no" lowers the flag, a "yes" leaves it up. It then stays up while the windows are re-laid
    // and is cleared after that.
    if (settings_.ChkQTY && !Prompts().Confirm(DispU(kConfirmTitle), DispU(kUpdateQtyButtons))) settings_.ChkQTY = false;
    CollectControls();
    // Must follow CollectControls, which it writes out, and precede ReloadHotKeyList, which reads
    // the bindings back from the file.
    settings_.SaveINISetting();
    settings_.ReloadHotKeyList();
    // The link read the switch at start; a refused order follows the dialog from now on.
    if (IGatewayLink* link = GatewayLink()) link->SetEnOdrErr(settings_.EnOdrErr());
    // After saving, because readers such as QTOdrUpdateRealTime take their values from the
    // configuration and not from the controls.
    RelayWindows();
    if (FrmMain()) FrmMain()->reCalcHeigth();
    settings_.ChkQTY = false;
    // The colours just saved become the ones that a later cancel goes back to.
    confirmedColors_.clear();
    for (const TQTColor* item : settings_.QTColors.Items()) confirmedColors_.emplace_back(item->BColor, item->FColor);
    accept();
    return true;
}

void TdlgQuickTradeSettingsView::RelayWindows()
{
    const IQuickTradeRegistry* registry = OdrViews().QuickTrade;
    if (!registry) return;
    // Read once before the loop, so all windows get the same period and the configuration is not
    // asked again for each.
    const int period = settings_.QTOdrUpdateRealTime();
    for (IQuickTradeWindow* w : registry->QuickTradeForms()) {
        try {
            // Automatic resizing is held off while style, width, buttons and volumes are applied
            // one after the other, and is allowed again at the end.
            w->SetResizeOpen(false);
            w->AdjStyle();
            w->AdjFormWidth();
            w->UpdateButtons(1);
            w->AdjMulOrds();
            w->UpdateAccVols(QStringLiteral("Settings"));
            w->UpdateXAccVols(QStringLiteral("Settings"));
            // The registry knows the windows by their interface only. The two calls that exist on
            // the concrete form are skipped for a window of another class.
            auto* form = dynamic_cast<TfrmQuickTrade*>(w);
            if (form) form->SettingsChanged();
            w->SetResizeOpen(true);
            if (form) form->SetOwnOrderPeriod(period);
        } catch (const std::exception& e) {
            // One window's failure leaves the others to be re-laid.
            QelLog(QStringLiteral("dlgQuickTradeSettings.OK window: ") + QString::fromUtf8(e.what()));
        }
    }
}
