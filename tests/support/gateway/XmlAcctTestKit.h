/*
 * Answers account queries with fixed or test-set values and keeps what they hand back, so a test
 * can run them without a link. Most setters keep the last value, while errors and holdings pile up
 * call by call.
 */
#pragma once
// What the XML futures gateway's account queries ask of the link, recorded.
#include <QList>
#include <QPair>
#include <QStringList>

#include "common/DateTime.h"
#include "gateway/xml/XmlAcct.h"

namespace comutest {

struct XmlAcctHost : IXmlAcctHost {
    int seq = 0;
    bool proxyF = true;
    bool billdate213 = false;
    QString subTrader;
    QStringList loginErrs;
    int exeLogin = 0;
    TXAcc *f218 = nullptr, *f219 = nullptr, *f213 = nullptr;
    int f213Sets = 0;
    QStringList xpl;
    QList<QPair<TXAcc*, QStringList>> holds;
    // Counts up before formatting, padded to eight digits: the first call gives "00000001", the
    // second "00000002".
    QString NextOdrSeqNo() override { return QStringLiteral("%1").arg(++seq, 8, 10, QLatin1Char('0')); }
    bool ProxyF() const override { return proxyF; }
    QString Fcm_no(const QString&) const override { return QStringLiteral("F009"); }
    QString LoginID() const override { return QStringLiteral("A123456789"); }
    QString SubTrader() const override { return subTrader; }
    void LoginErr(const QString& t) override { loginErrs << t; }
    void CreateExeLogin01() override { ++exeLogin; }
    void SetF218(TXAcc* a, TDateTime) override { f218 = a; }
    void SetF219(TXAcc* a) override { f219 = a; }
    void SetF213(TXAcc* a) override
    {
        f213 = a;
        // The count tells a repeated set, or a set to null, from no call at all, which the pointer
        // alone cannot.
        ++f213Sets;
    }
    bool Billdate213() const override { return billdate213; }
    void ReloadGridXPL(const QStringList& l) override { xpl = l; }
    void ReloadGridXHolds(TXAcc* a, const QStringList& l) override { holds.append({a, l}); }
};

} // namespace comutest
