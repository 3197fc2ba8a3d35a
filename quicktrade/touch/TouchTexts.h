#pragma once
// The small texts the touch log lines and keys are made of.
#include <QString>
#include "common/Currency.h"

// A flag in a log line.
inline QString TF(bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); }

// A price as touch keys carry it: "%10.4f".
inline QString F104(Currency v) { return QString::asprintf("%10.4f", v.toDouble()); }
