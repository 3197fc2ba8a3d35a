/*
 * Sets up the global state that stock order code reads and builds the fixed-width records it is
 * fed. StkEnv swaps in a fresh program state, registers a TestGateway and fills the market and the
 * order types; accounts are added on request and live as long as it does. Rec9800 and Rec9801 are
 * independent of it: a test overwrites the text fields it cares about and then asks for the bytes.
 */
#pragma once
// What the stock order tests share: a fresh program state with a few stocks,
// the gateway services and the order types, and 9800 and 9801 record
// builders.
#include <QHash>
#include <QString>
#include <memory>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/DateTime.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"

// Answers come from the public fields. A code missing from errTexts gives an empty text, and a
// stock missing from estks gives nullptr.
class TestGateway : public IGatewayServices {
public:
    QString ErrText(const QString& code) const override { return errTexts.value(code); }
    QString ExternalIP() const override { return ip; }
    TDateTime TradingDate() const override { return tradingDate; }
    TDateTime GatewayClock() const override { return gatewayClock; }
    TStk* FindEStk(const QString& id) const override { return estks.value(id, nullptr); }

    QHash<QString, QString> errTexts;
    QString ip = QStringLiteral("192.168.10.20");
    TDateTime tradingDate = EncodeDate(2024, 3, 5);
    // One day after the trading date, so code that takes one for the other ends up with a
    // different date.
    TDateTime gatewayClock = EncodeDate(2024, 3, 6) + EncodeTime(8, 30, 0, 0);
    QHash<QString, TStk*> estks;
};

inline std::unique_ptr<TStk> MakeStk(const QString& id6, TMarkDayTrade dayTrade = mdY)
{
    TStkMasterRec rec;
    rec.Id = id6;
    // The id comes padded with blanks to six characters; the name drops them, so "2330  " is named
    // 測試2330. The price limits lie ten either side of the reference price of 100.
    rec.Name = QStringLiteral("測試") + id6.trimmed();
    rec.RefPrice = Currency(100);
    rec.CeilPrice = Currency(110);
    rec.FloorPrice = Currency(90);
    rec.IndustryId = QStringLiteral("24");
    rec.StkType = QStringLiteral("1");
    rec.MarkDayTrade = dayTrade;
    return std::make_unique<TStk>(rec);
}

// Program state, gateway, stocks and the types "0".."9", "A" for one test.
class StkEnv {
public:
    StkEnv()
    {
        // Emptied first so that the list holds just the nine types added here; 7 and 8 are not
        // among them.
        OTypes().clear();
        for (const char* id : {"0", "1", "2", "3", "4", "5", "6", "9", "A"})
            OTypes().AddOType(std::make_unique<TOType>(QString::fromLatin1(id), true,
                                                       QStringLiteral("類") + QString::fromLatin1(id)));
        for (const char* id : {"2330  ", "2317  ", "1101  ", "0050  "})
            market->AddStk(MakeStk(QString::fromLatin1(id)));
        // Cleared last, so that lines logged during the setup are not counted as the test's own.
        DefaultSink().clear();
    }
    ~StkEnv()
    {
        // Runs before any member is destroyed, so the old books go while the accounts, the gateway
        // and the program state still exist.
        CreateStkBooks(); // nothing points at this test's orders any more
    }

    TAcc* NewAcc(const QString& branch, const QString& accNo, const QString& name = QString())
    {
        auto acc = std::make_unique<TAcc>();
        acc->CompanyID = QStringLiteral("9A00");
        acc->BranchID = branch;
        acc->AccNo = accNo;
        // The first six characters only: "0012345" gives "001234".
        acc->AccNo6 = accNo.left(6);
        acc->SetName(name.isEmpty() ? QStringLiteral("王小明") : name);
        accs.push_back(std::move(acc));
        // The pointer stays valid as more accounts are added, because the vector moves the owning
        // pointers and not the accounts.
        return accs.back().get();
    }

    // Member order matters: the state comes before the market pointer is fetched, and the gateway
    // before its registration. Destruction runs backwards, so the registration ends before the
    // gateway does.
    ScopedProgramState state;
    TMarket* market = GlobalMarket();
    TestGateway gateway;
    TRegistration gatewayReg{Services().Gateway, &gateway};
    std::vector<std::unique_ptr<TAcc>> accs;
};

// A 9800 record with the fields the tests name, blanks elsewhere.
struct Rec9800 {
    QString branch = QStringLiteral("9A9");
    QString accNo = QStringLiteral("0012345");
    QString date = QStringLiteral("20240305");
    QString time = QStringLiteral("090001");
    QString source = QStringLiteral("ZZ");
    QString seqNo = QStringLiteral("00000001");
    QString chgSource = QStringLiteral("  ");
    QString chgSeqNo = QStringLiteral("        ");
    QString state = QStringLiteral("2");
    QString ackNo = QStringLiteral("A0001");
    QString stkId = QStringLiteral("2330");
    QString session = QStringLiteral("1");
    QString side = QStringLiteral("B");
    QString type = QStringLiteral("0");
    QString price = QStringLiteral("0051250"); // hundredths
    QString qty = QStringLiteral("0005");
    QString errCode = QStringLiteral("00000");
    QString kind = QStringLiteral("O");
    QString before = QStringLiteral("0000");
    QString after = QStringLiteral("0000");

    QByteArray bytes() const
    {
        // The last field starts at 139 and is 4 wide, hence 142 bytes. Positions no field covers,
        // such as 36-43 and 120-128, stay blank.
        QByteArray r(142, ' ');
        // Positions count from 1. The text is encoded before it is cut and padded, so widths are
        // in bytes, and the record keeps its length. "2330" put at 99 with width 6 fills offsets
        // 98-103, two of them blanks.
        auto put = [&r](int pos, int width, const QString& v) {
            const QByteArray b = ToAnsi(v).left(width).leftJustified(width, ' ');
            r.replace(pos - 1, width, b);
        };
        put(1, 15, branch);
        put(16, 20, accNo);
        put(44, 8, date);
        put(52, 6, time);
        put(58, 2, source);
        put(60, 8, seqNo);
        put(68, 2, chgSource);
        put(70, 8, chgSeqNo);
        put(78, 1, state);
        put(79, 10, ackNo);
        put(99, 6, stkId);
        put(105, 1, session);
        put(106, 1, side);
        put(107, 1, type);
        put(109, 7, price);
        put(116, 4, qty);
        put(129, 5, errCode);
        put(134, 1, kind);
        put(135, 4, before);
        put(139, 4, after);
        return r;
    }
};

// A 9801 fill record with the fields the tests name.
struct Rec9801 {
    QString branch = QStringLiteral("9A9");
    QString accNo = QStringLiteral("0012345");
    QString ackNo = QStringLiteral("A0001");
    QString stkId = QStringLiteral("2330");
    QString session = QStringLiteral("1");
    QString time = QStringLiteral("090102");
    QString price = QStringLiteral("0051250");
    QString qty = QStringLiteral("00005000");
    // Agrees with the fields above: 512.50 times 5000 is 2562500, without decimals. Nothing
    // recomputes it, so a test that changes price or quantity sets this too.
    QString amount = QStringLiteral("0002562500");
    QString matNo = QStringLiteral("00000001");
    QByteArray frame() const
    {
        QByteArray r(96, ' ');
        auto put = [&r](int pos, int width, const QString& v) {
            r.replace(pos - 1, width, ToAnsi(v).left(width).leftJustified(width, ' '));
        };
        put(1, 15, branch);
        put(16, 20, accNo);
        put(36, 10, ackNo);
        put(48, 6, stkId);
        put(54, 1, session);
        put(57, 6, time);
        put(63, 7, price);
        put(70, 8, qty);
        put(78, 10, amount);
        put(88, 8, matNo);
        // Unlike the 9800 bytes, this comes framed in STX and ETX: 98 bytes in all, with a field's
        // 1-based position now equal to its offset.
        return "\x02" + r + "\x03";
    }
};
