/*
 * Creates orders through the TXOdr factory functions or by default construction, then checks their
 * starting values and the rules of their setters. The factories differ in how they read open
 * codes, fill in sub-account data and choose the order kind, so the first tests go through them
 * one after another. Later tests write ack no, session, status and quantities and watch the keys,
 * the permission to cancel, the account's position and the change event follow. Some results also
 * depend on global state: lates_Enabled, QTDTime and the program clock.
 */
#include "tests/support/model/test_XOdrFixture.h"

namespace {
// The value is 10:00 on 5 January 2024. Times are counted in days, so the tests shift it by
// fractions: 3.0 / 86400 is three seconds.
const TDateTime Noon = EncodeDate(2024, 1, 5) + EncodeTime(10, 0, 0, 0);
} // namespace

using XOdr = XOdrWorld;

TEST_F(XOdr, NewOrderStartsEmptyAndUnaccepted)
{
    // Holds the clock still, so that both time stamps of the order can be compared exactly.
    auto clock = ScopedClock::atUtc8(Noon);
    // This factory copies the three sub-account fields from the account when the order is made, so
    // they have to be set before the call.
    acc->groups = QStringLiteral("G1");
    acc->subacct = QStringLiteral("S1");
    acc->trader = QStringLiteral("T1");
    TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000007"), acc, bsSell, near, 3,
                                            Px("16500.5"), true, mtLimit, olIOC));
    EXPECT_EQ(o->XOdrType(), xotF);
    EXPECT_EQ(o->Status(), osNew);
    // Nothing counts as open on a new order, although Qty is 3.
    EXPECT_EQ(o->QtyXLeft(), 0);
    EXPECT_EQ(o->OrdSource(), 0);
    EXPECT_EQ(o->Source(), AP_ID);
    EXPECT_TRUE(o->ErrCode().isEmpty());
    EXPECT_EQ(o->Id(), QStringLiteral("FITX"));
    EXPECT_EQ(o->OdrSeqNo(), QStringLiteral("00000007"));
    EXPECT_EQ(o->Qty(), 3);
    EXPECT_EQ(o->Price(), Px("16500.5"));
    EXPECT_EQ(o->OdrLimit_Str(), QStringLiteral("IOC"));
    EXPECT_TRUE(o->FtrDayTrade());
    EXPECT_EQ(o->OdrTime(), Noon);
    EXPECT_EQ(o->Ctime, Noon);
    EXPECT_EQ(o->Groups, QStringLiteral("G1"));
    EXPECT_EQ(o->Subacct, QStringLiteral("S1"));
    EXPECT_EQ(o->Trader, QStringLiteral("T1"));
    EXPECT_FALSE(o->IsOCO);
    EXPECT_FALSE(o->OnXOdrChange());
    EXPECT_NE(o->XMats, nullptr);
    EXPECT_NE(o->XChgs, nullptr);
}

// A null account is allowed: the sub-account fields stay empty and no position is filed under the
// fixture's account. OC is ocAuto with no text here, while code 0 in the table further down gives
// the same value with a text.
TEST_F(XOdr, WithoutAccountNoSubAccountAndNoPosition)
{
    TXOdr* o =
        Track(TXOdr::CreateNewOptOdr(QStringLiteral("00000001"), nullptr, bsBuy, opt, 1, Px("50"), olROD, mtLimit));
    EXPECT_TRUE(o->Groups.isEmpty());
    EXPECT_TRUE(o->Subacct.isEmpty());
    EXPECT_TRUE(o->Trader.isEmpty());
    EXPECT_EQ(o->OC(), ocAuto);
    EXPECT_TRUE(o->OC_Str().isEmpty());
    EXPECT_EQ(acc->XAccFtrOpts->count(), 0);
}

// One factory makes both single and spread orders; the instrument passed in decides between xotF
// and xotF2.
TEST_F(XOdr, SpreadFutureGivesSpreadKind)
{
    TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), acc, bsBuy, spread, 1,
                                            Px("50"), false, mtLimit, olROD));
    EXPECT_EQ(o->XOdrType(), xotF2);
    EXPECT_EQ(o->YYYYMM(), QStringLiteral("2403/2406"));
}

// The text follows the code, not the OC value: 1 and 9 both give ocO, but 1 has a text and 9 has
// none. The code itself is kept as given, known or not.
TEST_F(XOdr, OpenCodeRule)
{
    struct Case {
        const char* code;
        TOC oc;
        const char* text;
    } cases[] = {
        {"0", ocAuto, "自動"}, {"1", ocO, "新倉"}, {"2", ocC, "平倉"}, {"3", ocT, "當沖"},
        {"7", oc7, "代沖銷"},  {"", ocO, ""},      {"9", ocO, ""},
    };
    for (const Case& c : cases) {
        TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QString::fromUtf8(c.code), QStringLiteral("00000001"), acc, bsBuy, near,
                                                1, Px("1"), false, mtLimit, olROD));
        EXPECT_EQ(o->OC(), c.oc) << c.code;
        EXPECT_EQ(o->OC_Str(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(o->OpenCode(), QString::fromUtf8(c.code));
    }
}

// This factory reads the same digits differently from the one above: 0 is ocO here and ocAuto
// there, 1 is ocC here and ocO there. An unknown letter falls back to ocAuto, where an unknown
// code above falls back to ocO. The two tables must not be merged.
TEST_F(XOdr, LetterRuleTakesSubAccountFromAccount)
{
    struct Case {
        const char* letter;
        TOC oc;
    } cases[] = {
        {"0", ocO}, {"O", ocO}, {"1", ocC}, {"C", ocC}, {"2", ocT}, {"D", ocT}, {"7", oc7}, {"X", ocAuto},
    };
    acc->groups = QStringLiteral("AG");
    for (const Case& c : cases) {
        // The first three arguments do not reach the order: Groups becomes the account's AG
        // instead of ArgG, and Subacct stays empty although ArgS was passed.
        TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("ArgG"), QStringLiteral("ArgS"), QStringLiteral("ArgT"),
                                                QStringLiteral("00000001"), QStringLiteral("B0001"),
                                                QString::fromLatin1(c.letter), acc, bsSell, near, 1, Px("1"), false,
                                                mtLimit, olROD));
        EXPECT_EQ(o->OC(), c.oc) << c.letter;
        EXPECT_EQ(o->Groups, QStringLiteral("AG"));
        EXPECT_TRUE(o->Subacct.isEmpty());
        EXPECT_EQ(o->AckNo(), QStringLiteral("B0001"));
        EXPECT_EQ(o->BS1(), bsSell);
    }
}

// Buying the spread sells the near leg and buys the far one, so BS1 is the opposite of BS and BS2
// equals it.
TEST_F(XOdr, SpreadOrderSidesAndId)
{
    TXOdr* o = Track(TXOdr::CreateNewFtr2Odr(
        QString(), QString(), QString(), QStringLiteral("00000001"), QStringLiteral("C0001"), QStringLiteral("O"), acc,
        QStringLiteral("TXFC4/F4"), bsBuy, near, far, 1, Px("30"), olROD, false, mtLimit));
    EXPECT_EQ(o->XOdrType(), xotF2);
    EXPECT_EQ(o->BS(), bsBuy);
    EXPECT_EQ(o->BS1(), bsSell);
    EXPECT_EQ(o->BS2(), bsBuy);
    EXPECT_EQ(o->BS1Str(), QStringLiteral("S"));
    EXPECT_EQ(o->BS2CStr(), QStringLiteral("買"));
    EXPECT_EQ(o->Id(), QStringLiteral("TXFC4/F4"));
    // Quote has to be cast down before the legs can be read; the assertion after it stops the test
    // before a null pointer is used.
    auto* inst = dynamic_cast<TFtr*>(o->Quote());
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(inst->isFtr2);
    EXPECT_EQ(inst->FtrA, near);
    EXPECT_EQ(inst->FtrB, far);
    EXPECT_EQ(o->YYYYMM(), QStringLiteral("2403/2406"));
    // A second order of the same legs finds the filed spread.
    TXOdr* o2 = Track(TXOdr::CreateNewFtr2Odr(
        QString(), QString(), QString(), QStringLiteral("00000002"), QStringLiteral("C0002"), QStringLiteral("O"), acc,
        QStringLiteral("TXFC4/F4"), bsSell, near, far, 1, Px("30"), olROD, false, mtLimit));
    EXPECT_EQ(o2->Quote(), o->Quote());
}

TEST_F(XOdr, OptionTexts)
{
    // For a two-leg option the texts hold one line per leg, joined with CR LF, in leg order. A
    // spread future joins its months with a slash instead.
    TXOdr* o = Track(TXOdr::CreateNewOpt2Odr(QStringLiteral("00000001"), acc, QStringLiteral("TXO16500C4/16600O4"),
                                             bsBuy, bsBuy, bsSell, opt, opt2, 1, Px("10"), olROD, mtMktPrice));
    EXPECT_EQ(o->XOdrType(), xotO2);
    EXPECT_EQ(o->MktPriceType(), mtLimit); // this form keeps the limit price type
    EXPECT_EQ(o->CP(), cpCall);
    EXPECT_EQ(o->CP2(), cpPut);
    EXPECT_EQ(o->CP_Str(), QStringLiteral("C\r\nP"));
    EXPECT_EQ(o->YYYYMM(), QStringLiteral("202403\r\n202403"));
    EXPECT_EQ(o->SPriceStr(), opt->SPriceStr() + QStringLiteral("\r\n") + opt2->SPriceStr());

    TXOdr* f = Track(
        TXOdr::CreateNewFtrMOdr(QStringLiteral("00000002"), acc, near, Px("99"), 2, Px("101"), 3, QStringLiteral("R")));
    // An order on a future answers F and cpFtr, so callers need no check of the order kind before
    // asking.
    EXPECT_EQ(f->CP_Str(), QStringLiteral("F"));
    EXPECT_EQ(f->CP(), cpFtr);
    EXPECT_TRUE(f->SPriceStr().isEmpty());
}

// The first price and quantity go into Price and Qty, the second pair into SPrice and SQty. An
// unknown limit text gets the same olIOC as Q, but its OdrLimit_Str is empty.
TEST_F(XOdr, QuoteOrders)
{
    struct Case {
        const char* limit;
        TOdrLimit odrLimit;
        const char* text;
    } cases[] = {
        {"Q", olIOC, "Q"},
        {"R", olROD, "R"},
        {"X", olIOC, ""},
    };
    acc->groups = QStringLiteral("G");
    for (const Case& c : cases) {
        TXOdr* o = Track(TXOdr::CreateNewOptMOdr(QStringLiteral("00000001"), acc, opt, Px("10"), 2, Px("11"), 3,
                                                 QString::fromLatin1(c.limit)));
        EXPECT_EQ(o->XOdrType(), xotM);
        EXPECT_EQ(o->OdrLimit(), c.odrLimit) << c.limit;
        EXPECT_EQ(o->OdrLimit_Str(), QString::fromLatin1(c.text)) << c.limit;
        EXPECT_EQ(o->Price(), Px("10"));
        EXPECT_EQ(o->Qty(), 2);
        EXPECT_EQ(o->SPrice(), Px("11"));
        EXPECT_EQ(o->SQty(), 3);
        EXPECT_EQ(o->SQtyLeft(), 0);
        EXPECT_TRUE(o->Groups.isEmpty()); // quotes copy no sub-account data
    }
}

// KeyOK is the branch and the ack no. KeyFail does without the ack no: branch 6460, account
// 1234567, AP_ID, sequence number, instrument id and side letter.
TEST_F(XOdr, KeysWithAndWithoutNightSession)
{
    acc->BranchID = QStringLiteral("6460");
    TXOdr* o = Track(TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("00000009"), acc, bsBuy, near, 1,
                                            Px("1"), false, mtLimit, olROD));
    o->SetAckNo(QStringLiteral("A1234"));
    o->SetDNTrading(QString()); // "C"
    o->SetSettleDate(QStringLiteral("20240105"));
    EXPECT_EQ(o->KeyOK(), QStringLiteral("6460A1234"));
    EXPECT_EQ(o->KeyFail(), QStringLiteral("64601234567") + AP_ID + QStringLiteral("00000009FITXB"));
    // Keys are worked out on each call, so the same order now answers with session and settle date
    // added. A key stored before the switch changed would no longer match.
    lates_Enabled = true;
    EXPECT_EQ(o->KeyOK(), QStringLiteral("6460A1234C20240105"));
    EXPECT_EQ(o->KeyFail(), QStringLiteral("64601234567") + AP_ID + QStringLiteral("00000009FITXBC20240105"));
}

// An ordinary ack no is 5 characters wide: A12 gets two blanks, A123456 loses its last two
// characters. With isEx set the text is kept whole, so the flag has to be set before the ack no is
// written.
TEST_F(XOdr, AckNoWriter)
{
    TXOdr* o = Track(std::make_unique<TXOdr>());
    o->SetAckNo(QStringLiteral("A12"));
    EXPECT_EQ(o->AckNo(), QStringLiteral("A12  "));
    o->SetAckNo(QStringLiteral("A123456"));
    EXPECT_EQ(o->AckNo(), QStringLiteral("A1234"));
    o->isEx = true;
    o->SetAckNo(QStringLiteral("FX-000123"));
    EXPECT_EQ(o->AckNo(), QStringLiteral("FX-000123"));
}

// The session is a single character: P1 is cut to P, and 1 is turned into R.
TEST_F(XOdr, SessionWriters)
{
    TXOdr* o = Track(std::make_unique<TXOdr>());
    o->SetDNTrading(QStringLiteral("P1"));
    EXPECT_EQ(o->DNTrading(), QStringLiteral("P"));
    EXPECT_EQ(o->DNTradingName(), QStringLiteral("盤後"));
    o->SetDNTrading(QStringLiteral("1"));
    EXPECT_EQ(o->DNTrading(), QStringLiteral("R")); // edition 1
    EXPECT_EQ(o->DNTradingName(), QStringLiteral("一般"));
    o->SetSettleDate(QStringLiteral("20240105"));
    EXPECT_EQ(o->SettleDate(), QStringLiteral("20240105"));
}

TEST_F(XOdr, CancelDelay)
{
    // The wait after a cancel is 5 seconds here. Three seconds after CancelSent the order's state
    // still allows a cancel, which is what QTCanCancel reports, but CanCancel also looks at the
    // wait and says no; at six seconds it says yes.
    QTDTime = 5;
    TXOdr* o = Accepted(bsBuy, near, 2, "A0001");
    {
        auto clock = ScopedClock::atUtc8(Noon + 3.0 / 86400);
        o->CancelSent(Noon);
        EXPECT_TRUE(o->QTCanCancel());
        EXPECT_FALSE(o->CanCancel());
    }
    {
        auto clock = ScopedClock::atUtc8(Noon + 6.0 / 86400);
        EXPECT_TRUE(o->CanCancel());
    }
    // Ends the wait, which leaves the status to decide; osErrCanForce and osErr then both refuse.
    o->StopCancelWait();
    EXPECT_TRUE(o->CanCancel());
    o->SetStatus(osErrCanForce);
    EXPECT_FALSE(o->QTCanCancel());
    o->SetStatus(osErr);
    EXPECT_FALSE(o->CanCancel());
}

// A quote can be cancelled while either side has something left. Here the first side is at 0 and
// one lot on the second is enough.
TEST_F(XOdr, QuoteCancellableWhileEitherSideWorks)
{
    TXOdr* o = Track(
        TXOdr::CreateNewFtrMOdr(QStringLiteral("00000001"), acc, near, Px("99"), 1, Px("101"), 1, QStringLiteral("Q")));
    o->SetStatus(osOK);
    o->SetQtyXLeft(0);
    o->SetSQtyLeft(1);
    EXPECT_TRUE(o->QTCanCancel());
    o->SetSQtyLeft(0);
    EXPECT_FALSE(o->QTCanCancel());
}

// 1 and 17 have names; 0, 18 and -1 lie outside them and give an empty text.
TEST_F(XOdr, OrderSourceNames)
{
    TXOdr* o = Track(std::make_unique<TXOdr>());
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {0, ""}, {1, "下單匣"}, {6, "閃電觸價"}, {13, "多次IOC"}, {17, "暫存單2"}, {18, ""}, {-1, ""},
    };
    for (const Case& c : cases) {
        o->SetOrdSource(c.n);
        EXPECT_EQ(o->XOrdSourceStr(), QString::fromUtf8(c.text)) << c.n;
    }
}

// A status write brings the position up to date first and calls the event afterwards, so the
// handler already sees Buying at 1 instead of 4. Swapping the two steps would show handlers the
// old position.
TEST_F(XOdr, StatusWriteUpdatesPositionThenTells)
{
    TXOdr* o = Accepted(bsBuy, near, 4, "A0001");
    TXAccFtrOpt* pos = acc->XAccFtrOpts->FindXAccFtrOpt(near);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(o->XAccFtrOpt, pos);
    EXPECT_EQ(pos->Buying, 4);
    int calls = 0;
    // -1 cannot pass for a quantity, so a handler that did not run is noticed.
    int buyingSeen = -1;
    o->SetOnXOdrChange([&](TXOdr* sender, TOrderEventKind kind) {
        ++calls;
        EXPECT_EQ(sender, o);
        EXPECT_EQ(kind, TOrderEventKind::StatusChanged);
        buyingSeen = pos->Buying;
    });
    o->SetQtyXLeft(1);
    o->SetStatus(osOK); // the same value still tells
    // One call after two writes: changing the open quantity alone does not raise the event.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buyingSeen, 1);
}

// The time runs from OdrTime to the clock, or to the change that took both sides to 0. An order of
// 09:50 seen at 10:00 gives 10 minutes; once a cancel at 09:55 is recorded, it gives 5.
TEST_F(XOdr, EffectiveQuoteTime)
{
    auto clock = ScopedClock::atUtc8(Noon);
    TXOdr* o = Track(
        TXOdr::CreateNewFtrMOdr(QStringLiteral("00000001"), acc, near, Px("99"), 1, Px("101"), 1, QStringLiteral("Q")));
    o->SetOdrTime(Noon - EncodeTime(0, 10, 0, 0));
    EXPECT_NEAR(o->EftFtrMQuoteTime(), EncodeTime(0, 10, 0, 0), 1e-9);
    o->XChgs->AddXChg(std::make_unique<TXChg>(o, Noon - EncodeTime(0, 5, 0, 0), 1, 0, 1, 0));
    EXPECT_NEAR(o->EftFtrMQuoteTime(), EncodeTime(0, 5, 0, 0), 1e-9);
    o->SetOdrTime(Noon - 1.0); // a day ago: capped
    // From 10:00 the day before to the cancel at 09:55 is 23:55, held to 13:45. The tolerance is
    // in days as well; 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(o->EftFtrMQuoteTime(), EncodeTime(13, 45, 0, 0), 1e-9);
    TXOdr* opts = Track(
        TXOdr::CreateNewOptMOdr(QStringLiteral("00000002"), acc, opt, Px("1"), 1, Px("2"), 1, QStringLiteral("Q")));
    // Quotes on options are not timed and give 0.
    EXPECT_EQ(opts->EftFtrMQuoteTime(), 0.0);
}

// The factory sets isEx itself, so the ack no written below is not cut to 5 characters. Its key in
// the account's list is the bare ack no even with lates_Enabled on, where a domestic order gets
// settle date and session added.
TEST_F(XOdr, ForeignFutureOrderTakesProgramClock)
{
    auto clock = ScopedClock::atUtc8(Noon);
    TExFtr* ex = Keep(std::make_unique<TExFtr>(QStringLiteral("CMEES"), QStringLiteral("202603")));
    TXOdr* o = Track(TXOdr::CreateNewExFtrOdr(QStringLiteral("1"), QStringLiteral("00000001"), acc, bsBuy, ex, 2,
                                              Px("4012.25"), Px("4000"), false, mtLossLimit, olROD));
    EXPECT_EQ(o->XOdrType(), xotExF);
    EXPECT_TRUE(o->isEx);
    EXPECT_FALSE(o->KeyPass);
    EXPECT_EQ(o->Ctime, Noon);
    EXPECT_EQ(o->OdrTime(), Noon);
    EXPECT_EQ(o->Price(), Px("4012.25"));
    EXPECT_EQ(o->Price2(), Px("4000"));
    EXPECT_EQ(o->MktPriceType(), mtLossLimit);
    EXPECT_EQ(o->Id(), QStringLiteral("CMEES"));
    EXPECT_EQ(o->YYYYMM(), QStringLiteral("202603"));
    EXPECT_EQ(o->PosInstrument(), ex);
    o->SetAckNo(QStringLiteral("FX0000123"));
    EXPECT_EQ(o->AckNo(), QStringLiteral("FX0000123")); // kept whole
    lates_Enabled = true;
    EXPECT_EQ(TXAccOkOdrs::KeyOf(o), QStringLiteral("FX0000123"));
}

// The fields few orders carry read empty until written, keep what is written
// and read empty again once the empty value is written, one field at a time.
TEST_F(XOdr, RarelySetFieldsKeepWhatIsWritten)
{
    // Each field as a writer (true: a value, false: the empty value) and a
    // test of emptiness.
    auto text = [](void (TXOdr::*set)(const QString&), const QString& (TXOdr::*get)() const) {
        // std::function hides the member pointers' types, so text, number, price and event fields
        // fit into one table.
        return std::make_pair(
            std::function<void(TXOdr&, bool)>(
                [set](TXOdr& o, bool v) { (o.*set)(v ? QStringLiteral("W1") : QString()); }),
            std::function<bool(const TXOdr&)>([get](const TXOdr& o) { return (o.*get)().isEmpty(); }));
    };
    auto number = [](void (TXOdr::*set)(int), int (TXOdr::*get)() const) {
        return std::make_pair(std::function<void(TXOdr&, bool)>([set](TXOdr& o, bool v) { (o.*set)(v ? 7 : 0); }),
                              std::function<bool(const TXOdr&)>([get](const TXOdr& o) { return (o.*get)() == 0; }));
    };
    auto price = [](void (TXOdr::*set)(Currency), Currency (TXOdr::*get)() const) {
        return std::make_pair(
            std::function<void(TXOdr&, bool)>([set](TXOdr& o, bool v) { (o.*set)(v ? Currency(12) : Currency()); }),
            std::function<bool(const TXOdr&)>([get](const TXOdr& o) { return (o.*get)() == Currency(); }));
    };
    const std::pair<const char*, std::pair<std::function<void(TXOdr&, bool)>, std::function<bool(const TXOdr&)>>>
        fields[] = {
            {"OpenCode", text(&TXOdr::SetOpenCode, &TXOdr::OpenCode)},
            {"Ordsqno", text(&TXOdr::SetOrdsqno, &TXOdr::Ordsqno)},
            {"GUID", text(&TXOdr::SetGUID, &TXOdr::GUID)},
            {"xGUID", text(&TXOdr::SetxGUID, &TXOdr::xGUID)},
            {"SQty", number(&TXOdr::SetSQty, &TXOdr::SQty)},
            {"SQtyCanceled", number(&TXOdr::SetSQtyCanceled, &TXOdr::SQtyCanceled)},
            {"SQtyDealed", number(&TXOdr::SetSQtyDealed, &TXOdr::SQtyDealed)},
            {"SQtyLeft", number(&TXOdr::SetSQtyLeft, &TXOdr::SQtyLeft)},
            {"BPrice", price(&TXOdr::SetBPrice, &TXOdr::BPrice)},
            {"SPrice", price(&TXOdr::SetSPrice, &TXOdr::SPrice)},
            {"Price2", price(&TXOdr::SetPrice2, &TXOdr::Price2)},
            {"OnXOdrChange",
             {[](TXOdr& o, bool v) {
                  // nullptr is the empty value of the event. The handler does nothing, since the
                  // test looks at its presence alone.
                  o.SetOnXOdrChange(v ? TXOdrChangeEvent([](TXOdr*, TOrderEventKind) {}) : nullptr);
              },
              [](const TXOdr& o) { return !o.OnXOdrChange(); }}},
        };
    for (const auto& [name, f] : fields) {
        // A fresh order for each field, so a value left over from one row cannot affect the next.
        TXOdr o;
        EXPECT_TRUE(f.second(o)) << name;
        // Writing the empty value to an untouched field must not make it look set.
        f.first(o, false);
        EXPECT_TRUE(f.second(o)) << name;
        f.first(o, true);
        EXPECT_FALSE(f.second(o)) << name;
        for (const auto& [other, g] : fields) {
            // This compares addresses, not texts. Both names come from the same array, so the row
            // under test has equal pointers and is skipped; the other eleven fields must still
            // read empty, which shows that no two fields share storage.
            if (other != name) {
                EXPECT_TRUE(g.second(o)) << name << " wrote " << other;
            }
        }
        // Clearing after a real value is a separate path from clearing an untouched field, so it
        // is checked again.
        f.first(o, false);
        EXPECT_TRUE(f.second(o)) << name;
    }
}
