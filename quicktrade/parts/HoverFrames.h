#pragma once
// The frames that follow the mouse over a ladder without a press: round the
// buy or sell group of the row under it, and round the rows a multi-order
// would add to. An erased frame stays silver until its row is painted
// again. The window owns it; it draws over the ladder's viewport after
// each paint. Main thread.
#include <QColor>
#include <QList>
#include <QRect>

class TLadderView;
class TQuickTradeCore;

class THoverFrames {
public:
    // A frame outlined over the ladder: a group's cells at a row.
    struct THoverFrame {
        int Row = 0;
        int Col = 0;
        QColor Color;
    };
    // The multi-order spreading as the window's controls have it.
    struct TMulOrders {
        bool On = false;
        int Qty = 0;
        int PriceLevels = 0;
    };

    THoverFrames(TQuickTradeCore& core, TLadderView& grid);

    // The frames for the cell under the mouse; aOnlyMoved: nothing unless
    // the row or the group changed.
    void DrawHoverFrame(int ACol, int ARow, bool aOnlyMoved, const TMulOrders& mul);
    // After the ladder painted the rows from first to last: the frames over
    // it, and the erased ones among those rows gone.
    void PaintHoverFrames(int first, int last);
    // Another product's rows: the frames of the old ones mean nothing there.
    void Forget();
    // No frames drawn while set.
    void SetTestDraw(bool on) { testDraw_ = on; }

    const QList<THoverFrame>& HoverFrames() const { return frames_; }
    // The frame drawn last: its row and first column.
    int FOldRow() const { return oldRow_; }
    int FOldCol() const { return oldCol_; }

private:
    void SetHoverFrame(int row, int col, const QColor& color);
    QRect HoverFrameRect(int row, int col) const;

    TQuickTradeCore& core_;
    TLadderView& grid_;
    QList<THoverFrame> frames_;
    int oldRow_ = 0;
    int oldCol_ = 0;
    // The multi-order count and step of the extra frames drawn last.
    int oldMulQty_ = 0;
    int oldMulPriceLevels_ = 0;
    bool testDraw_ = false;
};
