#pragma once
// Small pieces the account windows share: the export's save dialog, the
// derivatives account box and the stored-font conversion. Main thread.
#include <QFont>
#include "common/WenloIni.h"

class QComboBox;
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
TFont ToStoredFont(const QFont& f);
QFont FromStoredFont(const TFont& t, QFont f);
