#pragma once
// Helpers of the shell tests: program folders made on the fly.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Writes text as UTF-8 with a byte-order mark, as a site may save its settings.
inline void WriteText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write("\xEF\xBB\xBF");
    f.write(text.toUtf8());
}

inline QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A temporary program folder that is the working folder while it lives.
class TProgramFolder {
public:
    TProgramFolder() : previous_(QDir::currentPath())
    {
        EXPECT_TRUE(dir_.isValid());
        QDir::setCurrent(dir_.path());
    }
    ~TProgramFolder() { QDir::setCurrent(previous_); }
    TProgramFolder(const TProgramFolder&) = delete;
    TProgramFolder& operator=(const TProgramFolder&) = delete;

    QString Path(const QString& name = QString()) const { return dir_.path() + QLatin1Char('/') + name; }
    // The program file the start-up takes its folder from (it need not exist).
    QString ExePath() const { return Path(QStringLiteral("QEL")); }

private:
    QTemporaryDir dir_;
    QString previous_;
};
