#pragma once
// Small world for the derivative order tests: a fresh program state, one
// futures account with its books and a few instruments.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "common/Clock.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/trading/OdrStore.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/trading/XOdrBooks.h"
#include "tests/support/TestMoney.h"

constexpr auto Px = &Cur;

class XOdrWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Product_NO = 1; // method 00 unless a test asks for edition 0
        DefaultSink().clear();
        acc = NewAccount("646", "1234567");
        near = Keep(std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403")));
        far = Keep(std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202406")));
        near->NewId = QStringLiteral("TXFC4");
        near->NewId3 = QStringLiteral("TXF");
        near->IdYYYYMM = QStringLiteral("FITX   202403");
        far->NewId = QStringLiteral("TXFF4");
        far->NewId3 = QStringLiteral("TXF");
        far->IdYYYYMM = QStringLiteral("FITX   202406");
        spread = Keep(std::make_unique<TFtr>(near, far));
        opt = Keep(std::make_unique<TOpt>(QStringLiteral("TXO"), Px("16500"), cpCall, QStringLiteral("202403")));
        opt2 = Keep(std::make_unique<TOpt>(QStringLiteral("TXO"), Px("16600"), cpPut, QStringLiteral("202403")));
    }
    void TearDown() override
    {
        CreateXOdrBooks(); // frees the orders, and with them their fills and changes
    }

    TXAcc* NewAccount(const char* branch, const char* accNo)
    {
        auto a = std::make_unique<TXAcc>();
        a->BranchID = QString::fromLatin1(branch);
        a->AccNo = QString::fromLatin1(accNo);
        a->SetName(QStringLiteral("Test"));
        accounts_.push_back(std::move(a));
        return accounts_.back().get();
    }

    template <typename T>
    T* Keep(std::unique_ptr<T> q)
    {
        T* kept = q.get();
        quotes_.push_back(std::move(q));
        return kept;
    }

    // Orders go to the order store, as the program's do.
    TXOdr* Track(std::unique_ptr<TXOdr> o) { return OdrStore().Add(std::move(o)); }

    // A future order of the account, accepted under an acknowledgement number.
    TXOdr* Accepted(TBS bs, TQuote* inst, int qty, const char* ackNo, const char* seqNo = "00000001")
    {
        TXOdr* o = nullptr;
        if (auto* f = dynamic_cast<TFtr*>(inst))
            o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QString::fromLatin1(seqNo), acc, bs, f, qty,
                                             Px("100"), false, mtLimit, olROD));
        else
            o = Track(TXOdr::CreateNewOptOdr(QStringLiteral("1"), QString::fromLatin1(seqNo), acc, bs,
                                             static_cast<TOpt*>(inst), qty, Px("100"), olROD, mtLimit));
        o->SetAckNo(QString::fromLatin1(ackNo));
        o->SetErrCode(QStringLiteral("000000"));
        o->SetQtyXLeft(qty);
        XOdrBooks().XOdrsOK.AddXOdr(o);
        o->SetStatus(osOK);
        return o;
    }

    // A fill of leg 1 (or of leg 2 with leg2 true) at a time of 2024-01-05;
    // the fill the order keeps, nullptr for a repeat.
    TXMat* Fill(TXOdr* o, TBS bs, const char* price, int qty, const char* seq, bool leg2 = false, int second = 0)
    {
        const TDateTime t = EncodeDate(2024, 1, 5) + EncodeTime(9, 0, second, 0);
        return o->XMats->AddXMat(
            leg2 ? TXMat::CreateBy2nd(acc, o, t, bs, Px(price), qty, QString::fromLatin1(seq))
                 : std::make_unique<TXMat>(acc, o, t, bs, Px(price), qty, QString::fromLatin1(seq)));
    }

    TXAcc* acc = nullptr;
    TFtr* near = nullptr;
    TFtr* far = nullptr;
    TFtr* spread = nullptr;
    TOpt* opt = nullptr;
    TOpt* opt2 = nullptr;

private:
    ScopedProgramState state_;
    std::vector<std::unique_ptr<TXAcc>> accounts_;
    std::vector<std::unique_ptr<TQuote>> quotes_;
};
