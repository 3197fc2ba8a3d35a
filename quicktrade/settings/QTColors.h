#pragma once
// The quick-trade colour items: one per kind of ladder cell, with the
// current and default font and background colours; the list that holds them
// by id; the three sets of defaults; and the QColor of a stored value.
//
// Stored values are the settings files' colour integers: bytes 00BBGGRR,
// system colours (button face, window, window text) as their codes.
#include <QColor>
#include <QString>
#include <map>
#include <memory>
#include <vector>
#include "common/WenloIni.h" // TColor

class TQTColor {
public:
    TQTColor(const QString& id, const QString& caption) : FId(id), FCaption(caption) {}

    const QString& Id() const { return FId; }
    const QString& Caption() const { return FCaption; }
    // Id + the caption as displayed, without separator ("01買量").
    QString IdCaption() const;

    TColor BColor = clBlack;  // current background
    TColor FColor = clBlack;  // current font
    TColor BDColor = clBlack; // default background
    TColor FDColor = clBlack; // default font

private:
    QString FId;
    QString FCaption;
};

// Items by id, in id order; a second item under an id is ignored.
class TQTColors {
public:
    TQTColor* GetQTColorsByID(const QString& id) const;
    // Owns the item; false (and the item gone) when its id is taken.
    bool AddQTColor(std::unique_ptr<TQTColor> item);
    int Count() const { return int(items_.size()); }
    // Every item in id order.
    std::vector<TQTColor*> Items() const;

private:
    std::map<QString, std::unique_ptr<TQTColor>> items_;
};

// The defaults of one item in the three styles: "全預設" (all defaults),
// "黑底" (black) and "經典" (classic).
struct TQTColorDefaults {
    const char* Id;
    const char* Caption;
    TColor Font[3];
    TColor Back[3];
};
enum TQTColorSet { csAll, csBlack, csClassic };
// The 31 items in id order (01-19, 22-33).
const std::vector<TQTColorDefaults>& QTColorTable();

// The settings keys of an item: "BClr" / "FClr" + id.
QString BClrKey(const QString& id);
QString FClrKey(const QString& id);

// A stored colour as Qt draws it; system colours through the palette.
QColor ToQColor(TColor color);
