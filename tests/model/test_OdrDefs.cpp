/*
 * Exercises orders from creation through changes, fills and cancels, and then the books that file
 * them under keys made from their fields. A test first sets up its environment, takes an account
 * from it and creates orders on that account, so the environment is declared first and outlives
 * them. Changes and fills are handed over to the order, which adjusts its open quantity and
 * status, while books receive plain pointers to orders the test owns. A field that is part of a
 * book's key has to be set before the order is filed.
 */
#include <gtest/gtest.h>
#include <random>
#include "common/Clock.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "tests/support/model/test_StkReqEnv.h"

namespace {

// Orders made with the defaults share the sequence number 00000001, so a test whose book is keyed
// by it must pass its own.
std::unique_ptr<TOdr> NewOdr(TAcc* acc, int qty, const QString& stkId = "2330", TRound round = pNormal,
                             Currency price = Currency(100), const QString& seq = "00000001")
{
    return TOdr::CreateNewOdr(seq, acc, stkId, OTypes().FindOTypesById("0"), round, bsBuy, qty, price, QString(), 0,
                              olROD, mtLimit, nullptr, QString(), QString());
}

std::unique_ptr<TMat> Fill(TOdr* o, const QString& seq, int qty, Currency price = Currency(100))
{
    // The amount is price times quantity, so three at 10 carry 30. The totals of the fills are
    // checked against such amounts.
    return std::make_unique<TMat>(o->Acc(), seq, price * int64_t(qty), qty, price, 0, o);
}

} // namespace

TEST(Odr, NewOrderTruncatesPriceAndRefusesLongIds)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    // Cut to two decimals, not rounded: 12.349 gives 12.34, where rounding would give 12.35.
    std::unique_ptr<TOdr> o(NewOdr(acc, 1, "2330", pNormal, Currency::fromDouble(12.349)));
    EXPECT_EQ(o->Price(), Currency::fromDouble(12.34));
    EXPECT_EQ(o->Status(), osNew);
    // A new order has nothing open although its quantity is 1. Tests that need an open quantity
    // call SetQtyLeft first.
    EXPECT_EQ(o->QtyLeft(), 0);
    EXPECT_EQ(o->Source(), "QK");
    ASSERT_NE(o->Stk(), nullptr);
    EXPECT_TRUE(o->Stk()->HasOdr);
    EXPECT_EQ(o->StkId(), "2330");
    EXPECT_EQ(o->StkId6(), "2330  ");

    try {
        // Seven characters, one more than the padded id holds. FAIL is reached only if the
        // constructor lets it pass.
        NewOdr(acc, 1, "2330123");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid StkId passed to TOdr constructor");
    }

    std::unique_ptr<TOdr> unknown(NewOdr(acc, 1, "9999"));
    // An unknown stock is no error: the order is made without a stock object, and its id also
    // takes the place of the name.
    EXPECT_EQ(unknown->Stk(), nullptr);
    EXPECT_EQ(unknown->StkId6(), "9999  ");
    EXPECT_EQ(unknown->StkId(), "9999");
    EXPECT_EQ(unknown->StkId6Name(), "9999  9999  ");
}

TEST(Odr, EmergingOrdersLookInTheEmergingList)
{
    StkEnv env;
    std::unique_ptr<TStk> estk(new TStk("7777", QStringLiteral("興櫃"), QStringLiteral("公司")));
    // The list receives a plain pointer; the test keeps the stock alive.
    env.gateway.estks.insert("7777", estk.get());
    // The blanks around the id must not prevent the match, and the round pEmerging is what leads
    // the look-up to this list.
    std::unique_ptr<TOdr> o(NewOdr(env.NewAcc("9A9", "0012345"), 1000, " 7777 ", pEmerging));
    EXPECT_EQ(o->Stk(), estk.get());
}

TEST(Odr, QuantityChanges)
{
    StkEnv env;
    struct Case {
        int dealt;
        TOdrStatus afterCancel;
    } cases[] = {{0, osCanceled}, {2, osAllDealed}};
    // The first change takes the order from 10 to 4, the second from 4 to 0. With 2 dealt, the
    // second can cancel just the 2 still open, so 8 are cancelled in total and the order ends as
    // dealt, not as cancelled.
    for (const auto& c : cases) {
        std::unique_ptr<TOdr> o(NewOdr(env.NewAcc("9A9", "0012345"), 10));
        o->SetQtyLeft(10);
        if (c.dealt) o->Mats->AddMat(Fill(o.get(), "M1", c.dealt));
        // The quantity after the change comes before the quantity it started from; FindChg below
        // takes them the other way round.
        o->Chgs->AddChg(std::make_unique<TChg>(o.get(), 4, 10, 0));
        EXPECT_EQ(o->QtyCanceled(), 6);
        EXPECT_EQ(o->QtyLeft(), 4 - c.dealt);
        EXPECT_EQ(o->Status(), osOK);
        o->Chgs->AddChg(std::make_unique<TChg>(o.get(), 0, 4, 0));
        EXPECT_EQ(o->QtyCanceled(), 10 - c.dealt);
        EXPECT_EQ(o->QtyLeft(), 0);
        EXPECT_EQ(o->Status(), c.afterCancel) << c.dealt;
        EXPECT_NE(o->Chgs->FindChg(10, 4), nullptr);
        EXPECT_EQ(o->Chgs->FindChg(4, 10), nullptr);
        // The same pair of quantities a second time is refused by an exception, and the total
        // stays at 6 + 4 = 10.
        EXPECT_THROW(o->Chgs->AddChg(std::make_unique<TChg>(o.get(), 0, 4, 0)), EListDuplicate);
        EXPECT_EQ(o->Chgs->TotQty(), 10);
    }
}

TEST(Odr, FillsDealTheOrderOnceEach)
{
    StkEnv env;
    std::unique_ptr<TOdr> o(NewOdr(env.NewAcc("9A9", "0012345"), 10));
    o->SetQtyLeft(10);
    EXPECT_TRUE(o->Mats->AddMat(Fill(o.get(), "M1", 3, Currency(10))));
    EXPECT_EQ(o->QtyLeft(), 7);
    EXPECT_EQ(o->Status(), osOK);
    EXPECT_TRUE(o->Mats->AddMat(Fill(o.get(), "M2", 7, Currency(20))));
    EXPECT_EQ(o->QtyLeft(), 0);
    EXPECT_EQ(o->QtyDealed(), 10);
    EXPECT_EQ(o->Status(), osAllDealed);
    // A fill with a known number is refused with false, not with an exception as a repeated change
    // is. Quantities, totals and status must stay as they were.
    EXPECT_FALSE(o->Mats->AddMat(Fill(o.get(), "M2", 7, Currency(20))));
    EXPECT_EQ(o->Mats->TotQty(), 10);
    EXPECT_EQ(o->Mats->TotPrice(), Currency(170));
    // Weighted by quantity: (3 * 10 + 7 * 20) / 10 = 17, while the plain mean of the two prices
    // would be 15.
    EXPECT_EQ(o->Mats->AvgPrice(), Currency(17));
    EXPECT_EQ(o->QtyDealed(), 10);
    EXPECT_EQ(o->Status(), osAllDealed);
    TOdrMats empty(o.get());
    // Without fills there is no quantity to divide by, and the average is zero.
    EXPECT_EQ(empty.AvgPrice(), Currency());
    EXPECT_EQ(empty.BTime(), 9999999999.0);
    // Two fills take positions 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(o->Mats->GetMat(2), nullptr);
}

TEST(Odr, StatusWriteFiresOnEveryWriteUnlessSuppressed)
{
    StkEnv env;
    std::unique_ptr<TOdr> o(NewOdr(env.NewAcc("9A9", "0012345"), 1));
    int fired = 0;
    o->SetOnOdrChange([&](TOdr* sender, TOrderEventKind kind) {
        EXPECT_EQ(sender, o.get());
        EXPECT_EQ(kind, TOrderEventKind::StatusChanged);
        ++fired;
    });
    o->SetStatus(osOK);
    // Writing the status it already has counts as a write too, so handlers must not take an event
    // for a real change.
    o->SetStatus(osOK);
    EXPECT_EQ(fired, 2);
    // Holds back the event but not the write: the new status can still be read below.
    o->Unupdatestatus = true;
    o->SetStatus(osErr);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(o->Status(), osErr);
}

TEST(Odr, CanCancelWaitsForTheCancelDelay)
{
    StkEnv env;
    QTDTime = 3;
    const TDateTime t0 = EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0);
    std::unique_ptr<TOdr> o(NewOdr(env.NewAcc("9A9", "0012345"), 5));
    o->SetQtyLeft(5);
    o->SetStatus(osOK);
    // No cancel has been sent yet, so there is no delay to wait for.
    EXPECT_TRUE(o->CanCancel());
    o->CancelSent(t0);
    struct {
        int ms;
        // With QTDTime at 3 the order opens again at 4000 ms, not at 3000: the whole seconds
        // passed must exceed 3, and 3999 ms still count as 3.
        bool can;
    } cases[] = {{0, false}, {3000, false}, {3999, false}, {4000, true}, {9000, true}};
    for (const auto& c : cases) {
        // The set time lasts as long as this object, so it needs a name; an unnamed one would end
        // before the check.
        auto clock = ScopedClock::atUtc8(t0 + c.ms / MSecsPerDay);
        EXPECT_EQ(o->CanCancel(), c.can) << c.ms;
    }
    o->SetQtyLeft(0);
    EXPECT_FALSE(o->QTCanCancel());
    for (TOdrStatus s : {osNew, osErr, osErrCanForce}) {
        // Something is left open again, so the refusal comes from the status and not from the
        // quantity.
        o->SetQtyLeft(1);
        o->SetStatus(s);
        EXPECT_FALSE(o->QTCanCancel());
    }
}

TEST(Odr, KeysAndTexts)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    std::unique_ptr<TOdr> normal(NewOdr(acc, 1, "2330", pNormal));
    std::unique_ptr<TOdr> odd(NewOdr(acc, 1, "2330", pFrac));
    normal->SetAckNo("A12");
    odd->SetAckNo("A1234567");
    // The number has a fixed width of five: shorter ones are padded with blanks and longer ones
    // cut.
    EXPECT_EQ(normal->AckNo(), "A12  ");
    EXPECT_EQ(odd->AckNo(), "A1234");
    odd->SetAckNo("A12");
    // Branch 9A9, a digit for the round (0 for pNormal, 2 for pFrac) and the padded number. The
    // digit keeps two orders apart that carry the same number in different rounds.
    EXPECT_EQ(normal->KeyOK(), "9A90A12  ");
    EXPECT_EQ(odd->KeyOK(), "9A92A12  ");
    // Branch 9A9, account 0012345, source QK, sequence number, the stock id padded to six and B
    // for buy. It needs no acknowledgement number.
    EXPECT_EQ(normal->KeyFail(), "9A90012345QK000000012330  B");
    EXPECT_EQ(normal->BSCStr(), QStringLiteral("買"));
    struct {
        int src;
        const char* text;
    } names[] = {{0, ""}, {1, "下單匣"}, {17, "暫存單2"}, {18, ""}, {-1, ""}};
    // Sources outside the known range, here 0, 18 and -1, give an empty text.
    for (const auto& n : names) {
        normal->SetOrdSource(n.src);
        EXPECT_EQ(normal->OrdSourceStr(), QString::fromUtf8(n.text)) << n.src;
    }
}

TEST(OdrBooks, DisplayBookListsByTimeNewestFirstWithinASecond)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsDisp disp;
    const TDateTime day = EncodeDate(2024, 3, 5);
    std::unique_ptr<TOdr> a(NewOdr(acc, 1)), b(NewOdr(acc, 1)), c(NewOdr(acc, 1));
    a->SetOdrTime(day + EncodeTime(9, 0, 1, 0));
    // The key stops at whole seconds, so a and b share "090001", and b, filed later, is listed
    // first.
    b->SetOdrTime(day + EncodeTime(9, 0, 1, 500));
    c->SetOdrTime(day + EncodeTime(9, 0, 0, 0));
    disp.AddOdr(a.get());
    disp.AddOdr(b.get());
    disp.AddOdr(c.get());
    ASSERT_EQ(disp.Count(), 3);
    EXPECT_EQ(disp.GetOdr(0), c.get());
    EXPECT_EQ(disp.GetOdr(1), b.get());
    EXPECT_EQ(disp.GetOdr(2), a.get());
    EXPECT_EQ(disp.Key(0), "090000");
    EXPECT_TRUE(disp.FindOdr(b.get()));
    EXPECT_EQ(disp.GetOdr(3), nullptr);
}

TEST(OdrBooks, SentBookFindsTheFirstTrimmedMatchAndDeletesByObject)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsSent sent;
    std::unique_ptr<TOdr> a(NewOdr(acc, 1, "2330", pNormal, Currency(1), "0000000A"));
    // Differs from the other number in letter case alone, so the two are equal keys in this book.
    std::unique_ptr<TOdr> b(NewOdr(acc, 1, "2330", pNormal, Currency(1), "0000000a"));
    sent.AddOdr(a.get());
    sent.AddOdr(b.get());
    EXPECT_EQ(sent.FindOdr(" 0000000A "), a.get()); // trimmed, letter case ignored, first
    sent.DelOdr(a.get());
    EXPECT_EQ(sent.FindOdr("0000000A"), b.get());
    sent.DelOdr(a.get()); // not there: nothing happens
    EXPECT_EQ(sent.Count(), 1);
    sent.DelOdr(b.get());
    EXPECT_EQ(sent.FindOdr("0000000A"), nullptr);
    EXPECT_EQ(sent.Count(), 0);
}

TEST(OdrBooks, ChangeSentBookFindsTheLastEntryOfAChangeNumber)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsChgSent book;
    std::unique_ptr<TOdr> a(NewOdr(acc, 1)), b(NewOdr(acc, 1)), c(NewOdr(acc, 1));
    book.AddOdr(a.get(), "C0000001", "0000");
    book.AddOdr(b.get(), "C0000001", "0003");
    book.AddOdr(c.get(), "C0000002", "0000");
    EXPECT_EQ(book.FindOdr("C0000001"), b.get());
    EXPECT_EQ(book.Key(1), "C00000010003");
    // Just the change number is accepted: neither a shorter beginning of it nor the whole key with
    // its four-digit tail finds an entry.
    EXPECT_EQ(book.FindOdr("C000000"), nullptr);
    EXPECT_EQ(book.FindOdr("C00000010003"), nullptr);
    book.DelOdr(b.get());
    // With the last entry gone, the one before it under the same change number answers.
    EXPECT_EQ(book.FindOdr("C0000001"), a.get());
}

TEST(OdrBooks, AcceptedBookFilesWithTheAccountAndRefusesDuplicates)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsOK ok;
    std::unique_ptr<TOdr> o(NewOdr(acc, 2, "2330", pNormal, Currency(50)));
    // Part of the key the accepted book files under, so it is written before AddOdr.
    o->SetAckNo("A0001");
    ok.AddOdr(o.get());
    EXPECT_EQ(ok.FindOdr("9a90A0001"), o.get());
    // One AddOdr on the accepted book also filed the order in the account's own books and listed
    // its stock there.
    EXPECT_EQ(acc->OkOdrs->FindOdr(pNormal, u"A0001"), o.get());
    EXPECT_EQ(acc->QTOkOdrs->Count(), 1);
    ASSERT_NE(acc->AccStks->FindStk("2330"), nullptr);
    EXPECT_EQ(acc->AccStks->FindStk("2330")->Stk(), o->Stk());
    EXPECT_THROW(ok.AddOdr(o.get()), EListDuplicate);
    EXPECT_EQ(ok.Count(), 1);
    // The refused second filing must not reach the account either, or the two books would differ.
    EXPECT_EQ(acc->OkOdrs->Count(), 1);
}

TEST(OdrBooks, AcceptedTotalsUseTheOrderPrice)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsOK ok;
    std::unique_ptr<TOdr> lots(NewOdr(acc, 2, "2330", pNormal, Currency(50)));
    std::unique_ptr<TOdr> odd(NewOdr(acc, 300, "2330", pFrac, Currency(50)));
    lots->SetAckNo("A0001");
    odd->SetAckNo("A0002");
    ok.AddOdr(lots.get());
    ok.AddOdr(odd.get());
    lots->Mats->AddMat(Fill(lots.get(), "M1", 1, Currency(49))); // filled below the order price
    odd->Mats->AddMat(Fill(odd.get(), "M2", 100, Currency(48)));
    // Normal orders count in lots of 1000 and odd ones in single shares: 100000 + 15000 = 115000.
    EXPECT_EQ(ok.TotOdrPrice(), Currency(2 * 50 * 1000 + 300 * 50));
    // Fills are valued at the order price of 50, giving 50000 + 5000 = 55000; at their own prices
    // they would come to 53800.
    EXPECT_EQ(ok.TotMatPrice(), Currency(1 * 50 * 1000 + 100 * 50));
}

TEST(OdrBooks, PositionsWalkInKeyOrderWhateverTheAccessPattern)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsFail fail;
    std::vector<std::unique_ptr<TOdr>> odrs;
    std::vector<QString> keys;
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        const QString seq = QStringLiteral("%1").arg(int(rng() % 100000000), 8, 10, QLatin1Char('0'));
        odrs.emplace_back(NewOdr(acc, 1, "2330", pNormal, Currency(1), seq));
        // The random numbers may repeat. Such an order stays in odrs but is not filed, so the book
        // and the list of keys keep the same length.
        if (std::find(keys.begin(), keys.end(), odrs.back()->KeyFail()) != keys.end()) continue;
        fail.AddOdr(odrs.back().get());
        keys.push_back(odrs.back()->KeyFail());
    }
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(fail.Count(), qsizetype(keys.size()));
    for (qsizetype i = 0; i < fail.Count(); ++i) EXPECT_EQ(fail.Key(i), keys[i]);
    // After the walk forward come random jumps and then a walk backward: the entry at a position
    // may not depend on the position asked before.
    for (int n = 0; n < 500; ++n) {
        const qsizetype i = rng() % keys.size();
        EXPECT_EQ(fail.Key(i), keys[i]);
        EXPECT_EQ(fail.GetOdr(i)->KeyFail(), keys[i]);
    }
    for (qsizetype i = fail.Count() - 1; i >= 0; --i) EXPECT_EQ(fail.Key(i), keys[i]);
}

TEST(OdrBooks, DisplayOrderHoldsForAnyArrivalOrder)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsDisp disp;
    std::vector<std::unique_ptr<TOdr>> odrs;
    std::vector<std::pair<int, int>> expected; // (second, -arrival)
    std::mt19937 rng(11);
    for (int i = 0; i < 400; ++i) {
        // Mostly rising times with repeats and a few late arrivals.
        const int sec = (i % 13 == 0) ? int(rng() % 60) : 60 + i / 4;
        odrs.emplace_back(NewOdr(acc, 1));
        odrs.back()->SetOdrTime(EncodeTime(9, sec / 60, sec % 60, 0));
        disp.AddOdr(odrs.back().get());
        // The negated arrival makes a plain sort put later arrivals first: arrivals 1, 2 and 3 at
        // second 60 come out as 3, 2, 1.
        expected.emplace_back(sec, -i);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(disp.Count(), 400);
    for (qsizetype i = 0; i < disp.Count(); ++i) EXPECT_EQ(disp.GetOdr(i), odrs[-expected[i].second].get()) << i;
}

TEST(OdrBooks, SameSecondBurstListsNewestFirst)
{
    // The burst's run of equal keys stays at the end of the book: large
    // enough that walking it on every insert takes seconds.
    constexpr int kBurst = 30000;
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TOdrsDisp disp;
    std::vector<std::unique_ptr<TOdr>> odrs;
    // Per order: the second it is stamped with (-1: a time that could not be read).
    std::vector<int> secs;
    for (int i = 0; i < kBurst; ++i) {
        int sec = 10;
        // While the burst at second 10 grows, a few orders go just before it, some unreadable
        // times go to the front, and the last three come after it.
        if (i % 97 == 5) sec = 9;
        else if (i % 83 == 3) sec = -1;
        else if (i >= kBurst - 3) sec = 11;
        odrs.emplace_back(NewOdr(acc, 1));
        odrs.back()->SetOdrTime(sec < 0 ? TDateTime(0) : EncodeTime(9, 0, sec, 0));
        secs.push_back(sec);
        disp.AddOdr(odrs.back().get());
    }
    std::vector<int> expected(kBurst);
    for (int i = 0; i < kBurst; ++i) expected[i] = i;
    // No two arrivals are equal, so this order is complete: by second, then the later arrival
    // first.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return secs[a] != secs[b] ? secs[a] < secs[b] : a > b; });
    ASSERT_EQ(disp.Count(), kBurst);
    // A time of zero gives this key, which sorts before the real times.
    EXPECT_EQ(disp.Key(0), "000000");
    for (qsizetype i = 0; i < disp.Count(); ++i) ASSERT_EQ(disp.GetOdr(i), odrs[expected[i]].get()) << i;
}

// The fields few stock orders carry read empty until written, keep what is
// written and read empty again once the empty value is written.
TEST(Odr, RarelySetFieldsKeepWhatIsWritten)
{
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    using Setter = void (TOdr::*)(const QString&);
    using Getter = const QString& (TOdr::*)() const;
    const struct {
        const char* name;
        Setter set;
        Getter get;
    } fields[] = {
        {"Comp", &TOdr::SetComp, &TOdr::Comp},
        {"TranType", &TOdr::SetTranType, &TOdr::TranType},
        {"xGUID", &TOdr::SetxGUID, &TOdr::xGUID},
    };
    for (const auto& f : fields) {
        std::unique_ptr<TOdr> o(NewOdr(acc, 1));
        EXPECT_TRUE(((*o).*f.get)().isEmpty()) << f.name;
        ((*o).*f.set)(QStringLiteral("W1"));
        EXPECT_EQ(((*o).*f.get)(), QStringLiteral("W1")) << f.name;
        // Writing one field must not show up in another, so the other two are read back after each
        // write.
        for (const auto& g : fields) {
            if (g.set != f.set) {
                EXPECT_TRUE(((*o).*g.get)().isEmpty()) << f.name << " wrote " << g.name;
            }
        }
        ((*o).*f.set)(QString());
        EXPECT_TRUE(((*o).*f.get)().isEmpty()) << f.name;
    }
    std::unique_ptr<TOdr> o(NewOdr(acc, 1));
    EXPECT_FALSE(o->OnOdrChange());
    int told = 0;
    o->SetOnOdrChange([&told](TOdr*, TOrderEventKind) { ++told; });
    o->SetStatus(osOK);
    EXPECT_EQ(told, 1);
    // Taking the handler away is allowed, and the status write after it must still work with
    // nobody to tell.
    o->SetOnOdrChange(nullptr);
    o->SetStatus(osOK);
    EXPECT_EQ(told, 1);
    // A stock not known here keeps its id with the order.
    std::unique_ptr<TOdr> unknown(NewOdr(acc, 1, "9999"));
    EXPECT_EQ(unknown->Stk(), nullptr);
    EXPECT_EQ(unknown->StkId(), "9999");
    EXPECT_EQ(unknown->StkId6(), "9999  ");
    EXPECT_EQ(o->StkId6(), "2330  ");
}
