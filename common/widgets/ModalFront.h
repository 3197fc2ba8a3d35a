#pragma once
// Every modal window opens in front of the windows that stay on top (the
// main bar, the ladders, the order list, the positions) and takes the focus:
// a question hidden behind them would block the whole program unseen.
void InstallModalsInFront();

// Qt's own texts (the standard buttons and dialogs) in the interface
// language: Traditional Chinese, or Simplified when traditional is false.
// A later call replaces the earlier language. False when Qt has no
// translation installed for it (the English texts stay).
bool LoadQtTranslations(bool traditional);
