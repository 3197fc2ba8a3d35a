/*
 * Asks whether to send an order at market price, as one line: question, stock name, price box,
 * side. SetPriceType picks the colours and the side text from a table, and the caller fills the
 * name and the price itself. exec then returns Yes for the confirm button and the ordinary
 * rejected result for cancel.
 */
#include "views/dialogs/DialogConfirmMktPrice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "common/TextUtil.h"

namespace {

// One row per painted price type: the price box's background, the side question and that
// question's text colour.
struct TMktPriceLook {
    TPriceType Type;
    Qt::GlobalColor Box;
    const char16_t* Question;
    Qt::GlobalColor Side;
};
// clang-format off
constexpr TMktPriceLook kLooks[] = {
    {ptFloor, Qt::green, u"賣出 ?", Qt::blue},
    {ptEven,  Qt::black, u"賣出 ?", Qt::blue},
    {ptCeil,  Qt::red,   u"買進 ?", Qt::red},
};
// clang-format on

} // namespace

TdlgConfirmMktPrice::TdlgConfirmMktPrice(QWidget* owner) : T_FrmBase(owner)
{
    setObjectName(QStringLiteral("dlgConfirmMktPrice"));
    setWindowTitle(QStringLiteral("市價委託確認"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    resize(267, 123);
    auto* question = new QLabel(QStringLiteral("是否確定以市價"), this);
    lbStkName = new QLabel(this);
    stPrice = new QLabel(this);
    stPrice->setAlignment(Qt::AlignCenter);
    // A label does not fill its background by default; without this the box colour set in
    // SetPriceType would not show.
    stPrice->setAutoFillBackground(true);
    lbBS = new QLabel(this);
    btnOk = new QPushButton(QStringLiteral("確定"), this);
    LMDButton2 = new QPushButton(QStringLiteral("取消"), this);
    // Ends with 6, not with the 1 that accept would give, so callers have to compare with Yes and
    // not with QDialog::Accepted.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(LMDButton2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{question, lbStkName, stPrice, lbBS}) line->addWidget(w);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(LMDButton2);
    layout->addLayout(buttons);
    FormCreate();
}

void TdlgConfirmMktPrice::SetPriceType(TPriceType value)
{
    FPriceType = value;
    for (const TMktPriceLook& look : kLooks) {
        // A value with no row, such as ptNone, matches nothing, so the colours and question of the
        // last painted type stay on the labels.
        if (look.Type != value) continue;
        QPalette box = stPrice->palette();
        box.setColor(QPalette::Window, look.Box);
        box.setColor(QPalette::WindowText, Qt::white);
        stPrice->setPalette(box);
        lbBS->setText(DispStr(QString::fromUtf16(look.Question)));
        QPalette side = lbBS->palette();
        side.setColor(QPalette::WindowText, look.Side);
        lbBS->setPalette(side);
    }
}

void TdlgConfirmMktPrice::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    // With the confirm button as default and focused, Enter answers yes.
    btnOk->setDefault(true);
    btnOk->setFocus();
}
