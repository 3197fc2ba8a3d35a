#pragma once
// The "閃電" button of the positions windows: a quick-trade window on the
// row's product, bound to the window's account. Main thread.
class QWidget;
class TFtrOpt;
class TXAcc;

// In demo mode first shows the account's average price of the product.
// The new window is registered, shown, then bound to acc (may be nullptr)
// and put in the middle of the screen of near, a sixth of its width wide
// and three quarters of its height high. Nothing without the quick-trade
// services.
void OpenFlashQuickTrade(QWidget* near, TFtrOpt* product, TXAcc* acc);
