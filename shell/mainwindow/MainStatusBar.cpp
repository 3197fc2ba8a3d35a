/*
 * Builds the status bar's labels and lamps and paints the lamps. The constructor creates each
 * panel with its own layout first, because NewLamp adds its frame to the layout of the panel it is
 * given. PaintLamp is the one place that changes a lamp's colour, and LampColor reads back what it
 * stored.
 */
#include "shell/mainwindow/MainStatusBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <utility>

namespace {

constexpr int kLampSize = 12;
// The dynamic property that holds the colour last painted, so it can be read without going through
// the palette.
const char* const kColorProperty = "lampColor";

// A lamp named "pl" + port.
QFrame* NewLamp(QWidget* panel, const char* port, const QString& hint)
{
    auto* lamp = new QFrame(panel);
    lamp->setObjectName(QStringLiteral("pl") + QLatin1String(port));
    lamp->setFixedSize(kLampSize, kLampSize);
    lamp->setFrameShape(QFrame::Box);
    // Without this the frame would not fill itself with the palette's Window colour, which is what
    // PaintLamp sets.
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

    // The gateway's order links, then the proxy's ports and the XML gateway's sockets.
    plConnections = NewPanel(this, "plConnections");
    // Each row pairs the address of a member with its port, so the loop both creates the lamp and
    // fills the member. The row order is the order on screen.
    const std::pair<QFrame**, const char*> links[] = {{&pl101, "101"}, {&pl102, "102"}, {&pl201, "201"},
                                                      {&pl202, "202"}, {&pl141, "141"}, {&pl142, "142"}};
    for (const auto& [lamp, port] : links)
        *lamp = NewLamp(plConnections, port, QStringLiteral("APGW ") + QLatin1String(port) + QStringLiteral(" 委託連線"));
    addWidget(plConnections);
    plProxy = NewPanel(this, "plProxy");
    const std::pair<QFrame**, const char*> ports[] = {{&pl900, "900"}, {&pl901, "901"}, {&pl902, "902"},
                                                      {&pl903, "903"}, {&pl800, "800"}, {&pl801, "801"}};
    for (const auto& [lamp, port] : ports) *lamp = NewLamp(plProxy, port, QLatin1String(port));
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

// Changes only the Window role in a copy of the palette. A null lamp is ignored.
void TMainStatusBar::PaintLamp(QFrame* lamp, const QColor& color)
{
    if (!lamp) return;
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, color);
    lamp->setPalette(p);
    lamp->setProperty(kColorProperty, color);
    lamp->update();
}

// Gives an invalid QColor for a null lamp or a frame that PaintLamp never touched.
QColor TMainStatusBar::LampColor(const QFrame* lamp)
{
    return lamp ? lamp->property(kColorProperty).value<QColor>() : QColor();
}
