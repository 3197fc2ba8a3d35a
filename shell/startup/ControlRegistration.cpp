/*
 * Runs the registration tool twice per file, one process at a time. Next starts the process for
 * step_, and its end, failure to start or time-out leads to Ended, which retires the process,
 * notes the result, advances step_ and calls Next again. Normally the event loop drives this
 * chain; Wait drives the same chain by blocking. Each step must reach Ended exactly once, so
 * handlers are disconnected before a kill and compare their process with tool_.
 */
#include "shell/startup/ControlRegistration.h"

#include <QProcess>

#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {

const QString kRegisterFailed = QStringLiteral("元件註冊失敗 ");

// The registration tool loads one library and writes one file.
constexpr int kRegsvrStartMs = 5000;
// With the start allowance, the event-loop deadline for one step is 5000 + 30000 = 35000 ms.
constexpr int kRegsvrRunMs = 30000;

} // namespace

TControlRegistration::TControlRegistration(const QString& regsvrPath, const QString& exeDir, const QStringList& files)
    : regsvrPath_(regsvrPath),
      exeDir_(exeDir),
      files_(files)
{
    deadline_.setSingleShot(true);
    deadline_.setInterval(kRegsvrStartMs + kRegsvrRunMs);
    QObject::connect(&deadline_, &QTimer::timeout, [this] {
        if (tool_) {
            // Without this, the kill would raise finished inside the wait and end the step a
            // second time.
            QObject::disconnect(tool_.get(), nullptr, nullptr, nullptr);
            tool_->kill();
            tool_->waitForFinished(kRegsvrStartMs);
        }
        Ended(false, QStringLiteral("no answer"));
    });
}

TControlRegistration::~TControlRegistration()
{
    // Set before waiting, so that the Next called by Ended returns without starting another
    // process.
    stopping_ = true;
    deadline_.stop();
    if (!tool_ || tool_->state() == QProcess::NotRunning) return;
    // The end of the step runs its handler inside the wait, which retires
    // the tool (and starts nothing, as we are stopping).
    QProcess* tool = tool_.get();
    if (tool->waitForFinished(kRegsvrRunMs) || tool != tool_.get()) return;
    QObject::disconnect(tool, nullptr, nullptr, nullptr);
    tool->kill();
    tool->waitForFinished(kRegsvrStartMs);
}

void TControlRegistration::Start(std::function<void()> onDone)
{
    // Only the first call counts; the onDone of a later one is dropped.
    if (started_) return;
    started_ = true;
    onDone_ = std::move(onDone);
    Next();
}

void TControlRegistration::Next()
{
    if (stopping_) return;
    // With two files the steps are 0 to 3: step 2 unregisters files_[1], step 3 registers it. An
    // empty list is done at once, so onDone then runs inside Start.
    if (step_ >= 2 * files_.size()) {
        done_ = true;
        if (onDone_) onDone_();
        return;
    }
    const QString path = exeDir_ + files_[step_ / 2];
    // Unregistering what is not registered is no fault; a library that
    // does not load fails its registration next, and that is reported.
    const QStringList args = step_ % 2 == 0 ? QStringList{QStringLiteral("/u"), QStringLiteral("/s"), path}
                                            : QStringList{QStringLiteral("/s"), path};
    QelLog(QStringLiteral("go ") + regsvrPath_ + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    tool_ = std::make_unique<QProcess>();
    QProcess* tool = tool_.get();
    tool->setProgram(regsvrPath_);
    tool->setArguments(args);
    QObject::connect(tool, &QProcess::finished, [this, tool] {
        if (tool == tool_.get()) Ended(tool->exitStatus() == QProcess::NormalExit && tool->exitCode() == 0, Outcome());
    });
    // A process that fails to start sends no finished signal, so its end is taken here. Other
    // errors, such as a crash, are left to finished.
    QObject::connect(tool, &QProcess::errorOccurred, [this, tool](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || tool != tool_.get()) return;
        Ended(false, QStringLiteral("cannot start ") + regsvrPath_ + QStringLiteral(": ") + tool->errorString());
    });
    // Armed before the start: a failure reported from within start() reaches Ended, which must
    // find the timer to stop.
    deadline_.start();
    tool->start(QIODevice::ReadOnly);
}

// Must be called while tool_ still holds the ended process. Empty means success; otherwise the
// first 512 bytes of its error output, or for a silent tool text like "exit code 3".
QString TControlRegistration::Outcome() const
{
    if (tool_->exitStatus() == QProcess::NormalExit && tool_->exitCode() == 0) return QString();
    const QString said = EscapeControls(QString::fromLocal8Bit(tool_->readAllStandardError().left(512)).trimmed());
    return tool_->exitStatus() != QProcess::NormalExit ? QStringLiteral("crashed")
           : said.isEmpty()                            ? QStringLiteral("exit code %1").arg(tool_->exitCode())
                                                       : said;
}

void TControlRegistration::Ended(bool ok, const QString& why)
{
    deadline_.stop();
    // Next puts a new process into tool_, which would delete the old one at once, perhaps inside
    // its own signal, had it not been released here.
    Retire();
    const QString file = files_[step_ / 2];
    // Even steps unregister, and their failure is only logged; a failed registration also goes to
    // Problems. Either way the next step follows.
    if (!ok && step_ % 2 == 0) {
        QelLog(QStringLiteral("Unregister ") + file + QStringLiteral(": ") + why);
    } else if (!ok) {
        QelLog(QStringLiteral("Register ") + file + QStringLiteral(" failed: ") + why);
        problems_ << kRegisterFailed + file + QStringLiteral(": ") + why;
    }
    ++step_;
    Next();
}

void TControlRegistration::Retire()
{
    if (!tool_) return;
    QObject::disconnect(tool_.get(), nullptr, nullptr, nullptr);
    // It may be the sender of the signal being handled.
    tool_.release()->deleteLater();
}

// Blocks without the event loop, so the deadline timer does not fire here; the limits of the two
// waits stand in for it.
void TControlRegistration::Wait()
{
    if (!started_) Start();
    while (!done_ && !stopping_) {
        QProcess* tool = tool_.get();
        if (tool->state() == QProcess::Starting) tool->waitForStarted(kRegsvrStartMs);
        // The signals of the end run inside, and start the next step.
        if (tool == tool_.get() && tool->state() != QProcess::NotRunning) tool->waitForFinished(kRegsvrRunMs);
        // A changed tool_ means the handlers ended this step and started the next. Retired
        // processes are deleted later, by the event loop, so a new one cannot have the same
        // address.
        if (tool != tool_.get()) continue;
        if (tool->state() == QProcess::Starting) {
            QObject::disconnect(tool, nullptr, nullptr, nullptr);
            tool->kill();
            Ended(false, QStringLiteral("cannot start ") + regsvrPath_ + QStringLiteral(": ") + tool->errorString());
        } else if (tool->state() == QProcess::Running) {
            QObject::disconnect(tool, nullptr, nullptr, nullptr);
            tool->kill();
            tool->waitForFinished(kRegsvrStartMs);
            Ended(false, QStringLiteral("no answer"));
        } else {
            // Ended without either signal reaching us: what it said counts.
            Ended(tool->exitStatus() == QProcess::NormalExit && tool->exitCode() == 0, Outcome());
        }
    }
}
