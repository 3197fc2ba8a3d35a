// CPlavBKCtrl: the older quote control, built from the same code as
// CDORQBKCtrl. One PLAVOBJ made with the control; no log, no 1 ms timer
// (data is drained by the receive thread's messages alone); type 22 fired
// as NewData; request kinds 0, 1, 2, 3 and 5; Connect neither disconnects
// first nor logs.
#pragma once

#include "quotectl/DORQBKCtrl.h"

class CPlavBKCtrl final : public CDORQBKCtrl {
public:
    explicit CPlavBKCtrl(IQuoteControlEvents& events, ControlOptions options = {})
        : CDORQBKCtrl(kPlavBKTraits, events, std::move(options))
    {
    }
};
