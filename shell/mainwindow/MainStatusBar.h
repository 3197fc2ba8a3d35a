#pragma once
// The main window's status bar: the gateway's time, the connection lamps,
// the order sequence numbers left and the quote state.
#include <QColor>
#include <QStatusBar>

class QFrame;
class QLabel;

class TMainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* parent);

    QLabel* lbCurrentTime = nullptr; // "交易中台時間": the gateway's time of day
    QWidget* plConnections = nullptr;
    QFrame* pl101 = nullptr;
    QFrame* pl102 = nullptr;
    QFrame* pl201 = nullptr;
    QFrame* pl202 = nullptr;
    QFrame* pl141 = nullptr;
    QFrame* pl142 = nullptr;
    QWidget* plProxy = nullptr;
    QFrame* pl900 = nullptr;
    QFrame* pl901 = nullptr;
    QFrame* pl902 = nullptr;
    QFrame* pl903 = nullptr;
    QFrame* pl800 = nullptr; // the XML gateway's order socket
    QFrame* pl801 = nullptr; // the XML gateway's report socket
    QWidget* scpSeqNoLeft = nullptr;
    QLabel* lbSeqNoLeft = nullptr; // "剩餘委託序號"
    QLabel* plVYN = nullptr;

    // A lamp's colour; every lamp is black until its link paints it.
    static void PaintLamp(QFrame* lamp, const QColor& color);
    static QColor LampColor(const QFrame* lamp);
};
