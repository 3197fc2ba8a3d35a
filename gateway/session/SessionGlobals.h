#pragma once
// What the gateway session learns at login and keeps for the whole run:
// the login's settings, the customer's external address, the host's date
// and clock, the market and trading dates and the trading day's sessions.
// Written by the login, host-time and trading-day replies on the main
// thread, read across QEL: each value is a member of TSessionValues
// (ProgramSettings.h), which DestroyQELObj resets. The session groups of
// the trading day are FlowGroups (Contracts.h).
#include <QString>

#include "common/DateTime.h"
#include "model/core/ProgramSettings.h"

class TAccObjList;

// ---- The login reply -------------------------------------------------------------
extern bool& ConfigLoaded; // the login reply's settings were applied
extern int& QTDelTime;     // seconds, sconfig qtdeltime
extern bool& EnFtrNoKey;   // fconfig enftrnokey = "Y"
extern bool& StkMulOrdsAllowed;
extern bool& FtrMulOrdsAllowed;
// The customer's external IPv4 address: the local one until the IP-echo
// address answers with a dotted IPv4 address.
extern QString& ExternalIP;
// Accounts waiting for their certificate login 001; made with frmComu.
extern TAccObjList* ELoginAccs;

// ---- Host time and dates -----------------------------------------------------
extern TDateTime& HostDate;        // the gateway's date (and, after the time reply, its market date-time)
extern TDateTime& HostClockOffset; // the host's time of day less the program clock's
extern TDateTime& MktDateTime;     // host date and time less the daily reset time
extern TDateTime& TradingDate;     // the date part of HostDate

// ---- The trading day ---------------------------------------------------------
extern bool& TradingDayStatus; // sysdata status = "1"
extern QString& Last1;
// Session times of day.
extern TDateTime &OpenN, &CloseN, &OpenF, &CloseF, &OpenO, &CloseO, &OpenG, &CloseG, &Openf1, &Closef1;

// Every value above back to its value before login (ELoginAccs stays).
void ResetSessionGlobals();
