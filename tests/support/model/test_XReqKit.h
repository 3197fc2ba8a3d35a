/*
 * Gives each test a small fixed market to build orders on. The fakes and the clock are members, so
 * they are in place before SetUp fills the account and lists the instruments through the Add
 * helpers. Those helpers hand each new object to a global list and return the list's pointer,
 * which the test uses but does not own. ExOrder then ties an instrument and the account into an
 * order that Keep has already put in the order store.
 */
#pragma once
// Shared set-up of the derivative request and report tests: a fresh program
// state, a fixed program clock (2026-01-05 09:30 UTC+8), the gateway and login
// services, a futures account and a few listed instruments.
#include <gtest/gtest.h>
#include <QFile>
#include <QHash>
#include <QTextStream>
#include <memory>
#include <vector>
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/trading/OdrStore.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"
#include "model/trading/XPosDefs.h"
#include "tests/support/TestMoney.h"

namespace xreqkit {

using ::Cur;

class FakeGateway : public IGatewayServices {
public:
    // A code that a test has not put into errTexts gives an empty text, not a failure.
    QString ErrText(const QString& code) const override { return errTexts.value(code); }
    QString ExternalIP() const override { return QStringLiteral("10.1.2.3"); }
    // The same day as the clock set in the XReqTest constructor; change both together, or the
    // program's date and the gateway's drift apart.
    TDateTime TradingDate() const override { return EncodeDate(2026, 1, 5); }
    TDateTime GatewayClock() const override { return EncodeDate(2026, 1, 5); }
    TStk* FindEStk(const QString&) const override { return nullptr; }
    QHash<QString, QString> errTexts;
};

class FakeLogin : public ILoginIdentity {
public:
    QString LoginID() const override { return QStringLiteral("A123456789"); }
    QString AgentID() const override { return QStringLiteral("S01"); }
    QString BranchID() const override { return QString(); }
};

// Named records of a fixture file: "name<TAB>record" lines, "#" comments.
inline QHash<QString, QByteArray> LoadRecords(const char* fileName)
{
    // A name that occurs twice keeps its later record, because insert replaces the earlier one.
    QHash<QString, QByteArray> rows;
    QFile f(QStringLiteral(QEL_TEST_DATA "/xreq/") + QString::fromLatin1(fileName));
    // A file that does not open marks the test failed but does not stop it: the read then yields
    // nothing and the caller gets an empty table.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith('#')) continue;
        const qsizetype tab = line.indexOf('\t');
        // Only the first tab splits, so "a<TAB>b<TAB>c" gives name "a" and record "b<TAB>c". A
        // line without a tab, or with an empty name, is skipped.
        if (tab > 0) rows.insert(QString::fromUtf8(line.left(tab)), line.mid(tab + 1));
    }
    return rows;
}

class XReqTest : public ::testing::Test {
protected:
    XReqTest() : clock(ScopedClock::atUtc8(EncodeDate(2026, 1, 5) + EncodeTime(9, 30, 0, 0))) {}

    void SetUp() override
    {
        fcm_no = QStringLiteral("F000001");
        Product_NO = 1;

        acc.BranchID = QStringLiteral("F01");
        acc.AccNo = QStringLiteral("0012345");
        acc.AccNo6 = QStringLiteral("001234");
        acc.CompanyID = QStringLiteral("6460");
        // Differs from the global fcm_no set above, so a result shows which of the two it was
        // built from.
        acc.fcm_no = QStringLiteral("F002000");

        txA6 = AddFuture("TXF", "202601", "A6");
        txB6 = AddFuture("TXF", "202602", "B6");
        c16500 = AddOption(16500, cpCall);
        c16600 = AddOption(16600, cpCall);
        p16500 = AddOption(16500, cpPut);
        nq = AddExFuture("CMENQ", "202603", 0);
        zn = AddExFuture("CBTZN", "202603", 32);
        nqCall = AddExOption("CMENQ", "202603", 16500, 'C');
        // Cleared last, so a test finds only what it reported itself, not what the set-up left
        // behind.
        DefaultSink().clear();
    }

    // Runs while the members still exist; the orders freed here were given the address of acc.
    void TearDown() override
    {
        CreateXOdrBooks(); // frees the orders of the test
    }

    // The month is passed twice, as yyyymm and as the my suffix ("202601" with "A6"). Nothing
    // checks that they agree, so the caller must keep them in step.
    TFtr* AddFuture(const char* code, const char* yyyymm, const char* my)
    {
        auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), QString::fromLatin1(yyyymm));
        f->NewId3 = QString::fromLatin1(code);
        f->NewId = f->NewId3 + QString::fromLatin1(my);
        // Uses the id untrimmed, unlike the constructor call above, so any padding NewId3ToId
        // returns stays part of this key.
        f->IdYYYYMM = NewId3ToId(f->NewId3) + f->YYYYMM;
        f->SetCeilPrice(Currency(18000));
        f->SetFloorPrice(Currency(15000));
        return FtrList->AddFtr(std::move(f));
    }

    TOpt* AddOption(int strike, TCP cp)
    {
        return OptList->AddOpt(
            std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(strike), cp, QStringLiteral("202601")));
    }

    // pbase is 0 for nq and 32 for zn, which gives tests one contract with a price base and one
    // without.
    TExFtr* AddExFuture(const char* id, const char* yyyymm, int pbase)
    {
        auto f = std::make_unique<TExFtr>(QString::fromLatin1(id), QString::fromLatin1(yyyymm));
        f->PBase = pbase;
        return ExFtrList->AddExFtr(std::move(f));
    }

    TExOpt* AddExOption(const char* id, const char* yyyymm, int strike, char cp)
    {
        // Builds a fixed-width record, where position carries the meaning. Counting from 0, the id
        // starts at 1, the month at 10, the strike at 16 and cp stands at 26: strike 16500 becomes
        // "016500" followed by "0000". leftJustified and rightJustified pad but do not cut, so an
        // id over 9 characters or a strike over 6 digits would shift everything after it.
        QByteArray line = "2" + QByteArray(id).leftJustified(9, ' ') + QByteArray(yyyymm)
                          + QByteArray::number(strike).rightJustified(6, '0') + "0000" + QByteArray(1, cp);
        // Padding to 58 first fixes where the three number fields start: 58, 66 and 78. The record
        // is then filled with blanks to 97.
        line = line.leftJustified(58, ' ') + "00000100" + "000010000000" + "000";
        line = line.leftJustified(97, ' ');
        return ExOptList->AddExOpt(std::make_unique<TExOpt>(line));
    }

    // A foreign-futures order as the order entry makes it.
    TXOdr* ExOrder(TExFtr* f, TBS bs, int qty, Currency price, Currency stop, TMktPriceType mt, const char* openCode,
                   TOdrLimit limit = olROD, const char* seqNo = "00000010")
    {
        // The store owns the order before its fields are set, so the returned pointer holds until
        // TearDown makes the books anew. Orders made without a seqNo all carry "00000010"; pass
        // one where a test must tell them apart.
        auto* o = Keep(std::make_unique<TXOdr>());
        o->isEx = true;
        o->SetXOdrType(xotExF);
        o->SetXAcc(&acc);
        o->SetQuote(f);
        o->SetId(f->Id);
        o->SetOdrSeqNo(QString::fromLatin1(seqNo));
        o->SetBS(bs);
        o->SetQty(qty);
        o->SetPrice(price);
        o->SetPrice2(stop);
        o->SetMktPriceType(mt);
        o->SetOdrLimit(limit);
        o->SetOpenCode(QString::fromLatin1(openCode));
        return o;
    }

    // Orders made by a test go to the order store, like the program's.
    TXOdr* Keep(std::unique_ptr<TXOdr> o) { return OdrStore().Add(std::move(o)); }

    // Members are built from the top down and destroyed in reverse, so the program state is there
    // first and goes last.
    ScopedProgramState state;
    ScopedClock clock;
    FakeGateway gateway;
    FakeLogin login;
    // The registrations point at gateway and login, so they must stay declared after them: they
    // are then released while both objects still exist.
    TRegistration gatewayReg{Services().Gateway, &gateway};
    TRegistration loginReg{Services().LoginIdentity, &login};
    TXAcc acc;
    TFtr* txA6 = nullptr;
    TFtr* txB6 = nullptr;
    TOpt* c16500 = nullptr;
    TOpt* c16600 = nullptr;
    TOpt* p16500 = nullptr;
    TExFtr* nq = nullptr;
    TExFtr* zn = nullptr;
    TExOpt* nqCall = nullptr;
};

} // namespace xreqkit
