#pragma once
// The remembered login password of a program folder ([USER] LastLoginPW of
// "User/config.ini" in spirit): kept only in the system keychain, never in
// the file. The login dialog keeps and reads it; whatever forgets the
// password (a refused login that says it is wrong, a settings import, a
// settings reset) calls ForgetLastLoginPW. exeDir ends with "/".
#include <QString>

QString LastLoginPWKey(const QString& exeDir);
void ForgetLastLoginPW(const QString& exeDir);
