// The futures multicast record decoder against records laid out here byte
// by byte from the exchange's field tables: which records reach which
// product, how each kind and version sets it, and the records that are
// dropped whole.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUdpSocket>
#include <functional>
#include <utility>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "marketdata/mcast/FtrRecordDecoder.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "shell/settings/SiteSettings.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tools/mcastgen/McastGenWire.h"

namespace {

using namespace mdkit;

// Packed BCD of value in n bytes, most significant first.
QByteArray Bcd(uint64_t value, int n)
{
    // Digits are taken off the low end of value and bytes filled from the last back, so a short
    // value gets leading zeros: Bcd(1234, 3) writes 0x34, then 0x12, then 0x00, giving 00 12 34. A
    // value of more than 2n digits loses its leading ones.
    QByteArray out(n, '\0');
    for (int i = n - 1; i >= 0; --i) {
        const int lo = int(value % 10);
        value /= 10;
        const int hi = int(value % 10);
        value /= 10;
        out[i] = char((hi << 4) | lo);
    }
    return out;
}

// Hour, minute, second, hundredths.
QByteArray Hms(int hh, int nn, int ss, int cc) { return Bcd(hh, 1) + Bcd(nn, 1) + Bcd(ss, 1) + Bcd(cc, 1); }

using TFields = QList<std::pair<int, QByteArray>>;

// A whole record: ESC, code, kind, a sequence number, the version at h + 11,
// the body length at h + 12, the id at h + 14 in width bytes and the fields
// at their offsets from h, the body ending at h + end; then the XOR check of
// bytes 1 on and CR LF.
QByteArray Rec(char code, char kind, int h, int version, const QByteArray& id, int width, int end,
               const TFields& fields)
{
    // The body length counts from the id at h + 14 to the end of the fields. The buffer is then h
    // + end + 3 bytes: a version-2 trade with end 41 and h 2 has L = 27 and 46 bytes, its check at
    // 43, CR at 44 and LF at 45. Bytes no field covers stay zero.
    const int L = end - 14;
    QByteArray rec(h + L + 17, '\0');
    rec[0] = '\x1B';
    rec[1] = code;
    rec[2] = kind;
    // The sequence number stands at byte 3 whatever h is; the header offset shifts only what comes
    // from h + 11 on.
    rec.replace(3, 4, Bcd(77, 4));
    rec.replace(h + 11, 1, Bcd(version, 1));
    rec.replace(h + 12, 2, Bcd(L, 2));
    // Padding with spaces and truncating to exactly width bytes keeps the record's length. An id
    // of another size would make replace move everything behind it.
    rec.replace(h + 14, width, id.leftJustified(width, ' ', true));
    for (const auto& [at, bytes] : fields) rec.replace(h + at, bytes.size(), bytes);
    uint8_t x = 0;
    // The check must be taken after the last field is in. It leaves out the ESC, itself and CR LF.
    // Tests that patch a byte of a finished record do not compute it again.
    for (qsizetype i = 1; i < rec.size() - 3; ++i) x ^= uint8_t(rec[i]);
    rec[rec.size() - 3] = char(x);
    rec[rec.size() - 2] = '\r';
    rec[rec.size() - 1] = '\n';
    return rec;
}

// One match of a newer trade record: sign, five bytes of price digits and a
// two-byte volume.
QByteArray Match(char sign, uint64_t digits, int volume) { return sign + Bcd(digits, 5) + Bcd(volume, 2); }

// Trade records of each version: the first match, the further ones and the
// total volume (a version-2 price is BCD x 0.001, no sign).
QByteArray Trade2(char code, int h, const QByteArray& id, const QByteArray& time, uint64_t milli, int volume, int total)
{
    // The zero at offset 36 is the count of further matches, so the total follows at once at 37
    // and the body ends at 41.
    return Rec(code, '1', h, 2, id, 10, 41,
               {{24, time}, {28, Bcd(milli, 4)}, {32, Bcd(volume, 4)}, {36, Bcd(0, 1)}, {37, Bcd(total, 4)}});
}
QByteArray Trade3(char code, int h, const QByteArray& id, const QByteArray& time, char sign, uint64_t digits,
                  int volume, int total, const QList<QByteArray>& more = {})
{
    // Each further match takes 8 bytes (sign 1, price 5, volume 2) and pushes the total back by as
    // much. With none the total is at 49 and the body ends at 53; with one it is at 57 and ends at
    // 61. The count at 48 is a plain binary byte, not BCD.
    const int n = int(more.size());
    TFields f = {{34, time},
                 {38, QByteArray(1, sign)},
                 {39, Bcd(digits, 5)},
                 {44, Bcd(volume, 4)},
                 {48, QByteArray(1, char(n))}};
    for (int k = 0; k < n; ++k) f.append({49 + 8 * k, more[k]});
    f.append({49 + 8 * n, Bcd(total, 4)});
    return Rec(code, '1', h, 3, id, 20, 53 + 8 * n, f);
}
QByteArray Trade4(char code, int h, const QByteArray& id, const QByteArray& time, char sign, uint64_t digits,
                  int volume, int total)
{
    // Version 4 has two more bytes between the time and the sign than version 3: the time is set
    // at 34 to 37, 38 and 39 stay zero, and the sign is at 40. The count at 50 is zero here, so
    // the total comes straight after it.
    return Rec(code, '1', h, 4, id, 20, 55,
               {{34, time},
                {40, QByteArray(1, sign)},
                {41, Bcd(digits, 5)},
                {46, Bcd(volume, 4)},
                {50, Bcd(0, 1)},
                {51, Bcd(total, 4)}});
}

// Book records: level k of the bid at price base + k, quantity 10 + k; of
// the ask at price base + 10 + k, quantity 20 + k (version 1: x 0.001).
QByteArray Book1(char code, int h, const QByteArray& id, uint64_t base)
{
    // A version-1 level is 9 bytes, five of price and four of quantity, with no sign. Five bid
    // levels fill 24 to 68 and five ask levels 69 to 113, which gives the end of 114.
    TFields f;
    for (int k = 0; k < 5; ++k) {
        f.append({24 + 9 * k, Bcd(base + k, 5)});
        f.append({29 + 9 * k, Bcd(10 + k, 4)});
        f.append({69 + 9 * k, Bcd(base + 10 + k, 5)});
        f.append({74 + 9 * k, Bcd(20 + k, 4)});
    }
    return Rec(code, '2', h, 1, id, 10, 114, f);
}
QByteArray Book2(char code, int h, const QByteArray& id, uint64_t base, char sign = '0')
{
    // The sign makes a version-2 level 10 bytes: bids fill 34 to 83, asks 84 to 133. Every level
    // gets the same sign here, though each has a byte of its own.
    TFields f;
    for (int k = 0; k < 5; ++k) {
        f.append({34 + 10 * k, QByteArray(1, sign)});
        f.append({35 + 10 * k, Bcd(base + k, 5)});
        f.append({40 + 10 * k, Bcd(10 + k, 4)});
        f.append({84 + 10 * k, QByteArray(1, sign)});
        f.append({85 + 10 * k, Bcd(base + 10 + k, 5)});
        f.append({90 + 10 * k, Bcd(20 + k, 4)});
    }
    return Rec(code, '2', h, 2, id, 20, 134, f);
}

QByteArray Request(char code, int h, int version, const QByteArray& id, const QByteArray& time, int duration)
{
    // In version 1 the duration follows the four time bytes directly, at 28; in version 2 it
    // starts two bytes later. The body ends right behind it, at 30 or 32. The id stays 10 bytes
    // wide in both.
    const int at = version == 1 ? 28 : 30;
    return Rec(code, '4', h, version, id, 10, at + 2, {{24, time}, {at, Bcd(duration, 2)}});
}

Currency Cur(const char* text)
{
    Currency c;
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
    // void. A text that does not parse fails the test but still returns c.
    EXPECT_TRUE(Currency::tryParse(QString::fromLatin1(text), c)) << text;
    return c;
}

class FtrRecordDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals are saved before they are changed, and TearDown puts them back. Tests that
        // start afresh in a loop must call TearDown before SetUp; the other way round, SetUp would
        // save the values the test itself had set.
        debug_ = EnDebug;
        demo_ = IsDemo;
        EnDebug = false;
        IsDemo = false;
        face = std::make_unique<TQface>(folder.Path());
        CreateFtrOptLists();
        // The near month of this year's decade, as a symbol can name it.
        auto f = MakeFtr("TXF", MonthFromNow(0));
        // The locator is the number of decimals in the price digits of the signed record versions:
        // with 2, the digits 1700025 are 17000.25. The option's locator of 1 makes 1525 into
        // 152.5.
        f->Locator = 2;
        f->SetCeilPrice(Currency(18000));
        f->SetFloorPrice(Currency(16000));
        ftr = FtrList->AddFtr(std::move(f));
        // The following month serves as the far leg when a test builds a spread id.
        auto next = MakeFtr("TXF", MonthFromNow(1));
        next->Locator = 2;
        FtrList->AddFtr(std::move(next));
        auto o = std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(17000), cpCall, MonthFromNow(0));
        o->Locator = 1;
        opt = OptList->AddOpt(std::move(o));
        // The lists have taken over the products, so ftr and opt are borrowed pointers, good only
        // until TearDown frees the lists. The ids are kept as the bytes a record carries.
        ftrId = ftr->NewId.toLatin1();
        optId = opt->Id10().toLatin1();
        // If a product could not be found by its own id, every later expectation would fail for
        // the wrong reason. When a test calls SetUp itself, a failed ASSERT only leaves SetUp; the
        // test goes on.
        ASSERT_EQ(FtrList->FindFtrByNewId(ftr->NewId), ftr);
        ASSERT_EQ(OptList->FindOptById10(opt->Id10()), opt);
    }
    void TearDown() override
    {
        // The facade goes before the lists, because its subscriptions and its queue refer to
        // products that the next call frees.
        face.reset();
        FreeFtrOptLists();
        EnDebug = debug_;
        IsDemo = demo_;
    }
    void Subscribe(TFtrOpt* p, const QString& key) { face->PLAVFtrList.AddFtrOpt(key, p); }
    void SubscribeAll()
    {
        // The key has to be the text the records carry: NewId for a future, the ten-character id
        // for an option.
        Subscribe(ftr, ftr->NewId);
        Subscribe(opt, opt->Id10());
    }
    QStringList FeedLog()
    {
        // Lines may still be waiting to be written, so the log is flushed before its file is read.
        // Each line loses its first 13 characters, so that tests compare from the start of the
        // message. A file that does not open reads as an empty log.
        face->FLogs->FlushLogs();
        QFile f(face->FLogs->FileName());
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                out << line.mid(13);
        return out;
    }
    int Logged(const QString& start)
    {
        const QStringList lines = FeedLog();
        // Matching only the start lets a test leave out what varies at the end of a line. The
        // count runs over everything the present facade has logged, not just the last record.
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
    }
    void Decode(const QByteArray& rec, int h = 2)
    {
        // The offset is set on every call, because one decoder serves the whole test and the
        // previous record may have used the other one.
        decoder.HeadOffset = h;
        decoder.DecodeFtrMessage(rec);
    }

    TFolder folder;
    std::unique_ptr<TQface> face;
    // The decoder belongs to the fixture object and is not made again by a TearDown and SetUp
    // inside a test. Loops that call them therefore run one decoder over several generations of
    // lists, so anything it remembers of earlier ones would show.
    TFtrRecordDecoder decoder;
    TFtr* ftr = nullptr;
    TOpt* opt = nullptr;
    QByteArray ftrId, optId;

private:
    bool debug_ = false, demo_ = false;
};

// ---- Every kind and version, futures and options, at both header offsets ----------

struct TKindCase {
    const char* name;
    char code;
    // The record is built only when called, once for each header offset, with the id of the
    // product under test.
    std::function<QByteArray(int h, const QByteArray& id)> record;
    std::function<void(TFtrOpt* p)> check;
};

TEST_F(FtrRecordDecoderTest, EachKindAndVersionSetsItsFieldsAtBothHeaderOffsets)
{
    const TDateTime t = EncodeTime(9, 30, 15, 250);
    const auto trade = [&](const char* price, int volume, int total) {
        // The inner lambda copies what it uses: price, volume and total are parameters of the
        // outer call, which has long returned when the check runs.
        return [=](TFtrOpt* p) {
            EXPECT_EQ(p->SalPrice(), Cur(price));
            EXPECT_EQ(p->TradeShares(), total);
            // This guards the read of the first tick. A failed ASSERT leaves only this lambda, and
            // the loop over the cases goes on.
            ASSERT_EQ(p->Ticks().Count(), 1);
            const TTick* tick = p->Ticks().GetTick(0);
            EXPECT_EQ(tick->SalPrice, Cur(price));
            EXPECT_EQ(tick->TickShares, volume);
            EXPECT_DOUBLE_EQ(tick->TickTime, t);
        };
    };
    // Prices of the book: level k of the bid base + k, of the ask base + 10 + k.
    const auto book = [](const char* base, const char* unit) {
        return [=](TFtrOpt* p) {
            for (int k = 0; k < 5; ++k) {
                // The unit is what one digit is worth. For the futures book of version 2, ask
                // level 3 is sent as 1700000 + 13 and read as 17000 + 0.01 x 13 = 17000.13; in
                // version 1 a digit is 0.001 whatever the locator.
                EXPECT_EQ(p->GetBidPrices(k), Cur(base) + Cur(unit) * int64_t(k)) << k;
                EXPECT_EQ(p->GetAskPrices(k), Cur(base) + Cur(unit) * int64_t(10 + k)) << k;
                EXPECT_EQ(p->GetBidQtys(k), 10 + k);
                EXPECT_EQ(p->GetAskQtys(k), 20 + k);
            }
        };
    };
    const auto request = [&](int duration) {
        return [=](TFtrOpt* p) {
            EXPECT_DOUBLE_EQ(p->ReqTime(), t);
            EXPECT_TRUE(p->ReqDirty());
            EXPECT_EQ(p->Duration(), duration);
        };
    };
    // 25 hundredths are the 250 milliseconds of t above.
    const QByteArray time = Hms(9, 30, 15, 25);
    // The future's locator is 2, the option's 1.
    // clang-format off
    const TKindCase cases[] = {
        {"futures trade v2", '2', [&](int h, const QByteArray& id) { return Trade2('2', h, id, time, 17000500, 3, 120); }, trade("17000.5", 3, 120)},
        {"futures trade v3", '2', [&](int h, const QByteArray& id) { return Trade3('2', h, id, time, '0', 1700025, 4, 130); }, trade("17000.25", 4, 130)},
        {"futures trade v4", '2', [&](int h, const QByteArray& id) { return Trade4('2', h, id, time, '+', 1699975, 5, 140); }, trade("16999.75", 5, 140)},
        {"futures book v1",  '2', [&](int h, const QByteArray& id) { return Book1('2', h, id, 17000000); }, book("17000", "0.001")},
        {"futures book v2",  '2', [&](int h, const QByteArray& id) { return Book2('2', h, id, 1700000); }, book("17000", "0.01")},
        {"futures request v1", '2', [&](int h, const QByteArray& id) { return Request('2', h, 1, id, time, 30); }, request(30)},
        {"futures request v2", '2', [&](int h, const QByteArray& id) { return Request('2', h, 2, id, time, 45); }, request(45)},
        {"option trade v2",  '5', [&](int h, const QByteArray& id) { return Trade2('5', h, id, time, 152500, 6, 150); }, trade("152.5", 6, 150)},
        {"option trade v3",  '5', [&](int h, const QByteArray& id) { return Trade3('5', h, id, time, '0', 1525, 7, 160); }, trade("152.5", 7, 160)},
        {"option trade v4",  '5', [&](int h, const QByteArray& id) { return Trade4('5', h, id, time, '0', 1530, 8, 170); }, trade("153", 8, 170)},
        {"option book v1",   '5', [&](int h, const QByteArray& id) { return Book1('5', h, id, 150000); }, book("150", "0.001")},
        {"option book v2",   '5', [&](int h, const QByteArray& id) { return Book2('5', h, id, 1500); }, book("150", "0.1")},
        {"option request v1", '5', [&](int h, const QByteArray& id) { return Request('5', h, 1, id, time, 20); }, request(20)},
        {"option request v2", '5', [&](int h, const QByteArray& id) { return Request('5', h, 2, id, time, 25); }, request(25)},
    };
    // clang-format on
    for (const TKindCase& c : cases) {
        for (int h : {0, 2}) {
            SCOPED_TRACE(std::string(c.name) + " h=" + std::to_string(h));
            // Fresh products and a fresh facade for each round, so that the one tick and the one
            // queued product can only come from this record. The first TearDown undoes the SetUp
            // that the framework has already run.
            TearDown();
            SetUp();
            SubscribeAll();
            TFtrOpt* p = c.code == '2' ? static_cast<TFtrOpt*>(ftr) : opt;
            Decode(c.record(h, c.code == '2' ? ftrId : optId), h);
            c.check(p);
            EXPECT_EQ(face->PLAVQ.Count(), 1);
            EXPECT_TRUE(face->PLAVQ.Waiting(p));
            EXPECT_TRUE(FeedLog().isEmpty()) << FeedLog().join(u'\n').toStdString();
        }
    }
}

// The header offset moves every field: a record of the other offset reads
// its id two bytes off and finds nothing.
TEST_F(FtrRecordDecoderTest, ARecordOfTheOtherHeaderOffsetFindsNoProduct)
{
    SubscribeAll();
    // The code and kind at bytes 1 and 2 do not move, so both records are still taken for futures
    // trades. The version does move: byte 13 of the first is the low length byte 0x27, and byte 11
    // of the second is zero. Neither is a trade version, yet both are expected to be logged as
    // unknown ids, so the id is looked up all the same.
    Decode(Trade2('2', 0, ftrId, Hms(9, 0, 0, 0), 17000000, 1, 1), 2);
    Decode(Trade4('2', 2, ftrId, Hms(9, 0, 0, 0), '0', 1700000, 1, 1), 0);
    EXPECT_EQ(ftr->SalPrice(), Currency());
    EXPECT_EQ(face->PLAVQ.Count(), 0);
    EXPECT_EQ(Logged(QStringLiteral("DecodeFtrMessage Error FindFtrByNewId aId:")), 2);
}

// ---- Trades ----------------------------------------------------------------------------

TEST_F(FtrRecordDecoderTest, FurtherMatchesOutsideThePriceLimitsAreSkipped)
{
    SubscribeAll();
    // First match 17000.00, then 17001.00 inside the limits and 18000.01
    // above the limit-up price 18000.
    Decode(
        Trade3('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1700000, 2, 9, {Match('0', 1700100, 3), Match('0', 1800001, 4)}));
    EXPECT_EQ(ftr->SalPrice(), Currency(17001));
    EXPECT_EQ(ftr->HighPrice(), Currency(17001));
    // The total comes from the record, 2 + 3 + 4 = 9, and so includes the skipped match, while the
    // two ticks kept add up to 5.
    EXPECT_EQ(ftr->TradeShares(), 9);
    ASSERT_EQ(ftr->Ticks().Count(), 2);
    EXPECT_EQ(ftr->Ticks().GetTick(0)->SalPrice, Currency(17000));
    EXPECT_EQ(ftr->Ticks().GetTick(1)->SalPrice, Currency(17001));
    EXPECT_EQ(ftr->Ticks().GetTick(1)->TickShares, 3);
}

TEST_F(FtrRecordDecoderTest, TheFirstMatchStandsWhateverTheLimits)
{
    SubscribeAll();
    // 19000.00 lies above the limit-up price of 18000. Only further matches are held against the
    // limits, so this one sets the last price and makes a tick.
    Decode(Trade4('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1900000, 1, 1));
    EXPECT_EQ(ftr->SalPrice(), Currency(19000));
    EXPECT_EQ(ftr->Ticks().Count(), 1);
}

TEST_F(FtrRecordDecoderTest, TicksCarryTheBestBidAndAskOfTheirTime)
{
    SubscribeAll();
    // The book has to come first, since a tick takes the bid and ask the product has at that
    // moment. The best ask is base + 10 digits, 1700010, or 17000.10.
    Decode(Book2('2', 2, ftrId, 1700000));
    Decode(Trade4('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1700010, 1, 1));
    ASSERT_EQ(ftr->Ticks().Count(), 1);
    EXPECT_EQ(ftr->Ticks().GetTick(0)->BidPrice, Currency(17000));
    EXPECT_EQ(ftr->Ticks().GetTick(0)->AskPrice, Cur("17000.10"));
}

TEST_F(FtrRecordDecoderTest, ALocatorOfZeroTakesThePriceDigitsWhole)
{
    SubscribeAll();
    // Without decimals the digits are the price itself: 17005 stays 17005, and ask level 4 is
    // 17000 + 10 + 4 = 17014.
    ftr->Locator = 0;
    Decode(Trade4('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 17005, 1, 1));
    EXPECT_EQ(ftr->SalPrice(), Currency(17005));
    Decode(Book2('2', 2, ftrId, 17000));
    EXPECT_EQ(ftr->BidPrice(), Currency(17000));
    EXPECT_EQ(ftr->GetAskPrices(4), Currency(17014));
}

// ---- Spreads ---------------------------------------------------------------------------

TEST_F(FtrRecordDecoderTest, ABookRecordMakesItsSpreadFromTheKnownLegThenUpdatesIt)
{
    // Nobody has subscribed to the spread, which does not exist yet; debugging lets its records
    // through.
    EnDebug = true;
    const TFtr* far = FtrList->FindFtr(QStringLiteral("FITX"), MonthFromNow(1));
    ASSERT_NE(far, nullptr);
    // A spread id is the near leg's id, a slash and the far leg's two-character month code, in the
    // form TXFA6/B6.
    const QByteArray id = ftrId + '/' + far->NewId.right(2).toLatin1();
    // 5000 digits have to come out as 50.00 from this very record, so the new spread must have its
    // leg's locator before the book is applied.
    Decode(Book2('2', 2, id, 5000));
    ASSERT_EQ(Ftr2List->Count(), 1);
    TFtr* spread = Ftr2List->GetFtr(0);
    EXPECT_EQ(spread->NewId, QString::fromLatin1(id));
    // The leg's limits and locator.
    EXPECT_EQ(spread->Locator, 2);
    EXPECT_EQ(spread->CeilPrice(), Currency(18000));
    EXPECT_EQ(spread->FloorPrice(), Currency(16000));
    EXPECT_EQ(spread->BidPrice(), Currency(50));
    EXPECT_TRUE(face->PLAVQ.Waiting(spread));
    Decode(Book2('2', 2, id, 6000));
    // The second record finds the spread made by the first; a count of 2 would mean it was made
    // again.
    EXPECT_EQ(Ftr2List->Count(), 1);
    EXPECT_EQ(spread->BidPrice(), Currency(60));
    EXPECT_TRUE(FeedLog().isEmpty()) << FeedLog().join(u'\n').toStdString();
}

TEST_F(FtrRecordDecoderTest, AMinusSignGivesANegativeSpreadPrice)
{
    EnDebug = true;
    const QByteArray id = ftrId + '/' + FtrList->FindFtr(QStringLiteral("FITX"), MonthFromNow(1))->MY().toLatin1();
    Decode(Trade4('2', 2, id, Hms(10, 0, 0, 0), '-', 1250, 1, 1));
    ASSERT_EQ(Ftr2List->Count(), 1);
    TFtr* spread = Ftr2List->GetFtr(0);
    EXPECT_EQ(spread->SalPrice(), Cur("-12.50"));
    EXPECT_EQ(spread->Ticks().GetTick(0)->SalPrice, Cur("-12.50"));
    // Each level of a book has its own sign.
    Decode(Book2('2', 2, id, 1000, '-'));
    EXPECT_EQ(spread->BidPrice(), Currency(-10));
    EXPECT_EQ(spread->GetAskPrices(0), Cur("-10.10"));
}

TEST_F(FtrRecordDecoderTest, ASpreadWithoutItsLegIsLoggedAndNotMade)
{
    EnDebug = true;
    // Kind 1 takes the three characters after "/" when that many follow.
    Decode(Trade4('2', 2, "MXFA6/MXFB6", Hms(10, 0, 0, 0), '0', 100, 1, 1));
    Decode(Book2('2', 2, "MXFA6/B6", 100));
    EXPECT_EQ(Ftr2List->Count(), 0);
    // Whole lines are compared, and the two kinds word theirs differently. The trade names MXF,
    // the three characters after the slash, with no space behind the semicolon; the book names
    // MXFA6, the part before the slash, with a space.
    const QStringList log = FeedLog();
    EXPECT_TRUE(log.contains(QStringLiteral("DecodeFtrMessage Error FindFtrByNewId tid:MXF;aId:MXFA6/MXFB6")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("DecodeFtrMessage Error FindFtrByNewId tid:MXFA6; aId:MXFA6/B6")))
        << log.join(u'\n').toStdString();
}

// ---- Who gets a record -----------------------------------------------------------------

TEST_F(FtrRecordDecoderTest, OnlySubscribedProductsUnlessDebugging)
{
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        TearDown();
        SetUp();
        // Set after SetUp, which switches debugging off.
        EnDebug = debug;
        Decode(Book2('5', 2, optId, 1500));
        Decode(Trade4('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1700000, 1, 1));
        EXPECT_EQ(opt->BidPrice(), debug ? Currency(150) : Currency());
        EXPECT_EQ(ftr->SalPrice(), debug ? Currency(17000) : Currency());
        EXPECT_EQ(face->PLAVQ.Count(), debug ? 2 : 0);
        // A listed product that nobody subscribed to is passed over silently; only an id that is
        // not listed gets a log line.
        EXPECT_TRUE(FeedLog().isEmpty());
    }
}

// One decoder over a run: the product a record's id reaches follows the
// subscriptions, the debug switch and the list as they change.
TEST_F(FtrRecordDecoderTest, ProductsFollowSubscriptionsAndTheListAsTheyChange)
{
    auto made = MakeFtr("TXF", MonthFromNow(2));
    made->Locator = 2;
    // The id is taken while the test still owns the product, because made is moved into the list
    // at a later step.
    const QByteArray laterId = made->NewId.toLatin1();
    TFtr* later = nullptr;
    int total = 0;
    // Whether a trade of the id reached the product: its total volume says.
    auto traded = [&](const QByteArray& id, TFtr* product) {
        // Each trade carries a new total, so a product whose total equals it must have received
        // this very record and not an earlier one. A null product counts as not reached.
        Decode(Trade4('2', 2, id, Hms(10, 0, 0, 0), '0', 1700000, 1, ++total));
        return product && product->TradeShares() == total;
    };
    // The steps build on one another and must run in this order: each change starts from the
    // subscriptions, debug switch and list the step before left behind.
    const struct {
        const char* step;
        std::function<void()> change;
        bool ftrTraded, laterTraded;
    } steps[] = {
        {"neither subscribed", [] {}, false, false},
        {"the future subscribed", [&] { Subscribe(ftr, ftr->NewId); }, true, false},
        {"debugging, the later month not listed", [] { EnDebug = true; }, true, false},
        {"the later month listed", [&] { later = FtrList->AddFtr(std::move(made)); }, true, true},
        {"no longer debugging", [] { EnDebug = false; }, true, false},
        {"the subscriptions gone", [&] { face->PLAVFtrList.Clear(); }, false, false},
        {"the later month subscribed", [&] { Subscribe(later, later->NewId); }, false, true},
        {"the later month no longer listed",
         [&] {
             // The subscription is dropped before the product leaves the list, so that no key
             // still leads to it. The null pointer then keeps traded from reading it.
             face->PLAVFtrList.Clear();
             FtrList->RemoveItem(later);
             later = nullptr;
             EnDebug = true;
         },
         true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        EXPECT_EQ(traded(ftrId, ftr), s.ftrTraded);
        EXPECT_EQ(traded(laterId, later), s.laterTraded);
    }
    // The later month is unlisted in the first three steps and in the last one, which makes four
    // lines. In the steps between it is listed and its id is not logged, subscribed or not.
    EXPECT_EQ(Logged(QStringLiteral("DecodeFtrMessage Error FindFtrByNewId aId:") + QString::fromLatin1(laterId)), 4);
}

// One decoder while the lists and the facade are freed and made again
// (perhaps at the same addresses): a record reaches what is listed and
// subscribed now, never a product of lists gone.
TEST_F(FtrRecordDecoderTest, ProductsFollowListsMadeAgain)
{
    // The repeated true has the decoder meet new lists with the same subscriptions; the false
    // after it shows that a product reached in an earlier round is not reached again without a
    // subscription.
    for (const bool subscribed : {true, true, false, true}) {
        SCOPED_TRACE(subscribed);
        TearDown();
        SetUp();
        if (subscribed) SubscribeAll();
        Decode(Trade4('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1700000, 1, 42));
        Decode(Book2('5', 2, optId, 1500));
        // The products are new in each round and start from a total of 0, so 42 can only come from
        // this round's record.
        EXPECT_EQ(ftr->TradeShares(), subscribed ? 42 : 0);
        EXPECT_EQ(opt->BidPrice(), subscribed ? Currency(150) : Currency());
        EXPECT_EQ(face->PLAVQ.Count(), subscribed ? 2 : 0);
    }
}

// A month code names a month of the current year's decade: the product an
// id reaches changes with the year, at once when the clock is set and
// within a bounded number of records when it runs over midnight.
TEST_F(FtrRecordDecoderTest, ProductsFollowTheYear)
{
    // Noon of the date less eight hours: 04:00 UTC, which is noon at UTC+8.
    auto utcMs = [](int y, int m, int d) { return DateTimeToUnixMs(EncodeDate(y, m, d) + 0.5) - 8 * 3600 * 1000LL; };
    int64_t now = utcMs(2029, 12, 31);
    // The clock reads now through a reference, so assigning to now later lets time run on without
    // a new clock being set. That is the case in which the decoder may take some records to
    // notice.
    ScopedClock running([&now] { return now; });
    auto list = [](const QString& yyyymm) {
        auto f = MakeFtr("MXF", yyyymm);
        f->Locator = 2;
        return FtrList->AddFtr(std::move(f));
    };
    // January 2029 and January 2039 share the month code A9, so which of the two MXFA9 reaches
    // depends on the year alone.
    TFtr* jan29 = list(QStringLiteral("202901"));
    TFtr* jan39 = list(QStringLiteral("203901"));
    EnDebug = true;
    int total = 0;
    auto trade = [&] { Decode(Trade4('2', 2, "MXFA9", Hms(10, 0, 0, 0), '0', 1700000, 1, ++total)); };
    trade();
    ASSERT_EQ(jan29->TradeShares(), total);
    now = utcMs(2030, 1, 2); // "A9" names January 2039 now
    int records = 0;
    // The total grows with each trade, so the loop ends at the first record that reaches January
    // 2039. The cap keeps it from running for ever, and the check below fails if it was used up.
    for (; records < 100000 && jan39->TradeShares() != total; ++records) trade();
    EXPECT_LT(records, 100000);
    // Here a new clock is set instead of the old one moving on, and the very next record must
    // already follow it. Going back to 2029 makes A9 mean January 2029 again.
    auto set = ScopedClock::atUtc8(EncodeDate(2029, 6, 1) + 0.5);
    trade();
    EXPECT_EQ(jan29->TradeShares(), total) << "January 2029 again, from the first record";
}

TEST_F(FtrRecordDecoderTest, UnknownProductsAreLoggedByKind)
{
    const struct {
        QByteArray rec;
        const char* line;
    } cases[] = {
        {Trade4('2', 2, "TXFZ9", Hms(9, 0, 0, 0), '0', 1, 1, 1), "DecodeFtrMessage Error FindFtrByNewId aId:TXFZ9"},
        {Book2('2', 2, "TXFZ9", 1), "DecodeFtrMessage Error FindFtrByNewId aID:TXFZ9"},
        {Request('2', 2, 1, "TXFZ9", Hms(9, 0, 0, 0), 1), "DecodeFtrMessage Error FindFtrByNewId(4) aId:TXFZ9"},
        {Trade4('5', 2, "TXO00001Z9", Hms(9, 0, 0, 0), '0', 1, 1, 1),
         "DecodeFtrMessage Error FindOptById10(1) aId:TXO00001Z9"},
        {Book2('5', 2, "TXO00001Z9", 1), "DecodeFtrMessage Error FindOptById10(2) aId:TXO00001Z9"},
        {Request('5', 2, 2, "TXO00001Z9", Hms(9, 0, 0, 0), 1),
         "DecodeFtrMessage Error FindOptById10(4) aId:TXO00001Z9"},
    };
    for (const auto& c : cases) Decode(c.rec);
    const QStringList log = FeedLog();
    for (const auto& c : cases)
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << c.line << '\n' << log.join(u'\n').toStdString();
    // Six records give six lines, so each unknown id is logged once and nothing else is.
    EXPECT_EQ(log.size(), 6);
    EXPECT_EQ(face->PLAVQ.Count(), 0);
    // In demo mode an unknown future's book also says so.
    IsDemo = true;
    Decode(Book2('2', 2, "TXFZ9", 1));
    EXPECT_EQ(Logged(QStringLiteral("addaftrok not findTXFZ9")), 1);
}

TEST_F(FtrRecordDecoderTest, TimeIndexAndOtherRecordsChangeNothing)
{
    // With debugging on, a missing subscription cannot be the reason why nothing happens.
    EnDebug = true;
    QByteArray time("\x1B\xFF\xFF", 3);
    // The time record is binary, not BCD: 0x1A 0x0C 0x0F is 26-12-15, and 0x09 0x1E 0x00 is
    // 09:30:00. The length is given because the text contains a zero byte.
    time += QByteArray("\x1A\x0C\x0F\x09\x1E\x00", 6) + QByteArray(3, '\0');
    // These start as good trades of a listed future with only the code or kind changed, so a
    // decoder that took one for a trade would set a price and a tick.
    QByteArray index = Trade4('1', 2, ftrId, Hms(9, 0, 0, 0), '0', 1700000, 1, 1);
    index[2] = '5';
    QByteArray index4 = index;
    index4[1] = '4';
    QByteArray kind7 = Trade4('2', 2, ftrId, Hms(9, 0, 0, 0), '0', 1700000, 1, 1);
    kind7[2] = '7';
    // A trade in the version-4 layout, but marked as version 5.
    const QByteArray version5 = Rec('2', '1', 2, 5, ftrId, 20, 55, {{34, Hms(9, 0, 0, 0)}, {41, Bcd(1700000, 5)}});
    for (const QByteArray& rec : {time, index, index4, kind7, version5}) Decode(rec);
    EXPECT_EQ(ftr->SalPrice(), Currency());
    EXPECT_EQ(ftr->TradeShares(), 0);
    EXPECT_EQ(ftr->Ticks().Count(), 0);
    EXPECT_TRUE(FeedLog().isEmpty()) << FeedLog().join(u'\n').toStdString();
    // An impossible date or time is logged.
    QByteArray bad = time;
    // Byte 4 is the month: 12 becomes 13.
    bad[4] = 13;
    Decode(bad);
    EXPECT_EQ(Logged(QStringLiteral("DecodeFtrMessage Error Decode512TimeFormat:")), 1);
}

// ---- Records dropped whole -------------------------------------------------------------

TEST_F(FtrRecordDecoderTest, ABadBcdNibbleDropsTheRecordWhole)
{
    SubscribeAll();
    const QByteArray trade = Trade3('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1700000, 2, 9, {Match('0', 1700100, 3)});
    const QByteArray book = Book2('2', 2, ftrId, 1700000);
    const struct {
        const char* name;
        QByteArray rec;
        // The byte to spoil, with the header offset of 2 written out. The one further match starts
        // at 49, so its volume is at 49 + 6, and it moves the total to 57, whose last byte is 57 +
        // 3. The last ask level starts 40 bytes after the first, so its quantity ends at 90 + 40 +
        // 3.
        int at;
    } cases[] = {
        {"trade price", trade, 2 + 39},
        {"trade time", trade, 2 + 35},
        {"further match volume", trade, 2 + 49 + 6},
        {"total volume", trade, 2 + 57 + 3},
        {"last ask quantity", book, 2 + 90 + 40 + 3},
        {"request duration", Request('2', 2, 1, ftrId, Hms(9, 0, 0, 0), 5), 2 + 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rec = c.rec;
        // Whatever the byte held, its high nibble becomes 10, 11, 14 or 15, none of which is a
        // decimal digit.
        rec[c.at] = char(uint8_t(rec[c.at]) | 0xA0);
        Decode(rec);
    }
    EXPECT_EQ(ftr->SalPrice(), Currency());
    EXPECT_EQ(ftr->TradeShares(), 0);
    EXPECT_EQ(ftr->BidPrice(), Currency());
    // The book's bad nibble is in its very last field, yet not even the first bid is set: all
    // fields must be read before one of them is applied.
    EXPECT_EQ(ftr->GetBidQtys(0), 0);
    EXPECT_EQ(ftr->Duration(), 0);
    EXPECT_FALSE(ftr->ReqDirty());
    EXPECT_EQ(face->PLAVQ.Count(), 0);
    EXPECT_EQ(Logged(QStringLiteral("DecodeFtrMessage Error BCD:")), 6);
}

TEST_F(FtrRecordDecoderTest, ARecordShorterThanItsFieldsIsDroppedUnread)
{
    SubscribeAll();
    // Two further matches announced, one there before the record ends.
    QByteArray two = Trade3('2', 2, ftrId, Hms(10, 0, 0, 0), '0', 1700000, 2, 9, {Match('0', 1700100, 3)});
    // With two matches announced the total would end at 69 from the header offset, so the fields
    // need 71 bytes. The record is cut to 62 below.
    two[2 + 48] = 2;
    const QByteArray book = Book2('2', 2, ftrId, 1700000);
    const QByteArray request = Request('5', 2, 2, optId, Hms(9, 0, 0, 0), 5);
    // The book needs 136 bytes and the request 34; each is cut one byte short. In the first record
    // the ESC and "21" are separate literals because a hex escape takes in every hex digit that
    // follows it.
    const QList<QByteArray> cases = {
        // A 12-byte record reaches the decoder unchecked.
        QByteArray("\x1B"
                   "21",
                   3)
            + QByteArray(9, '\x11'),
        two.left(2 + 57 + 3),
        book.left(2 + 133),
        request.left(2 + 31),
        QByteArray("\x1B\xFF\xFF\x1A", 4),
        QByteArray("\x1B", 1),
    };
    for (const QByteArray& rec : cases) Decode(rec);
    EXPECT_EQ(ftr->SalPrice(), Currency());
    EXPECT_EQ(ftr->BidPrice(), Currency());
    EXPECT_FALSE(opt->ReqDirty());
    EXPECT_EQ(face->PLAVQ.Count(), 0);
    EXPECT_EQ(Logged(QStringLiteral("DecodeFtrMessage Error short record:")), int(cases.size()));
}

TEST_F(FtrRecordDecoderTest, AnImpossibleTimeDropsTheRecord)
{
    SubscribeAll();
    // Hour 24 and minute 60 are good BCD, so these records pass the digit check and fail only when
    // the time is made. The price and the request must not have been set by then.
    Decode(Trade4('2', 2, ftrId, Hms(24, 0, 0, 0), '0', 1700000, 1, 1));
    Decode(Request('2', 2, 1, ftrId, Hms(9, 60, 0, 0), 5));
    EXPECT_EQ(ftr->SalPrice(), Currency());
    EXPECT_FALSE(ftr->ReqDirty());
    EXPECT_EQ(face->PLAVQ.Count(), 0);
    EXPECT_EQ(Logged(QStringLiteral("DecodeFtrMessage Error apply:")), 2);
}

TEST_F(FtrRecordDecoderTest, HundredthsOfASecondAreTensOfMilliseconds)
{
    SubscribeAll();
    Decode(Trade4('2', 2, ftrId, Hms(13, 44, 59, 99), '0', 1700000, 1, 1));
    // Seven hundredths are 70 milliseconds, a value that would come out wrong if the byte were
    // taken as a plain fraction or as milliseconds.
    Decode(Request('2', 2, 2, ftrId, Hms(8, 45, 0, 7), 5));
    ASSERT_EQ(ftr->Ticks().Count(), 1);
    EXPECT_DOUBLE_EQ(ftr->Ticks().GetTick(0)->TickTime, EncodeTime(13, 44, 59, 990));
    EXPECT_DOUBLE_EQ(ftr->ReqTime(), EncodeTime(8, 45, 0, 70));
}

// ---- The multicast generator's records --------------------------------------------

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Every kind and version mcastgen makes, read back: the values it was given.
TEST_F(FtrRecordDecoderTest, TheGeneratorsRecordsReadBackAsTheyWereMade)
{
    for (int h : {0, 2}) {
        for (char code : {'2', '5'}) {
            SCOPED_TRACE(std::string("h=") + std::to_string(h) + " code " + code);
            TearDown();
            SetUp();
            SubscribeAll();
            TFtrOpt* p = code == '2' ? static_cast<TFtrOpt*>(ftr) : opt;
            // Further matches are held against the limits, and the fixture's floor of 16000 would
            // drop the small and negative prices used below. SetUp makes new products, so this is
            // done in each round.
            p->SetCeilPrice(Currency(100000));
            p->SetFloorPrice(Currency(-100000));
            const std::string id = (code == '2' ? ftrId : optId).toStdString();
            // Locator 2 (future) or 1 (option): 1234567 digits are 12345.67 or 123456.7.
            const Currency unit = code == '2' ? Cur("0.01") : Cur("0.1");
            for (int version : {2, 3, 4}) {
                SCOPED_TRACE(version);
                mcastgen::FutureTradeRec t;
                t.id = id;
                t.transmission = code;
                t.header = h;
                t.version = version;
                t.time = {10, 11, 12, 13};
                // Version 2 has no sign and a fixed 0.001, so 1234567 digits are 1234.567. In the
                // others -7654321 digits are -76543.21 for the future and -765432.1 for the
                // option; the latter is below even the widened floor and stands because it is the
                // first match.
                t.first = {version != 2, version == 2 ? 1234567u : 7654321u, 3};
                // For the option 1000000 digits are 100000.0, exactly the ceiling, and the tick
                // count below expects it to be kept: a price at the limit is inside. The last
                // match, -50 digits, becomes the last price: -0.50 or -5.0.
                if (version != 2) t.more = {{false, 1000000, 4}, {true, 50, 5}};
                else t.more = {{false, 2000000, 4}};
                t.total = 77;
                // Only the last five ticks are kept.
                p->Ticks().Clear();
                Decode(Bytes(mcastgen::FutureTradeRecord(t)), h);
                EXPECT_EQ(p->TradeShares(), 77);
                ASSERT_EQ(p->Ticks().Count(), 1 + int(t.more.size()));
                const TTick* first = p->Ticks().GetTick(p->Ticks().Count() - 1 - int(t.more.size()));
                EXPECT_EQ(first->SalPrice, version == 2 ? Cur("1234.567") : -(unit * int64_t(7654321)));
                EXPECT_EQ(first->TickShares, 3);
                EXPECT_DOUBLE_EQ(first->TickTime, EncodeTime(10, 11, 12, 130));
                EXPECT_EQ(p->SalPrice(), version == 2 ? Cur("2000") : -(unit * int64_t(50)));
                EXPECT_EQ(p->Ticks().GetTick(p->Ticks().Count() - 1)->TickShares, version == 2 ? 4 : 5);
            }
            for (int version : {1, 2}) {
                SCOPED_TRACE(version);
                mcastgen::FutureBookRec b;
                b.id = id;
                b.transmission = code;
                b.header = h;
                b.version = version;
                for (int k = 0; k < 5; ++k) {
                    // Only version 2 has signs, so only there is the last bid negative: 1004
                    // digits are -10.04 for the future and -100.4 for the option. One negative
                    // level among positive ones shows that each sign is read by itself.
                    b.bid[k] = {k == 4 && version == 2, uint64_t(1000 + k), uint64_t(10 + k)};
                    b.ask[k] = {false, uint64_t(2000 + k), uint64_t(20 + k)};
                }
                Decode(Bytes(mcastgen::FutureBookRecord(b)), h);
                const Currency u = version == 1 ? Cur("0.001") : unit;
                for (int k = 0; k < 5; ++k) {
                    EXPECT_EQ(p->GetBidPrices(k), u * int64_t(k == 4 && version == 2 ? -(1000 + k) : 1000 + k)) << k;
                    EXPECT_EQ(p->GetAskPrices(k), u * int64_t(2000 + k)) << k;
                    EXPECT_EQ(p->GetBidQtys(k), 10 + k);
                    EXPECT_EQ(p->GetAskQtys(k), 20 + k);
                }
            }
            for (int version : {1, 2}) {
                SCOPED_TRACE(version);
                mcastgen::FutureQuoteRequestRec q;
                q.id = id;
                q.transmission = code;
                q.header = h;
                q.version = version;
                q.time = {8, 45, 1, 2};
                // 41 or 42, so that the duration left by version 1 cannot pass for that of version
                // 2 on the same product.
                q.duration = uint64_t(40 + version);
                Decode(Bytes(mcastgen::FutureQuoteRequestRecord(q)), h);
                EXPECT_DOUBLE_EQ(p->ReqTime(), EncodeTime(8, 45, 1, 20));
                EXPECT_EQ(p->Duration(), 40 + version);
            }
            // The time and index records pass unnoticed.
            Decode(Bytes(mcastgen::FutureTimeRecord(2026, 12, 15, 9, 30, 0)), h);
            Decode(Bytes(mcastgen::FutureIndexRecord(h, 1)), h);
            EXPECT_TRUE(FeedLog().isEmpty()) << FeedLog().join(u'\n').toStdString();
        }
    }
}

// The multicast generator's futures books stand around the last trade it
// sent: decoded as they come, no book bids at or above the last price or
// asks at or below it (a ladder would show a crossed market).
TEST_F(FtrRecordDecoderTest, TheGeneratorsBooksStandAroundItsLastTrade)
{
    SubscribeAll();
    QUdpSocket in;
    // Port 0 lets the system choose a free port, which is then handed to the generator. The socket
    // is bound before the generator starts, so the first datagrams find it waiting.
    ASSERT_TRUE(in.bind(QHostAddress::LocalHost, 0));
    QProcess gen;
    gen.start(QStringLiteral(QEL_MCASTGEN),
              {QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--port"), QString::number(in.localPort()),
               QStringLiteral("--ids"), QString::fromLatin1(ftrId), QStringLiteral("--price"), QStringLiteral("17000"),
               QStringLiteral("--locator"), QStringLiteral("2"), QStringLiteral("--header"), QStringLiteral("2"),
               QStringLiteral("--records"), QStringLiteral("trade2,book2"), QStringLiteral("--count"),
               QStringLiteral("22"), QStringLiteral("--rate"), QStringLiteral("200")});
    ASSERT_TRUE(gen.waitForStarted(30000));
    // One id: the datagrams go trade, book, trade, book ...
    int got = 0, books = 0;
    QElapsedTimer waited;
    waited.start();
    while (got < 22 && waited.elapsed() < 60000) {
        // Waiting at most a second at a time lets the loop look at its own limit of 60 seconds
        // again, so a silent generator ends in a failed count and not in a hang.
        if (!in.hasPendingDatagrams() && !in.waitForReadyRead(1000)) continue;
        QByteArray d(int(in.pendingDatagramSize()), '\0');
        in.readDatagram(d.data(), d.size());
        Decode(d);
        // Odd datagrams are trades and even ones books, so the prices are compared only after a
        // book, when both sides are in.
        if (++got % 2 == 1) continue;
        ++books;
        ASSERT_GT(ftr->SalPrice(), Currency()) << got;
        EXPECT_LT(ftr->BidPrice(), ftr->SalPrice()) << "book " << books;
        EXPECT_GT(ftr->AskPrice(), ftr->SalPrice()) << "book " << books;
    }
    EXPECT_EQ(got, 22);
    // The generator is given time to end by itself; destroying a QProcess that is still running
    // kills it.
    EXPECT_TRUE(gen.waitForFinished(30000));
}

// Every record of a run of the generator as ./run.sh starts it (the sample
// day's prices, every record kind, a future and an option), decoded as it
// comes: wherever a product has a last price and a book, the best bid is at
// or below the last and the best ask at or above it, and the levels step
// away by the product's tick (the day's for the future, a digit for the
// option).
TEST_F(FtrRecordDecoderTest, EveryRecordOfTheGeneratorKeepsTheBookAroundTheLastTrade)
{
    SubscribeAll();
    QUdpSocket in;
    ASSERT_TRUE(in.bind(QHostAddress::LocalHost, 0));
    constexpr int kCount = 270;
    QProcess gen;
    gen.start(QStringLiteral(QEL_MCASTGEN),
              {QStringLiteral("--kind"), QStringLiteral("ftr"), QStringLiteral("--port"), QString::number(in.localPort()),
               QStringLiteral("--ids"), QString::fromLatin1(ftrId), QStringLiteral("--opt-ids"),
               QString::fromLatin1(optId), QStringLiteral("--opt-price"), QStringLiteral("2000"),
               QStringLiteral("--prices"), QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample/prices.txt"),
               QStringLiteral("--locator"), QStringLiteral("2"), QStringLiteral("--header"), QStringLiteral("2"),
               QStringLiteral("--records"),
               QStringLiteral("trade4,book2,trade3,book1,trade2,request1,request2,time,index"),
               QStringLiteral("--count"), QString::number(kCount), QStringLiteral("--rate"), QStringLiteral("1000")});
    ASSERT_TRUE(gen.waitForStarted(30000));
    struct TWatched {
        TFtrOpt* p;
        // The step expected between neighbouring levels: 1 for the future, and 0.1 for the option,
        // one digit at its locator of 1.
        Currency tick;
    } const watched[] = {{ftr, Cur("1")}, {opt, Cur("0.1")}};
    int got = 0, checked = 0, crossed = 0, misstepped = 0;
    std::string first; // the first fault seen
    auto fault = [&](int& count, const TWatched& w, const char* what) {
        // Every fault is counted, but only the first of either sort is described, since later ones
        // often follow from it. The datagram number is right because got is raised before the
        // checks.
        if (count++ == 0 && first.empty())
            first = w.p->FullID().toStdString() + " " + what + " after datagram " + std::to_string(got);
    };
    QElapsedTimer waited;
    waited.start();
    while (got < kCount && waited.elapsed() < 60000) {
        if (!in.hasPendingDatagrams() && !in.waitForReadyRead(1000)) continue;
        QByteArray d(int(in.pendingDatagramSize()), '\0');
        in.readDatagram(d.data(), d.size());
        Decode(d);
        ++got;
        for (const TWatched& w : watched) {
            // A product is left out until it has both a last price and a bid. From then on it is
            // checked after every datagram, including those for the other product, as its state
            // stays in place.
            if (w.p->SalPrice() <= Currency() || w.p->BidPrice() <= Currency()) continue;
            ++checked;
            // A bid or ask equal to the last price is allowed here, since a trade may happen at
            // either side of the book.
            if (w.p->BidPrice() > w.p->SalPrice() || w.p->AskPrice() < w.p->SalPrice())
                fault(crossed, w, "book crossed the last price");
            // Bids must fall and asks rise by exactly one tick from each level to the next. The
            // break counts a bad book once, however many of its levels are off.
            for (int k = 1; k < 5; ++k)
                if (w.p->GetBidPrices(k - 1) - w.p->GetBidPrices(k) != w.tick
                    || w.p->GetAskPrices(k) - w.p->GetAskPrices(k - 1) != w.tick) {
                    fault(misstepped, w, "levels not a tick apart");
                    break;
                }
        }
    }
    EXPECT_EQ(crossed, 0) << first;
    EXPECT_EQ(misstepped, 0) << first;
    EXPECT_EQ(got, kCount);
    // Both products had a book and a last through most of the run.
    EXPECT_GT(checked, kCount);
    EXPECT_TRUE(gen.waitForFinished(30000));
}

} // namespace
