#pragma once
// The trade categories of the day's orders: each has its report stream,
// journal and report queue.
#include <cstdint>

enum TTradeCategory : uint8_t { tcStk, tcEStk, tcFtr, tcExFtr };
// In enumeration order, the order every walk over the categories takes.
constexpr TTradeCategory kTradeCategories[] = {tcStk, tcEStk, tcFtr, tcExFtr};
constexpr int kTradeCategoryCount = 4;
