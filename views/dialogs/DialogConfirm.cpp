/*
 * Shows a yes-or-no question, with an order's details when there are any. The caller fills the
 * fields first; showEvent turns them into texts through ConfirmDetail and sizes the dialog to fit.
 * Buttons and hot keys both end in done, which resets the per-run state.
 */
#include "views/dialogs/DialogConfirm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"

namespace {

// The detail panel's own height, as the form lays it out.
constexpr int kDetailHeight = 129;

// A product without a contract gives an empty name, so the line then shows only its code.
QString ContractName(const TFtrOpt* product) { return product->Contract() ? product->Contract()->Name : QString(); }

void Paint(QLabel* label, const QColor& colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

} // namespace

// Tries the object as stock, future and option in turn. A null or other object returns with every
// text empty, and showEvent reads the empty Product as "no detail panel".
TConfirmDetail ConfirmDetail(const TAccObj* acc, const TQuote* obj, TBS bs, const QString& qty, const QString& price,
                             const QString& type)
{
    TConfirmDetail d;
    if (auto* stk = dynamic_cast<const TStk*>(obj)) d.Product = QStringLiteral("商品 : ") + stk->Id6Name;
    else if (auto* ftr = dynamic_cast<const TFtr*>(obj))
        d.Product = QStringLiteral("商品 : ") + ftr->NewId + u' ' + ContractName(ftr);
    else if (auto* opt = dynamic_cast<const TOpt*>(obj))
        d.Product = QStringLiteral("商品 : ") + opt->Id10() + u' ' + ContractName(opt);
    else return d;
    d.Acc = acc ? QStringLiteral("帳號 : ") + acc->AccNoName() : QString();
    // Any side other than bsBuy reads as a sale.
    d.Side = bs == bsBuy ? QStringLiteral("買進") : QStringLiteral("賣出");
    // Without a type the whole line stays blank, label included.
    d.Type = type.isEmpty() ? QString() : QStringLiteral("類別 : ") + type;
    d.Qty = QStringLiteral("數量 : ") + qty;
    d.Price = QStringLiteral("價格 : ") + price;
    return d;
}

TdlgConfirm::TdlgConfirm(QWidget* owner) : T_FrmBase(owner)
{
    setObjectName(QStringLiteral("dlgConfirm"));
    setWindowTitle(QStringLiteral("Dialog"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    resize(353, 245);

    pl001 = new QWidget(this);
    auto* top = new QVBoxLayout(pl001);
    lbMsg = new QLabel(pl001);
    lbMsg->setWordWrap(true);
    // Starts hidden and is hidden again by done, so a caller that wants it has to show it before
    // each run.
    bsc = new QLabel(pl001);
    bsc->hide();
    top->addWidget(lbMsg);
    top->addWidget(bsc);

    pl002 = new QWidget(this);
    pl002->setFixedHeight(kDetailHeight);
    auto* detail = new QHBoxLayout(pl002);
    auto* lines = new QVBoxLayout;
    lb000 = new QLabel(pl002);
    lb001 = new QLabel(pl002);
    lb003 = new QLabel(pl002);
    lb004 = new QLabel(pl002);
    lb005 = new QLabel(pl002);
    for (QLabel* l : {lb000, lb001, lb003, lb004, lb005}) lines->addWidget(l);
    lb002 = new QLabel(pl002);
    lb002->setAlignment(Qt::AlignCenter);
    detail->addLayout(lines, 1);
    detail->addWidget(lb002);

    pl003 = new QWidget(this);
    auto* bottom = new QHBoxLayout(pl003);
    btnOk = new QPushButton(QStringLiteral("確定"), pl003);
    btnCancel = new QPushButton(QStringLiteral("取消"), pl003);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        QelLog(QStringLiteral("dlgConfirm.btnOkClick"));
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        QelLog(QStringLiteral("dlgConfirm.btnCancelClick"));
        reject();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pl001);
    layout->addWidget(pl002);
    layout->addWidget(pl003);
    // Key presses go to the focused button first, so the filter sits on both buttons as well as on
    // the dialog itself.
    for (QWidget* w : std::initializer_list<QWidget*>{btnOk, btnCancel}) w->installEventFilter(this);
    installEventFilter(this);
    FormCreate();
}

void TdlgConfirm::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    btnOk->setDefault(true);
    btnOk->setFocus();
    // The order fields are read at this moment, so changes made after the dialog is shown have no
    // effect. done does not clear them: a caller asking a plain question has to set Obj to null,
    // or the previous order's details appear again.
    const TConfirmDetail d = ConfirmDetail(AccObj, Obj, BS, Qty, Price, FType);
    const bool detail = !d.Product.isEmpty();
    pl002->setVisible(detail);
    if (detail) {
        lb000->setText(DispStr(d.Acc));
        lb001->setText(DispStr(d.Product));
        lb002->setText(DispStr(d.Side));
        Paint(lb002, BS == bsBuy ? QColor(Qt::red) : QColor(Qt::blue));
        lb005->setText(DispStr(d.Type));
        lb003->setText(DispStr(d.Qty));
        lb004->setText(DispStr(d.Price));
    }
    // The detail panel adds its fixed 129 or nothing, so a plain question gets a shorter dialog.
    // The width stays as it is.
    const int height = pl001->sizeHint().height() + (detail ? kDetailHeight : 0) + pl003->sizeHint().height();
    resize(width(), height);
}

// Accept, reject and the window's close button all come through here, so neither the extra label
// nor the hot keys carry over to the next question.
void TdlgConfirm::done(int result)
{
    bsc->hide();
    EnHotKey = false;
    T_FrmBase::done(result);
}

bool TdlgConfirm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && EnHotKey) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Plus and minus count only from the numeric keypad; the same signs on the main keys are
        // passed on.
        const bool pad = key->modifiers() & Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape || (pad && key->key() == Qt::Key_Minus)) {
            // Clicking the button, instead of calling reject, keeps the log line. Returning true
            // stops the key there, so the dialog does not handle Escape a second time.
            btnCancel->click();
            return true;
        }
        if ((pad && key->key() == Qt::Key_Plus) || key->key() == Qt::Key_F12) {
            btnOk->click();
            return true;
        }
    }
    return T_FrmBase::eventFilter(watched, event);
}
