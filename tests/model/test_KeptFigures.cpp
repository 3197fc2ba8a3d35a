// Positions and stock holdings keep their figures as orders change; after
// random days of new orders, fills, quantity changes, cancels and rejections
// the kept figures must equal a recount over every order, average prices
// included. Each seed of the table is one day.
#include <gtest/gtest.h>
#include <chrono>
#include <random>
#include <thread>
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrStore.h"
#include "model/wire/XOdrReq.h"
#include "tests/support/model/test_StkReqEnv.h"
#include "tests/support/model/test_XOdrFixture.h"

namespace {

// Fixed seeds, so a failing day can be run again step by step.
const unsigned kSeeds[] = {1, 7, 42, 2024, 31337, 65521};

// Gives 0 to n - 1, both included. n must be at least 1, which is why callers guard a quantity
// that may be zero.
int Pick(std::mt19937& rng, int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }

} // namespace

// ---- derivative positions ----------------------------------------------------

class KeptPositions : public XOdrWorld {
protected:
    // Makes and files one random order. n feeds both the acknowledgement and the sequence number,
    // so it must differ for each order of a day.
    TXOdr* NewOrder(std::mt19937& rng, int n)
    {
        TQuote* insts[] = {near, far, opt};
        TQuote* inst = insts[Pick(rng, 3)];
        const QByteArray ack = "K" + QByteArray::number(n).rightJustified(4, '0');
        const QString seq = QString::number(10000000 + n);
        if (Pick(rng, 5) == 0) { // a two-sided quote
            // The quote needs a future, so an option drawn above gives way to near; without that
            // the cast would be wrong.
            auto* f = static_cast<TFtr*>(inst == opt ? near : inst);
            const int b = 1 + Pick(rng, 5), s = 1 + Pick(rng, 5);
            TXOdr* o = Track(TXOdr::CreateNewFtrMOdr(seq, acc, f, Px("99"), b, Px("101"), s, QStringLiteral("R")));
            o->SetAckNo(QString::fromLatin1(ack));
            o->SetErrCode(QStringLiteral("000000"));
            // Both sides are open in full before filing, while the status turns to osOK after it.
            // The position thus has to follow a status change on an order it already knows.
            o->SetQtyXLeft(b);
            o->SetSQtyLeft(s);
            XOdrBooks().XOdrsOK.AddXOdr(o);
            o->SetStatus(osOK);
            return o;
        }
        return Accepted(Pick(rng, 2) ? bsBuy : bsSell, inst, 1 + Pick(rng, 8), ack.constData(),
                        seq.toLatin1().constData());
    }

    // Compares each position's running figures with a recount over its orders. The scope message
    // names the step and the position, since one day makes many such checks.
    void Check(const char* when, int step)
    {
        for (qsizetype i = 0; i < acc->XAccFtrOpts->count(); ++i) {
            TXAccFtrOpt* pos = acc->XAccFtrOpts->GetXAccFtrOpt(i);
            SCOPED_TRACE(::testing::Message() << when << " step " << step << " " << pos->Id().toStdString());
            const TPosShare r = pos->Recounted();
            EXPECT_EQ(pos->Buying, r.Buying);
            EXPECT_EQ(pos->Selling, r.Selling);
            EXPECT_EQ(pos->BDeal, r.BDeal);
            EXPECT_EQ(pos->SDeal, r.SDeal);
            // The cached average against one computed afresh.
            EXPECT_EQ(pos->CanUseAvgPrice(), pos->CanUseAvgPrice00());
            // The usable quantity is also rebuilt from the fills alone, buys less sells; a net
            // short position is negative.
            int b = 0, s = 0;
            for (const auto& [key, m] : pos->XMats) (m->BS() == bsBuy ? b : s) += m->Qty();
            EXPECT_EQ(pos->CanUse(), b - s);
        }
    }
};

TEST_F(KeptPositions, EqualARecountAfterRandomDays)
{
    for (unsigned seed : kSeeds) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        std::vector<TXOdr*> orders;
        int fillSeq = 0;
        for (int step = 0; step < 400; ++step) {
            // With no orders yet, the step is forced to create one, so the branches below can use
            // o without a null check.
            const int what = orders.empty() ? 0 : Pick(rng, 10);
            TXOdr* o = orders.empty() ? nullptr : orders[size_t(Pick(rng, int(orders.size())))];
            if (what <= 2) {
                orders.push_back(NewOrder(rng, int(seed % 97) * 1000 + step));
            } else if (what <= 5) { // a fill of what is left, on either side of a quote
                // A quote can be filled on either side, so one is drawn; a plain order has only
                // its own.
                const bool sellSide = o->XOdrType() == xotM ? Pick(rng, 2) == 1 : o->BS() == bsSell;
                // Only a quote's sell side keeps its open quantity in SQtyLeft. A plain sell uses
                // QtyXLeft like a buy.
                const int left = sellSide && o->XOdrType() == xotM ? o->SQtyLeft() : o->QtyXLeft();
                if (left > 0) {
                    const int qty = 1 + Pick(rng, left);
                    const QByteArray price = QByteArray::number(95 + Pick(rng, 10));
                    // The fill number rises through the day, so no two fills share one.
                    Fill(o, sellSide ? bsSell : bsBuy, price.constData(), qty,
                         QByteArray::number(++fillSeq).rightJustified(6, '0').constData(), false, step % 60);
                }
            } else if (what <= 7) { // a quantity change or, to zero, a cancel
                const int left = o->QtyXLeft();
                // One time in three the quantity goes to zero. Otherwise it ends below what is
                // left: 5 left gives 0 to 4. With nothing left the draw is 0, so this side does
                // not change.
                const int after = Pick(rng, 3) == 0 ? 0 : Pick(rng, std::max(1, left));
                const int sLeft = o->SQtyLeft();
                const int sAfter = sLeft > 0 ? Pick(rng, sLeft) : 0;
                if (left > after || sLeft > sAfter)
                    o->XChgs->AddXChg(std::make_unique<TXChg>(o, EncodeDate(2024, 1, 5), left, after, sLeft, sAfter));
            } else if (what == 8) { // a send refused after the order was filed
                FailXOdrSend(*o, QStringLiteral("refused"));
            } else { // a status write of the same value, as the windows do
                // Writing the same status again must not count the order twice.
                o->SetStatus(o->Status());
            }
            // Checked every 50 steps, which narrows down where a difference began without a
            // recount at every step.
            if (step % 50 == 49) Check("during", step);
        }
        Check("end", 400);
        // The fixture is built once for all seeds, so books, positions and account totals are
        // emptied by hand. Leftovers would mix one day's orders into the next.
        CreateXOdrBooks();
        acc->XAccFtrOpts->ClearAndFree();
        acc->XAccDoubles->ClearAndFree();
        acc->OkXOdrs = std::make_unique<TXAccOkOdrs>();
        acc->QTOkXOdrs = std::make_unique<TXAccOkOdrs>();
    }
}

// ---- stock holdings -------------------------------------------------------------

namespace {

void ExpectSameHolds(const THoldRecs& kept, const THoldRecs& recounted)
{
    // Covers the three holding types field by field, so a failure names the figure and the type.
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(::testing::Message() << "type " << t);
        const THoldRec& k = kept[t];
        const THoldRec& r = recounted[t];
        EXPECT_EQ(k.QryQty, r.QryQty);
        EXPECT_EQ(k.CurQty, r.CurQty);
        EXPECT_EQ(k.BuyLeftQty, r.BuyLeftQty);
        EXPECT_EQ(k.SellLeftQty, r.SellLeftQty);
        EXPECT_EQ(k.BuyLotQty, r.BuyLotQty);
        EXPECT_EQ(k.SellLotQty, r.SellLotQty);
        EXPECT_EQ(k.BuyQty, r.BuyQty);
        EXPECT_EQ(k.BuyAmt, r.BuyAmt);
        EXPECT_EQ(k.SellQty, r.SellQty);
        EXPECT_EQ(k.SellAmt, r.SellAmt);
        EXPECT_EQ(k.TypeDealQty, r.TypeDealQty);
        EXPECT_EQ(k.TypeOpenQty, r.TypeOpenQty);
    }
}

} // namespace

TEST(KeptHoldings, EqualARecountAfterRandomDays)
{
    const char* const stocks[] = {"2330", "2317", "1101"};
    const char* const types[] = {"0", "1", "2", "3", "4", "9", "A"};
    // pNormal is listed three times so that half of the orders are normal ones.
    const TRound rounds[] = {pNormal, pNormal, pNormal, pFrac, pEmerging, pAfter};
    for (unsigned seed : kSeeds) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // Built anew for each seed, so unlike the positions test this one needs no clearing at the
        // end of a day.
        StkEnv env;
        TAcc* acc = env.NewAcc("9A9", "0012345");
        acc->SetMarkDayTrade(mdY);
        std::mt19937 rng(seed);
        std::vector<TOdr*> orders;
        int fillSeq = 0;
        // Reads the kept part straight from the holding, so it need not wait for the worker, which
        // may still have entries queued.
        auto check = [&](int step) {
            for (qsizetype i = 0; i < acc->AccStks->count(); ++i) {
                TAccStk* h = acc->AccStks->GetAccStk(i);
                SCOPED_TRACE(::testing::Message() << "step " << step << " " << h->StkId().toStdString());
                ExpectSameHolds(h->KeptHolds(), h->RecountedHolds());
            }
        };
        for (int step = 0; step < 400; ++step) {
            const int what = orders.empty() ? 0 : Pick(rng, 12);
            TOdr* o = orders.empty() ? nullptr : orders[size_t(Pick(rng, int(orders.size())))];
            if (what <= 2) {
                const TRound round = rounds[Pick(rng, 6)];
                // Odd-share orders count in shares, 100 to 899; the other rounds count in lots, 1
                // to 9.
                const int qty = round == pFrac ? 100 + Pick(rng, 800) : 1 + Pick(rng, 9);
                TOdr* n =
                    OdrStore().Add(TOdr::CreateNewOdr("00000001", acc, QString::fromLatin1(stocks[Pick(rng, 3)]),
                                                      OTypes().FindOTypesById(QString::fromLatin1(types[Pick(rng, 7)])),
                                                      round, Pick(rng, 2) ? bsBuy : bsSell, qty, Currency(100),
                                                      QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
                n->SetAckNo(QStringLiteral("S%1").arg(step, 4, 10, QLatin1Char('0')));
                n->SetQtyLeft(qty);
                StkBooks().OdrsOK.AddOdr(n);
                orders.push_back(n);
            } else if (what <= 5) {
                if (o->QtyLeft() > 0) {
                    const int qty = 1 + Pick(rng, o->QtyLeft());
                    const Currency price(90 + Pick(rng, 20));
                    // The third argument is the fill's whole amount, price times quantity, and the
                    // fifth the price of one: 2 at 95 passes 190 and 95.
                    o->Mats->AddMat(std::make_unique<TMat>(acc, QStringLiteral("M%1").arg(++fillSeq),
                                                           price * int64_t(qty), qty, price, 0, o));
                }
            } else if (what <= 7) { // a quantity change or, to zero, a cancel
                const int left = o->QtyLeft();
                const int after = Pick(rng, 3) == 0 ? 0 : Pick(rng, std::max(1, left));
                // A change with the same before and after is not added twice. TChg takes the new
                // quantity before the old one, the reverse of TXChg above.
                if (left > after && !o->Chgs->FindChg(left, after))
                    o->Chgs->AddChg(std::make_unique<TChg>(o, after, left, 0));
            } else if (what == 8) { // a rejected report: never counted
                QByteArray r(142, ' ');
                // Positions are counted from 1, hence the pos - 1. Each value overwrites as many
                // bytes as it has, so the record keeps its 142.
                auto put = [&r](int pos, const QByteArray& v) { r.replace(pos - 1, v.size(), v); };
                put(52, "090000");
                put(58, "ZZ");
                put(60, QByteArray::number(step).rightJustified(8, '0'));
                put(99, stocks[Pick(rng, 3)]);
                put(105, "1");
                put(106, "B");
                put(107, "0");
                put(109, "0010000");
                put(116, "0001");
                put(129, "00123");
                // The resulting order is not added to orders, so no later step fills or changes
                // it.
                TOdr::CreateOdr(acc, r);
            } else if (what == 9) { // the holding refreshed: from here it keeps its orders' part
                // There may be no holding for the stock, and then the step does nothing.
                if (TAccStk* h = acc->AccStks->FindStk(o->StkId())) {
                    h->Dirty = true;
                    h->Update();
                }
            } else if (what == 10) { // the account's day trading switched: counted again
                // Whether dealt cash buys count in CurQty depends on this mark, so the kept part
                // must be worked out anew for orders already filed.
                acc->SetMarkDayTrade(acc->MarkDayTrade() == mdY ? mdN : mdY);
            } else {
                o->SetStatus(o->Status());
            }
            if (step % 50 == 49) check(step);
        }
        check(400);
        // The worker adds the kept part to what the query gave.
        TAccStk* h = acc->AccStks->GetAccStk(0);
        // Set directly to a known figure, so the holding must be marked dirty before Update will
        // queue it.
        h->Holds[htC].QryQty = 7000;
        h->Dirty = true;
        h->Update();
        // Generous: a busy machine may not run the worker for seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!AccStkThread()->Idle() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Stops the test here if the worker is still busy, since the comparison below would then
        // read figures not yet complete.
        ASSERT_TRUE(AccStkThread()->Idle()) << "holdings worker did not finish";
        AccStkThread()->ApplyResults();
        // Looks at Holds, which the worker's result fills, where the checks during the day looked
        // at KeptHolds.
        ExpectSameHolds(h->Holds, h->RecountedHolds());
        // The recomputation must leave the queried quantity as it was and put the orders' effect
        // into the other fields.
        EXPECT_EQ(h->Holds[htC].QryQty, 7000);
    }
}
