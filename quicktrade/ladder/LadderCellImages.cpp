/*
 * Turns a ladder cell into a look, meaning its text, colours, alignment and size, and paints it by
 * copying a cached picture of that look. PaintCell gathers the look from the core and the colour
 * functions, Image finds or draws the picture, and Draw does the actual painting. The delegate
 * also remembers the colours it last gave to price rungs, so they can be compared later.
 */
#include "quicktrade/ladder/LadderCellImages.h"

#include <QPainter>
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"

size_t qHash(const TLadderCellLook& look, size_t seed)
{
    return qHashMulti(seed, look.Text, look.Back, look.Font, look.Align, look.Full, look.Margin, look.Lines,
                      look.RedBottom, look.Width, look.Height);
}

const QImage* TLadderCellImages::Find(const TLadderCellLook& look, const QFont& font, qreal dpr)
{
    // Font and pixel ratio are not part of the key, so a change in either makes the kept pictures
    // wrong and drops them.
    if (font != font_ || dpr != dpr_) {
        images_.clear();
        font_ = font;
        dpr_ = dpr;
    }
    const auto at = images_.constFind(look);
    return at != images_.cend() ? &*at : nullptr;
}

void TLadderCellImages::Draw(QPainter& p, const QRect& r, const TLadderCellLook& look)
{
    p.fillRect(r, ToQColor(look.Back));
    if (!look.Text.isEmpty()) {
        p.setPen(ToQColor(look.Font));
        p.drawText(look.Full ? r : r.adjusted(look.Margin, 0, -look.Margin, 0), look.Align, look.Text);
    }
    // The grid lines are the cell's own, so the last-price line stays on top of them.
    if (look.Lines) {
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor(Qt::gray));
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), look.RedBottom ? QColor(Qt::red) : QColor(Qt::gray));
    }
}

const QImage& TLadderCellImages::Image(const TLadderCellLook& look, const QFont& font, qreal dpr)
{
    if (const QImage* kept = Find(look, font, dpr)) return *kept;
    // The whole cache goes at once, so a reference returned earlier must not be held across
    // another call.
    if (images_.size() >= kMaxImages) images_.clear();

    // Opaque: a cell is copied, not blended.
    QImage image(QSize(look.Width, look.Height) * dpr, QImage::Format_RGB32);
    // With a 60 by 20 cell at ratio 1.5 the image has 90 by 30 pixels, while the painter goes on
    // working in 60 by 20 units.
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setFont(font);
    Draw(p, QRect(0, 0, look.Width, look.Height), look);
    p.end();
    return *images_.insert(look, std::move(image));
}

void TLadderDelegate::PaintCell(QPainter& painter, const QRect& r, int col, int row, const QFont& font) const
{
    const TLadderStyle& s = core_.Style();
    TLadderCellLook look;
    if (row == kCeilRow && col == lcPrice && !s.EnCF) {
        // The limit-up price in its own cell; a foreign-futures window only fills it.
        look.Back = s.Back[3];
        look.Font = s.Font[3];
        look.Text = core_.CeilText();
        look.Align = Qt::AlignCenter;
        look.Full = true;
    } else {
        const TCellColors c = gridX1GetCellColor(core_, col, row);
        if (col == lcPrice && row >= kFirstRungRow && row < core_.FooterRow()) {
            // A changed row count means rows now stand for other prices, so the remembered colours
            // start again as unpainted.
            if (paintedPrices_.size() != size_t(core_.gridX().RowCount()))
                paintedPrices_.assign(size_t(core_.gridX().RowCount()), TPaintedPrice());
            paintedPrices_[size_t(row)] = {c, true};
        }
        look.Back = c.Back;
        look.Font = c.Font;
        look.Text = core_.gridX().Cells(col, row);
        look.Align = int(gridX1GetAlignment(core_, col, row));
    }
    // The red line is the bottom edge of the last-price row, so it becomes part of that cell's
    // look.
    look.RedBottom = row == core_.SLineRow() && row > 2;
    look.Width = r.width();
    look.Height = r.height();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    painter.drawImage(r.topLeft(), images_->Image(look, font, dpr));
}

bool TLadderDelegate::PaintedPriceColors(int row, TCellColors& colors) const
{
    // Answers false when the grid was resized since the last price paint, as the stored rows no
    // longer match.
    if (row < 0 || size_t(row) >= paintedPrices_.size() || paintedPrices_.size() != size_t(core_.gridX().RowCount()))
        return false;
    const TPaintedPrice& p = paintedPrices_[size_t(row)];
    colors = p.Colors;
    return p.Painted;
}
