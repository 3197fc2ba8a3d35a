// The multicast record framing of both streams and the stock record queue.
// Input: one byte of settings (bit 0: futures header offset 2, else 0; the
// rest: the datagram size, 0 for one datagram of everything), then the
// stream. Every record handed on passes its checks (a futures record of 12
// bytes excepted), what a stock datagram keeps for the next is a tail of it
// that starts with ESC, what a futures datagram keeps is all of it, a head
// starting with ESC of no record and at most h + 14 bytes, every byte is
// handed on, kept or let go once, and the stock records that pass the
// sequence gate rise on their channel unless the channel moved to them (a
// jump reported, to a number at or below where it stood).
#include <algorithm>
#include <map>
#include <memory>
#include "marketdata/mcast/McastFraming.h"
#include "marketdata/mcast/StkQuotaList.h"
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

    TStkQuotaList list;
    TMcastSequence stkSeq;
    std::map<uint32_t, int> stkLast;
    // A fresh record rises above the last fresh one of its channel, or the
    // channel moved back to it from there.
    auto rises = [](std::map<uint32_t, int>& last, TMcastSequence& gate, uint32_t channel, int seq) {
        const auto it = last.find(channel);
        bool up = it == last.end() || seq > it->second;
        for (const TMcastSequence::TJump& j : gate.TakeJumps())
            up = up
                 || (j.channel == channel && j.to == seq && it != last.end() && j.from == it->second && j.to < j.from);
        last[channel] = seq;
        return up;
    };
    // What a datagram keeps is a tail of it starting with ESC.
    auto keptTail = [](const QByteArray& kept, const QByteArray& datagram) {
        return kept.isEmpty() || (kept.startsWith(kMcastESC) && datagram.endsWith(kept));
    };
    QByteArray stkBuf, ftrBuf;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = step == 0 ? stream.size() : std::min<qsizetype>(qsizetype(step), stream.size() - at);
        const QByteArray datagram = stream.mid(at, n);
        at += n;
        const qsizetype stkHeld = stkBuf.size();
        stkBuf += datagram;
        qsizetype stkOut = 0;
        const qsizetype stkLetGo = CutStkRecords(stkBuf, stkHeld, [&](bool compressed, const QByteArray& rec) {
            fuzz::Check(IsValidStkRecord(compressed, rec), "a stock record handed on passed its check");
            stkOut += rec.size();
            uint32_t channel = 0;
            int seq = 0;
            if (StkRecordSequence(compressed, rec, channel, seq) && !stkSeq.Fresh(channel, seq)) return;
            if (StkRecordSequence(compressed, rec, channel, seq))
                fuzz::Check(rises(stkLast, stkSeq, channel, seq), "a fresh stock record rises on its channel");
            list.AddQuotaQue(compressed, rec);
        });
        fuzz::Check(keptTail(stkBuf, datagram), "a stock datagram keeps only a tail starting with ESC");
        fuzz::Check(stkLetGo >= 0 && stkOut + stkLetGo + stkBuf.size() <= n + stkHeld,
                    "stock bytes are handed on, kept or let go once at most");
        const qsizetype ftrHeld = ftrBuf.size();
        ftrBuf += datagram;
        qsizetype ftrOut = 0;
        const qsizetype ftrLetGo = CutFtrRecords(ftrBuf, ftrHeld, h, [&](const QByteArray& rec) {
            fuzz::Check(rec.size() == 12 || IsValidFtrRecord(rec, h), "a futures record handed on passed its check");
            ftrOut += rec.size();
        });
        fuzz::Check(ftrBuf.isEmpty()
                        || (ftrBuf == datagram && ftrOut == 0 && ftrBuf.startsWith(kMcastESC)
                            && ftrBuf.size() <= h + 14 && ftrBuf.size() != 12),
                    "a futures datagram keeps only itself, a head of no record up to its length field");
        fuzz::Check(ftrLetGo >= 0 && ftrOut + ftrLetGo + ftrBuf.size() == n + ftrHeld,
                    "futures bytes are handed on, kept or let go");
    }
    list.ProcessQueue();
    fuzz::Check(list.Count() == 0, "the stock record queue empties");
    for (TStk* stk : {world.market.FindStk(QStringLiteral("2330")), world.market.FindStk(QStringLiteral("2317")),
                      world.market.FindStk(QStringLiteral("0050"))})
        stk->FQuoteStrList.clear();
    return 0;
}
