/*
 * Asks how many lots to take off an order. Each show starts the quantity at 1, each edit is
 * compared with QtyXLeft through ChgXQtyWarning, and the buttons log and then end the modal run.
 * The caller has to set QtyXLeft before the user can type.
 */
#include "views/dialogs/DialogChgXQty.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>
#include "common/Sinks.h"
#include "shell/mainwindow/Prompts.h"

QString ChgXQtyWarning(const QString& text, int qtyXLeft)
{
    bool ok = false;
    const int entered = text.trimmed().toInt(&ok);
    // Equal is still allowed: with 5 left, "5" gives no warning and "6" does. Unreadable text
    // counts as 0, so it warns only when the quantity left is negative.
    if ((ok ? entered : 0) <= qtyXLeft) return {};
    return QStringLiteral("注意取消數量 已大於 可取消數量( ") + text + QStringLiteral(" > ") + QString::number(qtyXLeft)
           + u')';
}

TdlgChgXQty::TdlgChgXQty(QWidget* owner) : T_FrmBase(owner)
{
    setObjectName(QStringLiteral("dlgChgXQty"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    resize(293, 154);
    lbChgMsg = new QLabel(QStringLiteral("請輸入欲減量之口數"), this);
    lbChgMsg->setAlignment(Qt::AlignCenter);
    lbChgQty = new QLabel(QStringLiteral("目前可減量口數 : "), this);
    lbChgQty->setAlignment(Qt::AlignCenter);
    sedtQty = new QSpinBox(this);
    sedtQty->setRange(0, INT_MAX);
    btnOk = new QPushButton(QStringLiteral("確定"), this);
    // Enter in the quantity clicks it.
    btnOk->setDefault(true);
    LMDButton2 = new QPushButton(QStringLiteral("取消"), this);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        QelLog(QStringLiteral("dlgChgXQty.btnOkClick"));
        accept();
    });
    connect(LMDButton2, &QPushButton::clicked, this, [this] {
        QelLog(QStringLiteral("dlgChgXQty.btnCancelClick"));
        reject();
    });
    // Above the quantity left is only a warning: the dialog still confirms.
    connect(sedtQty, &QSpinBox::textChanged, this, [this](const QString& text) {
        // Changes made while the dialog is hidden must not raise a message box.
        if (!isVisible()) return;
        const QString warning = ChgXQtyWarning(text, QtyXLeft);
        if (!warning.isEmpty()) Prompts().ShowMessage(warning);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbChgMsg);
    layout->addWidget(lbChgQty);
    layout->addWidget(sedtQty);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(LMDButton2);
    layout->addLayout(buttons);
    FormCreate();
}

void TdlgChgXQty::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    // A widget already counts as visible inside its show event, so the check in the textChanged
    // handler would let this through: with 0 left, the starting 1 would warn before the user
    // typed.
    const QSignalBlocker quiet(sedtQty);
    sedtQty->setValue(1);
    sedtQty->setFocus();
    sedtQty->selectAll();
}
