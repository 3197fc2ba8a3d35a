#pragma once
// The registration of the quote controls that start-up found out of date:
// for each file the registration tool unregisters it, then registers it, as
// processes of their own one after another. The start goes on meanwhile
// (the login dialog does not wait for a tool); the ends are heard on the
// event loop, and whoever makes a control first waits for the rest.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QProcess;

class TControlRegistration {
public:
    // files are names in exeDir (with its trailing "/").
    TControlRegistration(const QString& regsvrPath, const QString& exeDir, const QStringList& files);
    // Lets the step under way end (a tool killed halfway would leave the
    // registry half written) and starts no other.
    ~TControlRegistration();
    TControlRegistration(const TControlRegistration&) = delete;
    TControlRegistration& operator=(const TControlRegistration&) = delete;

    // Starts the first step; onDone runs once the last has ended.
    void Start(std::function<void()> onDone = {});
    // Runs what is left on the calling thread, then returns.
    void Wait();
    bool Done() const { return done_; }
    // Failed registrations, each a line for the error list.
    const QStringList& Problems() const { return problems_; }

private:
    void Next();
    void Ended(bool ok, const QString& why);
    void Retire();
    QString Outcome() const;

    QString regsvrPath_;
    QString exeDir_;
    QStringList files_;
    int step_ = 0; // two per file: unregister, register
    bool started_ = false;
    bool done_ = false;
    bool stopping_ = false;
    std::function<void()> onDone_;
    std::unique_ptr<QProcess> tool_;
    QTimer deadline_;
    QStringList problems_;
};
