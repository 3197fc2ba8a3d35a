#pragma once
// Helpers the window's files share for what they tell the person.
#include <QString>

class TAccObj;

// A line of the error list: with a kind ("K", "E") it comes to the front;
// without one it is a plain line. Without the list, the error sink.
void AddErrKind(const QString& kind, const QString& msg);
// The account as the account checks name it: "此帳號 " + number-name.
QString AccText(const TAccObj* acc);
