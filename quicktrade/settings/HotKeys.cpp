/*
 * Turns a key or mouse press into the text code of a binding, and such a code back into text for
 * display. Both encoders build the modifier suffix with the same helper, so equal presses give
 * equal strings and the duplicate test can compare codes as plain text. HotKeyText goes the other
 * way: it splits off the modifier letters, then names the number by range or by table. The command
 * table is built once and only read afterwards.
 */
#include "quicktrade/settings/HotKeys.h"

#include <QHash>

namespace {

// Plain pointers let the table be constexpr; HotKeyItems converts them to QString.
struct TItemRow {
    TFuncID FuncID;
    const char* FuncName;
    const char* Caption;
};

// The order must follow TFuncID, because callers find a command by index, as the grid does with
// row + 1. A new command needs its row at the same index and a higher kHotKeyCount.
constexpr TItemRow kItems[kHotKeyCount] = {
    {HKNone, "", "無動作"},
    {HKBetterBuy, "BetterBuy", "Better買進"},
    {HKBetterSell, "BetterSell", "Better賣出"},
    {HKBetterInc, "BetterInc", "增加Better檔次"},
    {HKBetterDec, "BetterDec", "減少Better檔次"},
    {HKCancelAllB, "CancelAllB", "買單全部取消"},
    {HKCancelAllS, "CancelAllS", "賣單全部取消"},
    {HKMktPriceBuy, "MktPriceBuy", "市價買"},
    {HKMktPriceSell, "MktPriceSell", "市價賣"},
    {HKScopeBuy, "ScopeBuy", "範圍市價買"},
    {HKScopeSell, "ScopeSell", "範圍市價賣"},
    {HKPlClient, "PlClient", "成交價置中切換"},
    {HKisLimitQty, "isLimitQty", "數量限制切換"},
    {HKCancelAllCover, "CancelAllCover", "委託全部取消後反向全部平倉"},
    {HKCover, "Cover", "當前商品平倉"},
    {HKAllCover, "AllCover", "全部商品平倉"},
    {HKClearEdtqty, "ClearEdtqty", "清除委託數量"},
    {HKTCancelAllB, "TCancelAllB", "觸買全部取消"},
    {HKTCancelAllS, "TCancelAllS", "觸賣全部取消"},
    {HKAllCancelAllO, "AllCancelAllO", "全部商品全委託刪單"},
    {HKAllCancelAll, "AllCancelAll", "全部商品全委託及觸價單刪單"},
    {HKCancelAllO, "CancelAllO", "當前商品全委託刪單"},
    {HKCancelAll, "CancelAll", "當前商品全委託及觸價單刪單"},
    {HKGoCeil, "GoCeil", "跳至漲停價"},
    {HKGoFloor, "GoFloor", "跳至跌停價"},
    {HKGo233, "Go233", "一鍵組合"},
};

// Mouse buttons as key numbers.
constexpr uint16_t kMouseLeft = 999;
// Virtual-key numbers fit in one byte, so values near 1000 cannot collide with a real key.
constexpr uint16_t kMouseRight = 998;
constexpr uint16_t kMouseMiddle = 997;

// The letters come in a fixed order, whichever modifier went down first. Changing that order would
// leave codes already stored with two modifiers unmatched: Ctrl+Shift gives "_SC", never "_CS".
QString Suffix(Qt::KeyboardModifiers shiftState)
{
    QString letters;
    if (shiftState.testFlag(Qt::ShiftModifier)) letters += QLatin1Char('S');
    if (shiftState.testFlag(Qt::AltModifier)) letters += QLatin1Char('A');
    if (shiftState.testFlag(Qt::ControlModifier)) letters += QLatin1Char('C');
    return letters.isEmpty() ? QString() : QLatin1Char('_') + letters;
}

struct TNameRow {
    int Key;
    const char* Name;
};

// clang-format off
constexpr TNameRow kKeyNames[] = {
    {0, ""}, {8, "BackSpace"}, {13, "Enter"}, {16, "Shift"}, {17, "Ctrl"}, {18, "Alt"},
    {19, "PauseBreak"}, {20, "CapsLock"}, {27, "Esc"}, {32, "空白鍵"}, {33, "PageUp"},
    {34, "PageDown"}, {35, "End"}, {36, "Home"}, {37, "←"}, {38, "↑"}, {39, "→"}, {40, "↓"},
    {45, "Insert"}, {46, "Delete"}, {93, "Menu"}, {106, "(右)*"}, {107, "(右)+"}, {109, "(右)-"},
    {110, "(右)小數點"}, {111, "(右)/"}, {144, "NumLock"}, {145, "ScrollLock"}, {186, ";"},
    {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "`"}, {219, "["},
    {220, "\\"}, {221, "]"}, {222, "'"}, {229, "無效 請切換英數字模式"}, {kMouseMiddle, "滑鼠中鍵"},
    {kMouseRight, "滑鼠右鍵"}, {kMouseLeft, "滑鼠左鍵"},
};
// clang-format on

QString KeyName(int key)
{
    // Digits and letters have key numbers equal to their character codes, so 66 becomes "B"
    // directly.
    if (key >= 48 && key <= 57) return QStringLiteral("(左)") + QChar(key);
    if (key >= 65 && key <= 90) return QString(QChar(key));
    // Numeric keypad digits start at 96: 101 gives '0' + 5, shown as "(右)5".
    if (key >= 96 && key <= 105) return QStringLiteral("(右)") + QChar('0' + key - 96);
    // F1 is 112, so 116 - 111 gives F5.
    if (key >= 112 && key <= 123) return QLatin1Char('F') + QString::number(key - 111);
    for (const TNameRow& row : kKeyNames)
        if (row.Key == key) return QString::fromUtf8(row.Name);
    return QStringLiteral("Unknow(") + QString::number(key) + QLatin1Char(')');
}

} // namespace

const std::array<THotKeyItemRec, kHotKeyCount>& HotKeyItems()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<THotKeyItemRec, kHotKeyCount> items = [] {
        std::array<THotKeyItemRec, kHotKeyCount> out;
        for (int i = 0; i < kHotKeyCount; ++i)
            out[i] = {kItems[i].FuncID, QString::fromLatin1(kItems[i].FuncName), QString::fromUtf8(kItems[i].Caption)};
        return out;
    }();
    return items;
}

QString EncodeHotKey(uint16_t keyCode, Qt::KeyboardModifiers shiftState)
{
    return QString::number(keyCode) + Suffix(shiftState);
}

QString EncodeMouseHotKey(Qt::MouseButton button, Qt::KeyboardModifiers shiftState)
{
    uint16_t code = 0;
    switch (button) {
    case Qt::LeftButton: code = kMouseLeft; break;
    case Qt::RightButton: code = kMouseRight; break;
    case Qt::MiddleButton: code = kMouseMiddle; break;
    default: break;
    }
    return QString::number(code) + Suffix(shiftState);
}

QString HotKeyText(const QString& code)
{
    QString modifiers;
    QString number = code;
    if (const qsizetype at = code.indexOf(QLatin1Char('_')); at >= 0) {
        number = code.left(at);
        // Modifiers appear in the order of the stored letters: "66_SC" reads "Shift + Ctrl + B".
        // Letters other than A, C and S are skipped.
        for (const QChar c : QStringView(code).mid(at + 1)) {
            if (c == u'A') modifiers += QStringLiteral("Alt + ");
            else if (c == u'C') modifiers += QStringLiteral("Ctrl + ");
            else if (c == u'S') modifiers += QStringLiteral("Shift + ");
        }
    }
    bool ok = false;
    int key = number.toInt(&ok);
    // Empty or non-numeric text falls back to key 0, whose name is empty; that is how a cleared
    // row shows a blank key.
    if (!ok) key = 0;
    const QString name = KeyName(key);
    // A modifier pressed alone is named by itself.
    if (key == 16 || key == 17 || key == 18) return name;
    return modifiers + name;
}

bool HotKeysHaveDuplicate(const QList<THotKeyBinding>& rows)
{
    QHash<QString, int> seen;
    for (const THotKeyBinding& row : rows) {
        // Rows that are off may share a code with others, and unbound rows would otherwise all
        // match each other.
        if (!row.Enabled || row.Code.isEmpty()) continue;
        // A code not met before starts at 0, so its first row counts 1 and the second, at 2, ends
        // the search.
        if (++seen[row.Code] > 1) return true;
    }
    return false;
}
