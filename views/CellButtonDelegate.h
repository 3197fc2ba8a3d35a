#pragma once
// A push button painted over the cells of a grid that take one, its text the
// cell's; the window's own click handler acts on a click in the cell. Other
// cells paint as usual. Main thread.
#include <QStyledItemDelegate>
#include <functional>

class TCellButtonDelegate : public QStyledItemDelegate {
public:
    // Whether the cell shows a button.
    using TShows = std::function<bool(const QModelIndex& index)>;
    // The button's place within the cell's rectangle.
    using TPlace = std::function<QRect(const QRect& cell)>;
    // Whether the button's text takes the cell's own font (Qt::FontRole).
    enum class TFont { View, Cell };

    TCellButtonDelegate(TShows shows, TPlace place, TFont font, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A button of the given size centred on the cell.
    static QRect Centred(const QRect& cell, int width, int height);

private:
    TShows shows_;
    TPlace place_;
    TFont font_;
};
