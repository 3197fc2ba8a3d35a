#pragma once
// The settings file: the whole ini file in memory as a list of sections,
// typed reads that fall back to the caller's default, writes that change
// memory only until SaveToFile (or at once in direct-write mode).
//
// File format: read as UTF-8 / UTF-16 when a byte-order mark says so, else
// code page 950; written in code page 950 without a mark, CR LF after every
// line. Content that code page 950 cannot hold is written as UTF-8 with a
// mark instead, so a save never loses characters.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include "common/DateTime.h"
#include "common/Errors.h" // EFileError
#include "common/KeyedList.h"

// The colour value of the settings files: bytes 00BBGGRR; system colours
// carry 0xFF in the top byte, clNone and clDefault their own values.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour identifier ("clRed") where the colour has one, else "$" and
// eight upper-case hex digits.
QString ColorToString(TColor color);

// A font as the settings files keep it.
struct TFont {
    static constexpr const char* DefaultName = "Tahoma";
    static constexpr int DefaultSize = 8;

    QString Name = QString::fromLatin1(DefaultName);
    int Size = DefaultSize; // points
    TColor Color = clWindowText;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TFont&) const = default;
};

// One section: its name and its lines in order ("key=value" entries and any
// other line, unchanged).
class TSection {
public:
    TSection(const QString& name, bool sorted, bool caseSensitive)
        : Name(name),
          sorted_(sorted),
          caseSensitive_(caseSensitive)
    {
    }

    QString Name;

    const QStringList& Lines() const { return lines_; }
    qsizetype Count() const { return lines_.size(); }
    bool Sorted() const { return sorted_; }
    bool CaseSensitive() const { return caseSensitive_; }

    // A sorted section keeps its lines in order and ignores a duplicate line.
    void AddLine(const QString& line);
    // Index of the first line whose key equals name; -1 when none. A line
    // without "=" has no key.
    qsizetype IndexOfName(const QString& name) const;
    void SetLine(qsizetype index, const QString& line);
    void RemoveLine(qsizetype index)
    {
        lines_.removeAt(index);
        DropIndex();
    }

private:
    QString IndexKey(QStringView key) const;
    void BuildIndex() const;
    void DropIndex();

    QStringList lines_;
    bool sorted_;
    bool caseSensitive_;
    // Key to the first line with it, so a read does not compare every line:
    // the start reads hundreds of settings from long sections. Made at the
    // first look-up, kept on appends, dropped when lines move. Reads may come
    // from several threads at once, as they could before the index.
    mutable std::mutex indexLock_;
    mutable QHash<QString, qsizetype> index_;
    mutable bool indexed_ = false;
};

class TWenloIni {
public:
    // aFName is made absolute against the current directory now and kept.
    // Loads the file when it exists; throws EFileError when it exists but
    // cannot be read.
    TWenloIni(const QString& aFName, bool aMCase = false, bool aMSort = false, bool adw = false, bool aSubCase = false,
              bool aSubSort = false);
    ~TWenloIni() = default;
    TWenloIni(const TWenloIni&) = delete;
    TWenloIni& operator=(const TWenloIni&) = delete;

    // Replaces the file whole (through a temporary file). Throws EFileError
    // on failure; memory and Changed stay as they were.
    void SaveToFile();
    // The file holds the user's own data: it is saved owner-only.
    bool OwnerOnly = false;
    // Reads a file's text (as SaveText gives it) into an ini with no
    // sections yet, as the constructor reads the file.
    void LoadText(const QByteArray& data);

    QString ReadString(const QString& aSecName, const QString& aName, const QString& avalue) const;
    int ReadInteger(const QString& aSecName, const QString& aName, int avalue) const;
    bool ReadBool(const QString& aSecName, const QString& aName, bool avalue) const;
    double ReadFloat(const QString& aSecName, const QString& aName, double avalue) const;
    TDateTime ReadTime(const QString& aSecName, const QString& aName, TDateTime avalue) const;
    // A new font from the stored text, or avalue (which may be empty) when the
    // key is missing, holds no "," or its size is not a number.
    std::optional<TFont> ReadFont(const QString& aSecName, const QString& aName,
                                  const std::optional<TFont>& avalue) const;

    // Append to aStrs; a missing section or a null list does nothing.
    void ReadSections(QStringList* aStrs) const;
    void ReadSection(const QString& aSecName, QStringList* aStrs) const;
    void ReadSectionValues(const QString& aSecName, QStringList* aStrs) const;

    void WriteString(const QString& aSecName, const QString& aName, const QString& avalue);
    void WriteInteger(const QString& aSecName, const QString& aName, int avalue);
    void WriteBool(const QString& aSecName, const QString& aName, bool avalue);
    void WriteFloat(const QString& aSecName, const QString& aName, double avalue);
    void WriteTime(const QString& aSecName, const QString& aName, TDateTime avalue);
    void WriteFont(const QString& aSecName, const QString& aName, const TFont& avalue);

    void EraseSection(const QString& aSecName);

    // A colour identifier (any case) or the "$" hex form; anything else is 0.
    static TColor StrToColor(const QString& s);

    bool Changed() const { return FChanged; }
    bool DirectWriteFile() const { return DW; }
    void SetDirectWriteFile(bool on) { DW = on; }
    const QString& FileName() const { return FName; }

    // The file content as SaveToFile writes it, and whether it needs UTF-8.
    QByteArray SaveText(bool* asUtf8 = nullptr) const;

    // Value text conversions of the file format.
    static bool TryStrToInt(const QString& s, int& out);
    static bool TryStrToFloat(const QString& s, double& out);
    static bool TryStrToBool(const QString& s, bool& out);
    static bool TryStrToDateTime(const QString& s, TDateTime& out);
    static QString FloatToStr(double v);
    static QString DateTimeToStr(TDateTime v);
    static QString FontToStr(const TFont& f);

private:
    TSection* FindSection(const QString& aSecName) const;
    void Load();
    void Modified();

    bool MSort;
    bool MCase;
    bool SubSort;
    bool SubCase;
    QString FName;
    OwningKeyedList<TSection> Sections;
    bool DW;
    bool FChanged = false;
};
