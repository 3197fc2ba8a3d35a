/*
 * Defines the settings with the values in force until the settings reader runs. The strings are
 * built during static initialization, so static initializers in other source files must not read
 * them.
 */
#include "QELGlobals.h"

QString AP_ID = QStringLiteral("QK");
QString EXT_AP_ID = QStringLiteral("ZW");
bool External = true;
int QTDTime = 0;
bool lates_Enabled = false;

QString DMA_AP_ID = QStringLiteral("I");
QString FtrBranchId = QStringLiteral("098");
QString fcm_no;
QString net_seqno;
bool Newapcode = false;
QString FtrCompanyCode;

int Product_NO = 0;
QString ResetTime = QStringLiteral("0530");
bool EnFtrSubacc = false;
bool IsDemo = false;
bool IsDemo2 = false;
bool IsDemoServer = false;

QString PatsReqAccNo = QStringLiteral("admin");
QString PatsReqPW = QStringLiteral("27390958");
