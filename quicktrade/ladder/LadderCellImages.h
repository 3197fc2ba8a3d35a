#pragma once
// Pictures of ladder cells by their look (text, colours, alignment, size and
// bottom line), drawn once and then copied. A window repaints the same few
// looks over and over as quotes come in; the pictures keep text layout and
// glyph drawing off that path. Bounded: when full it starts again. Main thread.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QRect>
#include "common/WenloIni.h" // TColor

class QPainter;

struct TLadderCellLook {
    QString Text;
    TColor Back = 0;
    TColor Font = 0;
    int Align = 0;
    // The text in the whole cell (the limit-up cell) rather than inside its margins.
    bool Full = false;
    // Inside margin of the text on either side.
    int Margin = 2;
    // The cell's own right and bottom grid lines (the ladder draws its own grid).
    bool Lines = true;
    bool RedBottom = false;
    int Width = 0;
    int Height = 0;
    bool operator==(const TLadderCellLook&) const = default;
};

size_t qHash(const TLadderCellLook& look, size_t seed = 0);

class TLadderCellImages {
public:
    // The picture of the look in the font at the device pixel ratio.
    const QImage& Image(const TLadderCellLook& look, const QFont& font, qreal dpr);
    // The picture when one is kept; nullptr otherwise.
    const QImage* Find(const TLadderCellLook& look, const QFont& font, qreal dpr);
    // Draws the look into r as its picture shows it; the painter's font is the cell's.
    static void Draw(QPainter& painter, const QRect& r, const TLadderCellLook& look);
    int Count() const { return int(images_.size()); }

    // Several times the cells a window shows at once (a few hundred), and a
    // few megabytes at the ladder's cell size.
    static constexpr int kMaxImages = 1024;

private:
    QHash<TLadderCellLook, QImage> images_;
    QFont font_;
    qreal dpr_ = 0;
};
