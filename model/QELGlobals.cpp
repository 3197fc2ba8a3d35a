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
