#include "model/trading/OdrBook.h"

uint32_t odrbook_detail::NewBookNumber()
{
    // Never 0 (a free mark) and never reused within a run, so a mark left by
    // a book that is gone matches no later book.
    static uint32_t last = 0;
    return ++last;
}
