/*
 * Passes a message to the error list, or, when none exists, to the sink without its kind.
 */
#include "quicktrade/window/QuickTradeTexts.h"

#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "shell/mainwindow/DialogErr.h"

void AddErrKind(const QString& kind, const QString& msg)
{
    if (!dlgErr()) AddErr(msg);
    else if (kind.isEmpty()) dlgErr()->addErr(msg);
    else dlgErr()->addErr(kind, msg);
}
