#pragma once
// Program-wide settings read by the model, named by their ini key. Written
// once at start by the settings reader, read on the main thread afterwards.
// Shared file: add declarations, keep the existing ones as they are.
#include <QString>

// [Params] of "QELGlobals.ini"
extern QString AP_ID;       // application id of gateway headers and reports, "QK"
extern QString EXT_AP_ID;   // second application id, "ZW"
extern bool External;       // certificate switch; also picks the XML sys_code
extern int QTDTime;         // cancel delay in seconds (20 in edition 0, else 0)

// [lates] of "QELGlobals.ini"
extern bool lates_Enabled;  // night session: order keys carry session and settle date
