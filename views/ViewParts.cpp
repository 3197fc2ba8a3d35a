#include "views/ViewParts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>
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
    d->setNameFilter(QStringLiteral("(*.") + suffix + QLatin1Char(')'));
    d->setDefaultSuffix(suffix);
    return d;
}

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
    if (t.Size > 0) f.setPointSize(t.Size);
    f.setBold(t.Bold);
    f.setItalic(t.Italic);
    f.setUnderline(t.Underline);
    f.setStrikeOut(t.StrikeOut);
    return f;
}
