#pragma once
// The quick-trade hotkeys: the 25 commands a key or a mouse button can be
// bound to, the text code under which a binding is stored and looked up,
// and its display text.
//
// Code: the virtual-key number (platform/vkey) in decimal, then, when a
// modifier is held, "_" and the letters S, A, C (Shift, Alt, Ctrl) in that
// order: F5 is "116", Ctrl+Shift+B "66_SC". Mouse buttons are 999 (left),
// 998 (right) and 997 (middle) with the same suffix. The empty text binds
// nothing.
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

// clang-format off
enum TFuncID : uint8_t {
    HKNone, HKBetterBuy, HKBetterSell, HKBetterInc, HKBetterDec, HKCancelAllB, HKCancelAllS,
    HKMktPriceBuy, HKMktPriceSell, HKScopeBuy, HKScopeSell, HKPlClient, HKisLimitQty,
    HKCancelAllCover, HKCover, HKAllCover, HKClearEdtqty, HKTCancelAllB, HKTCancelAllS,
    HKAllCancelAllO, HKAllCancelAll, HKCancelAllO, HKCancelAll, HKGoCeil, HKGoFloor, HKGo233,
};
// clang-format on

struct THotKeyItemRec {
    TFuncID FuncID = HKNone;
    QString FuncName; // the settings key; empty for HKNone
    QString Caption;  // shown in the hotkey grid
};

// The table, row = FuncID. Row 0 is never bound.
inline constexpr int kHotKeyCount = 26;
const std::array<THotKeyItemRec, kHotKeyCount>& HotKeyItems();

// The settings section of the bindings: FuncName = code, "En" + FuncName =
// 1 when the binding is on.
inline constexpr const char* kHotKeySection = "Quick Trade HotKey";

QString EncodeHotKey(uint16_t keyCode, Qt::KeyboardModifiers shiftState);
QString EncodeMouseHotKey(Qt::MouseButton button, Qt::KeyboardModifiers shiftState);
// "Shift + Ctrl + Q", "滑鼠右鍵", "Unknow(300)"; a modifier pressed alone
// ("16_S") reads as its own name ("Shift").
QString HotKeyText(const QString& code);

// One row of the hotkey page: its code and whether it is on.
struct THotKeyBinding {
    QString Code;
    bool Enabled = false;
};
// Two or more rows that are on and carry the same non-empty code.
bool HotKeysHaveDuplicate(const QList<THotKeyBinding>& rows);
