#pragma once
// Whose touches the touch logic works on and where the price stands: the
// window as its touch objects see it, filled by the window on each call.
#include <QString>
#include <cstdint>
#include "common/Currency.h"

class TAccObj;
class TQuote;
class TXAcc;
class TXOdr;

struct TTouchWindow {
    TQuote* Quote = nullptr;
    TAccObj* Acc = nullptr;
    // The derivatives account, null in a stock window.
    TXAcc* XAcc = nullptr;
    int32_t Handle = 0;
    // Stamped on the window's orders while a strategy is on.
    QString GUID;
    Currency PreSalPrice;
    Currency CurSalPrice;
    bool ChkPrice = false;
    bool Stock = false;
    // The account number the logs and keys carry (or "無帳號").
    QString AccNoText;
    // The product as error lines and logs name it (an option's ten-character id).
    QString ProductId;
    // The caption of a touch entered by hand, and of one a fill arms.
    QString Caption;
    QString FillCaption;
};

// Whether a derivatives order is for the window's product (the same future,
// option or foreign future).
bool IsWindowProduct(const TQuote* quote, const TXOdr* odr);
