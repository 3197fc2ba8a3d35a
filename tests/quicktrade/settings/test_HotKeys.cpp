// Hotkeys: from Qt key and mouse events to the stored code and its display
// text, the lookup list built from the file, the duplicate rule, and the
// hotkey names the shell copies from the older program's settings.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include "common/WenloIni.h"
#include "platform/vkey/VirtualKey.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/settings/HotKeys.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the two steps a real key press goes through, VirtualKeyOf and then EncodeHotKey, so each
// row built with it checks both at once. The result is a decimal key number, followed by an
// underscore and one letter per modifier when any is held: Q with Shift and Ctrl gives "81_SC".
QString KeyCode(int key, Qt::KeyboardModifiers modifiers)
{
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    const TVirtualKey vk = VirtualKeyOf(event);
    return EncodeHotKey(vk.Code, vk.Modifiers);
}

// Mouse counterpart of KeyCode. Only the button and the modifiers reach the encoder, so the point
// (3, 4) has no influence on the code.
QString MouseCode(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The button is passed twice because Qt wants both the button that caused the event and the
    // set of buttons held; event.button() returns the first.
    const QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), button, button, modifiers);
    return EncodeMouseHotKey(event.button(), event.modifiers());
}

} // namespace

// Takes each event to its stored code and then that code to its display text. The modifier letters
// come out in the fixed order S, A, C; Qt's flags are a bit set and carry no order of their own,
// so "alt | ctrl" can only give "_AC".
TEST(HotKeysTest, EventsToCodesAndTexts)
{
    ASSERT_TRUE(EnsureTestApp());
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // The events are encoded while this table is being built, so the application check above has
    // to come first; as an ASSERT it ends the test before any event is made.
    const struct {
        const char* what;
        // What the encoder returned for the event; code_ below is the stored form it must equal.
        QString code;
        const char* code_;
        // The prefix comes from the suffix letters alone. That is why "0" has an empty text while
        // "0_S" still reads "Shift + ". A modifier key as the main key shows just its own name:
        // "17_SC" reads "Ctrl".
        const char* text;
    } cases[] = {
        {"F5", KeyCode(Qt::Key_F5, none), "116", "F5"},
        {"F1", KeyCode(Qt::Key_F1, none), "112", "F1"},
        {"F12", KeyCode(Qt::Key_F12, none), "123", "F12"},
        {"Ctrl+Shift+Q", KeyCode(Qt::Key_Q, shift | ctrl), "81_SC", "Shift + Ctrl + Q"},
        {"Alt+Ctrl+A", KeyCode(Qt::Key_A, alt | ctrl), "65_AC", "Alt + Ctrl + A"},
        {"Shift+Alt+Ctrl+Z", KeyCode(Qt::Key_Z, shift | alt | ctrl), "90_SAC", "Shift + Alt + Ctrl + Z"},
        // A modifier alone holds itself, whether or not the platform says so.
        {"Shift alone", KeyCode(Qt::Key_Shift, none), "16_S", "Shift"},
        {"Shift alone, flagged", KeyCode(Qt::Key_Shift, shift), "16_S", "Shift"},
        {"Ctrl alone", KeyCode(Qt::Key_Control, ctrl), "17_C", "Ctrl"},
        {"Alt alone", KeyCode(Qt::Key_Alt, none), "18_A", "Alt"},
        {"Shift held with Ctrl", KeyCode(Qt::Key_Control, shift), "17_SC", "Ctrl"},
        // Keys by their unshifted position.
        {"2", KeyCode(Qt::Key_2, none), "50", "(左)2"},
        {"Shift+2", KeyCode(Qt::Key_At, shift), "50_S", "Shift + (左)2"},
        {"Shift+0", KeyCode(Qt::Key_ParenRight, shift), "48_S", "Shift + (左)0"},
        {"Shift+;", KeyCode(Qt::Key_Colon, shift), "186_S", "Shift + ;"},
        {"Shift+/", KeyCode(Qt::Key_Question, shift), "191_S", "Shift + /"},
        {"Shift+`", KeyCode(Qt::Key_AsciiTilde, shift), "192_S", "Shift + `"},
        {"Shift+\\", KeyCode(Qt::Key_Bar, shift), "220_S", "Shift + \\"},
        {"=", KeyCode(Qt::Key_Equal, none), "187", "="},
        {"'", KeyCode(Qt::Key_Apostrophe, none), "222", "'"},
        // The keypad: its own numbers, the keypad flag dropped.
        {"keypad 7", KeyCode(Qt::Key_7, keypad), "103", "(右)7"},
        {"keypad 0", KeyCode(Qt::Key_0, keypad), "96", "(右)0"},
        {"Ctrl+keypad 9", KeyCode(Qt::Key_9, keypad | ctrl), "105_C", "Ctrl + (右)9"},
        {"keypad *", KeyCode(Qt::Key_Asterisk, keypad), "106", "(右)*"},
        {"keypad +", KeyCode(Qt::Key_Plus, keypad), "107", "(右)+"},
        {"keypad -", KeyCode(Qt::Key_Minus, keypad), "109", "(右)-"},
        {"keypad .", KeyCode(Qt::Key_Period, keypad), "110", "(右)小數點"},
        {"keypad /", KeyCode(Qt::Key_Slash, keypad), "111", "(右)/"},
        {"keypad Enter", KeyCode(Qt::Key_Enter, keypad), "13", "Enter"},
        {"keypad Home (NumLock off)", KeyCode(Qt::Key_Home, keypad), "36", "Home"},
        {"Return", KeyCode(Qt::Key_Return, none), "13", "Enter"},
        {"Space", KeyCode(Qt::Key_Space, none), "32", "空白鍵"},
        {"Left", KeyCode(Qt::Key_Left, none), "37", "←"},
        {"PageDown", KeyCode(Qt::Key_PageDown, none), "34", "PageDown"},
        {"Escape", KeyCode(Qt::Key_Escape, none), "27", "Esc"},
        {"a key without a number", KeyCode(Qt::Key_LaunchMail, none), "0", ""},
        // Mouse buttons.
        {"left click", MouseCode(Qt::LeftButton, none), "999", "滑鼠左鍵"},
        {"Ctrl + left click", MouseCode(Qt::LeftButton, ctrl), "999_C", "Ctrl + 滑鼠左鍵"},
        {"Alt + right click", MouseCode(Qt::RightButton, alt), "998_A", "Alt + 滑鼠右鍵"},
        {"middle click", MouseCode(Qt::MiddleButton, none), "997", "滑鼠中鍵"},
        {"another button", MouseCode(Qt::BackButton, shift), "0_S", "Shift + "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, QString::fromLatin1(c.code_)) << c.what;
        // Takes the encoder's result rather than the expected code, so the row follows one value
        // through both conversions.
        EXPECT_EQ(HotKeyText(c.code), QString::fromUtf8(c.text)) << c.what;
    }
}

// Feeds HotKeyText strings a settings file may hold, including ones the encoder would write
// differently. Suffix letters are shown in stored order, so "66_CS" gives "Ctrl + Shift + B"; an
// unknown letter as in "65_X" adds nothing; text that is no number gives an empty string, but a
// number without a name, such as 300, is shown as such.
TEST(HotKeysTest, TextsOfStoredCodes)
{
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"300", "Unknow(300)"},
        {"", ""},
        {"x", ""},
        {"229", "無效 請切換英數字模式"},
        {"144", "NumLock"},
        {"8_A", "Alt + BackSpace"},
        {"66_CS", "Ctrl + Shift + B"},
        {"18_SAC", "Alt"},
        {"_S", "Shift + "},
        {"65_X", "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeyText(QString::fromLatin1(c.code)), QString::fromUtf8(c.text)) << c.code;
}

// Two rows clash when both are on and their whole codes match, suffix included: "116" and "116_S"
// may stand side by side. Empty codes do not clash, so several functions can be on without a key.
// In the last case the equal rows are not neighbours, so comparing adjacent rows would not be
// enough.
TEST(HotKeysTest, DuplicatesAreRowsThatAreOnWithTheSameCode)
{
    const struct {
        const char* what;
        QList<THotKeyBinding> rows;
        bool duplicate;
    } cases[] = {
        {"both on", {{"116", true}, {"116", true}}, true},
        {"one on", {{"116", true}, {"116", false}}, false},
        {"both off", {{"116", false}, {"116", false}}, false},
        {"empty codes", {{"", true}, {"", true}}, false},
        {"other modifiers", {{"116", true}, {"116_S", true}}, false},
        {"among others", {{"1", true}, {"999_C", true}, {"2", false}, {"999_C", true}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(HotKeysHaveDuplicate(c.rows), c.duplicate) << c.what;
}

// Reads a prepared hotkey file and checks which bindings enter the list, their order, and the
// search from a code back to its function.
TEST(HotKeysTest, TheLookupListHoldsTheEnabledBindingsInTableOrder)
{
    TWenloIni config(QEL_TEST_DATA "/hotkeys.ini");
    QTemporaryDir dir;
    TWenloIni qel(dir.filePath("QEL.ini"));
    TdlgQuickTradeSettings s(config, qel, dir.path() + '/', {});
    // Constructing the settings does not fill the list; a caller has to run ReloadHotKeyList
    // before any code can be found.
    EXPECT_TRUE(s.HotKeyList.isEmpty());
    s.ReloadHotKeyList();
    QStringList codes;
    QList<TFuncID> ids;
    for (const THotKeyEntry& e : s.HotKeyList) {
        codes << e.Code;
        ids << e.Item.FuncID;
        // The id serves as an index into the table, which works because row r holds the id r, as
        // the next test checks.
        EXPECT_EQ(e.Item.FuncName, HotKeyItems()[e.Item.FuncID].FuncName);
    }
    // The second binding is on but has no key, and it keeps its place with an empty code.
    EXPECT_EQ(codes, (QStringList{"116", "", "999_C", "81_SC"}));
    EXPECT_EQ(ids, (QList<TFuncID>{HKBetterBuy, HKCancelAllB, HKMktPriceBuy, HKGo233}));
    const struct {
        const char* code;
        TFuncID id;
    } lookups[] = {{"116", HKBetterBuy}, {"117", HKNone}, {"", HKCancelAllB},      {"33", HKNone},
                   {"81_SC", HKGo233},   {"81", HKNone},  {"999_C", HKMktPriceBuy}};
    // The search compares the whole code: "81_SC" finds its function and "81" gives HKNone. An
    // empty code finds HKCancelAllB, since that enabled binding is stored with an empty one.
    for (const auto& l : lookups) EXPECT_EQ(s.HKNameToFuncID(l.code), l.id) << l.code;
    // Rebuilt, not added to.
    s.ReloadHotKeyList();
    EXPECT_EQ(s.HotKeyList.size(), 4);
}

// Pins the table's layout, which other code indexes by function id, and the key names the settings
// copy derives from it.
TEST(HotKeysTest, TheTableAndTheKeysTheShellCopies)
{
    const auto& items = HotKeyItems();
    EXPECT_EQ(items[0].FuncID, HKNone);
    EXPECT_EQ(items[0].Caption, QStringLiteral("無動作"));
    EXPECT_EQ(items[HKGo233].FuncName, "Go233");
    EXPECT_EQ(items[HKGo233].Caption, QStringLiteral("一鍵組合"));
    QStringList expected;
    // Starts at 1 because row 0 is the no-action entry and owns no keys. Each further row adds
    // two, the "En" switch first and then the code, for example "EnGo233" and "Go233".
    for (int r = 1; r < kHotKeyCount; ++r) {
        EXPECT_EQ(items[r].FuncID, r);
        expected << QStringLiteral("En") + items[r].FuncName << items[r].FuncName;
    }
    // The one-time copy from the older program's settings takes the same 25 names.
    QTemporaryDir dir;
    // Nothing has been written to this path in the new directory, so the copy must create the keys
    // even when the source has no values for them.
    const TWenloIni qel(dir.filePath("QEL.ini"));
    TWenloIni config(dir.filePath("config.ini"));
    CopyOldUserSettings(qel, config);
    QStringList copied;
    config.ReadSection(kHotKeySection, &copied);
    // Compares lists, so the order in which the keys were written counts as well as their names.
    EXPECT_EQ(copied, expected);
}
