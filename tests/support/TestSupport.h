#pragma once
// Small helpers shared by the test suites.
#include <QApplication>
#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Widgets need one QApplication per test process; tests that need it share it.
// Returns false when a non-widget application already exists.
inline bool EnsureTestApp()
{
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "qel_test";
        static char* argv[] = {name, nullptr};
        // As the program does, for the web views' engine.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Lowers the file-size limit of the process so writes beyond it fail, the
// way a full disk makes them fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        prevHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, prevHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*prevHandler_)(int);
};

// The most permissive umask while it lives, so files that must be the
// user's alone cannot owe it to the umask.
class PermissiveUmask {
public:
    PermissiveUmask() : old_(::umask(0)) {}
    ~PermissiveUmask() { ::umask(old_); }
    PermissiveUmask(const PermissiveUmask&) = delete;
    PermissiveUmask& operator=(const PermissiveUmask&) = delete;

private:
    mode_t old_;
};

// The permission bits of a file or folder; -1 when it is missing.
inline int ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
