/*
 * Draws a push button in the cells shows_ accepts, at the rectangle place_ returns, and hands the
 * rest to the base delegate; nothing but paint is involved, no button widget exists.
 */
#include "views/CellButtonDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <utility>

TCellButtonDelegate::TCellButtonDelegate(TShows shows, TPlace place, TFont font, QObject* parent)
    : QStyledItemDelegate(parent),
      shows_(std::move(shows)),
      place_(std::move(place)),
      font_(font)
{
}

void TCellButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!shows_(index)) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionButton button;
    button.rect = place_(option.rect);
    button.text = index.data().toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    // The painter is shared by the view's cells, so a cell's font must not outlive this call.
    painter->save();
    if (font_ == TFont::Cell)
        if (const QVariant font = index.data(Qt::FontRole); font.isValid()) painter->setFont(font.value<QFont>());
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    painter->restore();
}

QRect TCellButtonDelegate::Centred(const QRect& cell, int width, int height)
{
    // A 60 by 16 button in a 100 by 20 cell at 0,0 has centre 49,9 and starts at 19,1.
    return QRect(cell.center().x() - width / 2, cell.center().y() - height / 2, width, height);
}
