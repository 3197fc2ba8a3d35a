#pragma once
// The small texts the touch log lines and keys are made of.
#include <QString>
#include "common/Currency.h"
#include "common/TextUtil.h" // TF


// A price as touch keys carry it: "%10.4f".
inline QString F104(Currency v) { return QString::asprintf("%10.4f", v.toDouble()); }
