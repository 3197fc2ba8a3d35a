#pragma once
// Domestic derivative id forms, month codes and tick tables. Stateless free
// functions; the instrument classes (FtrDefs.h) and the order records call
// them. Tick tables hold exact Currency values, so a price on a band's
// edge always gets the same tick.
#include <QString>
#include "common/Currency.h"
#include "common/DateTime.h"

// Call/put kind of a derivative (a future is cpFtr).
enum TCP { cpFtr, cpCall, cpPut };

// Width of a padded long product id ("FITX" + 3 blanks).
constexpr int FtrIdWidth = 7;

// Short product code ("TXF", "TXO", "CDF") -> padded long id ("FITX   ").
// Anything shorter than 3 characters gives an empty text.
QString NewId3ToId(const QString& newId3);
// Unpadded long id ("FITX", "FIMTX1", "FICDF") -> short code ("TXF", "MX1", "CDF").
QString IdToNewId3(const QString& id);

// Month code ("A6", "M5", "K0") -> "YYYYMM", the year resolved against the
// program clock's year. Empty when the code cannot give a month.
QString MonthCodeToYYYYMM(const QString& monthCode);
// "YYYYMM" -> futures month code (month letter "A".."L" + last year digit).
// Empty when the month is not 01..12.
QString YYYYMMToMY(const QString& yyyymm);

// Exchange symbol (single, calendar spread or two-product spread) -> the key
// the futures lists file it under.
QString NewIdToId20YYYYMM(const QString& newId);

// Ten-character option symbol: short code + strike digits (at least 5) +
// month letter (call "A".."L", put "M".."X") + last year digit. Empty for a
// short code that is not 3 characters or a month that is not YYYYMM.
QString GetOptId10(const QString& newId3, const QString& yyyymm, TCP cp, const QString& spLocator, Currency strike);

// Fixed tick of a futures product by its unpadded long id; false when the
// product's tick depends on price or name.
bool FtrFixedPriceStep(const QString& id, Currency& step);
// Tick of a future that has no fixed tick: by name (ETF), then by the stock
// futures rule; isSpread gives the spread tick of stock futures.
Currency FtrVariablePriceStep(const QString& id, const QString& name, Currency price, bool isSpread);
// Tick of an option product (short code, e.g. "TXO") at a price.
Currency OptPriceStepById(const QString& id, Currency price);

// Rounds a price to the nearest multiple of step; an exact half step goes
// toward zero. A step of 0 or less leaves the price as it is.
Currency RoundToPriceStep(Currency step, Currency price);

// The "&" / "@" requests: rank 1 or 2 of the months listed from the machine's
// current month on, trying ten months. lookup("YYYYMM") returns the listed
// instrument of that month or nullptr.
constexpr int NearestMonthSpan = 10;
QString MonthFromNow(int months);              // "YYYYMM" of the machine's date + months
QString MonthAfter(TDateTime day, int months); // "YYYYMM" of day + months
TDateTime MachineToday();                      // the machine's calendar date
int NearestRankOf(QChar c);                    // '&' -> 1, '@' -> 2, else 0
template <typename T, typename Lookup>
T* FindNearestListed(int rank, Lookup lookup)
{
    if (rank <= 0) return nullptr;
    const TDateTime today = MachineToday();
    int seen = 0;
    for (int n = 0; n < NearestMonthSpan; ++n) {
        if (T* hit = lookup(MonthAfter(today, n))) {
            if (++seen == rank) return hit;
        }
    }
    return nullptr;
}
