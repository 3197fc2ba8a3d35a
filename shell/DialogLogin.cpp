#include "DialogLogin.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDlgLogin* dlgLogin = nullptr;
QString FeedHost;
int FeedPort = 0;
bool UseDORQ = false;

TDlgLogin::TDlgLogin(QWidget* owner) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("登入"));
    LMDButton1 = new QPushButton(QStringLiteral("取消"), this);
    connect(LMDButton1, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(LMDButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(360, 240);
    FormCreate();
}

TDlgLogin::~TDlgLogin()
{
    if (dlgLogin == this) dlgLogin = nullptr;
}

void TDlgLogin::InstallDoLogin()
{
    // The per-file login steps come with the login itself; until then there
    // is nothing to drive.
}
