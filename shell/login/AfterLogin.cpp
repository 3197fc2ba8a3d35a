/*
 * Fetches the style and id-map files from the server named in the ini, and readies market lists
 * and window texts after a login. A failed download is logged and the work goes on with what lies
 * on disk. Both map files run through one table-driven loader into the global mapping. Linking
 * stocks and purging empty entries work on the global lists as they stand, so those must be filled
 * first; a null list is skipped.
 */
#include "shell/login/AfterLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include "common/AnsiCodec.h"
#include "model/market/Contracts.h"
#include "common/net/Download.h"
#include "common/Errors.h"
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "shell/settings/SiteSettings.h"
#include "common/Sinks.h"
#include "model/market/StkDefs.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

bool PLAV = false;
TExchanges* ExchangeList = nullptr;

namespace {

const QString kQELServer = QStringLiteral("QELServer");
const QString kQTStyle = QStringLiteral("QTStyle.Ini");
const QString kTrapats = QStringLiteral("trapats.csv");
const QString kPlenorvyn = QStringLiteral("plenorvyn.csv");
// The id-map files are a few hundred lines; anything this large is not one.
constexpr qint64 kMaxMapFile = 16 * 1024 * 1024;

// Logs a download that did not arrive; a file that cannot be written is
// the same as one that did not arrive.
bool Fetch(const QString& base, const QString& path, const QString& fileName)
{
    try {
        return DownloadUrlToFile(base, path, fileName);
    } catch (const EQelError& e) {
        QelLog(e.text());
        return false;
    }
}

// The lines of a settings-style text file: UTF-8 or UTF-16 with a byte-order
// mark, else the code page.
QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    if (f.size() > kMaxMapFile) {
        QelLog(QStringLiteral("Too large, not read: ") + path);
        return {};
    }
    const QByteArray data = f.readAll();
    QString text;
    if (data.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(data.mid(3));
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder dec(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = dec.decode(data.mid(2));
    } else {
        text = FromAnsi(data);
    }
    // Pairs go first: replacing a lone \r before them would turn each Windows line end into two
    // breaks and use up the line limit twice as fast.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A text that ends in a line break splits into one extra empty piece, so "a\nb\n" gives two
    // lines; an empty text gives none.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() > kMaxMapLines) {
        QelLog(QStringLiteral("Too many lines, only the first %1 read: ").arg(kMaxMapLines) + path);
        lines.resize(kMaxMapLines);
    }
    return lines;
}

// One row of a map from a line: field numbers (0: empty, -1: "1") for
// source exchange, source commodity, target exchange, target commodity,
// multiplier and method.
struct TMapRow {
    TMappings TExFtrMapping::*Map;
    int SrcExchange, SrcCommodity, DstExchange, DstCommodity, Mul, Method;
};

// Each pair of rows is a mapping and its reverse: the first row leads fields 4 and 5 to fields 1
// and 2, the second leads them back. Multiplier and method are fields 8 and 9 both ways.
const TMapRow kTrapatsRows[] = {
    {&TExFtrMapping::R62Pats, 4, 5, 1, 2, 8, 9},
    {&TExFtrMapping::Pats2R6, 1, 2, 4, 5, 8, 9},
    {&TExFtrMapping::R62VYN, 4, 5, 0, 10, 8, 9},
    {&TExFtrMapping::VYN2R6, 0, 10, 4, 5, 8, 9},
};

const TMapRow kPlenorvynRows[] = {
    {&TExFtrMapping::R62VYN, 7, 8, 0, 9, -1, -1},
    {&TExFtrMapping::VYN2R6, 0, 9, 7, 8, -1, -1},
};

template <size_t N>
int LoadMapFile(const QString& path, TExFtrMapping& maps, const TMapRow (&rows)[N], bool trimmed)
{
    int count = 0;
    const QString comma = QStringLiteral(",");
    for (const QString& line : ReadLines(path)) {
        // Empty lines are not counted. The result counts lines, not mappings: one trapats line
        // makes four AddMapping calls and counts as one.
        if (line.isEmpty()) continue;
        auto field = [&](int n) -> QString {
            if (n == 0) return QString();
            if (n < 0) return QStringLiteral("1");
            const QString f = GetField(comma, line, n);
            return trimmed ? f.trimmed() : f;
        };
        for (const TMapRow& r : rows)
            (maps.*r.Map)
                .AddMapping(field(r.SrcExchange), field(r.SrcCommodity), field(r.DstExchange), field(r.DstCommodity),
                            field(r.Mul), field(r.Method));
        ++count;
    }
    return count;
}

// The words that make a stock derivative's family name out of the stock's name.
const char16_t* const kTargetWords[] = {u"個股", u"選擇權", u"1000股", u"除息權", u"除權息",
                                        u"除權", u"除息",   u"調整",   u"第一次"};

QString CaptionTag()
{
    QString tag = ForTest ? QStringLiteral("測試") : QString();
    if (EnDMA) tag = tag.isEmpty() ? QStringLiteral("DMA") : tag + QStringLiteral(",DMA");
    return tag;
}

} // namespace

QString QelServerUrl(const TWenloIni& qel)
{
    return QStringLiteral("http://") + qel.ReadString(kQELServer, QStringLiteral("IP"), QStringLiteral("127.0.0.1"))
           + QLatin1Char(':') + qel.ReadString(kQELServer, QStringLiteral("port"), QStringLiteral("80"))
           + QStringLiteral("/qel/") + qel.ReadString(kQELServer, QStringLiteral("folder"), QString());
}

void GetQTStyle(const QString& exeDir, const TWenloIni& qel)
{
    const QString target = exeDir + kQTStyle;
    // A style file already there is kept whatever it holds; it must be deleted before a new one is
    // fetched.
    if (QFileInfo::exists(target)) return;
    QelLog(QStringLiteral("下載QTStyle.Ini"));
    const QString base = QelServerUrl(qel) + QLatin1Char('/');
    QelLog(QStringLiteral("下載QTStyle.Ini URL:") + base + kQTStyle);
    // Fetched into Tmp\ and put in the program folder only once it passed
    // its checks: a bad file must never stand there, not even for a moment.
    const QString part = exeDir + QStringLiteral("Tmp/") + kQTStyle;
    QDir().mkpath(exeDir + QStringLiteral("Tmp"));
    QFile::remove(part);
    if (!Fetch(base, kQTStyle, part)) {
        QFile::remove(part);
        QelLog(QStringLiteral("下載") + base + kQTStyle + QStringLiteral("失敗"));
        return;
    }
    if (const QString why = StyleFileProblem(part); !why.isEmpty()) {
        QFile::remove(part);
        QelLog(QStringLiteral("下載") + base + kQTStyle + QStringLiteral("失敗 ") + why);
        return;
    }
    // QFile::rename does not overwrite, so a target that has appeared meanwhile stays and the
    // fetched copy is dropped.
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        QelLog(QStringLiteral("下載") + base + kQTStyle + QStringLiteral("失敗 ") + target);
    }
}

QString StyleFileProblem(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    if (f.size() > kMaxStyleFile) return QStringLiteral("too large");
    const QByteArray data = f.readAll();
    // A zero byte is taken as a sign of binary data; UTF-16 text with plain Latin letters holds
    // such bytes too and is refused as well.
    if (data.contains('\0')) return QStringLiteral("not a text");
    if (data.count('\n') > kMaxStyleLines) return QStringLiteral("too many lines");
    return QString();
}

int LoadTrapatsFile(const QString& path, TExFtrMapping& maps) { return LoadMapFile(path, maps, kTrapatsRows, false); }

int LoadPlenorvynFile(const QString& path, TExFtrMapping& maps)
{
    return LoadMapFile(path, maps, kPlenorvynRows, true);
}

void Loadtrapats(const QString& tmpDir, const TWenloIni& qel)
{
    // Demo mode downloads nothing and reads the files already in tmpDir. A file that is not there
    // yields no lines and adds nothing. tmpDir must end in a slash, since the names are appended
    // directly.
    if (!IsDemo) {
        const QString base = QelServerUrl(qel) + QLatin1Char('/');
        if (!Fetch(base, kTrapats, tmpDir + kTrapats)) QelLog(QStringLiteral("trapats.csv False"));
        if (!Fetch(base, kPlenorvyn, tmpDir + kPlenorvyn)) QelLog(QStringLiteral("plenorvyn.csv False"));
    }
    if (!ExFtrMapping) return;
    LoadTrapatsFile(tmpDir + kTrapats, *ExFtrMapping);
    LoadPlenorvynFile(tmpDir + kPlenorvyn, *ExFtrMapping);
}

std::unique_ptr<TExchanges> BuildExchangeList(const TWenloIni& globals)
{
    if (!ExFtrList) return nullptr;
    auto list = std::make_unique<TExchanges>();
    // Null tells the caller that there is no product list or that no exchange was filled from it;
    // otherwise the caller owns the list.
    if (FillExchanges(*list, globals, *ExFtrList) == 0) return nullptr;
    return list;
}

// The hours can only switch the feed off, and demo overrides them. Times are compared as texts, so
// they need equal width and leading zeros. With B0 "0800" and B1 "1400" it is on from 0800 and off
// from 1400. With B0 "1500" and B1 "0500" the span crosses midnight: still on at 0500, off from
// 0501 to 1459. Equal times switch nothing off.
bool FeedSwitchOn(bool plav, const QString& B0, const QString& B1, const QString& nowHHNN, bool demo)
{
    bool on = plav;
    if (B1 > B0) {
        if (nowHHNN >= B1 || nowHHNN < B0) on = false;
    } else if (nowHHNN > B1 && nowHHNN < B0) {
        on = false;
    }
    if (demo) on = false;
    return on;
}

void LinkTargetStocks()
{
    TMarket* market = GlobalMarket();
    if (!Contracts || !market) return;
    // The first stock of each packed name, in the market's order.
    QHash<QString, TStk*> byName;
    const TStkList& stocks = market->StkList();
    for (int i = 0; i < stocks.Count(); ++i) {
        TStk* stk = stocks.GetStk(i);
        if (stk && !byName.contains(stk->NamePacked)) byName.insert(stk->NamePacked, stk);
    }
    for (int i = 0; i < Contracts->Count(); ++i) {
        TContract* c = Contracts->GetContract(i);
        // A contract that has its stock is left alone; one that found none holds null and is tried
        // again on the next call.
        if (!c || c->TargetStk) continue;
        QString name = c->Name;
        // Longer words stand before the words they contain: taking 除權 out of 除權息 first would leave
        // 息, and the lookup would miss. A contract named 甲乙個股選擇權 is looked up as 甲乙.
        for (const char16_t* word : kTargetWords) name.remove(QString::fromUtf16(word), Qt::CaseInsensitive);
        c->TargetStk = byName.value(name, nullptr);
    }
}

void PurgeEmptyEntries(const std::function<void(const QString&)>& log)
{
    const QString where = QStringLiteral("TfrmMain.InitAfterLogin ");
    if (TMarket* market = GlobalMarket()) {
        TStkList& stocks = market->StkList();
        // Runs backwards so that a removal shifts only entries already checked. The try sits
        // inside the loop, so an entry that cannot be removed is logged and the others still get
        // their turn.
        for (int i = stocks.Count() - 1; i >= 0; --i) {
            if (stocks.GetStk(i)) continue;
            try {
                stocks.removeAt(i);
            } catch (const std::exception& e) {
                log(where + QStringLiteral("DelStkMkt ") + QString::number(i) + u' ' + QString::fromUtf8(e.what()));
            }
        }
    }
    auto purge = [&](auto* list, const QString& what) {
        if (!list) return;
        try {
            list->RemoveItem(nullptr);
        } catch (const std::exception& e) {
            log(where + what + QStringLiteral("0 ") + QString::fromUtf8(e.what()));
        }
    };
    purge(OptList, QStringLiteral("Opts "));
    purge(Contracts, QStringLiteral("Contracts "));
}

QString InitAfterLoginCaption(const QString& caption, const QString* hostName, const QString& fileDate)
{
    QString tag = CaptionTag();
    if (hostName) tag += QLatin1Char('-') + *hostName;
    if (Product_NO == 98) tag = tag.isEmpty() ? APGW_IP : tag + QLatin1Char(',') + APGW_IP;
    QString result = caption;
    // With only a host "A" the tag is "-A", and its dash is dropped to give "(A)". With the test
    // switch on the dash stays as a separator: "(測試-A)".
    if (hostName && tag == QLatin1Char('-') + *hostName) result += QLatin1Char('(') + *hostName + QLatin1Char(')');
    else result += QLatin1Char('(') + tag + QLatin1Char(')');
    if (IsRolkEdition()) result += QLatin1Char('-') + fileDate;
    return result;
}

QString ReT30AfterCaption(const QString& caption, const QString* hostName, const QString& fileDate)
{
    QString tag = CaptionTag();
    if (hostName) tag += QLatin1Char('(') + *hostName + QLatin1Char(')');
    // Cutting at the first bracket takes off the tag and date that InitAfterLoginCaption added:
    // "X(測試-A)" becomes "X測試(A)". A caption without a bracket is kept whole.
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    QString result = (open >= 0 ? caption.left(open) : caption) + tag;
    if (IsRolkEdition()) result += QLatin1Char('-') + fileDate;
    return result;
}

QString QuickTradeDescription(const TFtrOpt* product)
{
    QString text;
    QString session;
    // A null product fails both casts and gives an empty text, as does any other kind. For a
    // future, the third and fourth characters of YYMM follow the name: "2406" adds "06".
    if (const auto* ftr = dynamic_cast<const TFtr*>(product)) {
        text = ftr->Name() + ftr->YYMM.mid(2, 2);
        session = ftr->DNTradingName();
    } else if (const auto* opt = dynamic_cast<const TOpt*>(product)) {
        text = opt->Id + u' ' + opt->YYMM + u'-' + opt->SPriceStr() + u'-' + opt->CPStr();
        session = opt->DNTradingName();
    } else {
        return QString();
    }
    if (lates_Enabled) text += QLatin1Char('(') + session + QLatin1Char(')');
    return text;
}
