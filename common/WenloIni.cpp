/*
 * Keeps the sections and "key=value" lines of a settings file in memory and gives typed access to
 * them. The constructor resolves the path, then Load decodes the bytes and LoadText cuts them into
 * TSection objects. Typed reads fetch a text through ReadString, parse it and fall back to the
 * caller's default; typed writes turn the value into text for WriteString. Changes end in
 * Modified, which saves the whole file at once when DW is set and otherwise only marks it changed
 * until SaveToFile runs.
 */
#include "common/WenloIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "common/AnsiCodec.h"
#include "common/OwnerOnly.h"

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
constexpr QLatin1StringView LineEnd("\r\n");

struct ColorIdent {
    TColor value;
    const char* name;
};

// Colours that have an identifier; the writer uses the first match.
// clang-format off
constexpr ColorIdent ColorIdents[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clSystemColor | 10, "clActiveBorder"}, {clSystemColor | 2, "clActiveCaption"},
    {clSystemColor | 12, "clAppWorkSpace"}, {clSystemColor | 1, "clBackground"},
    {clSystemColor | 15, "clBtnFace"}, {clSystemColor | 20, "clBtnHighlight"},
    {clSystemColor | 16, "clBtnShadow"}, {clSystemColor | 18, "clBtnText"},
    {clSystemColor | 9, "clCaptionText"}, {clDefault, "clDefault"},
    {clSystemColor | 27, "clGradientActiveCaption"}, {clSystemColor | 28, "clGradientInactiveCaption"},
    {clSystemColor | 17, "clGrayText"}, {clSystemColor | 13, "clHighlight"},
    {clSystemColor | 14, "clHighlightText"}, {clSystemColor | 26, "clHotLight"},
    {clSystemColor | 11, "clInactiveBorder"}, {clSystemColor | 3, "clInactiveCaption"},
    {clSystemColor | 19, "clInactiveCaptionText"}, {clSystemColor | 24, "clInfoBk"},
    {clSystemColor | 23, "clInfoText"}, {clSystemColor | 4, "clMenu"},
    {clSystemColor | 30, "clMenuBar"}, {clSystemColor | 29, "clMenuHighlight"},
    {clSystemColor | 7, "clMenuText"}, {clNone, "clNone"}, {clSystemColor | 0, "clScrollBar"},
    {clSystemColor | 21, "cl3DDkShadow"}, {clSystemColor | 22, "cl3DLight"},
    {clSystemColor | 5, "clWindow"}, {clSystemColor | 6, "clWindowFrame"},
    {clSystemColor | 8, "clWindowText"},
};
// clang-format on

// Blanks and control characters, as the loader trims them.
bool IsTrimmed(QChar c) { return c.unicode() <= 0x20; }

// Cuts only characters up to 0x20, so a wide blank such as U+3000 at either end stays part of the
// text, which QString::trimmed would remove.
QString TrimLine(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsTrimmed(s[b])) ++b;
    while (e > b && IsTrimmed(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Spaces only: a tab beside the "=" is part of the key or the value.
QString NormaliseEntry(const QString& line)
{
    // The first "=" splits the line, and later ones belong to the value: "a = b = c" becomes "a=b
    // = c". A line without "=" is kept as it stands.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return line;
    qsizetype ke = eq;
    while (ke > 0 && line[ke - 1] == u' ') --ke;
    qsizetype vb = eq + 1;
    while (vb < line.size() && line[vb] == u' ') ++vb;
    return line.left(ke) + u'=' + line.mid(vb);
}

// Gives an empty text for a line without "=", the same as for a line that starts with "=".
QString KeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString ValueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// An unpaired surrogate is no character: it reads as U+FFFD, as malformed
// UTF-8 does, so what is read is what a save writes back.
QString WithoutLoneSurrogates(QString text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate()) continue;
        // A high surrogate directly followed by a low one is one valid character, so both units
        // are passed over. Whatever else gets past the test above is replaced one unit for one,
        // which keeps n valid.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// The byte order mark picks the encoding, and a file without one is read in the ANSI code page.
// SaveText never writes UTF-16, so a UTF-16 file changes its encoding at the next save.
QString DecodeFile(const QByteArray& data)
{
    if (data.startsWith(Utf8Bom)) return QString::fromUtf8(data.constData() + 3, data.size() - 3);
    if (data.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringConverter::Utf16LE);
        return WithoutLoneSurrogates(dec(QByteArrayView(data).sliced(2)));
    }
    if (data.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringConverter::Utf16BE);
        return WithoutLoneSurrogates(dec(QByteArrayView(data).sliced(2)));
    }
    return FromAnsi(data);
}

// CR, LF and CR LF each end one line, and a break at the very end adds no empty line: "a\r\nb\n"
// gives "a" and "b".
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// Names written with "\" separators; components matched without regard to
// case when the exact spelling does not exist.
QString ResolvePath(const QString& name)
{
    QString p = name;
    p.replace(u'\\', u'/');
    p = QDir::cleanPath(QFileInfo(p).absoluteFilePath());
    if (QFileInfo::exists(p)) return p;
    // The spelling as given does not exist, so the path is walked from the root and each component
    // is taken exactly when it exists, else by its first match without regard to case. A new file
    // in a folder spelled differently thus still lands in the existing folder.
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    QString cur = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = QDir(cur).filePath(part);
        if (!QFileInfo::exists(next)) {
            const QStringList entries =
                QDir(cur).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
            if (it == entries.end()) {
                // Nothing matches: keep the rest as written.
                for (qsizetype j = i + 1; j < parts.size(); ++j) next = QDir(next).filePath(parts[j]);
                return next;
            }
            next = QDir(cur).filePath(*it);
        }
        cur = next;
    }
    return cur;
}

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    const int d = (u >= u'0' && u <= u'9')   ? u - u'0'
                  : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                  : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                             : -1;
    // Letters count from 10 up, so the base test alone keeps them out of decimal numbers: "a" is
    // 10, which is not below 10.
    return d < base ? d : -1;
}

// Digits from s[i] on; false when there is none or the number is far out of range.
bool ParseUInt(const QString& s, qsizetype& i, int base, uint64_t& out)
{
    const qsizetype start = i;
    out = 0;
    for (int d; i < s.size() && (d = DigitValue(s[i], base)) >= 0; ++i) {
        out = out * uint64_t(base) + uint64_t(d);
        // The cap is tested after each digit, so the next multiplication by at most 16 cannot
        // overflow 64 bits. It lies above the 32-bit range; callers test their own exact limits
        // and that i reached the end of the text.
        if (out > 0x1FFFFFFFFull) return false;
    }
    return i > start;
}

} // namespace

// ---- TSection -------------------------------------------------------------

void TSection::AddLine(const QString& line)
{
    // An unsorted section keeps file order and duplicate lines. An index already built is extended
    // rather than dropped, and the first line of a key keeps its entry, as in BuildIndex.
    if (!sorted_) {
        lines_.append(line);
        // The lock covers the index only, because const lookups build it on demand. The lines
        // themselves change outside it, so the caller has to keep writers apart from readers.
        const std::lock_guard lock(indexLock_);
        if (indexed_) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0) {
                const QString key = IndexKey(QStringView(line).left(eq));
                if (!index_.contains(key)) index_.insert(key, lines_.size() - 1);
            }
        }
        return;
    }
    DropIndex();
    const Qt::CaseSensitivity cs = caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Binary search for the first place not below the new line. With "a=1" and "c=1" stored, "b=1"
    // moves hi to 1, then lo to 1, and goes in between them.
    qsizetype lo = 0, hi = lines_.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        const int c = QString::compare(lines_[mid], line, cs);
        // Whole lines are compared, not keys: a second "a=1" is dropped, while "a=2" is kept
        // beside it.
        if (c == 0) return;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    lines_.insert(lo, line);
}

// Must follow whatever moves lines or changes a key, since the index stores line positions. The
// next lookup that wants the index builds it again.
void TSection::DropIndex()
{
    const std::lock_guard lock(indexLock_);
    indexed_ = false;
    index_.clear();
}

QString TSection::IndexKey(QStringView key) const
{
    // Folding the case at both insert and lookup lets an exact hash match stand for a comparison
    // without regard to case.
    return caseSensitive_ ? key.toString() : key.toString().toCaseFolded();
}

// The caller must hold indexLock_. Only the first line of a key is entered, so a lookup finds the
// same line as the plain scan in IndexOfName.
void TSection::BuildIndex() const
{
    index_.clear();
    index_.reserve(lines_.size());
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QString& l = lines_[i];
        const qsizetype eq = l.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = IndexKey(QStringView(l).left(eq));
        if (!index_.contains(key)) index_.insert(key, i);
    }
    indexed_ = true;
}

qsizetype TSection::IndexOfName(const QString& name) const
{
    // A few lines are compared quicker than hashed; sorted sections move
    // their lines at every insert.
    constexpr qsizetype kIndexedFrom = 8;
    if (!sorted_ && lines_.size() >= kIndexedFrom) {
        const std::lock_guard lock(indexLock_);
        if (!indexed_) BuildIndex();
        const auto it = index_.constFind(IndexKey(name));
        return it == index_.cend() ? -1 : *it;
    }
    // Short or sorted sections are scanned from the top, and the first line with the key wins.
    // Lines without "=" never match, not even an empty name.
    const Qt::CaseSensitivity cs = caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QString& l = lines_[i];
        const qsizetype eq = l.indexOf(u'=');
        if (eq >= 0 && QStringView(l).left(eq).compare(name, cs) == 0) return i;
    }
    return -1;
}

void TSection::SetLine(qsizetype index, const QString& line)
{
    if (!sorted_) {
        // The index holds only while the line keeps its key.
        const qsizetype was = lines_[index].indexOf(u'=');
        const qsizetype eq = line.indexOf(u'=');
        // The same "=" position and the same text before it mean the key is unchanged, so a plain
        // change of value keeps the index.
        if (was != eq || QStringView(lines_[index]).left(eq) != QStringView(line).left(eq)) DropIndex();
        lines_[index] = line;
        return;
    }
    // A changed line may belong elsewhere in the order, so it is taken out and added anew. If an
    // equal line is already there, AddLine drops this one and the section becomes a line shorter.
    DropIndex();
    lines_.removeAt(index);
    AddLine(line);
}

// ---- TWenloIni ------------------------------------------------------------

TWenloIni::TWenloIni(const QString& aFName, bool aMCase, bool aMSort, bool adw, bool aSubCase, bool aSubSort)
    : MSort(aMSort),
      MCase(aMCase),
      SubSort(aSubSort),
      SubCase(aSubCase),
      FName(ResolvePath(aFName)),
      Sections(aMSort, aMSort ? Duplicates::Ignore : Duplicates::Accept, aMCase),
      DW(adw)
{
    // A file that does not exist is no error and leaves the store empty. One that exists but
    // cannot be read makes the constructor throw EFileError.
    if (QFileInfo::exists(FName)) Load();
    FChanged = false;
}

void TWenloIni::Load()
{
    QFile f(FName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FName, f.errorString()).toStdString());
    const QByteArray data = f.readAll();
    // readAll returns what it got even when reading broke off, so the error state has to be asked
    // for. Otherwise half a file would be taken as the whole and written back by the next save.
    if (f.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(FName, f.errorString()).toStdString());
    LoadText(data);
}

void TWenloIni::LoadText(const QByteArray& data)
{
    // The section being filled, null until the first header. It enters Sections only when the next
    // header or the end of the text closes it, hence the last call to close below.
    std::unique_ptr<TSection> open;
    auto close = [&] {
        if (!open) return;
        // A sorted list ignores (and frees) a second section of the same name.
        const QString name = open->Name;
        // The name is passed as a copy because the section that holds it is moved in the same
        // call.
        Sections.add(name, std::move(open));
    };
    for (const QString& raw : SplitLines(DecodeFile(data))) {
        const QString line = TrimLine(raw);
        if (line.isEmpty()) continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            close();
            // Only the brackets are cut, so "[ a ]" names the section " a " with its blanks.
            open = std::make_unique<TSection>(line.mid(1, line.size() - 2), SubSort, SubCase);
        } else if (open) {
            // Lines ahead of the first header have no section to go to and are dropped, so a later
            // save does not write them. Blank lines are lost the same way.
            open->AddLine(NormaliseEntry(line));
        }
    }
    close();
}

TSection* TWenloIni::FindSection(const QString& aSecName) const { return Sections.findObject(aSecName); }

QByteArray TWenloIni::SaveText(bool* asUtf8) const
{
    QString text;
    for (const auto& item : Sections) {
        text += u'[' + item.obj->Name + u']' + LineEnd;
        for (const QString& l : item.obj->Lines()) text += l + LineEnd;
    }
    // The choice is made for the whole file: one character outside the ANSI code page turns
    // everything into UTF-8. The mark in front is what lets DecodeFile recognise it.
    const bool utf8 = !IsAnsiRepresentable(text);
    if (asUtf8) *asUtf8 = utf8;
    return utf8 ? Utf8Bom + text.toUtf8() : ToAnsi(text);
}

void TWenloIni::SaveToFile()
{
    const QByteArray bytes = SaveText();
    QSaveFile f(FName);
    // Unbuffered: a write error must reach commit(), which then keeps the old
    // file; a failure while flushing a buffer at commit goes unnoticed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(FName, f.errorString()).toStdString());
    // The bytes go to a temporary file that takes the real name only in commit. On a short write
    // commit is not called, so the old file stays and FChanged keeps its value.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(FName, f.errorString()).toStdString());
    if (OwnerOnly) SetOwnerOnly(FName);
    FChanged = false;
}

void TWenloIni::Modified()
{
    FChanged = true;
    // With DW each change rewrites the whole file. A save that fails throws out of the write call,
    // while the change stays in memory and FChanged stays true.
    if (DW) SaveToFile();
}

// ---- Reads ----------------------------------------------------------------

QString TWenloIni::ReadString(const QString& aSecName, const QString& aName, const QString& avalue) const
{
    const TSection* sec = FindSection(aSecName);
    if (!sec) return avalue;
    const qsizetype i = sec->IndexOfName(aName);
    // The default stands for a missing section or key only. A stored "a=" gives the empty text.
    return i < 0 ? avalue : ValueOf(sec->Lines()[i]);
}

namespace {
// The converted text, or the default when it does not convert.
template <typename T>
T Converted(const QString& text, bool (*convert)(const QString&, T&), T avalue)
{
    // Left unset on purpose, since it is read only after convert has returned true.
    T v;
    return convert(text, v) ? v : avalue;
}
} // namespace

int TWenloIni::ReadInteger(const QString& aSecName, const QString& aName, int avalue) const
{
    // The empty text stands for a missing entry. It converts to no number, so a missing, an empty
    // and a malformed value all end in the default; the next three reads work the same way.
    return Converted(ReadString(aSecName, aName, QString()), &TryStrToInt, avalue);
}

bool TWenloIni::ReadBool(const QString& aSecName, const QString& aName, bool avalue) const
{
    return Converted(ReadString(aSecName, aName, QString()), &TryStrToBool, avalue);
}

double TWenloIni::ReadFloat(const QString& aSecName, const QString& aName, double avalue) const
{
    return Converted(ReadString(aSecName, aName, QString()), &TryStrToFloat, avalue);
}

TDateTime TWenloIni::ReadTime(const QString& aSecName, const QString& aName, TDateTime avalue) const
{
    return Converted(ReadString(aSecName, aName, QString()), &TryStrToDateTime, avalue);
}

std::optional<TFont> TWenloIni::ReadFont(const QString& aSecName, const QString& aName,
                                         const std::optional<TFont>& avalue) const
{
    // A missing section or key reads as the empty text, which holds no ",".
    QString rest = ReadString(aSecName, aName, QString());
    // Without a comma nothing can be a font, and the caller's default is returned.
    if (!rest.contains(u',')) return avalue;

    TFont font;
    // A field counts only when a comma follows it.
    auto next = [&rest](QString& field) {
        const qsizetype c = rest.indexOf(u',');
        if (c < 0) return false;
        field = rest.left(c);
        rest = rest.mid(c + 1);
        return true;
    };
    QString f;
    // A text that ends early gives the fields read so far, with the rest as TFont sets them. From
    // "Arial,9" only the name is taken, because no comma follows the 9.
    if (!next(f)) return font;
    font.Name = f;
    if (!next(f)) return font;
    // A size that is not a number discards the whole font in favour of the default, unlike a text
    // that is merely short.
    if (!TryStrToInt(f, font.Size)) return avalue;
    if (!next(f)) return font;
    font.Color = StrToColor(f);
    // The order must match the one FontToStr writes. Only the exact text "1" switches a style on.
    bool* styles[] = {&font.Bold, &font.Italic, &font.Underline};
    for (bool* style : styles) {
        if (!next(f)) return font;
        *style = f == u"1";
    }
    // The last field has no comma behind it, so it is all that remains: "1" sets it, while "1,x"
    // does not.
    font.StrikeOut = rest == u"1";
    return font;
}

void TWenloIni::ReadSections(QStringList* aStrs) const
{
    if (!aStrs) return;
    // Names are added behind what the list already holds; it is not cleared.
    for (const auto& item : Sections) aStrs->append(item.obj->Name);
}

void TWenloIni::ReadSection(const QString& aSecName, QStringList* aStrs) const
{
    const TSection* sec = aStrs ? FindSection(aSecName) : nullptr;
    if (!sec) return;
    // A line without "=" adds an empty text, so the added entries match the section's lines one
    // for one.
    for (const QString& l : sec->Lines()) aStrs->append(KeyOf(l));
}

void TWenloIni::ReadSectionValues(const QString& aSecName, QStringList* aStrs) const
{
    const TSection* sec = aStrs ? FindSection(aSecName) : nullptr;
    if (!sec) return;
    for (const QString& l : sec->Lines()) aStrs->append(KeyOf(l) + u'=' + ValueOf(l));
}

// ---- Writes ---------------------------------------------------------------

void TWenloIni::WriteString(const QString& aSecName, const QString& aName, const QString& avalue)
{
    TSection* sec = FindSection(aSecName);
    if (!sec) {
        auto made = std::make_unique<TSection>(aSecName, SubSort, SubCase);
        // The plain pointer stays usable after ownership passes to Sections. The lookup just above
        // found no such section, so a sorted list has no duplicate to drop it for.
        sec = made.get();
        Sections.add(aSecName, std::move(made));
    }
    // An existing line is removed when the new value is empty, else rewritten with its key as
    // stored: writing "color" over "Color=1" keeps "Color". A new key is added at once, even with
    // an empty value.
    const qsizetype i = sec->IndexOfName(aName);
    if (i < 0) sec->AddLine(aName + u'=' + avalue);
    else if (avalue.isEmpty()) sec->RemoveLine(i);
    else sec->SetLine(i, KeyOf(sec->Lines()[i]) + u'=' + avalue);
    // Reached even when the value written equals the old one, so with DW that also costs a save.
    Modified();
}

void TWenloIni::WriteInteger(const QString& aSecName, const QString& aName, int avalue)
{
    WriteString(aSecName, aName, QString::number(avalue));
}

void TWenloIni::WriteBool(const QString& aSecName, const QString& aName, bool avalue)
{
    // ReadBool takes a number other than 0 as true, so "-1" reads back as true.
    WriteString(aSecName, aName, avalue ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TWenloIni::WriteFloat(const QString& aSecName, const QString& aName, double avalue)
{
    WriteString(aSecName, aName, FloatToStr(avalue));
}

void TWenloIni::WriteTime(const QString& aSecName, const QString& aName, TDateTime avalue)
{
    WriteString(aSecName, aName, DateTimeToStr(avalue));
}

void TWenloIni::WriteFont(const QString& aSecName, const QString& aName, const TFont& avalue)
{
    WriteString(aSecName, aName, FontToStr(avalue));
}

void TWenloIni::EraseSection(const QString& aSecName)
{
    const qsizetype i = Sections.indexOf(aSecName);
    // Nothing was removed, so the store is not marked changed and no save follows.
    if (i < 0) return;
    Sections.removeAt(i);
    Modified();
}

// ---- Value texts ----------------------------------------------------------

QString ColorToString(TColor color)
{
    for (const ColorIdent& c : ColorIdents)
        if (c.value == color) return QString::fromLatin1(c.name);
    // A colour without a name is padded to eight hex digits, such as "$00123456", which is the
    // longest form StrToColor accepts.
    return u'$' + QString::number(color, 16).toUpper().rightJustified(8, u'0');
}

TColor TWenloIni::StrToColor(const QString& s)
{
    for (const ColorIdent& c : ColorIdents)
        if (s.compare(QLatin1StringView(c.name), Qt::CaseInsensitive) == 0) return c.value;
    // The "$" form the writer produces reads back as its value.
    if (s.size() >= 2 && s.size() <= 9 && s[0] == u'$') {
        qsizetype i = 1;
        uint64_t v = 0;
        // Digits must fill the rest of the text, so "$12G" is refused. A text that is neither a
        // name nor such a number ends as 0, with no sign of failure to the caller.
        if (ParseUInt(s, i, 16, v) && i == s.size() && v <= 0xFFFFFFFFull) return TColor(v);
    }
    return 0;
}

bool TWenloIni::TryStrToInt(const QString& s, int& out)
{
    // Blanks are allowed in front only; one behind the digits makes the final length test fail.
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
    int base = 10;
    // Three prefixes mean hex: "$1F", "0x1F" and "x1F" all give 31. A sign comes before the
    // prefix.
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
        base = 16;
        ++i;
    }
    uint64_t v = 0;
    if (!ParseUInt(s, i, base, v) || i != s.size()) return false;
    if (base == 16) {
        // Hex takes the full 32-bit pattern: "$FFFFFFFF" is -1.
        if (v > 0xFFFFFFFFull) return false;
        const int32_t r = int32_t(uint32_t(v));
        // Negating as unsigned wraps instead of overflowing: "-$1" gives -1, and "-$80000000" is
        // well defined too.
        out = neg ? int32_t(0u - uint32_t(r)) : r;
        return true;
    }
    // The negative side reaches one further, so "-2147483648" passes and "2147483648" fails. The
    // negation below runs in 64 bits because that magnitude does not fit an int.
    if (neg ? v > 2147483648ull : v > 2147483647ull) return false;
    out = neg ? int(-int64_t(v)) : int(v);
    return true;
}

bool TWenloIni::TryStrToFloat(const QString& s, double& out)
{
    const QString t = s.trimmed();
    // [sign] digits [. digits] [E [sign] digits], at least one digit before the exponent.
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers but "." is not.
    qsizetype digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    // The form is checked in full before strtod sees the text, because strtod would also take
    // "inf", "nan" or hex and would stop quietly at trailing characters.
    if (i != n) return false;
    const QByteArray a = t.toLatin1();
    const double v = std::strtod(a.constData(), nullptr);
    // A well-formed number can still be too large: "1E999" becomes infinity and counts as not
    // convertible.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool TWenloIni::TryStrToBool(const QString& s, bool& out)
{
    double d;
    // Numbers are tried first, so "0" is false while "-1" and "0.5" are true. The words are then
    // compared without regard to case.
    if (TryStrToFloat(s, d)) {
        out = d != 0;
        return true;
    }
    if (s.compare(u"true", Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (s.compare(u"false", Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    return false;
}

QString TWenloIni::FloatToStr(double v)
{
    if (std::isnan(v)) return QStringLiteral("NAN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches negative zero, which would otherwise be written with its sign.
    if (v == 0) return QStringLiteral("0");
    // 15 significant digits, then the shortest of fixed or scientific.
    char buf[64];
    // One digit before the point and 14 behind it make the 15. For 1234.5 the buffer holds
    // "1.23450000000000e+03".
    std::snprintf(buf, sizeof buf, "%.14e", v);
    QString mant, sign;
    const char* p = buf;
    if (*p == '-') {
        sign = QStringLiteral("-");
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mant += QLatin1Char(*p);
    const int exp = std::atoi(p + 1);
    while (mant.size() > 1 && mant.endsWith(u'0')) mant.chop(1);
    // For 1234.5 the digits shrink to "12345" and the exponent is 3, so the point goes behind the
    // fourth digit: "1234.5".
    const int pointPos = exp + 1; // digits before the decimal point
    // Fixed notation covers up to 15 digits before the point and up to three zeros after it. 1e14
    // is written out in full and 1e15 as "1E15"; 0.00012 stays fixed and 0.000012 becomes
    // "1.2E-5".
    if (pointPos > 15 || pointPos < -3) {
        QString r = sign + mant[0];
        if (mant.size() > 1) r += u'.' + mant.mid(1);
        return r + u'E' + QString::number(exp);
    }
    // Here the number is below 1 and -pointPos zeros follow the point: 0.00012 has digits "12" and
    // pointPos -3, giving "0.00012".
    if (pointPos <= 0) return sign + QStringLiteral("0.") + QString(-pointPos, u'0') + mant;
    // All digits lie before the point, so zeros fill up the places that were stripped: "12" with
    // pointPos 4 becomes "1200".
    if (mant.size() <= pointPos) return sign + mant + QString(pointPos - mant.size(), u'0');
    return sign + mant.left(pointPos) + u'.' + mant.mid(pointPos);
}

// Date and time texts of this program: "yyyy/mm/dd hh:nn:ss", the time left
// out at midnight.
QString TWenloIni::DateTimeToStr(TDateTime v)
{
    const TimeParts t = DecodeTime(v);
    // Milliseconds count in this test though the format has no place for them, so a few
    // milliseconds past midnight still bring out the time part.
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.msec == 0)
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), v);
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), v);
}

bool TWenloIni::TryStrToDateTime(const QString& s, TDateTime& out)
{
    const QString t = s.trimmed();
    if (t.isEmpty()) return false;
    QString datePart, timePart;
    // The first blank parts date from time. Without a blank a "/" marks a date, and what is left
    // is taken as a time.
    const qsizetype sp = t.indexOf(u' ');
    if (sp >= 0) {
        datePart = t.left(sp);
        timePart = t.mid(sp + 1).trimmed();
    } else if (t.contains(u'/')) {
        datePart = t;
    } else {
        timePart = t;
    }
    auto numbers = [](const QString& text, QChar sep, int minParts, int maxParts, QList<int>& out) {
        const QStringList parts = text.split(sep);
        if (parts.size() < minParts || parts.size() > maxParts) return false;
        for (const QString& p : parts) {
            int v;
            // TryStrToInt would skip leading blanks and accept a "$" number, so both are refused
            // here: "2024/ 1/2" is no date.
            if (p.isEmpty() || p.startsWith(u' ') || !TryStrToInt(p, v) || v < 0 || p.contains(u'$')) return false;
            out.append(v);
        }
        return true;
    };
    try {
        TDateTime result = 0;
        if (!datePart.isEmpty()) {
            QList<int> d;
            // Year, month and day must all be there, in that order, and are checked before
            // EncodeDate is called.
            if (!numbers(datePart, u'/', 3, 3, d) || !IsValidDate(d[0], d[1], d[2])) return false;
            result = EncodeDate(d[0], d[1], d[2]);
        }
        if (!timePart.isEmpty()) {
            QString secs = timePart;
            int msec = 0;
            const qsizetype dot = secs.indexOf(u'.');
            if (dot >= 0) {
                // The digits behind the point are a whole count of milliseconds, not a fraction:
                // ".5" means 5 and ".500" means 500.
                if (!TryStrToInt(secs.mid(dot + 1), msec) || msec < 0 || msec > 999) return false;
                secs = secs.left(dot);
            }
            QList<int> tm;
            if (!numbers(secs, u':', 2, 3, tm)) return false;
            // Seconds may be left out, so "08:45" reads as 08:45:00.
            if (tm.size() == 2) tm.append(0);
            if (tm[0] > 23 || tm[1] > 59 || tm[2] > 59) return false;
            const TDateTime time = EncodeTime(tm[0], tm[1], tm[2], msec);
            // Before day zero the time of day still counts away from zero in a TDateTime, so it is
            // subtracted: day -2 with 0.25 for 06:00 gives -2.25.
            result = result < 0 ? result - time : result + time;
        }
        // Written only once everything has parsed, so a failed call leaves the caller's value
        // alone.
        out = result;
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

QString TWenloIni::FontToStr(const TFont& f)
{
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // ReadFont splits this text by position, so the order of the seven fields and the missing
    // comma at the end must stay in step with it.
    return f.Name + u',' + QString::number(f.Size) + u',' + ColorToString(f.Color) + u',' + flag(f.Bold) + u','
           + flag(f.Italic) + u',' + flag(f.Underline) + u',' + flag(f.StrikeOut);
}
