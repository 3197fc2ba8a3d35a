#pragma once
// Dates written "yyyymmdd", as the gateway's replies and file names carry them.
#include <QStringView>
#include "common/DateTime.h"

// Exactly eight ASCII digits naming a day that exists; the day goes to out
// when given.
bool ReadYmd(QStringView text, TDateTime* out = nullptr);
