/*
 * Copies the keys and values of two settings sections into id and caption records, taking an
 * exchange only when a loaded foreign future matches it.
 */
#include "model/market/ExCTypes.h"

#include <QStringList>
#include "model/market/ExFtrDefs.h"
#include "common/WenloIni.h"

namespace {
QStringList SectionKeys(const TWenloIni& ini, const char* section)
{
    QStringList lines;
    ini.ReadSection(QLatin1String(section), &lines);
    QStringList keys;
    for (const QString& key : lines)
        if (!key.isEmpty()) keys.append(key); // a line without "=" has no key
    return keys;
}
} // namespace

int FillExCTYPEs(TExCTYPEs& list, const TWenloIni& ini)
{
    const QString section = QLatin1String(ExCTYPESection);
    const QStringList keys = SectionKeys(ini, ExCTYPESection);
    for (const QString& key : keys) {
        list.AddExCTYPE(std::make_unique<TExCTYPE>(key, ini.ReadString(section, key, QString())));
    }
    // Keys are counted, not records: the list drops a repeated id, so this can exceed
    // list.Count().
    return int(keys.size());
}

int FillExchanges(TExchanges& list, const TWenloIni& ini, const TExFtrList& exFtrs)
{
    const QString section = QLatin1String(ExchangeSection);
    const QStringList keys = SectionKeys(ini, ExchangeSection);
    for (const QString& key : keys) {
        // Needs exFtrs filled first; an empty one skips every key, yet the count returned is the
        // same.
        if (!exFtrs.FindExchange(key)) continue;
        list.AddExchange(std::make_unique<TExchange>(key, ini.ReadString(section, key, QString())));
    }
    return int(keys.size());
}
