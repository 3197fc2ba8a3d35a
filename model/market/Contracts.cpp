/*
 * Turns fixed-width byte lines into futures, options, product records and product families, and
 * files instruments under their family. The futures and options constructors and their UpdateP08
 * methods share one price reader and one flow-group look-up; that look-up goes through the global
 * FlowGroups, so a line read before the list is set leaves FlowGroup null. A required field that
 * cannot be read raises EParseError. AddFtr and AddOpt find or create the family and link the
 * instrument to it, and options are also entered in the family's chains.
 */
#include "model/market/Contracts.h"

#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"

TFlowGroups* FlowGroups = nullptr;
TContracts* Contracts = nullptr;
TContracts* ExContracts = nullptr;

namespace {

QByteArray Bytes(const QByteArray& line, int pos, int len) { return line.mid(pos - 1, len); }

// Bytes(line, pos, len) without the copy: null where mid gives a null array.
QByteArrayView Slice(const QByteArray& line, int pos, int len)
{
    // pos counts from 1, so pos 43 with len 9 on a 45-byte line starts at index 42 and gives the 3
    // bytes left. The result points into line and must not outlive it.
    const qsizetype from = pos - 1;
    if (line.isNull() || from > line.size()) return {};
    return QByteArrayView(line.constData() + from, std::min<qsizetype>(len, line.size() - from));
}

QString Latin(const QByteArray& line, int pos, int len) { return QString::fromLatin1(Slice(line, pos, len)).trimmed(); }
// FromAnsi of a slice, as of the array mid would give.
QString Ansi(QByteArrayView bytes) { return FromAnsi(bytes.isNull() ? "" : bytes.data(), bytes.size()); }

int64_t Pow10(int n)
{
    // n of 0 or less gives 1. With a one-digit locator Price asks for 10^5 at most, far inside
    // int64_t.
    int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

[[noreturn]] void BadField(const char* what, const QByteArray& line)
{
    // Quotes only the first 20 bytes, with control characters escaped so that a damaged line
    // cannot break up the message.
    throw EParseError(QLatin1Char('\'') + EscapeControls(FromAnsi(line.left(20)))
                      + QStringLiteral("...' is not a valid ") + QLatin1String(what));
}

const QString kNoFamily = QString::fromUtf8("不存在");

} // namespace

// ---- P08 layout ----------------------------------------------------------------

namespace P08 {

QString Text(const QByteArray& line, Field f, bool trimmed)
{
    QString s = QString::fromLatin1(Slice(line, f.pos, f.len));
    return trimmed ? std::move(s).trimmed() : s;
}

bool Price(const QByteArray& line, Field f, int locator, Currency& out)
{
    bool ok = false;
    const qlonglong digits = Slice(line, f.pos, f.len).trimmed().toLongLong(&ok);
    // A blank field fails here too, and out keeps its old value; callers that want 0 must set it
    // themselves.
    if (!ok) return false;
    // Raw Currency units are ten-thousandths. Digits 12345 with locator 2 become raw 12345 x 100 =
    // 1234500, which is 123.45. Above 4 decimals the digits are divided instead, by 100 for
    // locator 6, and the excess decimals are lost.
    if (locator <= 4) out = Currency::fromRaw(digits) * Pow10(4 - locator);
    else out = Currency::fromRaw(Currency::divRoundEven(digits, Pow10(locator - 4)));
    return true;
}

int PriceLocator(const QByteArray& line)
{
    const QByteArray b = Bytes(line, Locator.pos, Locator.len);
    // A line that ends before the locator gives an empty array, so the size test must come before
    // at(0).
    if (b.size() != 1 || b.at(0) < '0' || b.at(0) > '9') BadField("price locator", line);
    return b.at(0) - '0';
}

} // namespace P08

namespace {

// Ceiling, floor and reference of a P08 line; the highest tier above 0 wins.
struct P08Prices {
    Currency ceil, floor, ref;
};

// strictLimits: a limit field that is not a number raises; otherwise it counts as 0.
P08Prices ReadP08Prices(const QByteArray& line, int locator, bool strictLimits)
{
    auto read = [&](P08::Field f, bool strict, const char* what) {
        Currency v;
        if (!P08::Price(line, f, locator, v)) {
            if (strict) BadField(what, line);
            v = Currency();
        }
        return v;
    };
    // All seven fields are read before a tier is chosen, so with strict limits a bad first-tier
    // field raises even when the third tier would win.
    P08Prices p;
    const Currency c1 = read(P08::Ceil1, strictLimits, "ceiling");
    const Currency f1 = read(P08::Floor1, strictLimits, "floor");
    // The reference price is strict for every caller, whatever strictLimits says.
    p.ref = read(P08::RefPrice, true, "reference price");
    const Currency c2 = read(P08::Ceil2, strictLimits, "ceiling");
    const Currency f2 = read(P08::Floor2, strictLimits, "floor");
    const Currency c3 = read(P08::Ceil3, strictLimits, "ceiling");
    const Currency f3 = read(P08::Floor3, strictLimits, "floor");
    // Ceiling and floor choose their tier separately. With c1 = 110, c2 = 120 and c3 = 0 the
    // ceiling is 120; when neither higher tier is above 0, the first tier is taken as it stands,
    // even if it is 0.
    p.ceil = c3 > Currency() ? c3 : (c2 > Currency() ? c2 : c1);
    p.floor = f3 > Currency() ? f3 : (f2 > Currency() ? f2 : f1);
    return p;
}

TFlowGroup* LookUpFlowGroup(const QByteArray& line, bool logMissingList)
{
    // Left untrimmed because FindFlowGroupsById trims the id itself.
    const QString id = P08::Text(line, P08::FlowGroupId, false);
    if (!FlowGroups) {
        if (logMissingList) QelLog(QStringLiteral("FlowGroups nil :") + EscapeControls(id));
        return nullptr;
    }
    return FlowGroups->FindFlowGroupsById(id);
}

} // namespace

// ---- Futures and options from P08 lines -----------------------------------------

TFtr::TFtr(const QByteArray& line)
{
    SetMarket(mkFtr);
    isFtr2 = false;
    Id = NewId3ToId(P08::Text(line, P08::ShortCode)).trimmed();
    YYYYMM = P08::Text(line, P08::YYYYMM);
    // Drops the century: "202403" gives "2403".
    YYMM = YYYYMM.mid(2, 4);
    // Id is padded with blanks or cut to FtrIdWidth, so the month starts at the same column in
    // every key.
    IdYYYYMM = Id.leftJustified(FtrIdWidth, u' ', true) + YYYYMM;

    const P08Prices p = ReadP08Prices(line, P08::PriceLocator(line), true);
    SetCeilPrice(p.ceil);
    SetFloorPrice(p.floor);
    SetRefPrice(p.ref);
    FlowGroup = LookUpFlowGroup(line, true);

    NewId3 = IdToNewId3(Id);
    NewId = NewId3 + MY();
    Currency fixed(1);
    // The result of FtrFixedPriceStep decides, not what it may have left in fixed: on false the
    // step is 1.
    PriceStep = FtrFixedPriceStep(Id, fixed) ? fixed : Currency(1);
}

void TFtr::UpdateP08(const QByteArray& line)
{
    // Everything is read before anything is changed.
    const P08Prices p = ReadP08Prices(line, P08::PriceLocator(line), true);
    SetCeilPrice(p.ceil);
    SetFloorPrice(p.floor);
    SetRefPrice(p.ref);
    FlowGroup = nullptr;
    FlowGroup = LookUpFlowGroup(line, false);
    if (IsDemo2 && FlowGroup) QelLog(QStringLiteral("UpdateP08 ") + EscapeControls(Id + u' ' + FlowGroup->DNTrading()));
    // Comes after the setters, so that the new limits and reference are already in place.
    UpDatePriceList();
}

TOpt::TOpt(const QByteArray& line)
{
    SetMarket(mkOpt);
    Id = P08::Text(line, P08::ShortCode);
    YYYYMM = P08::Text(line, P08::YYYYMM);
    YYMM = YYYYMM.mid(2, 4);

    // Only the reference price can refuse a new option: an unreadable locator
    // or limit counts as 0.
    int locator = 0;
    try {
        locator = P08::PriceLocator(line);
    } catch (const EParseError&) {
        // With locator 0 the price digits count as whole units: "000000150" reads as 150.
        locator = 0;
    }
    const P08Prices p = ReadP08Prices(line, locator, false);
    SetCeilPrice(p.ceil);
    SetFloorPrice(p.floor);
    SetRefPrice(p.ref);
    FlowGroup = LookUpFlowGroup(line, false);

    // Anything but "C", a missing byte included, makes a put.
    CP = P08::Text(line, P08::CallPut, false) == u"C" ? cpCall : cpPut;
    FRvrOpt = nullptr;
    Currency strike;
    // The strike has 4 decimals whatever the line's price locator is: "181000000" is 18100. An
    // unreadable strike becomes 0 and does not refuse the option.
    if (!P08::Price(line, P08::Strike, 4, strike)) strike = Currency();
    FSPrice = strike;
    FSPriceStr = strike.toString();
    // Kept as text only; it plays no part in working out the strike above.
    FSPRice_locator = P08::Text(line, P08::StrikeLocator, false);
}

void TOpt::UpdateP08(const QByteArray& line)
{
    // Stricter than the constructor: a bad locator or limit raises here. That happens before the
    // first setter, so the option keeps its earlier prices. Month, strike and call/put are not
    // read again.
    const P08Prices p = ReadP08Prices(line, P08::PriceLocator(line), true);
    SetCeilPrice(p.ceil);
    SetFloorPrice(p.floor);
    SetRefPrice(p.ref);
    FSPRice_locator = P08::Text(line, P08::StrikeLocator, false);
    FlowGroup = nullptr;
    FlowGroup = LookUpFlowGroup(line, false);
    UpDatePriceList();
}

// ---- P09 -------------------------------------------------------------------------

TFtrOptP09::TFtrOptP09(const QByteArray& r)
{
    // The at() calls below need this length, and the last field ends exactly at byte 100.
    if (r.size() < RecordLen) BadField("product record (shorter than 100 bytes)", r);
    Id3 = Latin(r, 1, 4);
    Name = Ansi(Slice(r, 5, 30)).trimmed();
    StkId = Latin(r, 35, 6);
    SubType = Latin(r, 41, 1);
    bool ok = false;
    const qlonglong size = Slice(r, 42, 11).trimmed().toLongLong(&ok);
    if (!ok) BadField("contract size", r);
    // The digits are taken as raw units with 4 decimals, so "00000500000" is a size of 50.
    ContractSize = Currency::fromRaw(size);
    StatusCode = Latin(r, 53, 1);
    CurrencyType = Latin(r, 54, 1);
    // at() counts from 0, so these are bytes 55 and 56 in the 1-based counting of the other
    // fields.
    const char sp = r.at(54), dp = r.at(55);
    if (sp < '0' || sp > '9') BadField("strike locator", r);
    if (dp < '0' || dp > '9') BadField("price locator", r);
    SPDecimalLocator = sp - '0';
    DecimalLocator = dp - '0';
    AcceptQFlag = Latin(r, 57, 1);
    BeginDate = Latin(r, 58, 8);
    BlockTFlag = Latin(r, 66, 1);
    ExpiryType = Latin(r, 67, 1);
    UnderlyingType = Latin(r, 68, 1);
    MktCloseGroup = Latin(r, 69, 2);
    Filter = Ansi(Slice(r, 71, 30)).trimmed();
}

// ---- Flow groups -------------------------------------------------------------------

TFlowGroup::TFlowGroup(const QString& id, const QString& line)
    : FID(id),
      FDNTrading(GetField(QStringLiteral(";"), line, 1).trimmed()),
      FBTime(GetField(QStringLiteral(";"), line, 2).trimmed()),
      FETime(GetField(QStringLiteral(";"), line, 3).trimmed()),
      FSettleDate(GetField(QStringLiteral(";"), line, 4).trimmed())
{
}

// ---- Families ---------------------------------------------------------------------

TContract::TContract(const QString& id, bool isForeign, TQuote* inst, bool isFtr, const QString& name)
    : TKeyedInstrumentList<TOpt>(true, Duplicates::Error),
      Id(id),
      Name(name),
      FIsFtr(isFtr)
{
    // A foreign family gets no month or strike chains; AddOpt tests each pointer for that reason.
    if (isForeign) return;
    IsSTO = !id.isEmpty() && (id.at(0) == u'A' || id.at(0) == u'B');
    YYMMs = std::make_unique<TYYMMList>();
    YYYYMMs = std::make_unique<TYYYYMMList>();
    SPrices = std::make_unique<TSPriceList>();
    // The cast gives null for a null inst or one that is not a future, and NewId3 then stays
    // empty.
    if (auto* f = dynamic_cast<TFtr*>(inst)) NewId3 = f->NewId3;
}

QString TContract::IdOfLine(const QByteArray& line) { return Latin(line, 1, 10); }

TContract::TContract(const QByteArray& line) : TKeyedInstrumentList<TOpt>(true, Duplicates::Error)
{
    Id = IdOfLine(line);
    CType = Latin(line, 11, 1);
    QByteArrayView name = Slice(line, 14, 18).trimmed();
    // Only the first word: a blank byte is never part of a Big5 character.
    const qsizetype blank = name.indexOf(' ');
    if (blank >= 0) name.truncate(blank);
    Name = Ansi(name);
    // The kind comes from byte 1, which is also the first byte of the Id field.
    FIsFtr = line.startsWith('1');
}

TContract::~TContract() = default;

void TContract::AddOpt(TOpt* opt)
{
    if (!opt) return;
    // Filing by Id10 comes first because it detects duplicates. Returning at that point keeps a
    // second copy out of the chains below.
    try {
        AddItem(opt->Id10(), opt);
    } catch (const EListDuplicate&) {
        return;
    }
    // Id10, month and strike must be final before this call, since the option is filed under their
    // present values.
    if (YYYYMMs) YYYYMMs->Obtain(opt->YYYYMM)->AddOpt(opt);
    if (YYMMs) YYMMs->Obtain(opt->YYMM)->AddOpt(opt);
    if (SPrices) SPrices->Obtain(opt->SPrice())->AddOpt(opt);
}

TOpt* TContract::FindOpt(const QString& yyyymm, TCP cp, Currency strike) const
{
    // Walks the family's own list, not the chains, so it works for foreign families too. The
    // strike must match exactly.
    for (int i = 0; i < Count(); ++i) {
        TOpt* o = Item(i);
        if (o->YYYYMM == yyyymm && o->CP == cp && o->SPrice() == strike) return o;
    }
    return nullptr;
}

TContract* TContracts::AddFtr(TFtr* ftr)
{
    if (!ftr) return nullptr;
    TContract* c = FindContract(ftr->Id);
    if (!c) {
        // A future marked isFtr2 names a new family after its FtrA when it has one; the Id and
        // short code still come from the future itself.
        const TFtr* named = (ftr->isFtr2 && ftr->FtrA) ? ftr->FtrA : ftr;
        c = AddContract(std::make_unique<TContract>(ftr->Id, false, ftr, true, named->RawName()));
    }
    ftr->SetContract(c);
    return c;
}

TContract* TContracts::AddOpt(TOpt* opt)
{
    if (!opt) return nullptr;
    TContract* c = FindContract(opt->Id);
    if (!c) {
        c = AddContract(std::make_unique<TContract>(opt->Id, false, opt->TargetStk, false, opt->RawName()));
    }
    opt->SetContract(c);
    // The first option that has an underlying supplies the family's; later ones do not replace it.
    if (!c->TargetStk) c->TargetStk = opt->TargetStk;
    c->AddOpt(opt);
    return c;
}

TContract* TContracts::ObtainForeign(const QString& id, bool isFtr)
{
    // The family is looked up in ExContracts whatever list this is.
    if (TContract* c = ExContracts ? ExContracts->FindContract(id) : nullptr) return c;
    // isFtr counts only when the family is made here; one that was found keeps its own kind.
    return AddContract(std::make_unique<TContract>(id, true, nullptr, isFtr, kNoFamily));
}

TContract* TContracts::AddForeign(TFtrOpt* inst, const QString& id, bool isFtr)
{
    if (!inst) return nullptr;
    TContract* c = ObtainForeign(id, isFtr);
    // Only the link is set: unlike AddOpt, this does not enter a foreign option in the family's
    // list.
    inst->SetContract(c);
    return c;
}

TContract* TContracts::AddExFtr(TFtrOpt* exFtr, const QString& id) { return AddForeign(exFtr, id, true); }

TContract* TContracts::AddExOpt(TFtrOpt* exOpt, const QString& id) { return AddForeign(exOpt, id, false); }
