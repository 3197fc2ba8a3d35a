/*
 * Builds stock orders, keeps their quantities and status in step with changes and fills, and files
 * them in the books under text keys. A change or fill enters through AddChg or AddMat, which works
 * out the cancelled, dealt and left quantities and then calls SetStatus; that recounts the order's
 * share of its holding before the listener hears of it. The books share TOdrList, where an entry
 * goes into the key book first and then, if enabled, into a side index searched by text. Keys are
 * taken from the order when it is filed, so the fields behind a key must be set before AddOdr.
 * Order memory comes from a per-thread pool, and one replaceable set of books serves the program.
 */
#include "model/trading/OdrDefs.h"
#include "common/MainThreadCheck.h"
#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/core/Services.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrStore.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"

// ---- TOdrObj ----------------------------------------------------------------

TAcc* TOdrObj::Acc() const { return dynamic_cast<TAcc*>(FAccObj); }
TXAcc* TOdrObj::XAcc() const { return dynamic_cast<TXAcc*>(FAccObj); }
// A null FQuote casts to nullptr as well, so an order whose stock was not found answers nullptr
// here. StkId, StkName and the like rely on that to fall back to the id text kept in the rare
// fields.
TStk* TOdrObj::Stk() const { return dynamic_cast<TStk*>(FQuote); }
TFtr* TOdrObj::Ftr() const { return dynamic_cast<TFtr*>(FQuote); }
TOpt* TOdrObj::Opt() const { return dynamic_cast<TOpt*>(FQuote); }
TExFtr* TOdrObj::ExFtr() const { return dynamic_cast<TExFtr*>(FQuote); }
TExOpt* TOdrObj::ExOpt() const { return dynamic_cast<TExOpt*>(FQuote); }
TFtrOpt* TOdrObj::FtrOpt() const { return dynamic_cast<TFtrOpt*>(FQuote); }

QString TOdrObj::BSCStr() const { return FBS == bsBuy ? QStringLiteral("買") : QStringLiteral("賣"); }

// ---- TChg / TOdrChgs --------------------------------------------------------

static QString ChgKey(int before, int after)
{
    // Zero padding keeps the pair unambiguous while both numbers have at most four digits: 10 to 6
    // gives 00100006, and 1 to 23 cannot be taken for 12 to 3.
    return QStringLiteral("%1%2").arg(before, 4, 10, QLatin1Char('0')).arg(after, 4, 10, QLatin1Char('0'));
}

QString TChg::Key() const { return ChgKey(FBefore, FAfter); }

TOdrChgs::TOdrChgs(TOdr* owner) : OwningKeyedList<TChg>(true, Duplicates::Error, false), FOwner(owner) {}

TChg* TOdrChgs::FindChg(int before, int after) const { return findObject(ChgKey(before, after)); }

// Adds the reduction to the running total and derives the owner's quantities from it. On an order
// of 10 with 3 dealt, a change from 10 to 6 gives 4 cancelled and 3 left. A further change from 6
// to 0 makes the total 10, but 7 cancelled, none left and osAllDealed, because part of it was
// dealt.
TChg* TOdrChgs::AddChg(std::unique_ptr<TChg> owned)
{
    TChg* chg = owned.get();
    const QString key = chg->Key();
    add(key, std::move(owned)); // a repeated pair throws before anything changes
    TOdr* o = FOwner;
    FTotQty += chg->Before() - chg->After();
    o->SetQtyCanceled(FTotQty);
    // A change to 0 cancels whatever was not dealt, whatever the sum of the changes says; the
    // fills keep their part of the quantity.
    if (chg->After() == 0) o->SetQtyCanceled(o->Qty() - o->QtyDealed());
    if (o->QtyCanceled() > o->Qty()) o->SetQtyCanceled(o->Qty());
    o->SetQtyLeft(o->Qty() - o->QtyCanceled() - o->QtyDealed());
    if (o->QtyLeft() > 0) {
        // The status is written after the quantities because SetStatus recounts the holding and
        // calls the listener, and both should meet the new figures.
        o->SetStatus(osOK);
    } else {
        o->SetQtyLeft(0);
        o->SetStatus(o->QtyDealed() == 0 ? osCanceled : osAllDealed);
    }
    return chg;
}

// ---- TMat / TOdrMats --------------------------------------------------------

TMat::TMat(TAcc* acc, const QString& mktSeqNo, Currency totPrice, int qty, Currency price, TDateTime time, TOdr* odr)
    : FAcc(acc),
      FOdr(odr),
      FTime(time),
      FPrice(price),
      FQty(qty),
      FTotPrice(totPrice),
      FMktSeqNo(mktSeqNo),
      FStkId(odr ? odr->StkId() : QString()),
      FBS(odr ? odr->BS() : bsBuy)
{
}

// Without an order to ask, the side and stock id come from the caller; the other constructor
// copies them from the order once, when the fill is made.
TMat::TMat(TAcc* acc, const QString& mktSeqNo, Currency totPrice, int qty, Currency price, TDateTime time, TBS bs,
           const QString& stkId)
    : FAcc(acc),
      FOdr(nullptr),
      FTime(time),
      FPrice(price),
      FQty(qty),
      FTotPrice(totPrice),
      FMktSeqNo(mktSeqNo),
      FStkId(stkId),
      FBS(bs)
{
}

QString TMat::Key() const { return FixWidth(FStkId, 6) + QString::number(int(FBS)) + FMktSeqNo; }

TOdrMats::TOdrMats(TOdr* owner) : OwningKeyedList<TMat>(true, Duplicates::Ignore, false), FOwner(owner) {}

// A fill takes precedence over a cancel. On an order of 10 with 6 cancelled, fills totalling 5
// lower the cancelled quantity to 5, leave 0 and set osAllDealed.
bool TOdrMats::AddMat(std::unique_ptr<TMat> owned)
{
    TMat* mat = owned.get();
    const QString key = mat->MktSeqNo();
    // Tested before the add, so that a repeated fill returns before the totals below count it a
    // second time.
    if (indexOf(key) >= 0) return false;
    add(key, std::move(owned));
    TOdr* o = FOwner;
    FTotQty += mat->Qty();
    // The total is built from price times quantity in 64 bits; the fill's own TotPrice is not
    // used.
    FTotPrice += mat->Price() * int64_t(mat->Qty());
    // FTotQty keeps the full sum of the fills, while the order's dealt quantity stops at the
    // ordered one.
    o->SetQtyDealed(qMin(FTotQty, o->Qty()));
    if (o->QtyCanceled() + o->QtyDealed() > o->Qty()) o->SetQtyCanceled(o->Qty() - o->QtyDealed());
    o->SetQtyLeft(o->Qty() - o->QtyCanceled() - o->QtyDealed());
    if (o->QtyLeft() <= 0 && o->QtyDealed() > 0) {
        o->SetQtyLeft(0);
        o->SetStatus(osAllDealed);
    } else {
        o->SetStatus(osOK);
    }
    return true;
}

// The average is weighted by quantity: 2 at 10 and 1 at 13 give 33 / 3 = 11. Without fills it is
// zero, which also avoids the division by 0.
Currency TOdrMats::AvgPrice() const { return FTotQty > 0 ? FTotPrice / int64_t(FTotQty) : Currency(); }

TDateTime TOdrMats::BTime() const
{
    // An order without fills returns this start value, later than any real time, so callers must
    // be ready for it.
    TDateTime earliest = 9999999999.0;
    for (const auto& it : *this) earliest = qMin(earliest, it.obj->Time());
    return earliest;
}

// ---- TOdr -------------------------------------------------------------------

QString AckNoOfWidth5(const QString& ackNo)
{
    // Plain ASCII counts one byte a character: no trip through the code page.
    for (QChar c : ackNo)
        if (c.unicode() >= 0x80) return FromAnsi(FixWidthA(ToAnsi(ackNo), 5));
    if (ackNo.size() == 5) return ackNo;
    return ackNo.size() > 5 ? ackNo.left(5) : ackNo.leftJustified(5, u' ');
}

TOdr::TOdr() = default;

TOdr::~TOdr() = default;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature. The latter is
// tested in an inner #if because a preprocessor without it could not parse the call.
constexpr bool kPooledOrders = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooledOrders = false;
#else
constexpr bool kPooledOrders = true;
#endif
#else
constexpr bool kPooledOrders = true;
#endif

// Blocks of orders, never handed back: a day's orders stay until the
// program ends, and a replay's dropped ones are made again. Each thread
// keeps its own free list; the blocks stay reachable from here.
class TOdrPool {
public:
    static constexpr std::size_t kSize = sizeof(TOdr); // a multiple of its alignment
    static_assert(alignof(TOdr) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    // Pops the first free slot of the calling thread, making a new block only when the list is
    // empty. The slot is raw memory; the order is constructed in it afterwards.
    static void* Take()
    {
        Free*& head = Head();
        if (!head) Grow(head);
        Free* f = head;
        head = f->Next;
        // The next block was freed long ago: fetched, every line of it, while
        // this order is built.
        if (head)
            for (std::size_t at = 0; at < kSize; at += 64) __builtin_prefetch(reinterpret_cast<char*>(head) + at, 1);
        return f;
    }
    // The link is written over the dead order, so the slot needs no memory of its own for
    // bookkeeping. It joins the list of the thread that frees it, whichever thread took it, and is
    // the next one handed out there.
    static void Give(void* p) noexcept
    {
        Free*& head = Head();
        head = new (p) Free{head};
    }

private:
    struct Free {
        Free* Next;
    };
    static constexpr std::size_t kPerBlock = 256;

    // One list head per thread, which lets Take and Give work without a lock.
    static Free*& Head()
    {
        thread_local Free* head = nullptr;
        return head;
    }
    static void Grow(Free*& head)
    {
        std::unique_ptr<char[]> block(new char[kSize * kPerBlock]);
        // Runs from the last slot to the first, so the finished list hands slots out in ascending
        // address order.
        for (std::size_t i = kPerBlock; i-- > 0;) head = new (block.get() + i * kSize) Free{head};
        // Only the list of blocks is shared between threads, so only its growth is locked.
        static std::mutex m;
        static std::vector<std::unique_ptr<char[]>> blocks;
        const std::lock_guard<std::mutex> lock(m);
        blocks.push_back(std::move(block));
    }
};

} // namespace

void* TOdr::operator new(std::size_t size)
{
    // A class derived from TOdr inherits this operator but may be larger than a slot; any other
    // size goes to the ordinary heap.
    if (!kPooledOrders || size != sizeof(TOdr)) return ::operator new(size);
    return TOdrPool::Take();
}

void TOdr::operator delete(void* p, std::size_t size) noexcept
{
    if (!p) return;
    // Must make the same choice as operator new. The virtual destructor makes size that of the
    // object's real class, so a block returns to where it came from.
    if (!kPooledOrders || size != sizeof(TOdr)) ::operator delete(p);
    else TOdrPool::Give(p);
}

std::unique_ptr<TOdr> TOdr::CreateNewOdr(const QString& odrSeqNo, TAcc* acc, const QString& stkId, TOType* oType,
                                         TRound round, TBS bs, int qty, Currency price, const QString& forcePw,
                                         int forceLevel, TOdrLimit odrLimit, TMktPriceType mktPriceType,
                                         TOdrsGroup* group, const QString& comp, const QString& tranType)
{
    // Checked before the order exists, so a refused id leaves neither an order nor a group entry.
    if (stkId.size() > 6) throw EConvertError("Invalid StkId passed to TOdr constructor");
    auto o = std::unique_ptr<TOdr>(new TOdr());
    o->FOdrSeqNo = odrSeqNo;
    o->FAccObj = acc;
    o->FBS = bs;
    o->FRound = round;
    o->FQty = qty;
    o->LinkStock(stkId, round);
    o->FOType = oType;
    o->FOType9 = oType;
    // Nothing counts as left until a later step sets it, so QTCanCancel refuses a new order on
    // quantity as well as on status.
    o->FQtyLeft = 0;
    // Cents, truncated: 12.349 is 12.34.
    o->FPrice = Currency::fromRaw(price.raw() / 100 * 100);
    o->SetComp(comp);
    o->SetTranType(tranType);
    o->FSource = AP_ID;
    o->FOdrTime = NowUtc8();
    // Written directly instead of through SetStatus: no listener is called and no holding
    // recounted while the order is being built.
    o->FStatus = osNew;
    if (!forcePw.isEmpty()) o->FRare.Set().ForcePw = forcePw;
    o->FForceLevel = forceLevel;
    o->FOdrLimit = odrLimit;
    o->FMktPriceType = mktPriceType;
    if (group) {
        o->FOdrsGroup = group;
        // The group gets a plain pointer; ownership stays with the returned unique_ptr, so the
        // caller must keep the order alive while the group refers to it.
        group->AddOdr(o.get());
    }
    return o;
}

// Emerging orders look in their own stock list, the others in the global market, if there is one.
// When nothing is found, the id is kept at width 6 and FQuote stays null.
void TOdr::LinkStock(const QString& stkId, TRound round)
{
    TStk* stk = nullptr;
    QString room;
    const QString& id = TrimmedOf(stkId, room);
    if (round == pEmerging) stk = GwFindEStk(id);
    else if (TMarket* market = GlobalMarket()) stk = market->FindStk(id, -1);
    if (stk) LinkFoundStock(stk);
    else SetStkId6(FixWidth(stkId, 6));
}

void TOdr::LinkFoundStock(TStk* stk)
{
    FQuote = stk;
    stk->HasOdr = true;
}

void TOdr::SetStatus(TOdrStatus value)
{
    QEL_ASSERT_MAIN_THREAD();
    FStatus = value;
    // Holding is a plain pointer that may outlive its target, so Alive is asked before it is
    // followed. Unupdatestatus silences only the event below; the recount still takes place.
    if (HoldShare.Holding && !HoldShare.Alive.expired()) HoldShare.Holding->Recount(this);
    if (!Unupdatestatus && OnOdrChange()) OnOdrChange()(this, TOrderEventKind::StatusChanged);
}

void TOdr::SetAckNo(const QString& ackNo) { FAckNo = AckNoOfWidth5(ackNo); }

QString TOdr::StkId() const
{
    if (TStk* s = Stk()) return s->Id;
    return FRare.Get().StkId6.trimmed();
}

QString TOdr::StkId6() const
{
    if (TStk* s = Stk()) return s->Id6;
    return FRare.Get().StkId6;
}

// An unknown stock has no name to show, so its six-wide id stands in for it.
QString TOdr::StkName() const
{
    if (TStk* s = Stk()) return s->Name();
    return FRare.Get().StkId6;
}

QString TOdr::StkId6Name() const
{
    if (TStk* s = Stk()) return s->Id6Name;
    return FRare.Get().StkId6 + FRare.Get().StkId6;
}

QString TOdr::KeyOK() const
{
    QString k;
    k.reserve(16);
    KeyOKInto(k);
    return k;
}

void TOdr::KeyOKInto(QString& k) const
{
    // Written in place: the caller's text keeps its room from one key to the next.
    const QStringView branch = FAccObj ? QStringView(FAccObj->BranchID) : QStringView();
    const QStringView ackNo = FAckNo.View();
    const qsizetype n = branch.size() + 1 + ackNo.size();
    // Resized only when the length differs, since all characters are overwritten. Branch 1234,
    // session pFrac and number A0001 give 12342A0001. The account part of the key is its tail,
    // which TOdrsOK::AddOdr uses.
    if (k.size() != n) k.resize(n);
    QChar* out = k.data();
    std::copy(branch.begin(), branch.end(), out);
    out[branch.size()] = QChar(u'0' + int(FRound));
    std::copy(ackNo.begin(), ackNo.end(), out + branch.size() + 1);
}

QString TOdr::KeyFail() const
{
    QString k;
    k.reserve(40);
    KeyFailInto(k);
    return k;
}

void TOdr::KeyFailInto(QString& k) const
{
    k.truncate(0);
    if (FAccObj) k.append(FAccObj->BranchID).append(FAccObj->AccNo);
    k.append(FSource).append(FOdrSeqNo.View()).append(StkId6()).append(FBS == bsBuy ? u'B' : u'S');
}

bool TOdr::QTCanCancel() const
{
    // The status test excludes orders not yet sent or refused. CanCancel adds the wait after an
    // earlier cancel or change, which this one ignores.
    return FQtyLeft > 0 && FStatus != osNew && FStatus != osErr && FStatus != osErrCanForce;
}

bool TOdr::CanCancel() const { return QTCanCancel() && !FCancelDelay.Running(NowUtc8()); }

QString TOdr::OrdSourceStr() const
{
    static const char* const names[] = {
        "下單匣", "閃電下單", "閃電鋪價", "閃電停損", "閃電停利", "閃電觸價", "暫存單",  "預約單",  "自動下單",
        "作價單", "批次單",   "條件觸價", "多次IOC",  "當日沖銷", "鋪價窗",   "下單匣2", "暫存單2",
    };
    // Sources count from 1: 1 is the first name and 17 the last. The default 0 and numbers beyond
    // the table give an empty text.
    if (FOrdSource < 1 || FOrdSource > int(std::size(names))) return QString();
    return QString::fromUtf8(names[FOrdSource - 1]);
}

QString StampKey(TDateTime dt, bool withDate)
{
    struct Last {
        TDateTime dt = -1;
        QString text;
    };
    // One slot for each form, so that alternating calls with and without the date do not push each
    // other out; being per thread, they need no lock.
    thread_local Last last[2];
    Last& l = last[withDate ? 1 : 0];
    if (l.dt != dt || l.text.isEmpty()) {
        l.text = FormatStampDigits(dt, withDate);
        l.dt = dt;
    }
    return l.text;
}

QString TOdr::TimeKey() const { return StampKey(FOdrTime, false); }

// ---- TOdrList ---------------------------------------------------------------

using odrbook_detail::FoldedKey;

TOdrList::TOdrList(Order order, Duplicates dup, bool trackObjects, bool hashKeys)
    // The two Order enumerations list the same rules in the same order.
    : dup_(dup),
      book_(static_cast<TOdrBook<TOdr>::Order>(order), dup, false, trackObjects, hashKeys)
{
}

bool TOdrList::Contains(const TOdr* odr) const { return book_.Contains(odr); }

qsizetype TOdrList::Count() const { return book_.Count(); }

TOdr* TOdrList::GetOdr(qsizetype i) const
{
    if (i < 0 || i >= Count()) return nullptr;
    return book_.At(i).obj;
}

QString TOdrList::Key(qsizetype i) const
{
    if (i < 0 || i >= Count()) return QString();
    return book_.At(i).key;
}

// The book decides first, so a refused order never reaches the index. With a rule other than
// Error, a refusal is silent and the caller is not told.
void TOdrList::Insert(const QString& key, TOdr* odr)
{
    QEL_ASSERT_MAIN_THREAD();
    if (!book_.Add(key, odr)) {
        if (dup_ == Duplicates::Error) throw EListDuplicate();
        return;
    }
    // Orders are appended as they arrive, which is what makes IndexFirst the oldest and IndexLast
    // the newest under a text.
    if (indexText_) index_[FoldedKey(indexText_(key))].append(odr);
}

TOdr* TOdrList::FindKey(const QString& key) const { return book_.Find(key); }

bool TOdrList::RemoveOdr(const TOdr* odr)
{
    const qsizetype i = book_.IndexOf(odr);
    if (i < 0) return false;
    // The entry is taken out whole because its key is needed below to find the index bucket; the
    // order itself is not asked again, as its fields may have changed since filing.
    const auto e = book_.TakeAt(i);
    if (indexText_) {
        auto bucket = index_.find(FoldedKey(indexText_(e.key)));
        if (bucket != index_.end()) {
            bucket->removeOne(const_cast<TOdr*>(odr));
            // An emptied bucket is dropped, so the index does not grow with every number ever
            // filed.
            if (bucket->isEmpty()) index_.erase(bucket);
        }
    }
    return true;
}

// Has to be called before the first Insert, as the book constructors do: entries filed earlier are
// not indexed afterwards.
void TOdrList::EnableIndex(std::function<QString(const QString&)> indexText) { indexText_ = std::move(indexText); }

TOdr* TOdrList::IndexFirst(const QString& text) const
{
    auto it = index_.constFind(FoldedKey(text));
    return it == index_.cend() || it->isEmpty() ? nullptr : it->first();
}

TOdr* TOdrList::IndexLast(const QString& text) const
{
    auto it = index_.constFind(FoldedKey(text));
    return it == index_.cend() || it->isEmpty() ? nullptr : it->last();
}

// ---- the books --------------------------------------------------------------

void TOdrsNew::AddOdr(TOdr* odr) { Insert(odr->OdrSeqNo(), odr); }

TOdrsSent::TOdrsSent() : TOdrList(Order::Arrival, Duplicates::Accept, true)
{
    EnableIndex([](const QString& key) { return key; });
}

void TOdrsSent::AddOdr(TOdr* odr) { Insert(odr->OdrSeqNo(), odr); }

TOdr* TOdrsSent::FindOdr(const QString& odrSeqNo) const { return IndexFirst(odrSeqNo.trimmed()); }

void TOdrsChg::AddOdr(TOdr* odr, const QString& chgSeqNo, const QString& qtyStr) { Insert(chgSeqNo + qtyStr, odr); }

TOdrsChgSent::TOdrsChgSent() : TOdrList(Order::Arrival, Duplicates::Accept, true)
{
    // The index text is the change number without the quantity: the key 000000120005 is found
    // under 00000012.
    EnableIndex([](const QString& key) { return key.left(8); });
}

void TOdrsChgSent::AddOdr(TOdr* odr, const QString& chgSeqNo, const QString& qtyStr) { Insert(chgSeqNo + qtyStr, odr); }

TOdr* TOdrsChgSent::FindOdr(const QString& chgSeqNo) const
{
    // Only a number of at most 8 characters can equal a key's first 8.
    if (chgSeqNo.size() > 8) return nullptr;
    return IndexLast(chgSeqNo);
}

// The key is the order time at this moment; a later SetOdrTime does not move the entry.
void TOdrsDisp::AddOdr(TOdr* odr) { Insert(odr->TimeKey(), odr); }

void TOdrsOK::AddOdr(TOdr* odr) { AddOdr(odr, odr->KeyOK()); }

void TOdrsOK::AddOdr(TOdr* odr, const QString& keyOK)
{
    TAcc* acc = odr->Acc();
    // One text for both account books, and that the end of the accepted key.
    const QString accKey = acc ? TAccOkOdrs::KeyWithin(odr, keyOK) : QString();
    // The account's book is asked before anything is filed, and Insert itself raises on a repeated
    // key here. Both checks come before the first account write, so a duplicate leaves the books
    // and the holding as they were.
    if (acc && acc->OkOdrs->FindOdr(accKey)) throw EListDuplicate();
    Insert(keyOK, odr);
    if (!acc) return;
    acc->OkOdrs->AddOdr(odr, accKey);
    acc->QTOkOdrs->AddOdr(odr, accKey);
    TAccStk* holding = acc->AccStks->FindStk(odr->StkId());
    // The first accepted order of a stock in an account opens the holding, which then counts the
    // order in.
    if (!holding) holding = acc->AccStks->AddAccStk(std::make_unique<TAccStk>(acc, odr->Comp(), odr->StkId()), false);
    holding->CountIn(odr);
}

bool TOdrsOK::Holds(const TOdr* odr, const QString& keyOK, const TAcc* acc) const
{
    if (FindKey(keyOK)) return true;
    return acc && acc->OkOdrs->FindOdr(odr->Round(), odr->AckNoView());
}

// Regular and after-hours quantities are in trading units (1000 shares
// when the stock is not known here).
static int64_t UnitFactor(const TOdr* odr)
{
    // Only pNormal and pAfter quantities are multiplied. With an unknown stock, 2 at 50 adds 2 x
    // 1000 x 50 = 100000 in pNormal, but 100 in pFrac.
    if (odr->Round() != pNormal && odr->Round() != pAfter) return 1;
    TStk* stk = odr->Stk();
    return stk ? stk->ExUnit() : 1000;
}

Currency TOdrsOK::TotOdrPrice() const
{
    Currency sum;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOdr* o = GetOdr(i);
        // Widened to 64 bits before multiplying, so that quantity times unit cannot overflow an
        // int.
        sum += o->Price() * (int64_t(o->Qty()) * UnitFactor(o));
    }
    return sum;
}

Currency TOdrsOK::TotMatPrice() const
{
    Currency sum;
    for (qsizetype i = 0; i < Count(); ++i) {
        const TOdr* o = GetOdr(i);
        // Made() only looks; going through -> would create an empty fill book for every order
        // without fills.
        if (const TOdrMats* mats = o->Mats.Made()) sum += o->Price() * (int64_t(mats->TotQty()) * UnitFactor(o));
    }
    return sum;
}

void TOdrsFail::AddOdr(TOdr* odr) { Insert(odr->KeyFail(), odr); }

static std::unique_ptr<TStkBooks>& BooksSlot()
{
    static std::unique_ptr<TStkBooks> books;
    return books;
}

// Makes a set again after FreeStkBooks. A reference obtained here is dead once CreateStkBooks or
// FreeStkBooks has run, so it should not be kept across them.
TStkBooks& StkBooks()
{
    if (!BooksSlot()) BooksSlot() = std::make_unique<TStkBooks>();
    return *BooksSlot();
}

void CreateStkBooks()
{
    // The old books go before the orders are freed, so no book is left pointing at a freed order.
    // FreeStkBooks keeps the same sequence.
    BooksSlot() = std::make_unique<TStkBooks>();
    OdrStore().ClearOdrs();
}

void FreeStkBooks()
{
    BooksSlot().reset();
    OdrStore().ClearOdrs();
}
