#include "shell/mainwindow/MainStatusBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kLampSize = 12;
const char* const kColorProperty = "lampColor";

QFrame* NewLamp(QWidget* panel, const char* name, const QString& hint)
{
    auto* lamp = new QFrame(panel);
    lamp->setObjectName(QString::fromLatin1(name));
    lamp->setFixedSize(kLampSize, kLampSize);
    lamp->setFrameShape(QFrame::Box);
    lamp->setAutoFillBackground(true);
    lamp->setToolTip(hint);
    TMainStatusBar::PaintLamp(lamp, Qt::black);
    panel->layout()->addWidget(lamp);
    return lamp;
}

QWidget* NewPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(2);
    return panel;
}

} // namespace

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("stsbar"));
    setSizeGripEnabled(false);
    lbCurrentTime = new QLabel(this);
    lbCurrentTime->setObjectName(QStringLiteral("lbCurrentTime"));
    lbCurrentTime->setToolTip(QStringLiteral("交易中台時間"));
    addWidget(lbCurrentTime);

    plConnections = NewPanel(this, "plConnections");
    const auto apgw = [](const char* port) {
        return QStringLiteral("APGW ") + QLatin1String(port) + QStringLiteral(" 委託連線");
    };
    pl101 = NewLamp(plConnections, "pl101", apgw("101"));
    pl102 = NewLamp(plConnections, "pl102", apgw("102"));
    pl201 = NewLamp(plConnections, "pl201", apgw("201"));
    pl202 = NewLamp(plConnections, "pl202", apgw("202"));
    pl141 = NewLamp(plConnections, "pl141", apgw("141"));
    pl142 = NewLamp(plConnections, "pl142", apgw("142"));
    addWidget(plConnections);

    plProxy = NewPanel(this, "plProxy");
    pl900 = NewLamp(plProxy, "pl900", QStringLiteral("900"));
    pl901 = NewLamp(plProxy, "pl901", QStringLiteral("901"));
    pl902 = NewLamp(plProxy, "pl902", QStringLiteral("902"));
    pl903 = NewLamp(plProxy, "pl903", QStringLiteral("903"));
    pl800 = NewLamp(plProxy, "pl800", QStringLiteral("800"));
    pl801 = NewLamp(plProxy, "pl801", QStringLiteral("801"));
    addWidget(plProxy);

    scpSeqNoLeft = NewPanel(this, "scpSeqNoLeft");
    lbSeqNoLeft = new QLabel(scpSeqNoLeft);
    lbSeqNoLeft->setObjectName(QStringLiteral("lbSeqNoLeft"));
    lbSeqNoLeft->setToolTip(QStringLiteral("剩餘委託序號"));
    scpSeqNoLeft->layout()->addWidget(lbSeqNoLeft);
    addWidget(scpSeqNoLeft);

    plVYN = new QLabel(QStringLiteral("無報價"), this);
    plVYN->setObjectName(QStringLiteral("plVYN"));
    addWidget(plVYN);
}

void TMainStatusBar::PaintLamp(QFrame* lamp, const QColor& color)
{
    if (!lamp) return;
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, color);
    lamp->setPalette(p);
    lamp->setProperty(kColorProperty, color);
    lamp->update();
}

QColor TMainStatusBar::LampColor(const QFrame* lamp)
{
    return lamp ? lamp->property(kColorProperty).value<QColor>() : QColor();
}
