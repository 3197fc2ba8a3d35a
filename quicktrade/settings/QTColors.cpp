/*
 * Holds colour items in a map keyed by id, supplies the fixed table of default colours, builds the
 * settings keys of an item and turns stored colour integers into QColor. The list owns its items
 * and hands out raw pointers; nothing here removes an item, so those pointers last as long as the
 * list. The defaults table is constant data that neither fills nor reads the list. ToQColor
 * depends on one outside state, the application palette, and only for system colours.
 */
#include "quicktrade/settings/QTColors.h"

#include <QGuiApplication>
#include <QPalette>
#include "common/TextUtil.h"

QString TQTColor::IdCaption() const { return FId + DispStr(FCaption); }

TQTColor* TQTColors::GetQTColorsByID(const QString& id) const
{
    // Ids are compared as text, so the leading zero matters: "09" sorts before "10", but "9" would
    // sort after it and is a different id.
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.get();
}

bool TQTColors::AddQTColor(std::unique_ptr<TQTColor> item)
{
    // The item must not be null, since its id is read first. The id is copied out before ownership
    // moves into the map.
    const QString id = item->Id();
    // On a duplicate id the stored item stays, so pointers to it remain good; a raw pointer kept
    // to the rejected item would dangle.
    return items_.emplace(id, std::move(item)).second;
}

std::vector<TQTColor*> TQTColors::Items() const
{
    // A snapshot of non-owning pointers: items added later do not appear in it.
    std::vector<TQTColor*> out;
    out.reserve(items_.size());
    for (const auto& [id, item] : items_) out.push_back(item.get());
    return out;
}

// Built on the first call and then shared. The position in both arrays of a row is the TQTColorSet
// value, so row "01" under csBlack (1) has font 0xFFFFFF on background 0x000000; the enum and the
// columns must keep the same order.
const std::vector<TQTColorDefaults>& QTColorTable()
{
    // Font and background of each item: all defaults, black, classic.
    static const std::vector<TQTColorDefaults> table = {
        {"01", "買量", {0x0000FF, 0xFFFFFF, 0x0000FF}, {0xE3CDFF, 0x000000, 0xE3CDFF}},
        {"02", "賣量", {0x004000, 0xFFFFFF, 0x004000}, {0x80FF80, 0x000000, 0x80FF80}},
        {"03", "漲停", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x0000DB, 0x0000FF, 0x0000DB}},
        {"04", "跌停", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x008000, 0x008000, 0x008000}},
        {"05", "最高", {0xFF0000, 0xFF0000, 0xFF0000}, {0xFFFF00, 0xFFFF00, 0xFFFF00}},
        {"06", "最低", {0x008000, 0x008000, 0x008000}, {0x00FF00, 0x00FF00, 0x00FF00}},
        {"07", "現價", {0x0000FF, 0x008080, 0x0000FF}, {0x00FFFF, 0x00FFFF, 0x00FFFF}},
        {"08", "部位", {0x000000, 0x000000, 0x000000}, {0xEBEBEB, 0xEE9880, 0xBCEFFE}},
        {"09", "多方淨部位提示", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x0000FF, 0x0000FF, 0x0000FF}},
        {"10", "空方淨部位提示", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0xFF0000, 0xFF0000, 0xFF0000}},
        {"11", "委買", {0x0000FF, 0xFFFFFF, 0x0000FF}, {0xFBFBFB, 0x000000, 0xFBFBFB}},
        {"12", "委賣", {0x004000, 0xFFFFFF, 0x004000}, {0xFBFBFB, 0x000000, 0xFBFBFB}},
        {"13", "框線底線", {0xC0C0C0, 0xC0C0C0, 0xC0C0C0}, {0xC0C0C0, 0xC0C0C0, 0xC0C0C0}},
        {"14", "買委託框", {0x0000FF, 0xFFFFFF, 0x0000FF}, {0x0000FF, 0x0000FF, 0x0000FF}},
        {"15", "賣委託框", {0xFF0000, 0xFFFFFF, 0xFF0000}, {0xFF0000, 0xFF0000, 0xFF0000}},
        {"16", "閃電背景", {0x000000, 0x000000, 0x000000}, {0xEBEBEB, 0xEE9880, 0xBCEFFE}},
        {"17", "閃電按紐", {0x000000, 0x000000, 0x000000}, {0xEBEBEB, 0xEE9880, 0xBCEFFE}},
        {"18", "買邊按紐", {0x000000, 0x000000, 0x000000}, {0xEBEBEB, 0xEE9880, 0xBCEFFE}},
        {"19", "賣邊按紐", {0x000000, 0x000000, 0x000000}, {0xEBEBEB, 0xEE9880, 0xBCEFFE}},
        {"22", "現貨價", {0x000000, 0xFFFFFF, 0x000000}, {0xFF80FF, 0x000000, 0xFF80FF}},
        {"23", "閃電表頭", {0x000000, 0xFFFFFF, 0x000000}, {clBtnFace, 0x000000, clBtnFace}},
        {"24", "閃電表身", {0x000000, 0xFFFFFF, 0x000000}, {clWindow, 0x000000, clWindow}},
        {"25", "上方現貨價", {0x000000, 0xFFFFFF, 0x000000}, {0x73DEFD, 0x8000FF, 0x73DEFD}},
        {"26", "觸價", {0x000000, 0xFFFFFF, 0x000000}, {0xDDFFFF, 0x000000, 0xDDFFFF}},
        {"27", "衍生一檔", {clWindowText, clWindowText, clWindowText}, {0xEBEBEB, 0x80FFFF, 0x73DEFD}},
        {"28", "平盤價", {0x000000, 0x0080FF, 0x000000}, {0x9AFFF9, 0x000000, 0x9AFFF9}},
        {"29", "價高", {0x000000, 0x0080FF, 0x000000}, {0x9AFFF9, 0x000000, 0x9AFFF9}},
        {"30", "價低", {0x000000, 0x0080FF, 0x000000}, {0x9AFFF9, 0x000000, 0x9AFFF9}},
        {"31", "Better", {0xFFFF00, 0xFFFF00, 0xFFFF00}, {0xFF0000, 0xFF0000, 0xFF0000}},
        {"32", "成本均價(多)", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x0000DB, 0x0000DB, 0x0000DB}},
        {"33", "成本均價(空)", {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0x008000, 0x008000, 0x008000}},
    };
    return table;
}

// The id goes in unchanged: "07" gives "BClr07", while "7" would name another entry.
QString BClrKey(const QString& id) { return QStringLiteral("BClr") + id; }
QString FClrKey(const QString& id) { return QStringLiteral("FClr") + id; }

namespace {

// Code holds the whole value, flag included, so the lookup compares it without masking.
struct TSystemRole {
    TColor Code;
    QPalette::ColorRole Role;
};

// The system colours by their codes; the grids draw on the Base role.
constexpr TSystemRole kSystemRoles[] = {
    {clSystemColor | 5, QPalette::Base},         {clSystemColor | 8, QPalette::Text},
    {clSystemColor | 13, QPalette::Highlight},   {clSystemColor | 14, QPalette::HighlightedText},
    {clSystemColor | 15, QPalette::Button},      {clSystemColor | 18, QPalette::ButtonText},
    {clSystemColor | 23, QPalette::ToolTipText}, {clSystemColor | 24, QPalette::ToolTipBase},
};

} // namespace

QColor ToQColor(TColor color)
{
    // This test must come before the channel split: the low bits of a system colour are a code,
    // not blue, green and red.
    if ((color & 0xFF000000u) == clSystemColor) {
        // Fetched at each call, so a changed application palette shows the next time a colour is
        // converted.
        const QPalette palette = QGuiApplication::palette();
        for (const TSystemRole& row : kSystemRoles)
            if (row.Code == color) return palette.color(row.Role);
        // A system code without a row gets the window background.
        return palette.color(QPalette::Window);
    }
    // The lowest byte is red: 0xE3CDFF becomes red 255, green 205, blue 227. The top byte is
    // dropped.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
