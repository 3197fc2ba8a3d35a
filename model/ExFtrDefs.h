#pragma once
// Foreign futures and options: the instruments made from the foreign
// contract-month file ("MHSTB"), their lists and finders, prices in points
// and fractions of a price base (32nds and the like), the message-bus symbol,
// the PATS contract and "009" request, and the id maps between our product
// ids and those of PATS and the message bus.
//
// Fraction prices are held as decimals: the integer part is whole points and
// the first three decimals the count of fractions, so 112 and 5/32 is 112.005.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include "Currency.h"
#include "KeyedList.h"

// ---- Fraction prices ------------------------------------------------------

// Whole points and fraction count of a price in the held form.
struct TExFracPrice {
    int64_t Points = 0;
    int64_t Fracs = 0;
};
TExFracPrice SplitExPrice(Currency price);

// The text of the price n ticks away from price, in the product's quoting
// format: decimal ("4012.25"), 32nds ("112'05"), or parts of a 32nd
// ("112'05.5" for 64ths); pBase 0 means decimal prices.
QString ExPriceByPtr(int n, Currency price, Currency tkpnt, int pBase);
// The decimal value of a price (fractions converted): 112.01 in 32nds is 112.3125.
double ExCalcPrice(Currency price, int pBase);

// ---- Id maps --------------------------------------------------------------

// Width of each half of a map key (source exchange, source commodity).
constexpr int MapKeyPartWidth = 20;
// Exchange (20) + commodity (20).
QString MapKey(const QString& exchange, const QString& commodity);
// The map key of a product id: exchange code (characters 1-3) and commodity (4-9).
QString MapKeyOfProductId(const QString& productId);

class TMapping {
public:
    QString sourceId;    // source exchange padded to 20 + source commodity padded to 20
    QString Exchange;    // target exchange
    QString Commodity;   // target commodity
    int Mul = 1;         // multiplier
    int Method = 1;
};

// Rows keyed by sourceId, sorted; the list owns its rows.
class TMappings {
public:
    TMappings() = default;
    TMappings(const TMappings&) = delete;
    TMappings& operator=(const TMappings&) = delete;

    // A row that exists takes the new targets only when the new commodity is
    // not blank; a new row reads multiplier and method from their texts (1
    // when unreadable).
    void AddMapping(const QString& srcExchange, const QString& srcCommodity,
                    const QString& dstExchange, const QString& dstCommodity,
                    const QString& mulText, const QString& methodText);
    TMapping* FindMappingById(const QString& aSourceId) const;
    TMapping* GetMapping(int index) const { return rows_.object(index); }
    int Count() const { return int(rows_.count()); }
    void Clear() { rows_.clear(); }

private:
    KeyedList<TMapping> rows_{true, Duplicates::Ignore, false, true};
};

class TExFtrMapping {
public:
    TMappings R62Pats;   // our product ids -> PATS ids
    TMappings Pats2R6;   // PATS ids -> ours
    TMappings R62VYN;    // our product ids -> message-bus ids
    TMappings VYN2R6;    // message-bus ids -> ours
};

// Created at start by the main window and kept to the end; nullptr before.
extern TExFtrMapping* ExFtrMapping;
