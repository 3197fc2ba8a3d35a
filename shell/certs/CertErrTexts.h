#pragma once
// The texts users see for the results of the signing components and of the
// certificate server: one lookup per source, each a function of the code.
#include <QString>

class TWenloIni;

// The broker's signing control (control mode) and control-mode replies.
QString FSCAPIErrText(int ErrCode);
// The certificate library of library mode: "錯誤代碼: " + code + " " + text.
QString CertLibErrText(int code);
// The 4-character code of a library-mode verification reply.
QString EKeyServerErrText(const QString& code);
// The second broker's server: "成功!" for 0, else [CAErrMsg] "Err" + code of
// the site settings, or NotKnownText when the key is missing.
QString CAErrMsgText(const TWenloIni& globals, int code);
extern const QString NotKnownText; // "不明的錯誤"

// A code text read as a whole number (blanks around it, an optional sign);
// false when it is not one or does not fit.
bool CodeToInt(const QString& text, int& value);
inline int CodeOrMinus1(const QString& text)
{
    int v = -1;
    return CodeToInt(text, v) ? v : -1;
}
