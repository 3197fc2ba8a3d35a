#pragma once
// The confirmation and change dialogs of the order actions, made once when
// the views module is made and kept until it goes. The order list shows
// them; other areas reach the confirmation through the settings dialog's
// neighbours (IConfigNeighbours). Main thread.
#include <memory>
#include "views/dialogs/DialogChgXQty.h"
#include "views/dialogs/DialogConfirm.h"
#include "views/dialogs/DialogConfirmMktPrice.h"
#include "views/dialogs/DialogConfirmXChgPrice.h"

struct TOdrDialogs {
    TOdrDialogs()
        : Confirm(std::make_unique<TdlgConfirm>()),
          ChgXQty(std::make_unique<TdlgChgXQty>()),
          ConfirmMktPrice(std::make_unique<TdlgConfirmMktPrice>()),
          ConfirmXChgPrice(std::make_unique<TdlgConfirmXChgPrice>(ConfirmMktPrice.get()))
    {
    }
    std::unique_ptr<TdlgConfirm> Confirm;
    std::unique_ptr<TdlgChgXQty> ChgXQty;
    std::unique_ptr<TdlgConfirmMktPrice> ConfirmMktPrice;
    std::unique_ptr<TdlgConfirmXChgPrice> ConfirmXChgPrice;
};
