#pragma once
// Which derivatives orders a window shows and cancels: a domestic future or
// option window takes only the orders of the trading day and session its
// product trades in now; any other window takes every order.
#include <QString>

class TFtrOpt;
class TXOdr;

class TOrderSession {
public:
    // domestic: the window's product is a domestic future or option.
    TOrderSession(const TFtrOpt* product, bool domestic);

    // An order settled before the product's trading day.
    bool EarlierDay(const TXOdr& o) const;
    // An order of the other session than the product's.
    bool OtherSession(const TXOdr& o) const;
    bool Takes(const TXOdr& o) const { return !EarlierDay(o) && !OtherSession(o); }

private:
    bool domestic_ = false;
    bool knowsSession_ = false;
    QString settle_;
    QString session_;
};
