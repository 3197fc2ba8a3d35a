// Fuzz target: the quote board's frame cutter and its stock and futures
// reply decoders, over a byte stream cut into chunks.
//
// Input: one mode byte, then the stream. The low six bits give the chunk
// size (1 to 64 bytes); bit 6 feeds the stream whole.
//
// The cutter must give exactly the frames of a plain cut that erases from
// the front, and keep no more than its bound; every frame goes through both
// stock decoders and, when its product is listed, the pending futures list
// into the futures decoder.
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

#include "common/AnsiCodec.h"
#include "common/WenloIni.h"
#include "marketdata/board/QuoteBoard.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/RefFileLists.h"
#include "model/market/StkDefs.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

using fuzz::Check;

struct ReferenceCutter {
    QByteArray buf;
    QByteArrayList frames;
    void Feed(const QByteArray& chunk)
    {
        buf += chunk;
        for (;;) {
            const qsizetype stx = buf.indexOf('\x02');
            if (stx < 0) {
                buf.clear();
                return;
            }
            const qsizetype etx = buf.indexOf('\x03');
            if (etx < 0) {
                // What comes before a frame's start is never part of a frame.
                buf.remove(0, stx);
                if (buf.size() > kQuoteFrameLimit) buf.clear();
                return;
            }
            if (stx < etx) {
                frames.append(buf.mid(stx, etx - stx + 1));
                buf.remove(0, etx + 1);
            } else {
                buf.remove(0, stx);
            }
        }
    }
};

TFtr* AddFtr(const char* code, const QString& yyyymm)
{
    auto f = std::make_unique<TFtr>(NewId3ToId(QString::fromLatin1(code)).trimmed(), yyyymm);
    f->NewId3 = QString::fromLatin1(code);
    f->NewId = f->NewId3 + f->MY();
    f->IdYYYYMM = NewId3ToId(QString::fromLatin1(code)) + f->YYYYMM;
    return FtrList->AddFtr(std::move(f));
}

// A facade, a market with a stock, an emerging stock, two futures months
// and a board with no links.
struct World {
    World()
    {
        fuzz::EnsureApp("fuzz_quote_socket");
        fuzz::DropSinks();
        QDir().mkpath(dir.path() + QStringLiteral("/Logs"));
        face = std::make_unique<TQface>(dir.path() + u'/');
        market = std::make_unique<TMarket>();
        TStkMasterRec rec;
        rec.Id = QStringLiteral("2330");
        rec.RefPrice = Currency(100);
        market->AddStk(std::make_unique<TStk>(rec));
        SetGlobalMarket(market.get());
        CreateRefFileLists();
        rec.Id = QStringLiteral("1260");
        RefFileLists()->AddEStk(std::make_unique<TStk>(rec))->IsEstk = true;
        CreateFtrOptLists();
        AddFtr("TXF", QStringLiteral("202711"));
        AddFtr("TXF", QStringLiteral("202712"));
        globals = std::make_unique<TWenloIni>(dir.path() + QStringLiteral("/QELGlobals.ini"));
        qel = std::make_unique<TWenloIni>(dir.path() + QStringLiteral("/QEL.ini"));
        // The multicast receivers on free ports: nothing else's ports are taken.
        globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), 0);
        globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), 0);
        board = std::make_unique<TFrmQuotations>(*globals, *qel);
    }
    QTemporaryDir dir;
    std::unique_ptr<TQface> face;
    std::unique_ptr<TMarket> market;
    std::unique_ptr<TWenloIni> globals, qel;
    std::unique_ptr<TFrmQuotations> board;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const qsizetype chunk = (mode & 0x40) ? qsizetype(size) : qsizetype(mode & 0x3F) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    QByteArray buf;
    QByteArrayList frames;
    ReferenceCutter ref;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        const QByteArray bytes = stream.mid(at, chunk);
        buf += bytes;
        CutQuoteFrames(buf, [&](QByteArrayView f) { frames.append(f.toByteArray()); });
        ref.Feed(bytes);
        Check(buf.size() <= kQuoteFrameLimit);
    }
    Check(frames == ref.frames);
    Check(buf == ref.buf);

    TFrmQuotations& board = *world.board;
    for (const QByteArray& bytes : frames) {
        const QString frame = FromAnsi(bytes);
        if (!IsQuoteReply(frame)) continue;
        board.DecodeStkReply(frame);
        board.DecodeEStkReply(frame);
        // As the futures link does: a product the lists do not know is not kept.
        QString id;
        if (!board.KnownFtrReply(frame, id)) continue;
        board.OCXFtrList.AddFtrOpt(frame);
        Check(board.OCXFtrList.Count() <= frames.size());
    }
    while (board.ProcessFtrReply()) {
    }
    // Fresh subscriptions for the next input.
    world.face->PLAVQ.Clear();
    world.face->PLAVList.clear();
    world.face->PLAVQueue.clear();
    world.face->PLAVFtrList.Clear();
    world.face->PLAVFtrQueue.Clear();
    return 0;
}
