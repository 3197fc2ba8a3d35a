#include "QELGlobals.h"

QString AP_ID = QStringLiteral("QK");
QString EXT_AP_ID = QStringLiteral("ZW");
bool External = true;
int QTDTime = 0;
bool lates_Enabled = false;
