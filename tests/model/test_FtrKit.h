#pragma once
// Small helpers shared by the derivative tests.
#include <gtest/gtest.h>
#include <QString>
#include "Clock.h"
#include "Currency.h"
#include "DateTime.h"

namespace ftrkit {

// A Currency from its decimal text; a text that does not parse fails the test.
inline Currency Cur(const char* s)
{
    Currency c;
    EXPECT_TRUE(Currency::tryParse(QString::fromLatin1(s), c)) << s;
    return c;
}

// Mid-month, mid-day: the machine's zone cannot move the month.
inline ScopedClock At(int y, int m, int d) { return ScopedClock::atUtc8(EncodeDate(y, m, d) + 0.5); }

} // namespace ftrkit
