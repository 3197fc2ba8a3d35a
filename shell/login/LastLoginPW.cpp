/*
 * Derives a program folder's keychain key from its config path, so storing and forgetting address
 * one entry.
 */
#include "shell/login/LastLoginPW.h"

#include "common/SecretStore.h"

QString LastLoginPWKey(const QString& exeDir)
{
    return SecretKey(exeDir + QStringLiteral("User/config.ini"), QStringLiteral("USER"), QStringLiteral("LastLoginPW"));
}

void ForgetLastLoginPW(const QString& exeDir) { SecretStore().Remove(LastLoginPWKey(exeDir)); }
