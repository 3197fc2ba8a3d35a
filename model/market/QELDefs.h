#pragma once
// Helpers of the trading records: edition tests, the daily reset time, the
// session code and settlement date of derivative orders, account-number
// forms, date and time texts, text splitting, spread legs and a price some
// ticks away. The id, month-code and tick helpers come along from FtrIds.h.
#include <QString>
#include <QStringList>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "model/market/FtrIds.h"
#include "common/KeyedList.h"

class TQuote;
class TFtrOpt;
class TFtr;
class TOpt;

// ---- Edition ---------------------------------------------------------------
bool IsRolkEdition(); // edition 0
bool IsPultEdition(); // edition 3
bool IsMoskEdition(); // edition 4
bool IsEdition98();
bool IsEdition99();
// "ROLK", "KAVO", "DRIM", "PULT", "MOSK", else "Wenlo".
QString GetEditionCode();

// ---- Time and date ---------------------------------------------------------
// Time of day of ResetTime "HHNN"; unreadable hours give 5, minutes 30.
TDateTime GetResetTime();
// "hhnnss" -> time of day; throws EConvertError for a bad part.
TDateTime DecodeHHNNSS(const QString& text);
// "yyyymmdd" -> date; throws EConvertError for a bad part.
TDateTime DecodeYYYYMMDD(const QString& text);
// The text when it has 8 characters or more, else the trading date "yyyymmdd".
QString BillDateToSettleDate(const QString& text);

// ---- Session code and settlement date of derivative orders ---------------------
QString GetNewDNTrading(const TFtrOpt* ftrOpt);
QString GetNewSettleDate(const TFtrOpt* ftrOpt);
// Session code of a report: "" -> "C"; "6..." or "P..." -> "P"; else "C"
// in edition 0 and "R" otherwise.
QString ApCodeToDNTrading(const QString& apCode);

// ---- Account numbers ---------------------------------------------------------
// First six characters as a number, six digits ("000000" when not a number).
QString ToAccNo6(const QString& accNo);
// Seven characters: zeros on the left, or cut to seven unless sub-accounts
// are on or the edition is 98; an empty text gives seven blanks.
QString ToAccNo7(const QString& accNo);

// ---- Texts and lists ---------------------------------------------------------------
QString BlankText(int n);
// Pieces between separators; a separator at the end adds nothing, an empty
// text gives one empty piece.
void SplitText(const QString& text, QStringList& list, QChar separator);

template <typename T, typename Slot>
T* FindListObject(const BasicKeyedList<T, Slot>& list, const QString& key)
{
    return list.findObject(key.trimmed());
}
template <typename T, typename Slot>
T* GetListObject(const BasicKeyedList<T, Slot>& list, int position)
{
    return list.object(position);
}

// ---- Instruments -------------------------------------------------------------
// The price ticks rungs away on the quote's ladder (built when missing), kept
// within the ladder and within the quote's limits where those are known. A
// price that is no rung counts from the nearest rung in the direction of
// ticks, which is one tick away (0 ticks: the nearest rung, the lower of two
// as near).
Currency GetPriceByTicks(TQuote* quote, int ticks, Currency price);
// Exchange symbol of a spread of two futures; empty when it cannot be one.
QString GetFtr2NewId(const TFtr* legA, const TFtr* legB);
// Legs of a futures spread symbol from FtrList; a leg not found stays nullptr.
bool GetFtrSpreadLegs(const QString& symbol, TFtr*& legA, TFtr*& legB);
// Legs of an options spread symbol from OptList; false when the symbol has
// no usable form.
bool GetOptSpreadLegs(const QString& symbol, TOpt*& legA, TOpt*& legB);
