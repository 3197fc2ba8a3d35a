/*
 * Helpers for building account windows and for carrying their look to and from the settings files.
 * Widgets made here belong to the parent passed in, so callers hold plain pointers and delete
 * nothing. Values read back from a file go through the Stored... clamps or are fitted to the
 * screens before they reach a font or a window, while writing stores them as they are.
 */
#include "views/ViewParts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include "common/widgets/ScreenFit.h"
#include "shell/orders/OdrEntry.h"

QToolButton* ToolButton(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLineEdit* FigureEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    // Wide enough for a ten-digit amount with its separators and sign: a
    // narrower box shows the last digits only.
    const int text = e->fontMetrics().horizontalAdvance(QStringLiteral("-9,999,999,999.99"));
    e->setMinimumWidth(text + 12);
    return e;
}

QFileDialog* MakeSaveDialog(QWidget* parent, const QString& suffix)
{
    auto* d = new QFileDialog(parent);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setOption(QFileDialog::DontUseNativeDialog);
    // For the suffix "csv" the filter reads "(*.csv)", and a name typed as "orders" is returned as
    // "orders.csv".
    d->setNameFilter(QStringLiteral("(*.") + suffix + QLatin1Char(')'));
    d->setDefaultSuffix(suffix);
    return d;
}

// Entries are appended to whatever the box already holds. Without an order hub nothing is added,
// and an empty box keeps no current entry.
void FillXAccs(QComboBox* box)
{
    if (TOdrEntry* entry = OdrEntry()) {
        TAccItems items;
        entry->LoadXAccs(items);
        for (const TAccItem& item : items) box->addItem(item.Text, QVariant::fromValue(quintptr(item.Acc)));
    }
    if (box->count() > 0) box->setCurrentIndex(0);
}

TFont ToStoredFont(const QFont& f)
{
    TFont t;
    t.Name = f.family();
    // Qt reports -1 for a font sized in pixels; FromStoredFont then keeps the base font's size, as
    // it takes only sizes above 0.
    t.Size = f.pointSize();
    t.Bold = f.bold();
    t.Italic = f.italic();
    t.Underline = f.underline();
    t.StrikeOut = f.strikeOut();
    return t;
}

QFont FromStoredFont(const TFont& t, QFont f)
{
    if (!t.Name.isEmpty()) f.setFamily(t.Name);
    if (t.Size > 0) f.setPointSize(StoredFontSize(t.Size));
    f.setBold(t.Bold);
    f.setItalic(t.Italic);
    f.setUnderline(t.Underline);
    f.setStrikeOut(t.StrikeOut);
    return f;
}

void WriteWindowPlace(TWenloIni& ini, const QString& section, const QWidget& window)
{
    ini.WriteInteger(section, QStringLiteral("Left"), window.x());
    ini.WriteInteger(section, QStringLiteral("Top"), window.y());
    ini.WriteInteger(section, QStringLiteral("Width"), window.width());
    ini.WriteInteger(section, QStringLiteral("Height"), window.height());
}

void ReadWindowPlace(const TWenloIni& ini, const QString& section, QWidget& window)
{
    const QRect place = FitToScreens(ini.ReadInteger(section, QStringLiteral("Left"), window.x()),
                                     ini.ReadInteger(section, QStringLiteral("Top"), window.y()),
                                     ini.ReadInteger(section, QStringLiteral("Width"), window.width()),
                                     ini.ReadInteger(section, QStringLiteral("Height"), window.height()));
    PlaceWindow(window, place);
}

// Limits at both ends: a font size of 100 becomes 72 and a row height of 0 becomes 1. A column may
// be 0 wide, which the other two do not allow.
int StoredFontSize(int size) { return std::clamp(size, 1, kMaxStoredFontSize); }
int StoredRowHeight(int height) { return std::clamp(height, 1, kMaxStoredRowHeight); }
int StoredColumnWidth(int width) { return std::clamp(width, 0, kMaxStoredColumnWidth); }

// Const because only the boxes change, not the pointers. The struct must come from AddFiguresBar,
// as a default one holds null pointers.
void TFiguresBar::Show(const QString& realized, const QString& available, const QString& equity) const
{
    Realized->setText(realized);
    Available->setText(available);
    Equity->setText(equity);
}

void TFiguresBar::Clear() const
{
    for (QLineEdit* e : {Realized, Available, Equity}) e->clear();
}

TFiguresBar AddFiguresBar(QHBoxLayout* bar, QWidget* parent)
{
    // The struct only points to the boxes, so returning it by value is fine; they live as long as
    // parent.
    TFiguresBar f{FigureEdit(parent), FigureEdit(parent), FigureEdit(parent)};
    const std::pair<const char16_t*, QLineEdit*> figures[] = {
        {u"已實現損益", f.Realized}, {u"可用", f.Available}, {u"權益", f.Equity}};
    for (const auto& [label, edit] : figures) {
        bar->addWidget(new QLabel(QString::fromUtf16(label), parent));
        bar->addWidget(edit);
    }
    return f;
}
