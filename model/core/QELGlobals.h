#pragma once
// Program-wide settings read by the model, named by their ini key: each is
// a member of TModelSettings (ProgramSettings.h, where its default is).
// Written once at start by the settings reader, read on the main thread
// afterwards; DestroyQELObj puts every one back to its default.
#include <QString>
#include "common/Header.h" // AP_ID: application id of gateway headers and reports, "QK"
#include "model/core/ProgramSettings.h"

// [Params] of "QELGlobals.ini"
extern QString& EXT_AP_ID; // second application id, "ZW"
extern bool& External;     // certificate switch; also picks the XML sys_code
extern int& QTDTime;       // cancel delay in seconds (20 in edition 0, else 0)

// [lates] of "QELGlobals.ini"
extern bool& lates_Enabled; // night session: order keys carry session and settle date

// Derivative order requests
extern QString& DMA_AP_ID;   // [Params] application id of XML orders, "I"
extern QString& FtrBranchId; // [Params] branch id of derivative sign texts, "098"
extern QString& fcm_no;      // [Pemlo] the broker's futures commission merchant code (site value)
extern QString& net_seqno; // [Params] prefix of the "ord" element's net_seqno; empty: AP_ID + "00000020   00000200802"
extern bool& Newapcode;    // [Params] the "ord" element of a new order carries apcode
extern QString& FtrCompanyCode; // the broker's four-digit company code of the "ord" element in edition 0 (site value)

// Edition, reset time and modes read by the trading-record helpers
extern int& Product_NO;    // [Params] edition number, 0
extern QString& ResetTime; // [Params] daily reset "HHNN", "0530"
extern bool& EnFtrSubacc;  // [Params] futures sub-accounts, false
extern bool& IsDemo;       // command line "demo"
extern bool& IsDemo2;      // command line "demo2"
extern bool& IsDemoServer; // command line "demoserver"

// Foreign-futures PATS contract request ("009"); kept as settings, never logged
extern QString& PatsReqAccNo; // [Params] account of the request header, "admin"
extern QString& PatsReqPW;    // [Params] password of the request header (secret)

// Every setting above back to its default.
void ResetQELGlobals();
