#pragma once
// What the ladder benches share: the eight kinds of quotes the windows show
// and the walk of their last price and books.
#include <algorithm>
#include <memory>
#include <vector>
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"

namespace benchladders {

inline std::unique_ptr<TStk> Stock(const QString& id, int ref, int ceil, int floor)
{
    TStkMasterRec rec;
    rec.Id = id;
    rec.Name = QStringLiteral("新股");
    rec.RefPrice = Currency(ref);
    rec.CeilPrice = Currency(ceil);
    rec.FloorPrice = Currency(floor);
    return std::make_unique<TStk>(rec);
}

inline std::unique_ptr<TFtr> Future(const char* code)
{
    auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), QStringLiteral("202601"));
    f->NewId3 = QString::fromLatin1(code);
    f->NewId = f->NewId3 + f->MY();
    f->SetRefPrice(Currency(17000));
    f->SetCeilPrice(Currency(18700));
    f->SetFloorPrice(Currency(15300));
    return f;
}

inline std::unique_ptr<TOpt> Option(int strike)
{
    auto o = std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(strike), cpCall, QStringLiteral("202601"));
    o->SetRefPrice(Currency(300));
    o->SetCeilPrice(Currency(2000));
    o->SetFloorPrice(Currency(1));
    return o;
}

inline std::unique_ptr<TExFtr> Foreign(const char* id)
{
    auto ex = std::make_unique<TExFtr>(QString::fromLatin1(id), QStringLiteral("202603"));
    ex->PBase = 32;
    ex->TKPNT = Currency(1);
    ex->SetRefPrice(Currency::fromRaw(1120050));
    ex->SetCeilPrice(Currency());
    return ex;
}

// One quote: the last price a few rungs about the middle, five levels a side.
inline void Move(TQuote& q, int step)
{
    const TZVCurrList& l = q.PriceList;
    const int n = l.Count();
    if (n < 16) return;
    const int mid = std::clamp(n / 2 + (step % 7) - 3, 6, n - 7);
    q.SetSalPrice(l.Price(mid));
    q.SetTickShares(1 + step % 5);
    q.SetTradeShares(q.TradeShares() + 1 + step % 5);
    for (int i = 0; i < 5; ++i) {
        q.SetBidPrices(i, l.Price(mid - 1 - i));
        q.SetAskPrices(i, l.Price(mid + 1 + i));
        q.SetBidQtys(i, 10 + (step + i) % 13);
        q.SetAskQtys(i, 10 + (step + 2 * i) % 11);
    }
}

inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The eight quotes the windows show: two stocks between ceil and floor, two
// futures, two options and two foreign futures.
inline std::vector<std::unique_ptr<TQuote>> EightQuotes(int ceil = 110, int floor = 90)
{
    std::vector<std::unique_ptr<TQuote>> quotes;
    quotes.push_back(Stock(QStringLiteral("7001"), 100, ceil, floor));
    quotes.push_back(Stock(QStringLiteral("7002"), 100, ceil, floor));
    quotes.push_back(Future("TXF"));
    quotes.push_back(Future("MXF"));
    quotes.push_back(Option(17000));
    quotes.push_back(Option(17100));
    quotes.push_back(Foreign("CBTZN"));
    quotes.push_back(Foreign("CBTZF"));
    return quotes;
}

// A window per quote, shown a little below the last, bound and registered
// as the program registers its windows.
inline std::vector<std::unique_ptr<TfrmQuickTrade>> OpenLadders(
    const std::vector<std::unique_ptr<TQuote>>& quotes, TdlgSelFtrOpt& registry)
{
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
    for (size_t i = 0; i < quotes.size(); ++i) {
        auto w = std::make_unique<TfrmQuickTrade>(omStk);
        w->resize(13 * 45 + 4, 560);
        w->move(int(i) * 20, int(i) * 20);
        w->show();
        w->WriteQuote(quotes[i].get());
        w->JoinRegistry(registry);
        windows.push_back(std::move(w));
    }
    return windows;
}

} // namespace benchladders
