#pragma once
// Small pieces the account windows share: the export's save dialog, the
// derivatives account box, the stored-font conversion, the saved placement
// and the bar of an account's three figures. Main thread.
#include <QFont>
#include "common/WenloIni.h"

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QFileDialog;
class QWidget;

// A tool button with its text and, when given, its hint.
QToolButton* ToolButton(const QString& text, const QString& hint, QWidget* parent);
// A read-only, right-aligned box for one figure.
QLineEdit* FigureEdit(QWidget* parent);
// A save dialog for one file kind ("csv", "xlsx"), owned by parent.
QFileDialog* MakeSaveDialog(QWidget* parent, const QString& suffix);
// The login's derivatives accounts, each with its TXAcc* as data, the first chosen.
void FillXAccs(QComboBox* box);
// A font as the settings files store it, and back over a base font (an
// empty name or a size of 0 keeps the base's).
// A stored size above kMaxStoredFontSize reads as that.
TFont ToStoredFont(const QFont& f);
QFont FromStoredFont(const TFont& t, QFont f);

// What a grid's stored layout may give, whatever the file says (the
// settings import may have handed it over): a font no larger than the font
// dialog offers, rows that still fit a few on a screen, columns no wider
// than a screen.
constexpr int kMaxStoredFontSize = 72;
constexpr int kMaxStoredRowHeight = 256;
constexpr int kMaxStoredColumnWidth = 4096;
int StoredFontSize(int size);
int StoredRowHeight(int height);
int StoredColumnWidth(int width);

// A window's place and size in a section of a settings file: "Left",
// "Top", "Width" and "Height"; a key missing keeps what the window has.
// What is read is held to the screens.
void WriteWindowPlace(TWenloIni& ini, const QString& section, const QWidget& window);
void ReadWindowPlace(const TWenloIni& ini, const QString& section, QWidget& window);

// An account's figures "已實現損益", "可用" and "權益", each a label and a
// read-only box, in that order on a bar.
struct TFiguresBar {
    QLineEdit* Realized = nullptr;
    QLineEdit* Available = nullptr;
    QLineEdit* Equity = nullptr;
    void Show(const QString& realized, const QString& available, const QString& equity) const;
    void Clear() const;
};
TFiguresBar AddFiguresBar(QHBoxLayout* bar, QWidget* parent);
