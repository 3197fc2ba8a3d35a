#pragma once
// The virtual-key numbers of key events, as the settings files store keys
// (hotkey codes): a key is counted by its unshifted position on the
// keyboard, so Shift+2 is key 50 with Shift, not "@"; the keypad has its
// own numbers (96-111); F1-F24 are 112-135; a modifier pressed alone is
// 16 (Shift), 17 (Ctrl) or 18 (Alt). Keys without a number give 0.
#include <Qt>
#include <cstdint>

class QKeyEvent;

struct TVirtualKey {
    uint16_t Code = 0;
    // Shift, Ctrl and Alt as held with the key; a modifier key pressed
    // alone holds itself. The keypad flag is not a modifier here.
    Qt::KeyboardModifiers Modifiers;
};

TVirtualKey VirtualKeyOf(const QKeyEvent& event);
TVirtualKey VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
