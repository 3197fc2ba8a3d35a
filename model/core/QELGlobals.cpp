#include "model/core/QELGlobals.h"

// Each setting once with its default: the table defines the variables and
// ResetQELGlobals puts the defaults back.
#define QEL_GLOBALS(X)                              \
    X(QString, EXT_AP_ID, QStringLiteral("ZW"))     \
    X(bool, External, true)                         \
    X(int, QTDTime, 0)                              \
    X(bool, lates_Enabled, false)                   \
    X(QString, DMA_AP_ID, QStringLiteral("I"))      \
    X(QString, FtrBranchId, QStringLiteral("098"))  \
    X(QString, fcm_no, QString())                   \
    X(QString, net_seqno, QString())                \
    X(bool, Newapcode, false)                       \
    X(QString, FtrCompanyCode, QString())           \
    X(int, Product_NO, 0)                           \
    X(QString, ResetTime, QStringLiteral("0530"))   \
    X(bool, EnFtrSubacc, false)                     \
    X(bool, IsDemo, false)                          \
    X(bool, IsDemo2, false)                         \
    X(bool, IsDemoServer, false)                    \
    X(QString, PatsReqAccNo, QStringLiteral("admin")) \
    X(QString, PatsReqPW, QStringLiteral("27390958"))

#define QEL_DEFINE_GLOBAL(type, name, value) type name = value;
#define QEL_RESET_GLOBAL(type, name, value) name = value;

QEL_GLOBALS(QEL_DEFINE_GLOBAL)

void ResetQELGlobals()
{
    AP_ID = QString::fromLatin1(kDefaultApId);
    QEL_GLOBALS(QEL_RESET_GLOBAL)
}
