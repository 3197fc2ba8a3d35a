/*
 * Builds the login error box and runs its countdown. Each show refills the count and starts the
 * one-second timer, and OK, the countdown and a rejected dialog all end in done, which stops the
 * timer. The error text is not set here: mmErr starts empty and is public for others to fill.
 */
#include "shell/login/DialogLoginErr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kCountdownSeconds = 20;
}

TdlgLoginErr::TdlgLoginErr(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("QEL 系統登入錯誤"));
    auto* heading = new QLabel(QStringLiteral("QEL 登入時發生下列錯誤，請洽資訊室人員協助處理"), this);
    mmErr = new QPlainTextEdit(this);
    mmErr->setReadOnly(true);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* label2 = new QLabel(QStringLiteral("倒數 : "), this);
    L_002 = new QLabel(this);
    CloseformTimer = new QTimer(this);
    CloseformTimer->setInterval(1000);
    connect(CloseformTimer, &QTimer::timeout, this, &TdlgLoginErr::CloseformTimerTimer);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label2);
    bottom->addWidget(L_002);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(mmErr);
    layout->addLayout(bottom);
    resize(460, 300);
}

TdlgLoginErr::~TdlgLoginErr() { instanceSlot_.Reset(); }

void TdlgLoginErr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Refilled on each show, so a box shown again gets the full count.
    TimeCnt = kCountdownSeconds;
    CloseformTimer->start();
}

void TdlgLoginErr::CloseformTimerTimer()
{
    // From 20, tick 1 shows 20, tick 20 shows 1, and tick 21 finds 0 and accepts, about 21 seconds
    // after the show.
    if (TimeCnt <= 0) done(QDialog::Accepted); // nobody answered: the login goes on
    L_002->setText(QString::number(TimeCnt));
    --TimeCnt;
}

void TdlgLoginErr::closeEvent(QCloseEvent* event)
{
    CloseformTimer->stop();
    QDialog::closeEvent(event);
}

void TdlgLoginErr::done(int r)
{
    CloseformTimer->stop();
    QDialog::done(r);
}
