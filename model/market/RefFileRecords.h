#pragma once
// The day's reference files (stocks T30, product records P09, limits P08,
// foreign families, products and prices, stock credit) in two halves: the
// line parsers, which touch nothing shared and so may run on a worker
// thread, and the apply into the instrument lists, which runs on the main
// thread. A file's lines parse into one TRefRecords; applying it files new
// instruments and updates known ones. Look-ups go through the lists' hashed
// keys, so a file costs time linear in its size.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"

class TExCTYPEs;

// clang-format off
enum class TRefFileKind {
    T30Tse, T30Otc, P09, P08Ftr, P08Opt, ForeignFamily, ForeignProduct, ForeignPrice, StkCredit,
};
// clang-format on

// P09 product records keyed by their trimmed Id3; the first record of an
// id stays.
using TP09List = TOwningInstrumentList<TFtrOptP09>;

struct TRefPriceRec {
    int line = 0;
    bool isFtr = true;
    QString id;
    QString yyyymm;
    Currency strike;
    TCP cp = cpPut;
    int64_t tenThousandths = 0;
};

struct TRefCreditRec {
    QString id;
    int crQty = 0, dbQty = 0, crRatio = 0, dbRatio = 0;
};

// What the lines of one file parse into.
struct TRefRecords {
    std::vector<TStkMasterRec> stks;
    std::vector<std::unique_ptr<TFtrOptP09>> p09s;
    QList<QByteArray> lines; // P08 and foreign lines, filed by the apply
    std::vector<TRefPriceRec> prices;
    std::vector<TRefCreditRec> credits;
    QStringList log; // stale P08 lines
};

// Parses one line (code page, without its line end) into out. today is the
// trading day "yyyymmdd" that P08 lines must not predate. Returns an error
// text for a line that is skipped for a fault (a number that is none);
// lines the file form leaves out (too short, stale) return nothing.
QString ParseRefLine(TRefFileKind kind, const QByteArray& line, int lineNo, const QString& today, TRefRecords& out);

// The lists a file is applied to; any may be missing, and its records are
// then dropped.
struct TRefLists {
    TMarket* market = nullptr;
    TFtrList* ftrs = nullptr;
    TOptList* opts = nullptr;
    TContracts* contracts = nullptr;
    TContracts* exContracts = nullptr;
    TExFtrList* exFtrs = nullptr;
    TExOptList* exOpts = nullptr;
    TP09List* p09 = nullptr;
    const TExCTYPEs* exCTypes = nullptr;
};

// The program's lists, with the P09 list and commodity types of the caller.
TRefLists GlobalRefLists(TP09List* p09, const TExCTYPEs* exCTypes);

// Applies the parsed records; returns error texts (line number, blank,
// text) of records that found nothing to apply to. Main thread.
QStringList ApplyRefRecords(TRefFileKind kind, TRefRecords& records, const TRefLists& lists);

// A foreign price in ten-thousandths as stored: with a price base the
// digits after the point are ticks, kept as whole units plus ticks in
// thousandths.
Currency ForeignPrice(int64_t tenThousandths, int pBase);
