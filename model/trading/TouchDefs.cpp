/*
 * Builds a touch order, works out a distance from its reference price, and makes the keys it is
 * filed under. The constructor finds the quote's class, reads the band through ReadBand, turns it
 * into MaxDPrice, and saves the settings file only when ReadBand added an entry. The settings path
 * is shared by the whole process and read at each construction, so a new path reaches only touches
 * made afterwards.
 */
#include "model/trading/TouchDefs.h"
#include <algorithm>
#include <memory>
#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "common/WenloIni.h"

namespace {

const QString kTouchSection = QStringLiteral("Touch");
const QString kDefaultFtr = QStringLiteral("DefaultFtr");
const QString kDefaultOpt = QStringLiteral("DefaultOpt");
const QString kDefaultExFtr = QStringLiteral("DefaultExFtr");
constexpr double kDefaultFtrBand = 0.5;
constexpr double kDefaultOptBand = 10;
constexpr double kDefaultExFtrBand = 10;

const QString kDefaultSettingsFile = QStringLiteral("QELGlobals.ini");

QString& SettingsPath()
{
    static QString path = kDefaultSettingsFile;
    return path;
}

// Padded to ten characters: 123.5 gives two blanks and then "123.5000". Those blanks are part of
// the keys KeyOf makes, so another format would make other keys.
QString F104(Currency v) { return QString::asprintf("%10.4f", v.toDouble()); }

// trunc(ref x band) / 100: the band distance cut to two decimals.
Currency PercentBand(Currency ref, Currency band)
{
    // Two 64-bit raws can overflow 64 bits, hence the wider product. For ref 123.45 and band 0.5
    // it is 1234500 x 5000 = 6172500000, whole is 61 and the result is raw 6100, or 0.61. The
    // division cuts toward zero, for negative values too.
    const __int128 product = __int128(ref.raw()) * band.raw(); // value x 10^8
    const __int128 whole = product / (__int128(Currency::Scale) * Currency::Scale);
    // The band comes from a settings file: a distance past the range raises.
    if (whole > INT64_MAX / 100 || whole < INT64_MIN / 100) throw EConvertError(Currency::OverflowText);
    return Currency::fromRaw(int64_t(whole) * 100);
}

} // namespace

void SetTouchSettingsFile(const QString& path) { SettingsPath() = path.isEmpty() ? kDefaultSettingsFile : path; }
QString TouchSettingsFile() { return SettingsPath(); }

TTouch::TTouch(TTouchKind aTouchKind, TQuote* aQuote, TAccObj* aAccObj, Currency arefPrice, Currency aDPrice, TBS aBS,
               int aQty, TOdrLimit aOdrLmt, const QString& aOpenCode, const QString& aStopLoss)
{
    CreateTime = NowUtc8();
    TouchKind = aTouchKind;
    FQuote = aQuote;
    FAccObj = aAccObj;
    DPrice = aDPrice;
    BS = aBS;
    StopLoss = aStopLoss;
    RefPrice = arefPrice;
    OdrLmt = aOdrLmt;
    OpenCode = aOpenCode;
    isOCOMATTouch = false;

    // The class decides the band: percent for stocks and futures, ticks for options.
    enum class Kind { None, Stk, Ftr, Opt, ExFtr } kind = Kind::None;
    // A null quote, or one of another class, fails each cast: kind stays None, ID stays empty and
    // the band figures keep their defaults.
    if (auto* stk = dynamic_cast<TStk*>(aQuote)) {
        kind = Kind::Stk;
        ID = stk->Id;
    } else if (auto* ftr = dynamic_cast<TFtr*>(aQuote)) {
        kind = Kind::Ftr;
        ID = ftr->Id;
    } else if (auto* opt = dynamic_cast<TOpt*>(aQuote)) {
        kind = Kind::Opt;
        ID = opt->Id;
    } else if (auto* exFtr = dynamic_cast<TExFtr*>(aQuote)) {
        kind = Kind::ExFtr;
        ID = exFtr->Id;
    }

    if (kind != Kind::None) {
        std::unique_ptr<TWenloIni> ini;
        try {
            // A failure here does not stop the touch: ini stays null and the built-in defaults
            // below are used.
            ini = std::make_unique<TWenloIni>(TouchSettingsFile());
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("TTouch settings: ") + QString::fromUtf8(e.what()));
        }
        bool written = false;
        if (kind == Kind::Stk || kind == Kind::Ftr || kind == Kind::ExFtr) {
            const bool ex = kind == Kind::ExFtr;
            // Stocks share the futures' key and its 0.5 fallback; only TExFtr has a default of its
            // own.
            DPrecent = ini ? ReadBand(*ini, written, ex ? kDefaultExFtr : kDefaultFtr,
                                      ex ? kDefaultExFtrBand : kDefaultFtrBand)
                           : Currency::fromDouble(ex ? kDefaultExFtrBand : kDefaultFtrBand);
            MaxDPrice = PercentBand(RefPrice, DPrecent);
            QelLog((kind == Kind::Stk ? QStringLiteral("Open Stk TouchList =") : QStringLiteral("Open Ftr TouchList ="))
                   + ID + QStringLiteral(" DPrecent=") + F104(DPrecent) + QStringLiteral(" Maxdprice=")
                   + F104(MaxDPrice));
        } else {
            DPrecent =
                ini ? ReadBand(*ini, written, kDefaultOpt, kDefaultOptBand) : Currency::fromDouble(kDefaultOptBand);
            const TZVCurrList& ladder = aQuote->PriceList;
            const int at = ladder.IndexOf(RefPrice);
            if (at >= 0) {
                // A band past either end of the ladder stops at its last rung.
                const int64_t ticks = DPrecent.raw() / Currency::Scale;
                // With 100 rungs, the reference at 95 and a band of 10, the target 105 is cut to
                // 99. The upper limit cannot fall below 0, since the reference was found on the
                // ladder.
                const int64_t target = std::clamp<int64_t>(at + ticks, 0, ladder.Count() - 1);
                MaxDPrice = ladder.Price(int(target)) - RefPrice;
            } else {
                // A reference price off the ladder gives no rung to count from, so the distance is
                // zero.
                MaxDPrice = Currency();
            }
            QelLog(QStringLiteral("Open Opt TouchList =") + ID + QStringLiteral(" DPrecent=") + F104(DPrecent)
                   + QStringLiteral(" Maxdprice=") + F104(MaxDPrice));
        }
        // Saved once, after the band is worked out; a failed save is logged and the touch keeps
        // its figures.
        if (ini && written) {
            try {
                ini->SaveToFile();
            } catch (const std::exception& e) {
                QelLog(QStringLiteral("TTouch settings: ") + QString::fromUtf8(e.what()));
            }
        }
    }

    // The touch starts unarmed, without window or partner: those fields keep their in-class
    // defaults until TTouchBook writes them.
    BetterPrice = Currency();
    Range = DPrice;
    qty_ = aQty;
}

Currency TTouch::ReadBand(TWenloIni& ini, bool& written, const QString& defaultKey, double defaultValue) const
{
    const double own = ini.ReadFloat(kTouchSection, ID, 0);
    // 0 stands for "no band of its own", so an instrument's entry cannot ask for a band of zero.
    if (own != 0) return Currency::fromDouble(own);
    // Listing the instrument lets the site set its band later.
    if (ini.ReadString(kTouchSection, ID, QString()) != u"0") {
        ini.WriteFloat(kTouchSection, ID, 0);
        written = true;
    }
    return Currency::fromDouble(ini.ReadFloat(kTouchSection, defaultKey, defaultValue));
}

QString TTouch::KeyOf(const QString& accNo, TBS bs, Currency price) { return KeyOfPriceText(accNo, bs, F104(price)); }

QString TTouch::KeyOfPriceText(const QString& accNo, TBS bs, const QString& priceText)
{
    return accNo + (bs == bsBuy ? u'B' : u'S') + priceText;
}

QString TTouch::OCOKeyOf(const QString& key, TDateTime at) { return key + u'_' + TWenloIni::FloatToStr(at); }

// Made afresh from the current account, side and price, so after a change to one of them it
// differs from the key given before.
QString TTouch::key() const { return KeyOf(FAccObj ? FAccObj->AccNo : QString(), BS, DPrice); }

TAcc* TTouch::Acc() const { return dynamic_cast<TAcc*>(FAccObj); }
// Both account setters write the same pointer, so setting one kind replaces the other, and the
// getter of the kind not held returns null. The quote setters work alike and leave ID and the band
// as the constructor set them.
void TTouch::SetAcc(TAcc* acc) { FAccObj = acc; }
TXAcc* TTouch::XAcc() const { return dynamic_cast<TXAcc*>(FAccObj); }
void TTouch::SetXAcc(TXAcc* acc) { FAccObj = acc; }
TStk* TTouch::Stk() const { return dynamic_cast<TStk*>(FQuote); }
void TTouch::SetStk(TStk* stk) { FQuote = stk; }
TFtrOpt* TTouch::FtrOpt() const { return dynamic_cast<TFtrOpt*>(FQuote); }
void TTouch::SetFtrOpt(TFtrOpt* ftrOpt) { FQuote = ftrOpt; }
