/*
 * Checks how account lists file, find and refuse accounts, and how single accounts and order types
 * hold their fields. Each list test creates its accounts first, adds them by pointer, then
 * compares the pointers that lookups return, so the outcome shows which account won and not merely
 * that one was found. The list constructor's flag chooses sorted or added order, which decides the
 * winner wherever a finder keeps the last match. Some lookups also depend on the global
 * Product_NO. The closing tests cover default values, name handling and the built-in order types.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "model/trading/AccDefs.h"
#include "model/core/ProgramState.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

namespace {

// Owns the accounts that the list tests pass around as raw pointers. Declare it before the list,
// so that the accounts outlive the list. A duplicate for TXAccList must not come from here:
// AddXAcc frees a refused account, and the unique_ptr would free it a second time.
struct Accounts {
    std::vector<std::unique_ptr<TAcc>> accs;
    std::vector<std::unique_ptr<TXAcc>> xaccs;

    TAcc* Acc(const QString& company, const QString& branch, const QString& accNo)
    {
        auto a = std::make_unique<TAcc>();
        a->CompanyID = company;
        a->BranchID = branch;
        a->AccNo = accNo;
        // The short number is filled in by hand because the six-digit finders work from it:
        // "1234567" gives "123456".
        a->AccNo6 = accNo.left(6);
        accs.push_back(std::move(a));
        // Growing the vector moves the owning pointers and not the accounts, so addresses handed
        // out earlier stay valid.
        return accs.back().get();
    }
    TXAcc* XAcc(const QString& branch, const QString& accNo)
    {
        auto a = std::make_unique<TXAcc>();
        a->BranchID = branch;
        a->AccNo = accNo;
        a->AccNo6 = accNo.left(6);
        xaccs.push_back(std::move(a));
        return xaccs.back().get();
    }
};

} // namespace

TEST(AccList, FindAccNeedsAThreeCharacterBranch)
{
    Accounts a;
    TAccList list(true);
    TAcc* acc = a.Acc("9A00", "9A9", "0012345");
    list.AddAcc(acc);
    // The branch must match exactly: one character short, a trailing blank, an empty text and a
    // different letter case all miss.
    struct {
        const char* branch;
        bool found;
    } cases[] = {
        {"9A9", true}, {"9A", false}, {"9A9 ", false}, {"", false}, {"9a9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(list.FindAcc(c.branch, "0012345") != nullptr, c.found) << c.branch;
    // "9A" + "90012345" is the same key text, but a two-character branch never matches.
    EXPECT_EQ(list.FindAcc("9A", "90012345"), nullptr);
}

TEST(AccList, FirstAccountUnderAKeyStaysInListAndSideIndex)
{
    Accounts a;
    TAccList list(true);
    TAcc* first = a.Acc("9A00", "9A9", "1234567");
    TAcc* again = a.Acc("9A00", "9A9", "1234567");
    // Shares only the first six digits with the others, so it gets its own full key but competes
    // for the same six-digit entry.
    TAcc* sameSix = a.Acc("9A00", "9A9", "1234568");
    list.AddAcc(first);
    list.AddAcc(again);
    list.AddAcc(sameSix);
    // Three adds leave two accounts, because the second carries the same branch and number as the
    // first.
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.FindAcc("9A9", "1234567"), first);
    EXPECT_EQ(list.FindAccNo6("123456"), first);
    // With two accounts the valid indexes are 0 and 1; one past the end and a negative index both
    // give null.
    EXPECT_EQ(list.GetAcc(2), nullptr);
    EXPECT_EQ(list.GetAcc(-1), nullptr);
}

TEST(AccList, FindAccNo7ByEdition)
{
    Accounts a;
    TAccList list(true);
    TAcc* x = a.Acc("9A00", "9A9", "1234567");
    TAcc* y = a.Acc("9A00", "9A8", "1234569");
    list.AddAcc(x);
    list.AddAcc(y);
    EXPECT_EQ(list.FindAccNo7("123456"), nullptr); // six characters
    EXPECT_EQ(list.FindAccNo7("1234569"), x);      // through the first six: the first added
    {
        // The edition is a global, so the change is held in its own block. The checks above need
        // an edition other than 98, since 98 compares the whole number and would return y for
        // "1234569".
        ScopedProgramState state;
        Product_NO = 98;
        EXPECT_EQ(list.FindAccNo7("1234569"), y); // whole number only
        EXPECT_EQ(list.FindAccNo7("1234560"), nullptr);
        EXPECT_EQ(list.FindAccNo7("123456"), nullptr);
    }
}

TEST(AccList, ScanningFindersKeepTheLastInListOrder)
{
    // Edition 98 FindAccNo7 and FindAcc01 return the last match in list order;
    // in a sorted list that is the greatest key, whatever order they came in.
    for (bool reversed : {false, true}) {
        Accounts a;
        TAccList list(true);
        // Same number under two branches: "9A1" sorts before "9A5", so high is last in the sorted
        // list in both passes.
        TAcc* low = a.Acc("9A00", "9A1", "7777777");
        TAcc* high = a.Acc("9A00", "9A5", "7777777");
        if (reversed) {
            list.AddAcc(high);
            list.AddAcc(low);
        } else {
            list.AddAcc(low);
            list.AddAcc(high);
        }
        EXPECT_EQ(list.FindAcc01("9A00", "7777777"), high) << reversed;
        ScopedProgramState state;
        Product_NO = 98;
        EXPECT_EQ(list.FindAccNo7("7777777"), high) << reversed;
    }
    // Unsorted: the last added.
    Accounts a;
    TAccList list(false);
    TAcc* p = a.Acc("9A00", "9A5", "7777777");
    // Has the lower branch but is added last, so a result of q shows that an unsorted list goes by
    // arrival and not by key.
    TAcc* q = a.Acc("9A00", "9A1", "7777777");
    list.AddAcc(p);
    list.AddAcc(q);
    EXPECT_EQ(list.FindAcc01("9A00", "7777777"), q);
    // "9A0" + "07777777" and "9A00" + "7777777" join to the same text, so a finder comparing
    // joined keys would wrongly hit here.
    EXPECT_EQ(list.FindAcc01("9A0", "07777777"), nullptr); // values must match exactly, not joined
}

TEST(XAccList, FindAccNo6ReturnsTheLastInListOrder)
{
    for (bool reversed : {false, true}) {
        Accounts a;
        TXAccList list(true);
        TXAcc* low = a.XAcc("F01", "1234561");
        TXAcc* high = a.XAcc("F01", "1234562");
        if (reversed) {
            list.AddXAcc(high);
            list.AddXAcc(low);
        } else {
            list.AddXAcc(low);
            list.AddXAcc(high);
        }
        EXPECT_EQ(list.FindAccNo6("123456"), high) << reversed;
        // No account has this number. It is cut to "123456" and then follows the six-digit rule,
        // while the bare six characters below are refused.
        EXPECT_EQ(list.FindAccNo7("1234560"), high) << reversed;
        EXPECT_EQ(list.FindAccNo7("123456"), nullptr);
    }
}

TEST(XAccList, SubAccountIsFoundByParentAndSuffix)
{
    Accounts a;
    TXAccList list(true);
    // The stored number of a sub-account is the parent number with the suffix attached, "1234567"
    // + "AB"; GetSuperAcc takes the suffix off again.
    TXAcc* sub = a.XAcc("F01", "1234567AB");
    sub->subacct = "AB";
    TXAcc* plain = a.XAcc("F01", "1234567");
    list.AddXAcc(sub);
    list.AddXAcc(plain);
    EXPECT_EQ(list.FindXAcc("F01", "1234567", "AB"), sub);
    // Without a suffix the search must give the plain account, although the sub-account has the
    // same parent number.
    EXPECT_EQ(list.FindXAcc("F01", "1234567"), plain);
    EXPECT_EQ(list.FindXAcc("F1", "1234567"), nullptr);
    EXPECT_EQ(sub->GetSuperAcc(), "1234567");
    EXPECT_EQ(plain->GetSuperAcc(), "1234567");
}

// The list takes its accounts: a second account under a key it already
// holds is freed (nothing else would), the first stays everywhere; the same
// account given again stays alive.
TEST(XAccList, ASecondAccountUnderAKeyIsFreedAndTheFirstStays)
{
    // The destructor writes to a flag outside the object, so the test can ask whether the account
    // was freed without touching freed memory. The flags must outlive both accounts.
    struct TWatched : TXAcc {
        explicit TWatched(bool* gone) : gone_(gone) {}
        ~TWatched() override { *gone_ = true; }
        bool* gone_;
    };
    for (bool sorted : {true, false}) {
        bool firstGone = false, againGone = false;
        auto* first = new TWatched(&firstGone);
        auto* again = new TWatched(&againGone);
        for (TXAcc* x : {static_cast<TXAcc*>(first), static_cast<TXAcc*>(again)}) {
            x->BranchID = "F02";
            x->AccNo = "1234567";
            x->AccNo6 = "123456";
        }
        again->AccNo6 = "765432"; // must not reach the side index either
        TXAccList list(sorted);
        EXPECT_TRUE(list.AddXAcc(first));
        EXPECT_FALSE(list.AddXAcc(again));
        EXPECT_TRUE(againGone) << "the duplicate is freed, sorted=" << sorted;
        // Returns false as for a duplicate, but must not free: the pointer is the very one the
        // list holds, and its entry would be left dangling.
        EXPECT_FALSE(list.AddXAcc(first));
        EXPECT_FALSE(firstGone) << "the account already held stays";
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.GetXAcc(0), first);
        EXPECT_EQ(list.FindXAcc("F02", "1234567"), first);
        EXPECT_EQ(list.FindAccNo6("123456"), first);
        EXPECT_EQ(list.FindAccNo6("765432"), nullptr);
        // The account still held is freed by hand while the list is in scope, which relies on the
        // list's destructor leaving its entries alone.
        delete first;
    }
}

TEST(AccObjList, HoldsBothKindsAndIgnoresCase)
{
    Accounts a;
    TAccObjList list(true);
    TAcc* s = a.Acc("9A00", "9a9", "1234567");
    TXAcc* f = a.XAcc("F01", "7654321");
    list.AddAcc(s);
    list.AddAcc(f);
    // Stored as "9a9" and found as "9A9", a pair that TAccList treats as different.
    EXPECT_EQ(list.FindAcc("9A9", "1234567"), s);
    EXPECT_EQ(list.FindAcc("F01", "7654321"), f);
    EXPECT_EQ(list.FindAccNo6("765432"), f);
    // "F0" + "17654321" is the same joined text as "F01" + "7654321", so the branch has to be
    // compared by itself.
    EXPECT_EQ(list.FindAcc("F0", "17654321"), nullptr);
}

TEST(Acc, OrderAmountsCompleteOnlyWhenAllKnown)
{
    TAcc acc;
    EXPECT_EQ(acc.AccType, acAcc);
    EXPECT_FALSE(acc.ChkOdrAmtLeftsComplete());
    // Zero is a known amount, distinct from the unset state, so two zeros with the third amount
    // unset are still incomplete.
    acc.OdrAmtLeftC = 0;
    acc.OdrAmtLeftBC = 0;
    EXPECT_FALSE(acc.ChkOdrAmtLeftsComplete());
    acc.OdrAmtLeftBS = 0;
    EXPECT_TRUE(acc.ChkOdrAmtLeftsComplete());
    acc.ResetOdrAmtLefts();
    EXPECT_FALSE(acc.ChkOdrAmtLeftsComplete());
    EXPECT_NE(acc.OkOdrs, nullptr);
    EXPECT_NE(acc.xml601, nullptr);
    EXPECT_FALSE(acc.HoldQueried);
    TXAcc x;
    EXPECT_EQ(x.AccType, acXAcc);
    EXPECT_NE(x.XAccFtrOpts, nullptr);
}

TEST(Acc, NameKeepsPhoneticKeyAndDisplayText)
{
    TAcc acc;
    acc.AccNo = "0012345";
    acc.SetName(QStringLiteral("王小明"));
    EXPECT_EQ(acc.Name(), QStringLiteral("王小明"));
    EXPECT_EQ(acc.BPM.size(), 6); // two digits per character
    EXPECT_EQ(acc.AccNoName(), QStringLiteral("0012345-王小明"));
    acc.SetName("ABC");
    // A name with no such characters must also clear the key left by the previous name.
    EXPECT_TRUE(acc.BPM.isEmpty());
}

TEST(OType, NumberAndCaptions)
{
    struct {
        const char* id;
        int no;
    } cases[] = {{"A", 65}, {"3", 3}, {"0", 0}, {"9", 9}};
    // A digit id gives its own value, "3" to 3, while a letter gives its character code, "A" to
    // 65.
    for (const auto& c : cases) EXPECT_EQ(TOType(c.id, true, "x").No(), c.no) << c.id;
    TOType t("3", true, QStringLiteral("融資"));
    EXPECT_EQ(t.IdCaption(), QStringLiteral("3融資"));
    EXPECT_EQ(t.Id_Caption(), QStringLiteral("3 融資"));
    EXPECT_EQ(t.QIdCaption(), QStringLiteral("3融資"));
    // Until a separate id is set, QIdCaption falls back to the normal one; afterwards only the id
    // part changes and the caption stays.
    t.SetQId("C");
    EXPECT_EQ(t.QIdCaption(), QStringLiteral("C融資"));
}

TEST(OTypes, DefaultsAreExactlyTheFourBuiltInTypes)
{
    TOTypes types;
    // The log sink is shared, so it is emptied first; the next check expects exactly one line.
    DefaultSink().clear();
    types.AddDefaults();
    EXPECT_EQ(DefaultSink().lines(), QStringList{QStringLiteral("OdrTypes Load default")});
    ASSERT_EQ(types.count(), 4);
    const char* ids[] = {"0", "3", "4", "9"};
    const char* captions[] = {"現股", "融資", "融券", "當沖"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(types.GetOType(i)->Id(), ids[i]);
        EXPECT_EQ(types.GetOType(i)->Caption(), QString::fromUtf8(captions[i]));
        EXPECT_TRUE(types.GetOType(i)->DefBool());
    }
    EXPECT_EQ(types.FindOTypesByNo(9)->Caption(), QStringLiteral("當沖"));
    EXPECT_EQ(types.FindOTypesById("1"), nullptr);
    EXPECT_EQ(types.GetOType(4), nullptr);
    types.AddOType(std::make_unique<TOType>("0", false, "other")); // ignored, first stays
    EXPECT_EQ(types.count(), 4);
    EXPECT_EQ(types.FindOTypesById("0")->Caption(), QStringLiteral("現股"));
}
