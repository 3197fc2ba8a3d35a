#pragma once
// The registry's hand-over of a new futures fill to the windows' stop-loss
// and take-profit touches: the windows in list order until one takes it.
// Main thread.
class TdlgSelFtrOpt;
class TXMat;

void QuickTradeUpDateStopLoss(const TdlgSelFtrOpt& registry, TXMat* aXMat);
// A fill that closes a position arms no take-profit; it is only logged.
void QuickTradeUpDateTakeProfit(const TdlgSelFtrOpt& registry, TXMat* aXMat);
