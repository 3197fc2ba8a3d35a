#pragma once
// The stocks the benchmarks trade: n of them, ids "1000  " on, all in one
// price band, so every report and order finds its stock.
#include <QString>
#include <memory>

#include "model/market/StkDefs.h"

inline void AddBenchStocks(TMarket& market, int n, TMarkDayTrade dayTrade = mdN)
{
    for (int s = 0; s < n; ++s) {
        TStkMasterRec rec;
        rec.Id = QString::number(1000 + s) + QStringLiteral("  ");
        rec.Name = QStringLiteral("股票");
        rec.RefPrice = Currency(100);
        rec.CeilPrice = Currency(110);
        rec.FloorPrice = Currency(90);
        rec.MarkDayTrade = dayTrade;
        market.AddStk(std::make_unique<TStk>(rec));
    }
}
