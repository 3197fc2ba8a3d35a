// The margin statement as the gateway sends it: any text, read through the
// three layouts. Every accepted line gives each layout's full value column
// for its currency, the account's figures and the compact view, without
// failing; a line of another length is never taken.
#include <QStringList>
#include "common/AnsiCodec.h"
#include "tests/fuzz/FuzzWorld.h"
#include "views/margin/XPLStatement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const QString text = FromAnsi(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QStringList lines = text.split(u'\n');
    const QList<QByteArray> accepted = AcceptedLines(lines);
    for (const QByteArray& line : accepted) fuzz::Check(IsStatementLength(line.size()), "only statement lengths");

    TPLOptions o;
    o.XPLfun = (mode & 1) ? 218 : 225;
    o.EnDMA = mode & 2;
    o.PROXYF = mode & 4;
    o.Edition99 = mode & 8;
    for (TPLTable table : {TPLTable::A, TPLTable::B1, TPLTable::B2}) {
        QStringList codes;
        for (const QByteArray& line : accepted) {
            const QString code = CurrencyCode(line, o.XPLfun);
            if (!codes.contains(code)) codes.append(code);
        }
        const int chosen = ChooseCurrency(codes, int(mode >> 4) - 1, o.XPLfun);
        fuzz::Check(codes.isEmpty() ? chosen == -1 : chosen >= 0 && chosen < codes.size(), "a listed currency");
        for (const QString& code : codes) {
            const TPLCurrencyView view = CurrencyView(accepted, code, table, o);
            fuzz::Check(view.Found, "every listed currency has its line");
            fuzz::Check(view.Values.size() == qsizetype(PLRows(table).size()), "one value per row");
            SummaryValues(view.Values, table, QStringLiteral("00:00:00"));
        }
        const int total = TotalLineIndex(accepted, o.XPLfun);
        if (total >= 0) ReadFigures(accepted[total], o.XPLfun);
    }
    return 0;
}
