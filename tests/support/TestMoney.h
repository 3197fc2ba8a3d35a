#pragma once
// Money values in tests are written as decimal text.
#include <gtest/gtest.h>
#include <QString>
#include "common/Currency.h"

// A Currency from its decimal text; a text that does not parse fails the test.
inline Currency Cur(const char* text)
{
    Currency c;
    EXPECT_TRUE(Currency::tryParse(QString::fromLatin1(text), c)) << text;
    return c;
}
