/*
 * Creates the order-entry widgets of a price-ladder window and turns their state into order terms.
 * The Build methods fill the member pointers, and Qt parents own the widgets, so nothing is
 * deleted here. Settings() packs the controls into one value and Apply() writes such a value back,
 * while the getters read the live widgets at each call instead of a cached copy. Most of these
 * dereference the pointers unchecked, so building must come first; the strategy group rgLaw_ also
 * gates several answers.
 */
#include "quicktrade/parts/QuickTradeOrderControls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include "common/TextUtil.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/window/RadioGroup.h"

namespace {

// Upper bound of all four tick boxes, both the first and the second stop-loss and take-profit
// pairs.
constexpr int kMaxTicks = 99;
// A refused strategy switch is undone this soon after the click.
constexpr int kTimer1Ms = 10;
// The quantity buttons of the first bar (1..5) and of the second (10..19).
constexpr int kFirstBar[] = {1, 2, 3, 4, 5};
// Each number names the button and is also its slot in btnQty_, unlike the first bar, where the
// slot is one lower.
constexpr int kSecondBar[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Keeps the given order, which matters because callers work with positions: in the strategy list
// the second item is index 1, the value GetStopLoss() tests for.
QStringList DispItems(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items) out << DispStr(QString::fromUtf8(item));
    return out;
}

// The range makes the spin box clamp whatever is set later, so Apply() with 0 ticks shows 1 and
// with 120 shows 99.
QSpinBox* TickEdit(QWidget* parent, const QString& prefix)
{
    auto* e = new QSpinBox(parent);
    e->setRange(1, kMaxTicks);
    e->setValue(1);
    e->setPrefix(prefix);
    return e;
}

// The object name is separate from the member name: btnMktBuy_ is "plb02", for instance, so a
// lookup by object name has to use the string given here.
QPushButton* NamedButton(const char* caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(DispStr(QString::fromUtf8(caption)), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// ---- Making the widgets ---------------------------------------------------------------------

void TQuickTradeOrderControls::BuildEntry(QWidget* panel)
{
    pQty_ = new QLabel(panel);
    edtQty_ = new QLineEdit(panel);
    edtQty_->setFixedWidth(60);
    ePrc_ = new QLineEdit(panel);
    ePrc_->setFixedWidth(60);
    cbPrc_ = new QCheckBox(DispStr(QStringLiteral("不清價格")), panel);
    cbPrc_->setAutoFillBackground(true);
    p089_ = new QLabel(panel);
    p089_->setAutoFillBackground(true);
    // These captions skip DispStr because GetOdrLmt() compares the checked text with "FOK" and
    // "IOC"; a changed caption would read as olROD.
    rgOdrLimit_ = new TRadioGroup(DispStr(QStringLiteral("委託條件")), {"ROD", "FOK", "IOC"}, panel);
    rgOpenCode_ = new TRadioGroup(DispStr(QStringLiteral("委託種類")), DispItems({"自動", "新倉", "平倉", "當沖"}), panel);
    rgOType_ = new TRadioGroup(DispStr(QStringLiteral("交易別")), DispItems({"現股", "融資", "融券", "當沖"}), panel);
    rgLaw_ = new TRadioGroup(DispStr(QStringLiteral("策略")), DispItems({"一般", "觸價", "OCO"}), panel);
    rgTouchDel_ = new TRadioGroup(DispStr(QStringLiteral("無淨部位")),
                                  DispItems({"無動作", "委託全刪", "觸價全刪", "委觸全刪"}), panel);
    rgTouchMode_ = new TRadioGroup(DispStr(QStringLiteral("觸價價格旗標")),
                                   DispItems({"限價", "市價", "市範", "Better"}), panel);
    rgStopLossMove_ = new TRadioGroup(QString(), DispItems({"不移停", "移停"}), panel);
    // Every group starts on its first choice, so no getter meets -1 at the start. rgOType_ is
    // included here but is not part of TOrderSettings, so neither Settings() nor Apply() carries
    // it.
    for (TRadioGroup* g : {rgOdrLimit_, rgOpenCode_, rgOType_, rgLaw_, rgTouchDel_, rgTouchMode_, rgStopLossMove_})
        g->SetItemIndex(0);
    cbxStopLoss_ = new QCheckBox(DispStr(QStringLiteral("停損")), panel);
    sedtStopLossTick_ = TickEdit(panel, DispStr(QStringLiteral("停損檔次 ")));
    cbxTakeProfit_ = new QCheckBox(DispStr(QStringLiteral("停利")), panel);
    sedtTakeProfitTick_ = TickEdit(panel, DispStr(QStringLiteral("停利檔次 ")));
    cbOCO_ = new QCheckBox(DispStr(QStringLiteral("OCO停損停利")), panel);
    cbOCO2_ = new QCheckBox(DispStr(QStringLiteral("2次OCO")), panel);
    sedtStopLossTick2_ = TickEdit(panel, QString());
    sedtTakeProfitTick2_ = TickEdit(panel, QString());
}

void TQuickTradeOrderControls::BuildOrderButtons(QWidget* parent)
{
    btnMktBuy_ = NamedButton("市價買", "plb02", parent);
    btnMktSell_ = NamedButton("市價賣", "plb05", parent);
    for (QPushButton* b : {btnMktBuy_, btnMktSell_}) b->setProperty("tag", 0);
    plb43_ = NamedButton("價格買", "plb43", parent);
    plb45_ = NamedButton("價格賣", "plb45", parent);
    btnPriceTouchBuy_ = NamedButton("觸價買", "btn_PriceTouchBuy", parent);
    btnPriceTouchSell_ = NamedButton("觸價賣", "btn_PriceTouchSell", parent);
    cbxMulOrds_ = new QCheckBox(DispStr(QStringLiteral("啟用鋪價下單")), parent);
    sedtMulPriceLevels_ = new QComboBox(parent);
    // Starts at 1, so the level count is the combo index plus one: index 0 is 1 level, index 9 is
    // 10.
    for (int i = 1; i <= 10; ++i) sedtMulPriceLevels_->addItem(QString::number(i));
    sedtMulQty_ = new QComboBox(parent);
    // Starts at 0, so here index and number are equal, from 0 to 59.
    for (int i = 0; i <= 59; ++i) sedtMulQty_->addItem(QString::number(i));
}

void TQuickTradeOrderControls::BuildCancelButtons(QWidget* parent)
{
    btnTouchDelB_ = NamedButton("觸全刪", "btnTouchDelB", parent);
    btnDelB_ = NamedButton("買全刪", "btnDelB", parent);
    btnDelAll_ = NamedButton("全刪", "btnDelAll", parent);
    btnDelS_ = NamedButton("賣全刪", "btnDelS", parent);
    btnTouchDelS_ = NamedButton("觸全刪", "btnTouchDelS", parent);
}

void TQuickTradeOrderControls::BuildSetupButton(QWidget* parent) { bSetup_ = NamedButton("設定", "bSetup", parent); }

void TQuickTradeOrderControls::BuildQtyBars(QWidget* parent, QBoxLayout* layout)
{
    // Gives the bar its row layout at once, since the button helper below adds to in->layout()
    // without checking it.
    const auto bar = [&](const char* name) {
        auto* w = new QWidget(parent);
        w->setObjectName(QLatin1String(name));
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        layout->addWidget(w);
        return w;
    };
    const auto button = [](QWidget* in, const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, in);
        b->setObjectName(name);
        in->layout()->addWidget(b);
        return b;
    };
    plM003_ = bar("plM003");
    plM004_ = bar("plM004");
    // Button n goes to slot n - 1: btnQty1 to slot 0, btnQty5 to slot 4. Slots 5 to 9 stay null,
    // and btnQty6 has its own member instead of a slot.
    for (int n : kFirstBar) btnQty_[n - 1] = button(plM003_, QString(), QStringLiteral("btnQty%1").arg(n));
    btnQty6_ = button(plM003_, DispStr(QStringLiteral("快")), QStringLiteral("btnQty6"));
    btnQtyC_ = button(plM003_, QStringLiteral("C"), QStringLiteral("btnQtyC"));
    for (int n : kSecondBar) btnQty_[n] = button(plM004_, QString(), QStringLiteral("btnQty%1").arg(n));
    pmQty_ = new QMenu(parent);
    pmQty_->setObjectName(QStringLiteral("pmQty"));
    // These three sit in the first bar but are made after the second bar's buttons, which places
    // them later in the tab chain; moving the lines changes that chain.
    btnAllDel_ = button(plM003_, DispStr(QStringLiteral("All 全刪")), QStringLiteral("btnAllDel"));
    btnLawSync_ = button(plM003_, DispStr(QStringLiteral("同步")), QStringLiteral("btn_LawSync"));
    btnUpPanel_ = button(plM003_, QString(), QStringLiteral("btnUpPanel"));
    btnUpPanel_->setProperty("tag", 0);
    btnUpPanel_->setIcon(parent->style()->standardIcon(QStyle::SP_ArrowUp));
    timer1_ = new QTimer(parent);
    // Fires once per start; a repeating timer would go on firing every 10 ms until stopped. It is
    // only set up here, not started.
    timer1_->setSingleShot(true);
    timer1_->setInterval(kTimer1Ms);
}

// ---- The order settings as one value ------------------------------------------------------

TOrderSettings TQuickTradeOrderControls::Settings() const
{
    // Needs both BuildEntry() and BuildOrderButtons() to have run, as cbxMulOrds_ comes from the
    // latter.
    return TOrderSettings{.OdrLimit = rgOdrLimit_->ItemIndex(), .OpenCode = rgOpenCode_->ItemIndex(),
                          .Law = rgLaw_->ItemIndex(), .TouchMode = rgTouchMode_->ItemIndex(),
                          .TouchDel = rgTouchDel_->ItemIndex(), .StopLossMove = rgStopLossMove_->ItemIndex(),
                          .StopLoss = cbxStopLoss_->isChecked(), .TakeProfit = cbxTakeProfit_->isChecked(),
                          .OCO = cbOCO_->isChecked(), .OCO2 = cbOCO2_->isChecked(), .MulOrds = cbxMulOrds_->isChecked(),
                          .StopLossTick = sedtStopLossTick_->value(), .TakeProfitTick = sedtTakeProfitTick_->value(),
                          .StopLossTick2 = sedtStopLossTick2_->value(),
                          .TakeProfitTick2 = sedtTakeProfitTick2_->value()};
}

// Qt's setChecked and setValue emit toggled and valueChanged on a change, so a handler connected
// to those runs while later settings still hold their old values. They do not emit clicked.
void TQuickTradeOrderControls::Apply(const TOrderSettings& s)
{
    rgOdrLimit_->SetItemIndex(s.OdrLimit);
    rgOpenCode_->SetItemIndex(s.OpenCode);
    rgTouchMode_->SetItemIndex(s.TouchMode);
    rgTouchDel_->SetItemIndex(s.TouchDel);
    rgStopLossMove_->SetItemIndex(s.StopLossMove);
    cbxStopLoss_->setChecked(s.StopLoss);
    cbxTakeProfit_->setChecked(s.TakeProfit);
    // Both OCO boxes take the values as given; their exclusion is kept in cb_OCOClick(), not here.
    cbOCO_->setChecked(s.OCO);
    cbOCO2_->setChecked(s.OCO2);
    sedtStopLossTick_->setValue(s.StopLossTick);
    sedtTakeProfitTick_->setValue(s.TakeProfitTick);
    sedtStopLossTick2_->setValue(s.StopLossTick2);
    sedtTakeProfitTick2_->setValue(s.TakeProfitTick2);
    cbxMulOrds_->setChecked(s.MulOrds);
}

// ---- What the order settings say ------------------------------------------------------------

int TQuickTradeOrderControls::GetTouchIndex() const { return rgLaw_->ItemIndex(); }

// Leaves FOldTouchIndex_ alone, so RestoreTouchIndex() can still go back until AcceptTouchIndex()
// records the new choice.
void TQuickTradeOrderControls::SetTouchIndex(int index) { rgLaw_->SetItemIndex(index); }

// With no strategy picked (-1) the answer is 0, whatever rgTouchDel_ shows.
int TQuickTradeOrderControls::GetTouchDel() const { return rgLaw_->ItemIndex() >= 0 ? rgTouchDel_->ItemIndex() : 0; }

TMktPriceType TQuickTradeOrderControls::GetTouchMode() const
{
    // Any index but 1 and 2, including -1 for none checked, gives mtLimit.
    switch (rgTouchMode_->ItemIndex()) {
    case 1: return mtMktPrice;
    case 2: return mtScope;
    default: return mtLimit;
    }
}

bool TQuickTradeOrderControls::GetStopLoss() const
{
    // A checked box is not enough: the settings dialog must exist and have its rule enabled, and
    // the strategy must be touch (1). Under OCO (2) the answer is false even with the box checked.
    // The pointer test has to stay ahead of the GetEnVRule() call.
    return cbxStopLoss_->isChecked() && dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnVRule()
           && rgLaw_->ItemIndex() == 1;
}

bool TQuickTradeOrderControls::GetTakeProfit() const
{
    // Same conditions as GetStopLoss(), with its own check box.
    return cbxTakeProfit_->isChecked() && dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnVRule()
           && rgLaw_->ItemIndex() == 1;
}

// Returns the box's number whether or not stop-loss is on; GetStopLoss() tells if it applies.
int TQuickTradeOrderControls::GetStopLossTick() const { return sedtStopLossTick_->value(); }

int TQuickTradeOrderControls::GetTakeProfitTick() const { return sedtTakeProfitTick_->value(); }

int TQuickTradeOrderControls::GetStopLossTick2() const { return sedtStopLossTick2_->value(); }

int TQuickTradeOrderControls::GetTakeProfitTick2() const { return sedtTakeProfitTick2_->value(); }

int TQuickTradeOrderControls::GetStopLossMove() const { return rgStopLossMove_->ItemIndex(); }

void TQuickTradeOrderControls::cb_OCOClick(QCheckBox* sender)
{
    // Unchecking a box changes nothing else, so both may be off; only checking one clears the
    // other.
    if (!sender || !sender->isChecked()) return;
    if (sender == cbOCO_) cbOCO2_->setChecked(false);
    if (sender == cbOCO2_) cbOCO_->setChecked(false);
}

QString TQuickTradeOrderControls::GetOpenCode() const
{
    const int i = rgOpenCode_ ? rgOpenCode_->ItemIndex() : -1;
    // A missing group or none checked gives -1 and so falls back to "0", automatic; index 2 gives
    // "2".
    return i >= 0 && i <= 3 ? QString::number(i) : QStringLiteral("0");
}

TOdrLimit TQuickTradeOrderControls::GetOdrLmt() const
{
    // Goes by caption, not position, so the choices can be reordered without changing the result.
    const QString text = rgOdrLimit_ ? rgOdrLimit_->Text(rgOdrLimit_->ItemIndex()) : QString();
    if (text == u"FOK") return olFOK;
    if (text == u"IOC") return olIOC;
    return olROD;
}

bool TQuickTradeOrderControls::IsTouchLaw() const
{
    const int i = GetTouchIndex();
    return i == kTouchLaw || i == kOCOLaw;
}
