/*
 * Shows a failed order in read-only boxes and closes on Enter, Esc or a mouse press. ErrOdr has to
 * be set before the popup is shown, because showing it runs FormShow, which notes the time and
 * copies the order's texts into the boxes. Key presses come in two ways, from the popup itself and
 * through the event filter on the boxes; both end in CloseKey, which measures the time since that
 * stamp.
 */
#include "quicktrade/registry/DialogQTErr.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include "common/Clock.h"
#include "common/TextUtil.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XOdrDefs.h"

namespace {

// A TDateTime counts days, so 0.1 s over 86400 s per day gives about 0.00000116.
constexpr TDateTime kKeyGuard = 0.1 / 86400; // 100 ms

QLineEdit* Box(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

// The product box of a derivatives order.
QString XProduct(const TXOdr* o)
{
    // The first contract found wins, in the order future, option, foreign future; with none the
    // text is empty.
    if (TFtr* f = o->Ftr()) return f->NewId + f->Name();
    if (TOpt* p = o->Opt()) return p->Id10() + p->Name();
    // Foreign futures: the full id tells the contract apart.
    if (TExFtr* x = o->ExFtr()) return x->FullID() + u' ' + x->Name();
    return QString();
}

} // namespace

TdlgQTErr::TdlgQTErr(QWidget* owner)
    : T_FrmBase(owner),
      edtAcc_(Box(this)),
      edtStk_(Box(this)),
      edtBS_(Box(this)),
      edtPrice_(Box(this)),
      edtQtyLeft_(Box(this)),
      edtErrMsg_(Box(this))
{
    setWindowTitle(QStringLiteral("委託錯誤窗"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("帳號"), this), edtAcc_);
    form->addRow(new QLabel(QStringLiteral("商品名稱"), this), edtStk_);
    form->addRow(new QLabel(QStringLiteral("買賣別"), this), edtBS_);
    form->addRow(new QLabel(QStringLiteral("價格"), this), edtPrice_);
    form->addRow(new QLabel(QStringLiteral("數量"), this), edtQtyLeft_);
    form->addRow(edtErrMsg_);
    // A box can hold the focus and then gets the key press first. Without the filter, closing
    // would depend on what a line edit passes on to its parent.
    for (QLineEdit* e : {edtAcc_, edtStk_, edtBS_, edtPrice_, edtQtyLeft_, edtErrMsg_}) e->installEventFilter(this);
    FormCreate();
}

TdlgQTErr::~TdlgQTErr() { instanceSlot_.Reset(); }

void TdlgQTErr::FormShow()
{
    aNow = NowUtc8();
    QString acc, product, bs, price, qty, msg;
    // Casting a null ErrOdr gives null as well, so with no order the texts stay empty and the
    // previous order's values are overwritten.
    if (auto* o = dynamic_cast<TOdr*>(ErrOdr)) {
        if (TAcc* a = o->Acc()) acc = a->Name();
        product = o->StkName();
        bs = o->BS() == bsBuy ? QStringLiteral("買") : QStringLiteral("賣");
        price = o->Price().toString();
        qty = QString::number(o->Qty());
        msg = o->ErrMsg;
    } else if (auto* x = dynamic_cast<TXOdr*>(ErrOdr)) {
        if (TXAcc* a = x->XAcc()) acc = a->Name();
        product = XProduct(x);
        bs = x->BS() == bsBuy ? QStringLiteral("買") : QStringLiteral("賣");
        price = x->Price().toString();
        qty = QString::number(x->Qty());
        msg = x->ErrMsg;
    }
    edtAcc_->setText(DispStr(acc));
    edtStk_->setText(DispStr(product));
    edtBS_->setText(DispStr(bs));
    edtPrice_->setText(price);
    edtQtyLeft_->setText(qty);
    edtErrMsg_->setText(DispStr(msg));
    QPalette pal = edtBS_->palette();
    pal.setColor(QPalette::Text, bs == QStringLiteral("買") ? QColor(Qt::blue) : QColor(Qt::red));
    edtBS_->setPalette(pal);
}

void TdlgQTErr::showEvent(QShowEvent* event)
{
    // Filled before the base class handles the event, so the popup does not come up with the last
    // order's texts.
    FormShow();
    T_FrmBase::showEvent(event);
}

bool TdlgQTErr::CloseKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    // A key that comes too early is swallowed: 40 ms after showing there is no accept(), yet the
    // result is true, so the base class does not act on it either.
    if (NowUtc8() - aNow >= kKeyGuard) accept();
    return true;
}

void TdlgQTErr::keyPressEvent(QKeyEvent* event)
{
    if (CloseKey(event->key())) return;
    T_FrmBase::keyPressEvent(event);
}

bool TdlgQTErr::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && CloseKey(static_cast<QKeyEvent*>(event)->key())) return true;
    return T_FrmBase::eventFilter(watched, event);
}

void TdlgQTErr::mousePressEvent(QMouseEvent* event)
{
    T_FrmBase::mousePressEvent(event);
    accept();
}
