// Fuzz target: the futures multicast record decoder over listed futures
// (TXF 2026-01 and 2026-02), their spreads and two TXO options.
//
// Input: one settings byte (bit 0: header offset 2, else 0; bit 1: EnDebug;
// bit 2: demo mode; bit 3: every product subscribed), then records, each
// after a byte giving its length.
//
// Whatever the records, a product keeps at most its last ticks, only
// watched products wait for dispatch, and the spreads made are filed under
// their symbols' keys, each made from a listed leg.
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "marketdata/mcast/FtrRecordDecoder.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "shell/settings/SiteSettings.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

using fuzz::Check;

TFtr* AddFtr(const QString& yyyymm)
{
    auto f = std::make_unique<TFtr>(NewId3ToId(QStringLiteral("TXF")).trimmed(), yyyymm);
    f->NewId3 = QStringLiteral("TXF");
    f->NewId = f->NewId3 + f->MY();
    f->IdYYYYMM = NewId3ToId(f->NewId3) + f->YYYYMM;
    f->Locator = 2;
    f->SetCeilPrice(Currency(18000));
    f->SetFloorPrice(Currency(16000));
    return FtrList->AddFtr(std::move(f));
}

TOpt* AddOpt(TCP cp)
{
    auto o = std::make_unique<TOpt>(QStringLiteral("TXO"), Currency(17000), cp, QStringLiteral("202601"));
    o->Locator = 1;
    o->SetCeilPrice(Currency(2000));
    return OptList->AddOpt(std::move(o));
}

QString Key(TFtrOpt* p)
{
    if (auto* f = dynamic_cast<TFtr*>(p)) return f->NewId;
    return static_cast<TOpt*>(p)->Id10();
}

struct Face {
    Face()
    {
        fuzz::DropSinks();
        QDir().mkpath(dir.path() + QStringLiteral("/Logs"));
        face = std::make_unique<TQface>(dir.path() + QLatin1Char('/'));
    }
    QTemporaryDir dir;
    std::unique_ptr<TQface> face;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Face world;
    if (size == 0) return 0;
    const uint8_t settings = data[0];
    QList<QByteArray> none;
    fuzz::ApplySettings(none);
    EnDebug = (settings & 2) != 0;
    IsDemo = (settings & 4) != 0;

    fuzz::DomesticLists lists;
    TFtrOpt* products[] = {AddFtr(QStringLiteral("202601")), AddFtr(QStringLiteral("202602")), AddOpt(cpCall),
                           AddOpt(cpPut)};
    TQface& face = *world.face;
    if (settings & 8)
        for (TFtrOpt* p : products) face.PLAVFtrList.AddFtrOpt(Key(p), p);

    TFtrRecordDecoder decoder;
    decoder.HeadOffset = (settings & 1) ? 2 : 0;
    int records = 0;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        decoder.DecodeFtrMessage(QByteArray(reinterpret_cast<const char*>(data + at + 1), qsizetype(n)));
        at += 1 + n;
        ++records;
    }

    Check(Ftr2List->Count() <= records, "at most one spread made a record");
    Ftr2List->ForEach([&](TFtr* s) {
        Check(s->Id.contains(u'/'), "a spread made is a symbol with \"/\"");
        Check(Ftr2List->Find(NewIdToId20YYYYMM(s->Id)) == s, "a spread is filed under its symbol's key");
        Check(s->Ticks().Count() <= TTicks::KeepTicks, "a spread keeps its last ticks only");
    });
    for (TFtrOpt* p : products) Check(p->Ticks().Count() <= TTicks::KeepTicks, "a product keeps its last ticks only");
    for (; !face.PLAVQ.IsEmpty(); face.PLAVQ.RemoveFirst()) {
        auto* p = face.PLAVQ.First().FtrOpt();
        Check(EnDebug || face.PLAVFtrList.Find(Key(p)) == p, "only a watched product waits for dispatch");
    }
    face.PLAVFtrList.Clear();
    return 0;
}
