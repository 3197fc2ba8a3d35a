#pragma once
// Touch orders: conditional orders the client keeps for itself. When the
// market reaches the trigger price the quick-trade windows send a real order
// for it. A touch records what to send, its trigger and reference prices and
// the instrument's percentage band from the [Touch] site settings.
#include <QString>
#include <cstdint>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "model/trading/OdrDefs.h" // TBS, TOdrLimit

class TQuote;
class TAccObj;
class TAcc;
class TXAcc;
class TStk;
class TFtrOpt;
class TWenloIni;

enum TTouchKind : uint8_t { tkNormal, tkTakeProfit, tkStopLoss, tkMove, tkCustomOCO, tkMatOCO };

// Where the [Touch] band settings live: the site settings file "QELGlobals.ini"
// of the program folder. Tests and the start-up point it elsewhere; an empty
// path points it back there.
void SetTouchSettingsFile(const QString& path);
QString TouchSettingsFile();

class TTouch {
public:
    TTouch(TTouchKind aTouchKind, TQuote* aQuote, TAccObj* aAccObj, Currency arefPrice, Currency aDPrice, TBS aBS,
           int aQty, TOdrLimit aOdrLmt, const QString& aOpenCode, const QString& aStopLoss);
    TTouch(const TTouch&) = delete;
    TTouch& operator=(const TTouch&) = delete;

    // The keys touches are filed under, one maker for each kind; every key
    // is the account number, the side letter and the trigger price, so a
    // touch entered by hand and one a fill made at the same price are two
    // touches, each kept by its own rules.
    // The price as "%10.4f": touches a fill or the trailing stop makes.
    static QString KeyOf(const QString& accNo, TBS bs, Currency price);
    // The price as the instrument's price list writes it: touches entered by
    // hand (a touch column, the touch price buttons, a drag under 觸價).
    static QString KeyOfPriceText(const QString& accNo, TBS bs, const QString& priceText);
    // An OCO leg: one of the keys above, "_" and the program-clock time as
    // decimal text, so a leg never meets another touch at its price.
    static QString OCOKeyOf(const QString& key, TDateTime at);
    // KeyOf this touch's account, side and trigger price.
    QString key() const;

    TAcc* Acc() const;
    void SetAcc(TAcc* acc);
    TXAcc* XAcc() const;
    void SetXAcc(TXAcc* acc);
    TStk* Stk() const;
    void SetStk(TStk* stk);
    TFtrOpt* FtrOpt() const;
    void SetFtrOpt(TFtrOpt* ftrOpt);
    QString BSStr() const { return BS == bsBuy ? QStringLiteral("B") : QStringLiteral("S"); }

    TQuote* FQuote = nullptr;
    TAccObj* FAccObj = nullptr;
    TOdrLimit OdrLmt = olNone;
    QString OpenCode;
    Currency DPrice;
    TBS BS = bsBuy;
    QString StopLoss;
    Currency DPrecent;
    Currency MaxDPrice;
    Currency RefPrice;
    Currency BetterPrice;
    Currency Range;
    QString ID;
    QString aCaption;
    bool isOCOMATTouch = false;
    TDateTime CreateTime = 0;
    TTouchKind TouchKind = tkNormal;

    // Armed, what is left to send, the window that owns it, its OCO
    // partner: the quick-trade touch book writes them.
    bool Enabled() const { return enabled_; }
    int32_t QTY() const { return qty_; }
    int32_t FHandle() const { return handle_; }
    TTouch* OCOTouch() const { return partner_; }

private:
    friend class TTouchBook;

    bool enabled_ = false;
    int32_t qty_ = 0;
    int32_t handle_ = 0;
    TTouch* partner_ = nullptr; // not owned

    // The band of the instrument: its own [Touch] key when that reads other
    // than 0, else the default key's value (the instrument key is then
    // written as 0 so the file lists it).
    Currency ReadBand(TWenloIni& ini, bool& written, const QString& defaultKey, double defaultValue) const;
};
