// The colour presets of "QTStyle.Ini", which the update server sends: the
// input is the file. Every preset loads from it; each colour is the stored
// number or the item's default, and a custom preset saved and loaded again
// gives back the same colours (saved as text, read back in memory).
#include <QFile>
#include "common/WenloIni.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {


QList<TColor> Colors(const TQTColors& list)
{
    QList<TColor> out;
    for (const TQTColor* item : list.Items()) out << item->FColor << item->BColor;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::DropSinks();
    static const QString folder = fuzz::MemoryTempDir("fuzz_qtstyle");
    {
        QFile f(folder + QStringLiteral("QTStyle.Ini"));
        fuzz::Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                        && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
                    "the input file is written");
    }
    // Made once: the presets are read from the file at every load.
    static TWenloIni* config = new TWenloIni(folder + QStringLiteral("config.ini"));
    static const TWenloIni* qel = new TWenloIni(folder + QStringLiteral("QEL.ini"));
    static TdlgQuickTradeSettings& s = *new TdlgQuickTradeSettings(*config, *qel, folder, {});

    TWenloIni presets(folder + QStringLiteral("QTStyle.Ini"));
    static const QStringList styles = TdlgQuickTradeSettings::QTStyleNames();
    for (const QString& style : styles) {
        const QString section = TdlgQuickTradeSettings::QTStyleSection(style);
        const bool custom = section.startsWith(QStringLiteral("Style0")) && section != u"Style01";
        // Each custom preset is what the file's text gives; the file itself
        // is read once, for the last (as every load reads it), and that load
        // is checked against the text.
        const bool fromFile = style == styles.last();
        if (custom && !fromFile) s.ReadQTStyle(presets, section);
        else s.LoadQTStyle(style);
        for (const TQTColor* item : s.QTColors.Items()) {
            fuzz::Touch({int64_t(item->BColor), int64_t(item->FColor)});
            if (!fromFile) continue;
            fuzz::Check(item->BColor == TColor(presets.ReadInteger(section, BClrKey(item->Id()), int(item->BDColor))),
                        "a background is the stored number or the default");
            fuzz::Check(item->FColor == TColor(presets.ReadInteger(section, FClrKey(item->Id()), int(item->FDColor))),
                        "a font colour is the stored number or the default");
        }
    }
    // The last preset loaded is a custom one: saved and loaded again, it is
    // the same. The save's text goes back through the reader in memory: a
    // save through the disk per input cost most of the time.
    static const QString section = TdlgQuickTradeSettings::QTStyleSection(styles.last());
    const QList<TColor> loaded = Colors(s.QTColors);
    s.WriteQTStyle(presets, section);
    TWenloIni back(folder + QStringLiteral("QTStyle.back")); // never a file
    back.LoadText(presets.SaveText());
    s.LoadQTStyle(styles.first());
    s.ReadQTStyle(back, section);
    fuzz::Check(Colors(s.QTColors) == loaded, "a saved preset loads back the same");
    return 0;
}
