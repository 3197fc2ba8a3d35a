#pragma once
// The margin and profit-and-loss statement as the gateway sends it: one
// fixed-column line per currency and a total line with a blank currency,
// read through one of three layouts into caption, value and explanation
// rows. Plain functions over the lines; the window (FormXPL.h) shows what
// they give. Fields are cut by position in the code-page bytes of a line; a
// field running past a short line's end is read as far as it goes.
#include <QList>
#include <array>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>
#include "common/Currency.h"
#include "common/DateTime.h"

class TXAcc;

// One row of a layout.
struct TPLRow {
    int Row;      // grid row
    int Offset;   // 1-based byte position in the line
    int Len;      // bytes
    double prec;  // multiplier of the number read
    const char16_t* Cap;
    const char16_t* Rem;
};

// A: the 218 statement; B1: the 225 statement of edition 0 without the XML
// futures gateway; B2: any other 225 statement.
enum class TPLTable { A, B1, B2 };

std::span<const TPLRow> PLRows(TPLTable table);
// XPLfun 218 gives A; else B1 for edition 0 without EnDMA, else B2.
TPLTable ActivePLTable(int xplFun, bool rolkEdition, bool enDMA);

// The lengths a statement line may have (in bytes).
bool IsStatementLength(qsizetype len);
// Characters 4-6 (218) or 1-3 of the line, as they stand.
QString CurrencyCode(const QByteArray& line, int xplFun);
// The number in the field times prec; 0 when the field holds no number.
Currency ReadPLValue(const QByteArray& line, const TPLRow& row);

// The accepted lines of a statement in the code page, in order.
QList<QByteArray> AcceptedLines(const QStringList& lines);

// The currency chosen after a reload: the remembered index while it is in
// range, else the only one, else "TWD" (218) or "NTD", else the first.
int ChooseCurrency(const QStringList& codes, int remembered, int xplFun);

// "%.2n" / "%.0n": thousands grouped with ",", "." for the decimals,
// whatever the locale; rounded half away from zero.
QString FormatN(Currency v, int decimals);
// A shown value back to a number: separators dropped, unreadable as 0.
Currency ShownValue(const QString& text);

struct TPLOptions {
    int XPLfun = 225;
    bool Edition99 = false;
    bool EnDMA = false;
    bool PROXYF = false;
    bool New218 = false;
};

// What the value column shows for one currency.
struct TPLCurrencyView {
    QStringList Values; // by grid row, as many as the table has rows
    QString Note;       // "美元計價商品", "國內台幣商品" or empty
    bool Found = false; // a line of the currency was there
};

// The value column for the currency code: each line of the code in turn
// overwrites the values; with 225 存提 and (unless EnDMA or PROXYF)
// 權益總值 are derived from the values shown.
TPLCurrencyView CurrencyView(const QList<QByteArray>& lines, const QString& code, TPLTable table,
                             const TPLOptions& options);

// The account's figures from a total line.
struct TPLFigures {
    Currency ClosePL, Fee, Tax, Ku, Ce;
};
// The last line whose currency is blank; -1 when none.
int TotalLineIndex(const QList<QByteArray>& lines, int xplFun);
// 218 statements are read at table A's rows of the same meaning; the others
// at B1's positions.
TPLFigures ReadFigures(const QByteArray& totalLine, int xplFun);
void StoreFigures(TXAcc& acc, const TPLFigures& f);

// The compact view's captions, and for each the grid row its value comes
// from (plus a second row added to it; -1: computed).
extern const char16_t* const kSummaryCaps[9];
struct TSummarySource {
    int Row;
    int Plus;
};
std::array<TSummarySource, 9> SummarySources(TPLTable table);
// Its values from the standard grid's values (by row) and the time text:
// 淨損益 is 未平倉損益 + 平倉損益.
QStringList SummaryValues(const QStringList& values, TPLTable table, const QString& timeText);

// The text of the countdown: "倒數 n 秒後自動查詢" while whole seconds
// remain, else empty.
QString CountdownText(int64_t remainingMs);
// The re-query period of the box's index (1, 2, 3: 20, 40, 60 s); 0 for none.
int ReQuerySeconds(int index);

// The automatic query asks for the account when its number occurs in the
// setting's text.
bool AutoXPLMatches(const QString& autoXPLID, const QString& accNo);

// The text signed for a one-key combination.
QString Sign233Text(const QString& companyId, const QString& accNo, TDateTime now);

// The statement of demo mode: "TIMNTD" and "TIMUSD" with 19 fields each.
QStringList DemoStatement();

// The login id may name "損益.ini" only as a plain file name.
bool IsPlainFileName(const QString& name);
