#pragma once
// The quick-trade settings model of a test: "config.ini" of the folder
// written afresh with a [Quick Trade] section of the given lines, then the
// model read over it and "QEL.ini" of the same folder.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include "common/WenloIni.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"

inline TdlgQuickTradeSettings& WriteQuickTradeSettings(const QTemporaryDir& dir, const QString& lines,
                                                       std::unique_ptr<TWenloIni>& qel,
                                                       std::unique_ptr<TWenloIni>& config,
                                                       std::unique_ptr<TdlgQuickTradeSettings>& settings)
{
    settings.reset();
    QFile f(dir.filePath(QStringLiteral("config.ini")));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Quick Trade]\n").append(lines).toUtf8());
    f.close();
    qel = std::make_unique<TWenloIni>(dir.filePath(QStringLiteral("QEL.ini")));
    config = std::make_unique<TWenloIni>(dir.filePath(QStringLiteral("config.ini")));
    settings = std::make_unique<TdlgQuickTradeSettings>(*config, *qel, dir.path() + u'/', [] {});
    return *settings;
}
