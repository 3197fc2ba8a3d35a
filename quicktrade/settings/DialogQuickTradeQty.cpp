/*
 * Asks for one whole number in a modal box. The widgets are built once in the constructor and
 * reused by each Execute call, which seeds the box, runs the dialog and passes the number back
 * only when it was accepted.
 */
#include "quicktrade/settings/DialogQuickTradeQty.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kMinQty = 1;
constexpr int kMaxQty = 9999;

} // namespace

TdlgQuickTradeQty::TdlgQuickTradeQty(QWidget* owner)
    : T_FrmBase(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), sedtQty_(new QSpinBox(this))
{
    setObjectName(QStringLiteral("dlgQuickTradeQty"));
    setWindowTitle(QStringLiteral("Quick Trade 委託數量設定"));
    sedtQty_->setObjectName(QStringLiteral("sedtQty"));
    sedtQty_->setRange(kMinQty, kMaxQty);
    auto* ok = new QPushButton(QStringLiteral("確定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("委託口數"), this));
    row->addWidget(sedtQty_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    FormCreate();
}

// Released in the body, before the members and the base are destroyed, so the slot does not lead
// to a half-destroyed dialog.
TdlgQuickTradeQty::~TdlgQuickTradeQty() { instanceSlot_.Reset(); }

bool TdlgQuickTradeQty::Execute(int start, int& chosen)
{
    // The spin box clamps to the range set in the constructor: 0 opens as 1, 20000 as 9999.
    sedtQty_->setValue(start);
    sedtQty_->selectAll();
    // On cancel chosen keeps whatever the caller had in it.
    if (exec() != QDialog::Accepted) return false;
    chosen = sedtQty_->value();
    return true;
}
