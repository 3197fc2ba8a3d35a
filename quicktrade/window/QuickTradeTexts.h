#pragma once
// Helpers the window's files share for what they tell the person (the
// account checks' texts are the account gate's, touch/AccountGate).
#include <QString>

// A line of the error list: with a kind ("K", "E") it comes to the front;
// without one it is a plain line. Without the list, the error sink.
void AddErrKind(const QString& kind, const QString& msg);
