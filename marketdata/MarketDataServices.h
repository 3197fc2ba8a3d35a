#pragma once
// What the market data client asks of the windows it feeds and of the two
// quote sources, and the slots they fill. The quick-trade windows and the
// five-best windows are reached through their registry (dlgSelFtrOpt); the
// slot is filled while the registry exists. A source fills its slot while its
// form exists (frmPLAV, the feed client over the quote control; frmQuotations,
// the quote board with its sockets and multicast). Main thread.
#include <QList>
#include <QString>
#include "common/Currency.h"
#include "common/Registration.h"

class TFtrOpt;
class TMktInfo;
class TQuote;
class TStk;

// A quick-trade window as the quote dispatch sees it.
class IQuoteWindow {
public:
    virtual ~IQuoteWindow() = default;
    // Its product (nullptr when none, or when it trades a stock) and its stock.
    virtual TFtrOpt* FtrOpt() const = 0;
    virtual TStk* Stk() const = 0;
    // A changed instrument or market-information snapshot; the window
    // decides whether it is its own.
    virtual void UpdateW(TQuote* aQuote) = 0;
    virtual void UpdateW(TMktInfo* aMIS) = 0;
};

// A five-best window.
class IX5BestWindow {
public:
    virtual ~IX5BestWindow() = default;
    virtual void UpdateW(TFtrOpt* aFtrOpt) = 0;
};

// The window registry: the open windows in list order. The lists are the
// registry's own, read by index while a window may close.
class IQuoteWindows {
public:
    virtual ~IQuoteWindows() = default;
    virtual const QList<IQuoteWindow*>& QuickTradeForms() const = 0;
    virtual const QList<IX5BestWindow*>& X5BestForms() const = 0;
};

// The feed client (TfrmPLAV): it keeps its lists in the facade and drains
// its own queues.
class IFeedSource {
public:
    virtual ~IFeedSource() = default;
    // s is the caller's tag, written into the feed log only.
    virtual void AddStk(TStk* aStk, const QString& s) = 0;
    virtual void AddFtrOpt(TFtrOpt* aFtrOpt) = 0;
    virtual void AddMis(const QString& MisID) = 0;
    // A one-off quote request of a stock, and the market information the
    // client keeps (nullptr while it has none).
    virtual void StkRequestQuotation(TStk* aStk) = 0;
    virtual TMktInfo* MktInfo() const = 0;
    // The stock's last price the client holds; 0 without one.
    virtual Currency GetStkSal(TStk* aStk) = 0;
    // Unsubscribes everything.
    virtual void ClearAll() = 0;
};

// The quote board (TFrmQuotations): stocks, futures and options only.
class IQuoteBoardSource {
public:
    virtual ~IQuoteBoardSource() = default;
    virtual void AddStk(TStk* aStk) = 0;
    virtual void AddFtrOpt(TFtrOpt* aFtrOpt) = 0;
};

struct TMarketDataServices {
    TSlot<IQuoteWindows> QuoteWindows{"marketdata", "QuoteWindows"};
    TSlot<IFeedSource> FeedForm{"marketdata", "FeedForm"};
    TSlot<IQuoteBoardSource> QuoteBoard{"marketdata", "QuoteBoard"};
};

TMarketDataServices& MarketDataServices();
