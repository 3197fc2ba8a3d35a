#include "DialogLogin.h"

#include <QHBoxLayout>
#include <QPushButton>

TDlgLogin* dlgLogin = nullptr;

TDlgLogin::TDlgLogin(QWidget* owner) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("登入"));
    LMDButton1 = new QPushButton(QStringLiteral("取消"), this);
    connect(LMDButton1, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(LMDButton1);
    resize(360, 240);
    FormCreate();
}

TDlgLogin::~TDlgLogin()
{
    if (dlgLogin == this) dlgLogin = nullptr;
}
