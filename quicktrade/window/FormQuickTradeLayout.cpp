// TfrmQuickTrade's layout methods over its TQuickTradeLayout: the rows
// above and below the ladder as others ask for them, the style, widths,
// multi-order panel and buttons (the layout's own, QuickTradeLayoutAdjust.cpp),
// its width hint, resizing and the quantity box's focus.
#include <QLineEdit>
#include "common/Sinks.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeLayoutShared.h"
#include "quicktrade/window/FormQuickTrade.h"

using namespace qtlayout;

// ---- Style, widths, the multi-order panel and the buttons: the layout's -----------------------

void TfrmQuickTrade::AdjStyle() { lay_.AdjStyle(); }

void TfrmQuickTrade::AdjFormWidth(const QFont* cFont) { lay_.AdjFormWidth(cFont); }

void TfrmQuickTrade::AdjMulOrds() { lay_.AdjMulOrds(); }

void TfrmQuickTrade::UpdateButtons(int n) { lay_.UpdateButtons(n); }

// ---- Widths and resizing ----------------------------------------------------------------------

QSize TfrmQuickTrade::sizeHint() const
{
    // Those who open a window take this as the least width it opens at.
    const QSize base = QWidget::sizeHint();
    return lay_.Built() ? QSize(lay_.TextWidth(), base.height()) : base;
}

void TfrmQuickTrade::SetResizeOpen(bool open)
{
    core_.SetResizeOpen(open);
    if (!open) {
        setMinimumWidth(0);
        return;
    }
    // The narrowest a person may drag it; the window manager keeps to it.
    const int least = MinFormWidth(ScrollBarWidth(gridX_, core_.Centring()), lay_.plRPanel()->isHidden() ? 0 : lay_.plRPanel()->width());
    setMinimumWidth(least);
    if (width() < least) resize(least, height());
    lay_.SetWidth();
}

// ---- Focus ------------------------------------------------------------------------------------

void TfrmQuickTrade::SetQTYFocus()
{
    if (!core_.ResizeOpen() || !isVisible() || !core_.Quote() || !ctl_.edtQty()->isEnabled() || ctl_.edtQty()->isHidden())
        return;
    QelLog(QStringLiteral("TfrmQuickTrade.SetQTYFocus A"));
    ctl_.edtQty()->selectAll();
    ctl_.edtQty()->setFocus();
    QelLog(QStringLiteral("TfrmQuickTrade.SetQTYFocus B"));
}
