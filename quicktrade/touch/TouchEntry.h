#pragma once
// Touches and OCO pairs entered by hand, from a touch column of the ladder or
// from the touch price buttons. The product's touch list owns what is made
// here; the window's handle is stamped on it. A touch is keyed by the
// account, the side and the price's text in the price list
// (`TTouch::KeyOfPriceText`), apart from the touches fills make; clicking the
// same price again adds the quantity (a disarmed touch starts again from the
// new one). Under OCO each leg is a touch of its own, keyed with the time
// (`TTouch::OCOKeyOf`): the first leg waits
// disarmed, the second pairs both, and a second click at the waiting leg's
// price is refused. The window has run its order checks first. Main thread.
#include <QString>
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"

class ITouchActions;
class TTouch;
class TWaitingOCOLeg;
struct TTouchRules;
struct TTouchWindow;

class TTouchEntry {
public:
    // waitingLeg: the first leg of an OCO pair being entered (the window's).
    TTouchEntry(ITouchActions& actions, TWaitingOCOLeg& waitingLeg) : actions_(actions), waiting_(waitingLeg) {}

    // A click in a touch column at the row's price (priceText as the row
    // shows it); true when a touch was made or added to.
    bool ColumnClick(const TTouchWindow& window, const TTouchRules& rules, TBS side, Currency price,
                     const QString& priceText, int qty, const QString& openCode, TOdrLimit limit);
    // 觸價買/觸價賣 at the price box's price (priceText: its price list text).
    bool PriceButton(const TTouchWindow& window, TBS side, Currency price, const QString& priceText, int qty,
                     const QString& openCode);

private:
    TTouch* Obtain(const TTouchWindow& w, const QString& key, TBS side, Currency price, int qty, TOdrLimit limit,
                   const QString& openCode, const QString& addTag, bool apart);

    ITouchActions& actions_;
    TWaitingOCOLeg& waiting_;
};
