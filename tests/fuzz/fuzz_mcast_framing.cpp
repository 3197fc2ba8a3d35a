// The multicast record framing of both streams and the stock record queue.
// Input: one byte of settings (bit 0: futures header offset 2, else 0; the
// rest: the datagram size, 0 for one datagram of everything), then the
// stream. Every record handed on passes its checks (a futures record of 12
// bytes excepted), nothing is handed on twice, and what a buffer keeps is
// never more than came.
#include <algorithm>
#include <memory>
#include "marketdata/McastFraming.h"
#include "marketdata/StkQuotaList.h"
#include "model/market/StkDefs.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

struct World {
    World()
    {
        for (const char* id : {"2330", "2317", "0050"}) {
            TStkMasterRec rec;
            rec.Id = QString::fromLatin1(id);
            rec.RefPrice = Currency(100);
            rec.CeilPrice = Currency(110);
            rec.FloorPrice = Currency(90);
            market.AddStk(std::make_unique<TStk>(rec));
        }
        SetGlobalMarket(&market);
    }
    TMarket market;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size == 0) return 0;
    const int h = (data[0] & 1) ? 2 : 0;
    const size_t step = data[0] >> 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QByteArray stkBuf, ftrBuf;
    qsizetype stkOut = 0, ftrOut = 0, fed = 0;
    TStkQuotaList list;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = step == 0 ? stream.size() : std::min<qsizetype>(qsizetype(step), stream.size() - at);
        const QByteArray datagram = stream.mid(at, n);
        at += n;
        fed += n;
        stkBuf += datagram;
        CutStkRecords(stkBuf, [&](bool compressed, const QByteArray& rec) {
            fuzz::Check(IsValidStkRecord(compressed, rec), "a stock record handed on passed its check");
            stkOut += rec.size();
            list.AddQuotaQue(compressed, rec);
        });
        fuzz::Check(stkOut + stkBuf.size() <= fed, "stock bytes are handed on or kept once at most");
        ftrBuf += datagram;
        CutFtrRecords(ftrBuf, h, [&](const QByteArray& rec) {
            fuzz::Check(rec.size() == 12 || IsValidFtrRecord(rec, h), "a futures record handed on passed its check");
            ftrOut += rec.size();
        });
        fuzz::Check(ftrOut + ftrBuf.size() <= fed, "futures bytes are handed on or kept once at most");
    }
    list.ProcessQueue();
    fuzz::Check(list.Count() == 0, "the stock record queue empties");
    for (TStk* stk : {world.market.FindStk(QStringLiteral("2330")), world.market.FindStk(QStringLiteral("2317")),
                      world.market.FindStk(QStringLiteral("0050"))})
        stk->FQuoteStrList.clear();
    return 0;
}
