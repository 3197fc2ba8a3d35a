/*
 * Sets up accounts, instruments and program settings before each test, gives the tests helpers to
 * make orders and fills, and frees everything afterwards. Accounts and instruments are held by
 * smart pointers and go with the fixture, while orders, fills and changes are bare pointers that
 * TearDown deletes. Accepted files an order in the shared accepted book, and Fill then adds to
 * that order's XMats, which must exist by then.
 */
#pragma once
// Small world for the derivative order tests: a fresh program state, one
// futures account with its books and a few instruments.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Clock.h"
#include "Contracts.h"
#include "ExFtrDefs.h"
#include "FtrDefs.h"
#include "ProgramState.h"
#include "QELGlobals.h"
#include "Sinks.h"
#include "XOdrBooks.h"
#include "TestMoney.h"

// Lets the tests write prices as text. Cur must stay a single function: with overloads, auto could
// not tell which address to take.
constexpr auto Px = &Cur;

class XOdrWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Product_NO = 1;          // method 00 unless a test asks for edition 0
        // Tests look for certain lines in the sink, so lines from an earlier test must not remain.
        DefaultSink().clear();
        acc = NewAccount("646", "1234567");
        near = Keep(new TFtr(QStringLiteral("FITX"), QStringLiteral("202403")));
        far = Keep(new TFtr(QStringLiteral("FITX"), QStringLiteral("202406")));
        near->NewId = QStringLiteral("TXFC4");
        near->NewId3 = QStringLiteral("TXF");
        near->IdYYYYMM = QStringLiteral("FITX   202403");
        far->NewId = QStringLiteral("TXFF4");
        far->NewId3 = QStringLiteral("TXF");
        far->IdYYYYMM = QStringLiteral("FITX   202406");
        // Built from the two legs, which must therefore exist first.
        spread = Keep(new TFtr(near, far));
        opt = Keep(new TOpt(QStringLiteral("TXO"), Px("16500"), cpCall, QStringLiteral("202403")));
        opt2 = Keep(new TOpt(QStringLiteral("TXO"), Px("16600"), cpPut, QStringLiteral("202403")));
    }
    void TearDown() override
    {
        // Orders and fills live for the run; the tests free theirs here.
        for (TXOdr* o : orders_) {
            // The lists are reached through the orders, so their contents are gathered before
            // anything is deleted.
            if (o->XMats) for (const auto& it : *o->XMats) mats_.push_back(it.obj);
            if (o->XChgs) for (const auto& it : *o->XChgs) chgs_.push_back(it.obj);
        }
        // Called while the orders still exist, ahead of the positions and the orders themselves.
        CreateXOdrBooks();
        for (auto& a : accounts_) {
            if (a->XAccDoubles) a->XAccDoubles->ClearAndFree();
            if (a->XAccFtrOpts) a->XAccFtrOpts->ClearAndFree();
        }
        for (TXOdr* o : orders_) delete o;
        for (TXMat* m : mats_) delete m;
        for (TXChg* c : chgs_) delete c;
    }

    // The pointer stays valid as more accounts are added: a growing vector moves the smart
    // pointers, not the accounts.
    TXAcc* NewAccount(const char* branch, const char* accNo)
    {
        auto a = std::make_unique<TXAcc>();
        a->BranchID = QString::fromLatin1(branch);
        a->AccNo = QString::fromLatin1(accNo);
        a->SetName(QStringLiteral("Test"));
        accounts_.push_back(std::move(a));
        return accounts_.back().get();
    }

    // Stores the instrument as a TQuote but returns the type it was given, so callers can still
    // reach the members of TFtr or TOpt.
    template <typename T>
    T* Keep(T* q)
    {
        quotes_.emplace_back(q);
        return q;
    }

    // Register an order once; a second entry would make TearDown delete it twice.
    TXOdr* Track(TXOdr* o)
    {
        orders_.push_back(o);
        return o;
    }

    // A future order of the account, accepted under an acknowledgement number.
    TXOdr* Accepted(TBS bs, TQuote* inst, int qty, const char* ackNo, const char* seqNo = "00000001")
    {
        TXOdr* o = nullptr;
        if (auto* f = dynamic_cast<TFtr*>(inst))
            o = TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QString::fromLatin1(seqNo), acc, bs, f, qty, Px("100"),
                                       false, mtLimit, olROD);
        else
            o = TXOdr::CreateNewOptOdr(QStringLiteral("1"), QString::fromLatin1(seqNo), acc, bs,
                                       static_cast<TOpt*>(inst), qty, Px("100"), olROD, mtLimit);
        Track(o);
        // Set before filing, as the accepted book's key contains it.
        o->SetAckNo(QString::fromLatin1(ackNo));
        o->SetErrCode(QStringLiteral("000000"));
        o->SetQtyXLeft(qty);
        XOdrBooks().XOdrsOK.AddXOdr(o);
        o->SetStatus(osOK);
        return o;
    }

    // A fill of leg 1 (or of leg 2 with leg2 true) at a time of 2024-01-05.
    TXMat* Fill(TXOdr* o, TBS bs, const char* price, int qty, const char* seq, bool leg2 = false, int second = 0)
    {
        const TDateTime t = EncodeDate(2024, 1, 5) + EncodeTime(9, 0, second, 0);
        TXMat* m = leg2 ? TXMat::CreateBy2nd(acc, o, t, bs, Px(price), qty, QString::fromLatin1(seq))
                        : new TXMat(acc, o, t, bs, Px(price), qty, QString::fromLatin1(seq));
        // Comparing the count before and after shows whether the list took the fill. TearDown
        // collects the kept ones from the order, so one that was turned away must be listed here
        // or it would leak.
        const qsizetype before = o->XMats->count();
        o->XMats->AddXMat(m);
        if (o->XMats->count() == before) mats_.push_back(m);   // not kept by the book
        return m;
    }

    TXAcc* acc = nullptr;
    TFtr* near = nullptr;
    TFtr* far = nullptr;
    TFtr* spread = nullptr;
    TOpt* opt = nullptr;
    TOpt* opt2 = nullptr;

private:
    // Declared first, so it is built before the accounts and instruments and destroyed after them.
    ScopedProgramState state_;
    std::vector<std::unique_ptr<TXAcc>> accounts_;
    std::vector<std::unique_ptr<TQuote>> quotes_;
    std::vector<TXOdr*> orders_;
    std::vector<TXMat*> mats_;
    std::vector<TXChg*> chgs_;
};
