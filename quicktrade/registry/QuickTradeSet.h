#pragma once
// One window of a saved window set: a section of the set file as it is
// read back. Keys are matched without regard to case; a missing key gives
// the default listed here (kCurrent: the window keeps what it has).
#include <QRect>
#include <QString>
#include <climits>
#include "common/widgets/ScreenFit.h"

class TWenloIni;

struct TQTSetSection {
    static constexpr int kCurrent = INT_MIN;

    QString Name;
    int OdrMkt = 1;
    QString StkID;
    QString FtrID;
    QString OptID;
    QString ExFtrID;
    QString XAcc;
    int Qty = 0;
    QString QtyCaptions[5];
    int btnR = 1;
    int btnU = 0;
    int Clnt = 1;
    int Left = kCurrent;
    int Top = kCurrent;
    int Height = kCurrent;
    int Width = kCurrent;
    int COLP = 0;
    int COLBL = 20;
    int COLBP = 20;
    int ColSL = 20;
    int ColSP = 20;
    int ColdhAM = 20;
    int rgLaw = 0;
    int TouchMode = 0;
    int StopLossTick = 0;
    int StopLossMove = 0;
    int TakeProfitTick = 0;
    int TouchDel = 0;
    int OdrLimit = 0;
    int OpenCode = 0;
    // Kept but not applied: rgLaw carries the strategy.
    int TouchIndex = 0;

    // The numbers held to what the window's controls allow; a set file
    // may come from anywhere (the settings import hands them over).
    static TQTSetSection Read(const TWenloIni& ini, const QString& section);
};

// The ladder's column keys of a set section, columns 0 to 12.
extern const char* const kQTSetColKeys[13];
