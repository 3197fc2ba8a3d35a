/*
 * Builds foreign futures and options from fixed-width lines and files them in owning lists under
 * keys cut from the same lines. Fraction prices are split into points and a fraction count for
 * arithmetic, then joined again as text or ladder rows. The id maps turn product ids into the
 * codes of other systems, and the futures list keeps a symbol index that follows the map. The
 * three program-wide pointers are shared state: until CreateExFtrOptLists runs they are null, and
 * the code here falls back to defaults, empty codes or nullptr.
 */
#include "model/market/ExFtrDefs.h"

#include <QLocale>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include "common/AnsiCodec.h"
#include "model/market/FtrIds.h"
#include "common/Header.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

TExFtrMapping* ExFtrMapping = nullptr;
TExFtrList* ExFtrList = nullptr;
TExOptList* ExOptList = nullptr;

namespace {

// Three decimals hold the fraction count of a fraction price.
constexpr int64_t FracUnit = Currency::Scale / 1000;
constexpr int ThirtySecond = 32;
// Decimals beyond the price's own precision say nothing.
constexpr int MaxSubFracDecimals = 4;

QString ShortestDecimal(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Decimals needed to write 1/m (0.5 -> 1, 0.25 -> 2, 0.125 -> 3).
int DecimalsOfReciprocal(int64_t m)
{
    // Read off the shortest text of 1/m: m = 4 gives "0.25" and so 2, while m = 3 gives a long
    // tail that is cut to 4.
    const QString text = ShortestDecimal(1.0 / double(m));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (text.contains(QLatin1Char('e'))) return MaxSubFracDecimals;
    const int n = dot < 0 ? 0 : int(text.size() - dot - 1);
    return std::min(n, MaxSubFracDecimals);
}

} // namespace

TExFracPrice SplitExPrice(Currency price)
{
    // 112.005 gives Points 112 and Fracs 5. Both carry the sign of a negative price, so Points
    // times the base plus Fracs stays one consistent count.
    TExFracPrice p;
    p.Points = price.raw() / Currency::Scale;
    p.Fracs = (price.raw() % Currency::Scale) / FracUnit;
    return p;
}

QString ExPriceByPtr(int n, Currency price, Currency tkpnt, int pBase)
{
    if (pBase <= 0) return (price + tkpnt * int64_t(n)).toString();

    const TExFracPrice p = SplitExPrice(price);
    const int64_t t = tkpnt.raw() / Currency::Scale;
    // Everything becomes fractions first, so that ticks carry across a point: 30 ticks of 1 from
    // 112.005 in 32nds is 30 + 5 + 3584 = 3619, which is 113 points and 3, shown as 113'03.
    const int64_t l = int64_t(n) * t + p.Fracs + p.Points * pBase;
    const int64_t points = l / pBase;
    const int64_t f = l % pBase;

    // A base that is not a multiple of 32 is shown as a decimal: 5 points and 3 eighths reads
    // 5.375.
    if (pBase < ThirtySecond || pBase % ThirtySecond != 0)
        return ShortestDecimal(double(points) + double(f) / double(pBase));

    const QString head = QString::number(points) + QLatin1Char('\'');
    if (pBase == ThirtySecond) return head + QString::number(f).rightJustified(2, QLatin1Char('0'));

    // m is the number of parts in a 32nd. With base 64 a count of 11 gives 11 / 2 = 5 whole 32nds
    // and a remainder of 1 / 2, so the text ends in 05.5.
    const int64_t m = pBase / ThirtySecond;
    const int decimals = DecimalsOfReciprocal(m);
    const QString part = QString::number(double(std::llabs(f % m)) / double(m), 'f', decimals);
    const qsizetype dot = part.indexOf(QLatin1Char('.'));
    return head + QString::number(f / m).rightJustified(2, QLatin1Char('0')) + QLatin1Char('.')
           + (dot < 0 ? part : part.mid(dot + 1));
}

double ExCalcPrice(Currency price, int pBase)
{
    if (pBase <= 0) return price.toDouble();
    const TExFracPrice p = SplitExPrice(price);
    return double(p.Points) + double(p.Fracs) / double(pBase);
}

// ---- Id maps --------------------------------------------------------------

QString MapKey(const QString& exchange, const QString& commodity)
{
    return PadRight(exchange, MapKeyPartWidth, QLatin1Char(' '))
           + PadRight(commodity, MapKeyPartWidth, QLatin1Char(' '));
}

QString MapKeyOfProductId(const QString& productId) { return MapKey(productId.left(3), productId.mid(3, 6)); }

namespace {
int IntOrOne(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 1;
}
} // namespace

void TMappings::AddMapping(const QString& srcExchange, const QString& srcCommodity, const QString& dstExchange,
                           const QString& dstCommodity, const QString& mulText, const QString& methodText)
{
    const QString key = MapKey(srcExchange, srcCommodity);
    // An existing row is changed in place, so pointers to it stay good, and its Mul and Method
    // keep their first values. The generation moves only when targets are written, which makes
    // FindVYNID rebuild its index.
    if (TMapping* row = rows_.findObject(key)) {
        if (!dstCommodity.trimmed().isEmpty()) {
            row->Exchange = dstExchange;
            row->Commodity = dstCommodity;
            ++generation_;
        }
        return;
    }
    auto row = std::make_unique<TMapping>();
    row->sourceId = key;
    row->Exchange = dstExchange;
    row->Commodity = dstCommodity;
    row->Mul = IntOrOne(mulText);
    row->Method = IntOrOne(methodText);
    rows_.add(key, std::move(row));
    ++generation_;
}

TMapping* TMappings::FindMappingById(const QString& aSourceId) const { return rows_.findObject(aSourceId); }

// ---- Foreign contract-month file ------------------------------------------

namespace MHSTB {

QString Text(const QByteArray& line, Field f, bool trimmed)
{
    // Read in place, as line.mid(f.pos - 1, f.len) holds it: a line has a dozen fields.
    const qsizetype from = std::min<qsizetype>(f.pos - 1, line.size());
    QString text = FromAnsi(line.constData() + from, std::min<qsizetype>(f.len, line.size() - from));
    return trimmed ? std::move(text).trimmed() : text;
}

qint64 Number(const QByteArray& line, Field f, bool* ok)
{
    const qsizetype from = std::min<qsizetype>(f.pos - 1, line.size());
    const QLatin1StringView bytes(line.constData() + from, std::min<qsizetype>(f.len, line.size() - from));
    // ASCII bytes are their own characters: read in place, without a text.
    char16_t units[16];
    // Fields wider than the buffer, or with bytes outside ASCII, take the decoded path; both paths
    // trim, so blanks around the digits do not matter.
    if (bytes.size() > qsizetype(std::size(units)) || !QtPrivate::isAscii(bytes)) return Text(line, f).toLongLong(ok);
    for (qsizetype i = 0; i < bytes.size(); ++i) units[i] = uchar(bytes[i].toLatin1());
    return QStringView(units, bytes.size()).trimmed().toLongLong(ok);
}

Currency Micros(const QByteArray& line, Field f)
{
    constexpr int64_t MicrosPerUnit = 1000000;
    bool ok = false;
    int64_t v = Number(line, f, &ok);
    if (!ok) v = 1;
    // The divisor turns millionths into raw currency units: a field of 00250000 becomes 0.25.
    return Currency::fromRaw(Currency::divRoundEven(v, MicrosPerUnit / Currency::Scale));
}

int PriceBase(const QByteArray& line)
{
    bool ok = false;
    const qint64 v = Number(line, PBase, &ok);
    // As toInt reads it: a value past int is none.
    return ok && v > 0 && v <= std::numeric_limits<int>::max() ? int(v) : 0;
}

} // namespace MHSTB

namespace {

constexpr int CeilOfForeign = 99999;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
const QString MonthLetters = QStringLiteral("FGHJKMNQUVXZ");
const char* const MonthAbbrevs[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Ladders of these products are traced in the program log.
const char* const TracedLadderIds[] = {"CMEECM", "CMEMES"};

// The "009" request: PATS exchange (10), commodity (10), contract (50).
constexpr int Req009ExchangeWidth = 10;
constexpr int Req009CommodityWidth = 10;
constexpr int Req009ContractWidth = 50;
// 10 + 10 + 50 = 70 bytes. The header announces this length, so a changed width must reach both
// this sum and the padding in Get009ReqPats.
constexpr int Req009BodyLen = Req009ExchangeWidth + Req009CommodityWidth + Req009ContractWidth;
const QString Req009TxId = QStringLiteral("009");

// Month 1..12 of "YYYYMM", 0 when unreadable.
int MonthOf(const QString& yyyymm)
{
    // Callers subtract 1 and index a table of 12, so a month outside 1 to 12 becomes 0: 202603
    // gives 3, 202613 gives 0.
    bool ok = false;
    const int m = yyyymm.mid(4, 2).toInt(&ok);
    return ok && m >= 1 && m <= 12 ? m : 0;
}

} // namespace

// ---- TExFtr -----------------------------------------------------------------

TExFtr::TExFtr(const QByteArray& line)
{
    SetMarket(mkFFtr);
    Id = MHSTB::Text(line, MHSTB::ProductId);
    YYYYMM = MHSTB::Text(line, MHSTB::YYYYMM);
    YYMM = YYYYMM.mid(2, 4);
    IdYYYYMM = KeyOfLine(line);
    TDate = MHSTB::Text(line, MHSTB::TDate);
    Mcode = MHSTB::Text(line, MHSTB::Mcode);
    Otamt = MHSTB::Text(line, MHSTB::Otamt);
    Dtamt = MHSTB::Text(line, MHSTB::Dtamt);
    TKPNT = MHSTB::Micros(line, MHSTB::TKPNT);
    TKAMT = MHSTB::Micros(line, MHSTB::TKAMT);
    PBase = MHSTB::PriceBase(line);
    BDate = MHSTB::Text(line, MHSTB::BDate);
    EDate = MHSTB::Text(line, MHSTB::EDate);
    InitPrices();
}

QString TExFtr::KeyOfLine(const QByteArray& line)
{
    // The two fields are adjacent: in ASCII one text of both is the same.
    static_assert(MHSTB::ProductId.pos + MHSTB::ProductId.len == MHSTB::YYYYMM.pos);
    const qsizetype from = std::min<qsizetype>(MHSTB::ProductId.pos - 1, line.size());
    const QLatin1StringView both(line.constData() + from,
                                std::min<qsizetype>(MHSTB::ProductId.len + MHSTB::YYYYMM.len, line.size() - from));
    if (QtPrivate::isAscii(both)) return QString(both);
    return MHSTB::Text(line, MHSTB::ProductId, false) + MHSTB::Text(line, MHSTB::YYYYMM, false);
}

TExFtr::TExFtr(const QString& id, const QString& yyyymm)
{
    SetMarket(mkFFtr);
    Id = id.trimmed();
    YYYYMM = yyyymm.trimmed();
    YYMM = YYYYMM.mid(2, 4);
    IdYYYYMM = KeyOf(Id, YYYYMM);
    // Without a list, or with a product not yet in it, tick, tick value and base keep their
    // defaults, and CreatePriceList then refuses a ladder for want of a tick.
    if (ExFtrList) {
        QStringList months;
        ExFtrList->GetYYMMById(Id, months);
        if (!months.isEmpty()) {
            // GetYYMMById gives sorted YYMM, so the century goes back on for the key: 2603 is
            // looked up as 202603.
            if (const TExFtr* first = ExFtrList->FindExFtr(Id, QStringLiteral("20") + months.first())) {
                TKPNT = first->TKPNT;
                TKAMT = first->TKAMT;
                PBase = first->PBase;
            }
        }
    }
    InitPrices();
}

QString TExFtr::KeyOf(const QString& id, const QString& yyyymm)
{
    // Trimming before padding gives the same layout as a key cut from a file line: CMEES and
    // 202603 make CMEES, four blanks, 202603.
    return PadRight(id.trimmed(), IdWidth, u' ') + PadRight(yyyymm.trimmed(), MonthWidth, u' ');
}

void TExFtr::InitPrices()
{
    SetCeilPrice(Currency(CeilOfForeign));
    SetRefPrice(Currency());
    SetFloorPrice(Currency());
}

void TExFtr::WriteDirty(bool v)
{
    if (v != FFODirty) FFODirty = v;
}

QString TExFtr::GetPriceByPtrDef(int n, Currency price) const
{
    const QString text = GetPriceByPtr(n, price);
    return text == u"0" ? QString() : text;
}

void TExFtr::CreatePriceList()
{
    // A ladder that has rows is kept, so callers may ask repeatedly; for a new one the rows must
    // be cleared first, as RebuildLadderAfterFirstTrade does.
    if (!PriceList.IsEmpty()) return;
    for (const char* traced : TracedLadderIds) {
        if (Id.contains(QLatin1String(traced))) {
            QelLog(
                QStringLiteral("CreatePriceList %1 %2;%3").arg(QLatin1String(traced), RefPriceStr(), TKPNT.toString()));
            break;
        }
    }
    if (PBase > 0) BuildFracLadder();
    else BuildDecimalLadder();
    if (!PriceList.IsEmpty()) ++FLadderBuilds;
}

bool TExFtr::RebuildLadderAfterFirstTrade()
{
    // A rebuilt ladder is not built again here, because BuildDecimalLadder clears the flag once it
    // sees a last price. Fraction ladders do not set the flag and are left alone.
    if (!FLadderBeforeTrade || SalPrice() == Currency() || PriceList.IsEmpty()) return false;
    PriceList.Clear();
    CreatePriceList();
    // Refused around that trade: counted all the same, so no window keeps rows of the old ladder.
    if (PriceList.IsEmpty()) ++FLadderBuilds;
    return true;
}

void TExFtr::RefuseLadder(const QString& why)
{
    // Said once: the windows ask for the ladder every time they show it.
    if (FLadderRefused) return;
    FLadderRefused = true;
    AddErr(QStringLiteral("TExFtr.CreatePriceList %1 %2 TKPNT = %3 PBase = %4: %5")
               .arg(EscapeControls(Id), EscapeControls(YYYYMM), TKPNT.toString(), QString::number(PBase), why));
}

void TExFtr::BuildFracLadder()
{
    const int64_t t = TKPNT.raw() / Currency::Scale;
    // The tick of a fraction product is a whole count of fractions; 0.5 would be cut to 0 and make
    // every row the same price.
    if (t < 1) {
        RefuseLadder(QStringLiteral("tick below one fraction, no price ladder"));
        return;
    }
    const TExFracPrice ref = SplitExPrice(RefPrice());
    PriceList.BeginUpdate();
    for (int i = -FracLadderHalfSpan; i <= FracLadderHalfSpan; ++i) {
        // The loop gives 2 x 1000 + 1 = 2001 rows. Counting in fractions carries into points: in
        // base 32 with a tick of 1, the row after 112.031 is 3616 / 32 = 113, not 112.032.
        const int64_t l = i * t + ref.Fracs + ref.Points * PBase;
        PriceList.Append(Currency::fromRaw((l / PBase) * Currency::Scale + (l % PBase) * FracUnit));
    }
    PriceList.EndUpdate();
}

void TExFtr::BuildDecimalLadder()
{
    const Currency tick = TKPNT;
    if (tick <= Currency()) {
        RefuseLadder(QStringLiteral("no tick, no price ladder"));
        return;
    }
    const Currency old = RefPrice();
    const Currency ref = RoundToPriceStep(tick, old);
    if (ref != old) {
        QelLog(QStringLiteral("TExFtr.CreatePriceList %1 Old = %2 TKPNT = %3 New = %4")
                   .arg(EscapeControls(Id), old.toString(), tick.toString(), ref.toString()));
        SetRefPrice(ref);
    }
    // The reach is a fifth of the reference on each side, and a last price beyond it sets the
    // reach to twice its distance. Reference 100 spans 80 to 120; a last price of 130 makes it
    // (130 - 100) * 2 = 60, so 40 to 160.
    Currency h = ref / int64_t(5);
    // A last price of 0 is no trade yet, not a trade at 0: it would stretch
    // the ladder to twice the reference either side, through 0.
    const Currency last = SalPrice();
    FLadderBeforeTrade = last == Currency();
    if (!FLadderBeforeTrade && last > ref + h) h = (last - ref) * int64_t(2);
    else if (!FLadderBeforeTrade && last < ref - h) h = (ref - last) * int64_t(2);

    const Currency start = RoundToPriceStep(tick, ref - h);
    const Currency top = ref + h;
    // Counted before a row is made, so a tiny tick cannot fill memory. It is an upper bound: 80 to
    // 120 by 0.25 gives 160 + 2 = 162, while the loop files 161.
    const int64_t rungs = top >= start ? (top - start).raw() / tick.raw() + 2 : 1;
    if (rungs > MaxLadderRungs) {
        RefuseLadder(QStringLiteral("tick too small for the prices, no price ladder"));
        return;
    }
    PriceList.BeginUpdate();
    Currency p = start;
    // Steps before filing, so the first row is start plus one tick and the last is the first step
    // above top; at least one row is filed.
    do {
        p += tick;
        PriceList.Append(p);
    } while (p <= top);
    PriceList.EndUpdate();
}

QString TExFtr::GetVYNID() const
{
    QString commodity;
    if (ExFtrMapping) {
        if (const TMapping* row = ExFtrMapping->R62VYN.FindMappingById(MapKeyOfProductId(Id)))
            commodity = row->Commodity;
    }
    const int m = MonthOf(YYYYMM);
    const QString letter = m ? QString(MonthLetters[m - 1]) : QStringLiteral("xx");
    // The fourth character of YYYYMM is the last digit of the year: 202612 gives Z and 6. Without
    // a mapped row the commodity part stays empty.
    return commodity + letter + YYYYMM.mid(3, 1);
}

QString TExFtr::GetPatsContract() const
{
    const int m = MonthOf(YYYYMM);
    return (m ? QLatin1String(MonthAbbrevs[m - 1]) : QLatin1String()) + YYYYMM.mid(2, 2);
}

QByteArray TExFtr::Get009ReqPats() const
{
    THeader header;
    header.setAccNo(PatsReqAccNo);
    header.setPW(PatsReqPW);
    header.setTxId(Req009TxId);
    header.setBodyLen(Req009BodyLen);

    QString exchange, commodity;
    if (ExFtrMapping) {
        if (const TMapping* row = ExFtrMapping->R62Pats.FindMappingById(MapKeyOfProductId(Id))) {
            exchange = row->Exchange;
            commodity = row->Commodity;
        }
    }
    QByteArray frame;
    frame.reserve(THeader::Length + Req009BodyLen + 2);
    frame += STX;
    frame += ToAnsi(header.Data());
    frame += FixWidthA(ToAnsi(exchange), Req009ExchangeWidth);
    frame += FixWidthA(ToAnsi(commodity), Req009CommodityWidth);
    frame += FixWidthA(ToAnsi(GetPatsContract()), Req009ContractWidth);
    frame += ETX;
    return frame;
}

// ---- TExOpt -----------------------------------------------------------------

TExOpt::TExOpt(const QByteArray& line)
{
    SetMarket(mkFOpt);
    Id = MHSTB::Text(line, MHSTB::ProductId);
    YYYYMM = MHSTB::Text(line, MHSTB::YYYYMM);
    YYMM = YYYYMM.mid(2, 4);
    bool okInt = false, okDec = false;
    int64_t whole = MHSTB::Number(line, MHSTB::StrikeInt, &okInt);
    int64_t decimals = MHSTB::Number(line, MHSTB::StrikeDec, &okDec);
    if (!okInt) whole = 0;
    // The decimals go in as raw units, so they must stay below one whole; otherwise the strike
    // keeps its integer part alone.
    if (!okDec || decimals < 0 || decimals >= Currency::Scale) decimals = 0;
    // The decimals take the sign of the whole part: -5 and 2500 make -5.25, not -4.75.
    SPrice = Currency(whole) + Currency::fromRaw(whole < 0 ? -decimals : decimals);
    CP = line.size() >= MHSTB::CallPut.pos && line.at(MHSTB::CallPut.pos - 1) == 'C' ? cpCall : cpPut;
    TKPNT = MHSTB::Micros(line, MHSTB::TKPNT);
    TKAMT = MHSTB::Micros(line, MHSTB::TKAMT);
    PBase = MHSTB::PriceBase(line);
    SPriceStr = SPrice.toString();
    Key = KeyOfLine(line);
    SetCeilPrice(Currency(CeilOfForeign));
    SetRefPrice(Currency());
    SetFloorPrice(Currency());
}

QString TExOpt::KeyOfLine(const QByteArray& line) { return MHSTB::Text(line, MHSTB::OptKey, false); }

void TExOpt::WriteDirty(bool v)
{
    if (v != FFODirty) FFODirty = v;
}

// ---- Lists ------------------------------------------------------------------

TExFtr* TExFtrList::FindExFtr(const QString& id, const QString& yyyymm) const
{
    // Only the id is fitted to its width; yyyymm must come as exactly six characters.
    return Find(FixWidth(id, TExFtr::IdWidth) + yyyymm);
}

TExFtr* TExFtrList::FindVYNID(const QString& symbol) const
{
    // The feed asks for every message: keep an index instead of mapping every future each time.
    const uint64_t generation = ExFtrMapping ? ExFtrMapping->R62VYN.Generation() : 0;
    // The count starts at -1, so the first call fills the index. The map pointer is compared too,
    // since no map and a new map both have generation 0. This const method writes the index, so
    // calls from two threads must not overlap.
    if (vynIndexCount_ != Count() || vynIndexMap_ != ExFtrMapping || vynIndexGeneration_ != generation) {
        vynIndex_.clear();
        vynIndex_.reserve(Count());
        for (int i = 0; i < Count(); ++i) {
            TExFtr* f = Item(i);
            const QString id = f->GetVYNID();
            if (!vynIndex_.contains(id)) vynIndex_.insert(id, f); // the first in list order wins
        }
        vynIndexCount_ = Count();
        vynIndexMap_ = ExFtrMapping;
        vynIndexGeneration_ = generation;
    }
    return vynIndex_.value(symbol, nullptr);
}

QString TExFtrList::FindPID(const QString& commodity) const
{
    for (int i = 0; i < Count(); ++i) {
        // In a key of CMEES, four blanks and 202603, the six characters after the exchange trim to
        // ES and the first nine to CMEES. If several exchanges list the code, list order decides.
        const QString& key = Key(i);
        if (key.mid(3, 6).trimmed() == commodity) return key.left(TExFtr::IdWidth).trimmed();
    }
    return commodity;
}

bool TExFtrList::FindExchange(const QString& exchange) const
{
    // Every text starts with an empty one, so a blank code would otherwise match the first key.
    if (exchange.isEmpty()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Key(i).startsWith(exchange)) return true;
    return false;
}

namespace {
// The distinct YYMM, sorted, of the instruments whose trimmed Id is the trimmed id.
template <typename List>
QStringList MonthsOfProduct(const List& items, const QString& id)
{
    const QString want = id.trimmed();
    // The set removes the repeats that the many strikes of an option product bring, and its text
    // order is month order: 2603 before 2612.
    std::set<QString> months;
    items.ForEach([&](const auto* item) {
        if (item->Id.trimmed() == want) months.insert(item->YYMM);
    });
    return QStringList(months.begin(), months.end());
}
} // namespace

void TExFtrList::GetYYMMById(const QString& id, QStringList& list) const { list = MonthsOfProduct(*this, id); }

TExFtr* TExFtrList::AddExFtr(std::unique_ptr<TExFtr> ftr)
{
    if (!ftr) return nullptr;
    // Copied before the move, because the future may be freed by AddItem and the key is still
    // needed to find the one already there.
    const QString key = ftr->IdYYYYMM;
    if (TExFtr* filed = AddItem(key, std::move(ftr))) return filed;
    return Find(key);
}

TExOpt* TExOptList::AddExOpt(std::unique_ptr<TExOpt> opt)
{
    // Looked up first because a sorted list is made with Duplicates::Error, and an unsorted one
    // would accept the second copy.
    if (!opt || Find(opt->Key)) return nullptr;
    const QString key = opt->Key;
    return AddItem(key, std::move(opt));
}

QString ExOptKey(const QString& id, const QString& yyyymm, Currency strike, TCP cp)
{
    // A 4012.25 call on CMEES for 202603 ends in 0040122500C after the 15 characters of id and
    // month, 26 in all.
    const int64_t raw = strike.raw();
    return PadRight(id, TExFtr::IdWidth, u' ') + PadRight(yyyymm, TExFtr::MonthWidth, u' ')
           + QString::number(raw / Currency::Scale).rightJustified(6, u'0')
           + QString::number(std::llabs(raw % Currency::Scale)).rightJustified(4, u'0') + (cp == cpCall ? u'C' : u'P');
}

TExOpt* TExOptList::FindExOpt(const QString& id, const QString& yyyymm, Currency strike, TCP cp) const
{
    return Find(ExOptKey(id, yyyymm, strike, cp));
}

void TExOptList::GetSPriceById(const QString& id, const QString& yymm, QStringList& list) const
{
    const QString want = id.trimmed();
    const QString month = QStringLiteral("20") + yymm;
    // Ordered by value, not text, so 950 comes before 1000; emplace keeps the first entry, so the
    // call and put of one strike give one line.
    std::map<Currency, QString> strikes;
    ForEach([&](const TExOpt* o) {
        if (o->Id.trimmed() == want && o->YYYYMM == month) strikes.emplace(o->SPrice, o->SPriceStr);
    });
    list.clear();
    for (const auto& [price, text] : strikes) list.append(text);
}

void TExOptList::GetYYMMById(const QString& id, QStringList& list) const { list = MonthsOfProduct(*this, id); }

// ---- Program-wide lists -----------------------------------------------------

namespace {

class TExFtrFinder : public IQuoteFinder {
public:
    // Reads the global at each call, so after the list is freed it finds nothing.
    TQuote* FindQuote(const QString& id) const override { return ExFtrList ? ExFtrList->FindExFtr(id) : nullptr; }
};
TExFtrFinder exFtrFinder;
bool exFtrFinderRegistered = false;

} // namespace

void CreateExFtrOptLists()
{
    if (!ExFtrList) ExFtrList = new TExFtrList(true);
    if (!ExOptList) ExOptList = new TExOptList(true);
    if (!ExFtrMapping) ExFtrMapping = new TExFtrMapping;
    if (!exFtrFinderRegistered) {
        RegisterQuoteFinder(&exFtrFinder);
        exFtrFinderRegistered = true;
    }
}

void FreeExFtrOptLists()
{
    // Unregistered before the deletes, so that no look-up goes through the finder into a list
    // being freed. Resetting the pointers and the flag lets CreateExFtrOptLists build everything
    // anew.
    if (exFtrFinderRegistered) {
        UnregisterQuoteFinder(&exFtrFinder);
        exFtrFinderRegistered = false;
    }
    delete ExFtrList;
    ExFtrList = nullptr;
    delete ExOptList;
    ExOptList = nullptr;
    delete ExFtrMapping;
    ExFtrMapping = nullptr;
}
