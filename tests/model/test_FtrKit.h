#pragma once
// Small helpers shared by the derivative tests.
#include <gtest/gtest.h>
#include <QString>
#include "common/Clock.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "tests/support/TestMoney.h"

namespace ftrkit {

using ::Cur;

// Mid-month, mid-day: the machine's zone cannot move the month.
inline ScopedClock At(int y, int m, int d) { return ScopedClock::atUtc8(EncodeDate(y, m, d) + 0.5); }

} // namespace ftrkit
