/*
 * Checks how the order books file orders and find them again by pointer, index, key text, and
 * acknowledgement or request number. Orders come from Plain or from the fixture's helpers and go
 * into a book local to the test or into the shared one behind XOdrBooks(). A book's key decides
 * its sorting and its lookups, so the tests set the number, time and account that make up the key
 * before filing. The fixture, not a book, deletes the orders, after a test's local books are gone.
 */
#include "tests/support/model/test_XOdrFixture.h"

using XOdrBooksTest = XOdrWorld;

namespace {
// An order with no account and no instrument. In the accepted book its key is then the bare
// acknowledgement number, which IndexWalk relies on.
std::unique_ptr<TXOdr> Plain(const char* seqNo, const char* ackNo = "", TDateTime time = 0)
{
    auto o = std::make_unique<TXOdr>();
    o->SetOdrSeqNo(QString::fromLatin1(seqNo));
    o->SetAckNo(QString::fromLatin1(ackNo));
    o->SetOdrTime(time);
    return o;
}
} // namespace

// The key is the order time to the second, ascending. Orders of one second stand in reverse order
// of filing, so the list runs c (09:00:00), b, a (both 09:00:01).
TEST_F(XOdrBooksTest, DisplayBookKeepsOneEntryPerOrderNewestFirst)
{
    TXOdrsDisp disp;
    const TDateTime t0 = EncodeDate(2024, 1, 5) + EncodeTime(9, 0, 0, 0);
    const TDateTime t1 = EncodeDate(2024, 1, 5) + EncodeTime(9, 0, 1, 0);
    TXOdr* a = Track(Plain("1", "", t1));
    TXOdr* b = Track(Plain("2", "", t1));
    TXOdr* c = Track(Plain("3", "", t0));
    disp.AddXOdr(a);
    // Filing the same order twice is ignored, so four calls leave three entries.
    disp.AddXOdr(a);
    disp.AddXOdr(b);
    disp.AddXOdr(c);
    ASSERT_EQ(disp.Count(), 3);
    EXPECT_EQ(disp.GetXOdr(0), c);
    EXPECT_EQ(disp.GetXOdr(1), b); // the later of the two of 09:00:01
    EXPECT_EQ(disp.GetXOdr(2), a);
    EXPECT_EQ(disp.Key(0), QStringLiteral("20240105090000"));
    EXPECT_EQ(disp.FindXOdr(b), b);
    // An index off either end gives null instead of an error, so a caller can probe without
    // checking the count first.
    EXPECT_EQ(disp.GetXOdr(3), nullptr);
    EXPECT_EQ(disp.GetXOdr(-1), nullptr);
}

TEST_F(XOdrBooksTest, SentBook)
{
    TXOdrsSent sent;
    TXOdr* a = Track(Plain("00000011"));
    TXOdr* b = Track(Plain("00000012"));
    sent.AddXOdr(a);
    sent.AddXOdr(b);
    // The text is trimmed before the search, so a padded number still finds its order.
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("  00000012 ")), b);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("00000013")), nullptr);
    // Given an order instead of a text, the finder answers yes or no: is this very order in the
    // book?
    EXPECT_TRUE(sent.FindXOdr(a));
    sent.DelXOdr(a);
    EXPECT_FALSE(sent.FindXOdr(a));
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("00000011")), nullptr);
    // With a gone, b has moved down to index 0.
    EXPECT_EQ(sent.GetXOdr(0), b);
    sent.RemoveAt(0);
    EXPECT_EQ(sent.Count(), 0);
}

TEST_F(XOdrBooksTest, AcceptedBookFilesWithAccountAndPosition)
{
    TXOdr* o = Accepted(bsBuy, near, 2, "A0001");
    auto& ok = XOdrBooks().XOdrsOK;
    // The key is the account's branch followed by the acknowledgement number: "646" + "A0001".
    EXPECT_EQ(ok.FindXOdr(QStringLiteral("646A0001")), o);
    EXPECT_EQ(acc->OkXOdrs->Count(), 1);
    EXPECT_EQ(acc->QTOkXOdrs->Count(), 1);
    // Filing also ties the order to the account's position in its instrument, creating that
    // position when there is none yet.
    ASSERT_NE(o->XAccFtrOpt, nullptr);
    EXPECT_EQ(o->XAccFtrOpt->OkXOdrs.Count(), 1);
    EXPECT_EQ(acc->XAccFtrOpts->count(), 1);

    // The same key again changes nothing anywhere.
    ok.AddXOdr(o);
    EXPECT_EQ(ok.Count(), 1);
    EXPECT_EQ(acc->OkXOdrs->Count(), 1);
    EXPECT_EQ(o->XAccFtrOpt->OkXOdrs.Count(), 1);

    // A second order of the instrument shares the position.
    TXOdr* o2 = Accepted(bsSell, near, 1, "A0002");
    // The position belongs to account and instrument; the side plays no part, so a sell joins the
    // position of the earlier buy.
    EXPECT_EQ(o2->XAccFtrOpt, o->XAccFtrOpt);
    EXPECT_EQ(acc->XAccFtrOpts->count(), 1);

    // A spread order goes with the spread position, created on first use,
    // whose legs are the futures' positions.
    TXOdr* s = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000003"), acc, bsBuy, spread, 1,
                                            Px("30"), false, mtLimit, olROD));
    // The number has to be set before filing, because the book's key is built from it.
    s->SetAckNo(QStringLiteral("S0001"));
    ok.AddXOdr(s);
    ASSERT_NE(s->XAccDouble, nullptr);
    EXPECT_EQ(s->XAccFtrOpt, nullptr);
    EXPECT_EQ(acc->XAccDoubles->count(), 1);
    EXPECT_EQ(s->XAccDouble->OkXOdrs.Count(), 1);
    // The near leg's position already existed through o and is reused. The far leg had none, which
    // takes the account's list from one to two.
    EXPECT_EQ(s->XAccDouble->XAccFtrOpt1(), o->XAccFtrOpt);
    EXPECT_EQ(acc->XAccFtrOpts->count(), 2); // the far leg's position was added
}

TEST_F(XOdrBooksTest, AcceptedBookFindsByAckNoInKeyOrder)
{
    TXAcc* other = NewAccount("645", "7654321");
    TXOdr* a = Accepted(bsBuy, near, 1, "A0001");
    TXOdr* b = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000002"), other, bsBuy, near, 1,
                                            Px("1"), false, mtLimit, olROD));
    b->SetAckNo(QStringLiteral("A0001"));
    XOdrBooks().XOdrsOK.AddXOdr(b);
    // Both orders carry A0001, under the keys "645A0001" and "646A0001". The search by number
    // alone returns the first in key order, here b, although a was filed earlier.
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdrByAckNo(QStringLiteral("A0001")), b); // "645..." sorts first
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdrByAckNo(QStringLiteral("A0009")), nullptr);

    lates_Enabled = true;
    a->SetDNTrading(QStringLiteral("P"));
    // With the mark and the settlement date given as well, b is passed over despite its smaller
    // key, since the mark P was put on a.
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdrByAckNo(QStringLiteral("A0001"), QStringLiteral("P"), a->SettleDate()), a);
    // A mark that does not match gives null; the search does not fall back on the number alone.
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdrByAckNo(QStringLiteral("A0001"), QStringLiteral("X"), a->SettleDate()),
              nullptr);

    // Once the order that came first is removed, the next one under the same number has to
    // surface.
    XOdrBooks().XOdrsOK.DelXOdr(b);
    EXPECT_EQ(XOdrBooks().XOdrsOK.FindXOdrByAckNo(QStringLiteral("A0001")), a);
}

TEST_F(XOdrBooksTest, ClearGUID)
{
    TXOdr* a = Accepted(bsBuy, near, 1, "A0001");
    TXOdr* b = Accepted(bsBuy, near, 1, "A0002");
    TXOdr* c = Accepted(bsBuy, near, 1, "A0003");
    a->SetGUID(QStringLiteral("W1"));
    b->SetGUID(QStringLiteral("W1"));
    c->SetGUID(QStringLiteral("W2"));
    // With an argument, the orders carrying that value are cleared and W2 stays. The call without
    // an argument further down clears W2 too.
    XOdrBooks().XOdrsOK.ClearGUID(QStringLiteral("W1"));
    EXPECT_TRUE(a->GUID().isEmpty());
    EXPECT_TRUE(b->GUID().isEmpty());
    EXPECT_EQ(c->GUID(), QStringLiteral("W2"));
    XOdrBooks().XOdrsOK.ClearGUID();
    EXPECT_TRUE(c->GUID().isEmpty());
}

TEST_F(XOdrBooksTest, FailedBook)
{
    TXOdrsFail fail;
    TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000005"), acc, bsBuy, near, 1,
                                            Px("1"), false, mtLimit, olROD));
    o->CancelSent(EncodeDate(2024, 1, 5));
    fail.AddXOdr(o);
    // Filing an order as failed resets the cancel time set just before, so the order no longer
    // counts as having a cancel under way.
    EXPECT_EQ(o->CancelDelay().SentAt(), 0.0);
    EXPECT_EQ(fail.FindXOdr(o->KeyFail()), o);
    // The request number is the sequence number the order was created with.
    EXPECT_EQ(fail.FindXOdrBySourceReqNo(QStringLiteral("00000005")), o);
    EXPECT_EQ(fail.FindXOdrBySourceReqNo(QStringLiteral("00000006")), nullptr);
    // Unlike the display and accepted books, which ignore a repeat, this one throws. The count
    // afterwards shows that the refused call left the book as it was.
    EXPECT_THROW(fail.AddXOdr(o), EListDuplicate);
    EXPECT_EQ(fail.Count(), 1);
    // Filed after the first ask, and taken out.
    TXOdr* p = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000006"), acc, bsSell, near, 1,
                                            Px("1"), false, mtLimit, olROD));
    fail.AddXOdr(p);
    // The same number was asked for above and missed. That miss must not stick once an order with
    // the number is filed.
    EXPECT_EQ(fail.FindXOdrBySourceReqNo(QStringLiteral("00000006")), p);
    // Removal by index has to update the search by request number too, and leave the other order
    // findable.
    fail.RemoveAt(fail.IndexOfXOdr(p));
    EXPECT_EQ(fail.FindXOdrBySourceReqNo(QStringLiteral("00000006")), nullptr);
    EXPECT_EQ(fail.FindXOdrBySourceReqNo(QStringLiteral("00000005")), o);
}

TEST_F(XOdrBooksTest, ChangeBooks)
{
    TXOdr* a = Track(Plain("1", "A0001"));
    TXOdr* b = Track(Plain("2", "A0002"));
    TXOdrsChg chg;
    chg.AddXOdr(a, QStringLiteral("00000021"), QStringLiteral("0000"));
    EXPECT_TRUE(chg.FindXOdr(a));
    EXPECT_FALSE(chg.FindXOdr(b));
    // The key joins the sequence number and the second text: "00000021" + "0000".
    EXPECT_EQ(chg.Key(0), QStringLiteral("000000210000"));

    TXOdrsChgSent sent;
    sent.AddXOdr(a, QStringLiteral("00000021"), QStringLiteral("0002"));
    sent.AddXOdr(b, QStringLiteral("00000022"), QStringLiteral("0000"));
    // One order may stand in the book several times, as long as the keys differ.
    sent.AddXOdr(b, QStringLiteral("00000022"), QStringLiteral("0001"));
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("00000022")), b);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("00000023")), nullptr);
    EXPECT_EQ(sent.FindXOdrByAckNo(QStringLiteral("A0002"), QStringLiteral("0001")), b);
    // Both parts must belong to the same entry: A0001 was filed with "0002", while "0001" belongs
    // to an entry of b.
    EXPECT_EQ(sent.FindXOdrByAckNo(QStringLiteral("A0001"), QStringLiteral("0001")), nullptr);
    EXPECT_EQ(sent.FindXOdrIdx(b), 1);
    sent.DelXOdr(b);
    // One call takes out one entry, the first of that order, so three entries become two.
    EXPECT_EQ(sent.Count(), 2);
    EXPECT_EQ(sent.FindXOdrIdx(b), 1); // its second entry remains
    EXPECT_EQ(sent.FindXOdrIdx(Track(Plain("3"))), -1);

    TXOdrsChgPrice price;
    price.AddXOdr(a, QStringLiteral("00000031"), QStringLiteral("0"), QStringLiteral("R"), Px("16500.5"));
    // The price book's key is longer: "00000031" + "0" + "R" + "16500.5", with the price written
    // without trailing zeros.
    EXPECT_EQ(price.Key(0), QStringLiteral("000000310R16500.5"));
    TXOdrsChgPriceSent priceSent;
    priceSent.AddXOdr(a, QStringLiteral("00000031"), QStringLiteral("1"), QStringLiteral("I"), Px("0"));
    EXPECT_EQ(priceSent.Key(0), QStringLiteral("000000311I0"));
    EXPECT_EQ(priceSent.FindXOdr(QStringLiteral("00000031")), a);
    priceSent.DelXOdr(a);
    EXPECT_EQ(priceSent.Count(), 0);
}

// The change sent book finds by the first 8 characters of its keys, blind to
// case, the first in arrival order, however its entries came and went.
TEST_F(XOdrBooksTest, ChangeSentFindsTheFirstOfItsSequenceNumber)
{
    TXOdr* a = Track(Plain("1", "A0001"));
    TXOdr* b = Track(Plain("2", "A0002"));
    TXOdr* c = Track(Plain("3", "A0003"));
    TXOdrsChgSent sent;
    sent.AddXOdr(a, QStringLiteral("0000002a"), QStringLiteral("0000"));
    sent.AddXOdr(b, QStringLiteral("0000002A"), QStringLiteral("0001"));
    sent.AddXOdr(c, QStringLiteral("00000030"), QStringLiteral("0000"));
    // The keys of a and b differ in the case of one letter within the first 8 characters, so they
    // count as the same number and the earlier arrival wins.
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("0000002A")), a);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("0000002a  ")), a);
    sent.DelXOdr(a);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("0000002a")), b);
    sent.AddXOdr(a, QStringLiteral("0000002A"), QStringLiteral("0002"));
    // Filed again, a now stands behind b, so b keeps answering until it is removed.
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("0000002A")), b);
    sent.DelXOdr(b);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("0000002A")), a);
    // A shorter text starts any key it begins.
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("0000003")), c);
    EXPECT_EQ(sent.FindXOdr(QString()), c);
    // A key beyond ASCII is still found, and the others with it.
    TXOdr* d = Track(Plain("4", "A0004"));
    // The escape takes four hex digits, so the final 4 is a character of its own and the number is
    // 8 characters long. The search below uses the capital letter, so case folding must reach past
    // ASCII.
    sent.AddXOdr(d, QStringLiteral("000000\u00e94"), QStringLiteral("0000"));
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("000000\u00c94")), d);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("00000030")), c);
    sent.DelXOdr(d);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("000000\u00c94")), nullptr);
    EXPECT_EQ(sent.FindXOdr(QStringLiteral("00000030")), c);
}

TEST_F(XOdrBooksTest, NewSendQueue)
{
    TXOdr* a = Track(Plain("00000041"));
    TXOdr* b = Track(Plain("00000042"));
    TXOdrsNewSend sends;
    sends.AddSend(std::make_unique<TXOdrNewSend>(QStringLiteral("00000041"), QStringLiteral("0"), a, 0, Currency(),
                                                 QString(), QString(), false, QString()));
    EXPECT_TRUE(sends.FindXOdr(a));
    EXPECT_FALSE(sends.FindXOdr(b));
    // An entry's key is the sequence number it was built with.
    EXPECT_EQ(sends.key(0), QStringLiteral("00000041"));
    EXPECT_EQ(sends.GetSend(0)->Exectype(), QStringLiteral("0"));
    EXPECT_EQ(sends.GetSend(1), nullptr);
}

// Walking a sorted book by index forward and back stays in step.
TEST_F(XOdrBooksTest, IndexWalk)
{
    TXOdrsOK ok;
    for (int i = 0; i < 50; ++i) {
        TXOdr* o = Track(Plain("1"));
        // 37 and 50 share no factor, so the 50 numbers each come up once, in mixed order: 0, 37,
        // 24, 11 and so on. Padding to five digits makes text order equal number order.
        o->SetAckNo(QString::asprintf("%05d", (i * 37) % 50));
        ok.AddXOdr(o);
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ok.GetXOdr(i)->AckNo(), QString::asprintf("%05d", i));
    // Steps of three backward (49, 46, 43, down to 1) make the book move by more than one entry at
    // a time, against the direction of the first walk.
    for (int i = 49; i >= 0; i -= 3) EXPECT_EQ(ok.Key(i), QString::asprintf("%05d", i));
    ok.RemoveAt(10);
    // Removing 00010 moves 00011 to index 10. A walking position remembered from before the
    // removal would give the wrong entry here.
    EXPECT_EQ(ok.Key(10), QStringLiteral("00011"));
}

// An order whose acknowledgement number changed after filing leaves no trace
// in the finders once it is taken out.
TEST_F(XOdrBooksTest, RemovedOrderIsNotFoundByItsOldNumber)
{
    TXOdrsOK ok;
    TXOdr* o = Track(Plain("1", "A0001"));
    ok.AddXOdr(o);
    o->SetAckNo(QStringLiteral("A0002"));
    // The order now carries another number than the one it was filed under, so removal cannot
    // depend on the current number alone.
    ok.DelXOdr(o);
    EXPECT_EQ(ok.Count(), 0);
    EXPECT_EQ(ok.FindXOdrByAckNo(QStringLiteral("A0001")), nullptr);
    EXPECT_EQ(ok.FindXOdrByAckNo(QStringLiteral("A0002")), nullptr);
}

// Orders of three branches under one acknowledgement number: whichever goes,
// the others are still found in key order.
TEST_F(XOdrBooksTest, SharedAckNoOutlivesEachRemoval)
{
    const char* const branches[] = {"647", "645", "646"};
    // Each row lists the indexes in order of removal. The rows begin with the largest, the
    // smallest and the middle branch in turn.
    const int orders[][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
    for (const auto& removal : orders) {
        TXOdrsOK ok;
        TXOdr* o[3];
        for (int i = 0; i < 3; ++i) {
            o[i] = Track(Plain("1", "A0001"));
            // The branch is part of the key, so the account must be set before filing.
            o[i]->SetXAcc(NewAccount(branches[i], "1234567"));
            ok.AddXOdr(o[i]);
            // Asked between filings: the orders filed later are found too.
            if (i == 0) {
                EXPECT_EQ(ok.FindXOdrByAckNo(QStringLiteral("A0001")), o[0]);
            }
        }
        EXPECT_EQ(ok.FindXOdrByAckNo(QStringLiteral("A0001")), o[1]);
        ASSERT_EQ(ok.Count(), 3);
        for (int step = 0; step < 3; ++step) {
            ok.DelXOdr(o[removal[step]]);
            // The smallest branch among those left.
            TXOdr* want = nullptr;
            // Indexes 1, 2, 0 are the branches in ascending order, and the first not yet removed
            // is expected. With removals 1, 0, 2, the first step leaves 0 and 2 and expects o[2]
            // (646); after the last step nothing is left and null is expected.
            for (int i : {1, 2, 0})
                if (want == nullptr && std::find(removal + step + 1, removal + 3, i) != removal + 3) want = o[i];
            EXPECT_EQ(ok.FindXOdrByAckNo(QStringLiteral("A0001")), want) << removal[0] << removal[1] << step;
        }
    }
}

TEST_F(XOdrBooksTest, DisplayBookSameSecondBurstListsNewestFirst)
{
    constexpr int kBurst = 30000;
    TXOdrsDisp disp;
    const TDateTime day = EncodeDate(2024, 1, 5);
    std::vector<TXOdr*> odrs;
    std::vector<int> secs;
    for (int i = 0; i < kBurst; ++i) {
        // Most orders fall in second 10. Those with i % 97 == 5 (5, 102, ...) carry second 9 and
        // must go in ahead of what is already filed; the last three carry second 11 and end the
        // list.
        const int sec = i % 97 == 5 ? 9 : i >= kBurst - 3 ? 11 : 10;
        odrs.push_back(Track(Plain("1", "", day + EncodeTime(9, 0, sec, 0))));
        secs.push_back(sec);
        disp.AddXOdr(odrs.back());
    }
    std::vector<int> expected(kBurst);
    for (int i = 0; i < kBurst; ++i) expected[i] = i;
    // Earlier second first, then the later filing first: the list opens with order 29978, the last
    // of second 9, and ends with 29997.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return secs[a] != secs[b] ? secs[a] < secs[b] : a > b; });
    ASSERT_EQ(disp.Count(), kBurst);
    // ASSERT stops at the first mismatch; one misplaced entry could otherwise report thousands of
    // failures.
    for (qsizetype i = 0; i < disp.Count(); ++i) ASSERT_EQ(disp.GetXOdr(i), odrs[expected[i]]) << i;
}
