// The settings file from bytes: the input is the file. It is read with the
// plain rules and with sorted, case-sensitive sections and names; every value
// goes through every typed reader; what a save writes must read back the same.
#include <QFile>
#include <QStringList>
#include "tests/fuzz/FuzzWorld.h"
#include "common/WenloIni.h"

namespace {


void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    fuzz::Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
                "the input file is written");
}

// Sections in order with their entries; what a save must keep.
QList<QStringList> Content(const TWenloIni& ini)
{
    QList<QStringList> out;
    QStringList names;
    ini.ReadSections(&names);
    for (const QString& name : names) {
        QStringList values{name};
        ini.ReadSectionValues(name, &values);
        out.append(values);
    }
    return out;
}

void ReadEverything(const TWenloIni& ini)
{
    using fuzz::Touch;
    QStringList names;
    ini.ReadSections(&names);
    ini.ReadSections(nullptr);
    for (const QString& sec : names) {
        QStringList keys;
        ini.ReadSection(sec, &keys);
        for (const QString& key : keys) {
            Touch(ini.ReadString(sec, key, QString()));
            Touch(ini.ReadInteger(sec, key, -7));
            Touch(ini.ReadBool(sec, key, true) ? 1 : 0);
            Touch(int64_t(ini.ReadFloat(sec, key, 1.5) != 0));
            Touch(int64_t(ini.ReadTime(sec, key, 2.5) != 0));
            const std::optional<TFont> font = ini.ReadFont(sec, key, std::nullopt);
            if (font) {
                Touch(font->Name);
                Touch(TWenloIni::FontToStr(*font));
            }
            Touch(int64_t(TWenloIni::StrToColor(ini.ReadString(sec, key, QString()))));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString in = fuzz::MemoryTempDir("fuzz_wenloini") + QStringLiteral("in.ini");
    const QString out = fuzz::MemoryTempDir("fuzz_wenloini") + QStringLiteral("out.ini");
    Write(in, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    for (const bool strict : {false, true}) {
        TWenloIni ini(in, strict, strict, false, strict, strict);
        ReadEverything(ini);
        fuzz::Check(!ini.Changed(), "reading changes nothing");

        // A save never loses characters: it reads back as it was.
        bool utf8 = false;
        Write(out, ini.SaveText(&utf8));
        TWenloIni again(out, strict, strict, false, strict, strict);
        fuzz::Check(Content(again) == Content(ini), "a saved file reads back the same");
        fuzz::Check(again.SaveText() == ini.SaveText(), "a second save writes the same bytes");
    }
    return 0;
}
