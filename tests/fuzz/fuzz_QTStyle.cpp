// The colour presets of "QTStyle.Ini", which the update server sends: the
// input is the file. Every preset loads from it; each colour is the stored
// number or the item's default, and a custom preset saved and loaded again
// gives back the same colours.
#include <QFile>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

const QTemporaryDir& Dir()
{
    static QTemporaryDir* dir = new QTemporaryDir(); // kept for the process
    return *dir;
}

QList<TColor> Colors(const TQTColors& list)
{
    QList<TColor> out;
    for (const TQTColor* item : list.Items()) out << item->FColor << item->BColor;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Check(Dir().isValid(), "a temporary folder");
    fuzz::DropSinks();
    const QString folder = Dir().path() + QLatin1Char('/');
    {
        QFile f(folder + QStringLiteral("QTStyle.Ini"));
        fuzz::Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                        && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                    "the input file is written");
    }
    TWenloIni config(folder + QStringLiteral("config.ini"));
    const TWenloIni qel(folder + QStringLiteral("QEL.ini"));
    TdlgQuickTradeSettings s(config, qel, folder, {});

    const TWenloIni presets(folder + QStringLiteral("QTStyle.Ini"));
    for (const QString& style : TdlgQuickTradeSettings::QTStyleNames()) {
        s.LoadQTStyle(style);
        const QString section = TdlgQuickTradeSettings::QTStyleSection(style);
        const bool custom = section.startsWith(QStringLiteral("Style0")) && section != u"Style01";
        for (const TQTColor* item : s.QTColors.Items()) {
            fuzz::Touch({int64_t(item->BColor), int64_t(item->FColor)});
            if (!custom) continue;
            fuzz::Check(item->BColor == TColor(presets.ReadInteger(section, BClrKey(item->Id()), int(item->BDColor))),
                        "a background is the stored number or the default");
            fuzz::Check(item->FColor == TColor(presets.ReadInteger(section, FClrKey(item->Id()), int(item->FDColor))),
                        "a font colour is the stored number or the default");
        }
    }
    // The last preset loaded is a custom one: saved and loaded again, it is the same.
    const QString last = TdlgQuickTradeSettings::QTStyleNames().last();
    const QList<TColor> loaded = Colors(s.QTColors);
    try {
        fuzz::Check(s.SaveQTStyle(last), "a custom preset saves");
    } catch (const EFileError&) {
        return 0; // a file that cannot be written back (the save's own check)
    }
    s.LoadQTStyle(TdlgQuickTradeSettings::QTStyleNames().first());
    s.LoadQTStyle(last);
    fuzz::Check(Colors(s.QTColors) == loaded, "a saved preset loads back the same");
    return 0;
}
