#pragma once
// Every quick-trade setting of "User/config.ini" (besides the colours and
// hotkeys): section, key, type, the default a reader returns when the key is
// missing, and the value the settings dialog shows for a missing key where
// that differs. Positions and choices are combo indexes stored as integers.
#include <QString>
#include <vector>

enum class TQTKeyType { Bool, Int, Text, Font };

// When the settings object loads the dialog's value of a key: once when it
// is created, each time the dialog is shown, or both; the special
// multi-order rows (MOTick, MOQty) are loaded at creation into their rows.
enum TQTLoad : unsigned { ldCreated = 1, ldShown = 2, ldBoth = 3, ldRows = 4 };

struct TQTKey {
    const char* Section;
    const char* Key;
    TQTKeyType Type;
    const char* Default;       // bools "1"/"0"; a font as the file stores it
    const char* DialogDefault; // nullptr: the same as Default
    TQTLoad Load;
    // An integer's range as its control in the dialog allows it (a spin
    // box's range, a combo's indexes, a number box's validator); a value
    // read is held to it.
    int Min = 0, Max = 0;
    // A two-item combo read as "0 or any other value": a value other than
    // Min reads as Max.
    bool ZeroOrOther = false;
};

// A value read for the key held to its range (integers, and texts that are
// whole numbers; other texts are kept).
int WithinRange(const TQTKey& k, int value);
QString WithinRange(const TQTKey& k, const QString& text);

inline constexpr const char* kQuickTradeSection = "Quick Trade";
inline constexpr const char* kConfigSection = "Config";

// In the order the dialog writes them; MOTick0-4 and MOQty0-4 last.
const std::vector<TQTKey>& QuickTradeKeys();
// The row of a key; nullptr when the key is none of the table's.
const TQTKey* FindQuickTradeKey(const QString& key);
