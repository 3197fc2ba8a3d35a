#pragma once
// An Alt drag on a price ladder from one price row to another: the row's
// working orders get a price change, the window's touches move. The window
// owns it; the mouse relay hands it the drag events. Main thread.
#include <QPoint>
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"

class QObject;
class TAccObj;
class TLadderView;
class TQuickTradeCore;

// What a drag needs of its window.
class IQuickTradeDragHost {
public:
    virtual ~IQuickTradeDragHost() = default;
    virtual Currency RowPriceOf(int row) const = 0;
    // The strategy index: touches move as touches or as OCO legs.
    virtual int GetTouchIndex() const = 0;
    // The account checks of a cancel (a price change is one); false when refused.
    virtual bool AccountMayCancel(TAccObj* acc) const = 0;
    // This window's touch columns again.
    virtual void RefreshOwnTouchCols() = 0;
};

class TQuickTradeDrag {
public:
    TQuickTradeDrag(TQuickTradeCore& core, TLadderView& grid, IQuickTradeDragHost& host);

    // A press: no drag from it (yet).
    void Reset();
    // The cell a drag would start from, without starting one.
    void Mark(int col, int row);
    // The drag from the cell, carried by the window system until it drops.
    void Start(int col, int row);
    // Whether a drag from source may drop at pos of the ladder's viewport.
    bool gridXDragOver(QObject* source, QPoint pos);
    void gridXDragDrop(QObject* source, QPoint pos);

    // The cell it started from (-1 none) and whether it passed over the ladder.
    int FDragCol() const { return dragCol_; }
    int FDragRow() const { return dragRow_; }
    bool FDragging() const { return dragging_; }

private:
    void DropXOdrs(TBS aBS, Currency oldPrice, Currency newPrice);
    void DropOdrs(TBS aBS, Currency oldPrice, Currency newPrice);
    void DropTouches(TBS aBS, Currency oldPrice, Currency newPrice, const QString& newPriceText);
    void DropOCOTouches(TBS aBS, Currency oldPrice, Currency newPrice);

    TQuickTradeCore& core_;
    TLadderView& grid_;
    IQuickTradeDragHost& host_;
    int dragCol_ = -1;
    int dragRow_ = -1;
    bool dragging_ = false;
};
