#pragma once
// Texts both logins show, the proxy gateway's and the XML gateway's.
#include <QString>

// The login brought no account to trade with.
inline const QString kNoAccounts = QStringLiteral("077 無任何所屬帳號 ... ");
