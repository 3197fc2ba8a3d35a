// Fuzz target: the XML futures gateway's reports (DecodeNewXOdr through
// ProcNewXOdr) and its account-query replies, over whatever the gateway
// might send.
//
// Input: lines (fuzz::Records; a first "!" line picks settings). A line
// starting with 'S' is an account-socket reply to the query in flight, 'P' a
// reply that came over the proxy link (every list handler gets it), any
// other line a report frame (STX and ETX added when missing).
//
// No input may make a handler fail: conversion errors end a report and
// nothing else; afterwards every accepted order is in its account's book
// and no order sits in both the accepted and the failed book, unless a
// forced re-send brought it back (the refused entry stays, as the system
// keeps it).
#include <algorithm>
#include <cstdint>

#include "model/trading/AccDefs.h"
#include "model/market/FtrDefs.h"
#include "tests/fuzz/FuzzWorld.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "gateway/session/SessionGlobals.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"
#include "model/trading/XOdrBooks.h"
#include "gateway/xml/XmlAcct.h"
#include "gateway/xml/XmlReports.h"
#include "gateway/GatewayServices.h"

namespace {

// A listed future of the product FITX, filed the way the base file files it.
std::unique_ptr<TFtr> ListedFtr(const char* yyyymm)
{
    auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QString::fromLatin1(yyyymm));
    f->IdYYYYMM = QStringLiteral("FITX   ") + QString::fromLatin1(yyyymm);
    return f;
}

struct Host : IXmlAcctHost {
    QString NextOdrSeqNo() override { return QStringLiteral("00000001"); }
    bool ProxyF() const override { return false; }
    QString Fcm_no(const QString&) const override { return QStringLiteral("F001"); }
    QString LoginID() const override { return QStringLiteral("A123456789"); }
    QString SubTrader() const override { return QString(); }
    void LoginErr(const QString&) override {}
    void CreateExeLogin01() override {}
    void SetF218(TXAcc*, TDateTime) override {}
    void SetF219(TXAcc*) override {}
    void SetF213(TXAcc*) override {}
    bool Billdate213() const override { return false; }
    void ReloadGridXPL(const QStringList& l) override
    {
        for (const QString& s : l) fuzz::Touch(s);
    }
    void ReloadGridXHolds(TXAcc*, const QStringList& l) override
    {
        for (const QString& s : l) fuzz::Touch(s);
    }
};

struct Route : IXmlAcctRoute {
    QString last;
    bool SendAcct(const QString& e, TXmlAcctPath) override
    {
        last = e;
        return true;
    }
};

// A report that names "force" other than as "canforce".
bool NamesForce(const QByteArray& r) { return r.count("force") > r.count("canforce"); }

void CheckBooks(bool forced)
{
    TXOdrBooks& books = XOdrBooks();
    for (qsizetype i = 0; i < books.XOdrsOK.Count(); ++i) {
        TXOdr* o = books.XOdrsOK.GetXOdr(i);
        fuzz::Check(forced || !books.XOdrsFail.Contains(o), "accepted and failed");
        fuzz::Touch({o->Qty(), o->QtyDealed(), o->QtyCanceled(), o->QtyXLeft()});
        fuzz::Touch(o->AckNo());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApp("fuzz_xmlreports");
    fuzz::DropSinks();
    QList<QByteArray> records = fuzz::Records(data, size);
    fuzz::ApplySettings(records);

    fuzz::ScopedState state; // fresh books and lists; put back as new at the end
    auto* acc = new TXAcc();
    acc->BranchID = FtrBranchId;
    acc->AccNo = QStringLiteral("1234567");
    acc->AccNo6 = QStringLiteral("123456");
    XAccList()->AddXAcc(acc);
    FtrList->AddFtr(ListedFtr("202403"));
    OptList->AddOpt(std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(16500), cpCall, QStringLiteral("202403")));
    TradingDate = EncodeDate(2024, 3, 5);

    Host host;
    Route route;
    TRegistration routeReg(GatewayServices().XmlAcctRoute, &route);
    {
        TXmlReports reports;
        TXmlAcct acct(host);
        // The query in flight, for the replies; reports do not read it.
        if (std::any_of(records.begin(), records.end(),
                        [](const QByteArray& r) { return r.startsWith('S') || r.startsWith('P'); }))
            acct.GetAcctinfo(acc, TXmlAcct::RangeHold);
        for (const QByteArray& r : records) {
            if (r.startsWith('S')) {
                acct.Proc802(r.mid(1), route.last.toUtf8());
                continue;
            }
            // Only the other lines are read as text.
            const QString text = fuzz::FromWire(r);
            if (r.startsWith('P')) {
                TWenloXml xml;
                xml.setRetname(QStringLiteral("root"));
                if (!xml.loadfromstring(text.mid(1)).isEmpty()) continue;
                acct.ProcFtrbaltlist(xml);
                acct.ProcFtrposilist(xml);
                acct.ProcFtrbestsumlist01(xml);
                acct.ProcFtrSubacc(xml);
            } else {
                // Made in one allocation: the frame is the input's bulk.
                QString frame;
                frame.reserve(text.size() + 2);
                if (!text.startsWith(u'\x02')) frame.append(u'\x02');
                frame.append(text);
                if (!text.endsWith(u'\x03')) frame.append(u'\x03');
                reports.ProcNewXOdr(frame);
            }
        }
        CheckBooks(std::any_of(records.begin(), records.end(), NamesForce));
    }
    routeReg.Reset();
    TradingDate = 0;
    return 0;
}
