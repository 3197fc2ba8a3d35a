#include "quicktrade/orders/OrderSession.h"

#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/trading/XOdrDefs.h"

TOrderSession::TOrderSession(const TFtrOpt* product, bool domestic) : domestic_(domestic && product)
{
    if (!domestic_) return;
    settle_ = GetNewSettleDate(product);
    // An order keeps its session converted from the code it was given
    // (GoSendOdr's, or the report's); the product's is its trading-period
    // group's code as the gateway gave it: compared alike, as the
    // cancel-all of the accounts compares them.
    session_ = ApCodeToDNTrading(GetNewDNTrading(product));
    // Without a trading-period group the product's session is only the
    // default, which the program's own orders carry but the gateway's
    // reports need not (after hours they say "P"): replayed after a restart,
    // the day's working orders would vanish from the ladder and could not be
    // cancelled there. Such a product's orders are told apart by day only.
    knowsSession_ = product->FlowGroup != nullptr || (IsDemo && IsDemoServer);
}

bool TOrderSession::EarlierDay(const TXOdr& o) const { return domestic_ && o.SettleDate() < settle_; }

bool TOrderSession::OtherSession(const TXOdr& o) const
{
    return domestic_ && knowsSession_ && o.DNTrading() != session_;
}
