/*
 * Gives callers plain blocking calls over a keychain that answers asynchronously. Read, Write and
 * Remove each build a job and pass it to Run(), which turns a nested event loop until the answer
 * or the time limit. The three share available_: one failure that is not about the single entry
 * switches the store off, and later calls return at once. Callers reach the store through a slot,
 * so a registration can replace it.
 */
#include "common/SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <qt6keychain/keychain.h>
#include "common/Sinks.h"
#include "common/TextUtil.h"

namespace {

const QString kService = QStringLiteral("QEL");
// An unlock prompt may need the person; a keychain that never answers must
// not hold the program longer than this.
constexpr int kWaitMs = 30000;

class TKeychainStore : public ISecretStore {
public:
    std::optional<QString> Read(const QString& key) override
    {
        if (!available_) return std::nullopt;
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        QString text;
        const QKeychain::Error e =
            Run(job, [&text](QKeychain::Job* j) { text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData(); });
        if (e != QKeychain::NoError) return std::nullopt;
        return text;
    }

    bool Write(const QString& key, const QString& secret) override
    {
        if (!available_) return false;
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(secret);
        return Run(job, nullptr) == QKeychain::NoError;
    }

    bool Remove(const QString& key) override
    {
        if (!available_) return true; // nothing can be kept where there is no keychain
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        const QKeychain::Error e = Run(job, nullptr);
        return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }

    bool Available() override { return available_; }

private:
    // Starts the job and waits for its answer; the job frees itself.
    QKeychain::Error Run(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& onDone)
    {
        // Never the plain-file fallback: a secret stays out of files.
        job->setInsecureFallback(false);
        job->setAutoDelete(false);
        QEventLoop loop;
        bool finished = false;
        // Keeps this value when the time runs out, so a silent keychain ends in the default case
        // below like a failed one.
        QKeychain::Error error = QKeychain::OtherError;
        QString errorText;
        // The loop is the context object, so the connection ends with it: an answer after the time
        // limit finds no handler that would write to locals already gone.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
            finished = true;
            error = j->error();
            errorText = j->errorString();
            if (error == QKeychain::NoError && onDone) onDone(j);
            loop.quit();
        });
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        job->start();
        // A job may finish inside start(), and a quit() before exec() has no effect, so the loop
        // would then turn for the full 30 seconds. User input is held back so that no click or key
        // starts other work in mid-call.
        if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (finished) {
            job->deleteLater();
        } else {
            // It answers some time later and goes then.
            job->setAutoDelete(true);
            errorText = QStringLiteral("no answer");
        }
        switch (error) {
        // A missing entry or a refusal comes from a keychain that works, so the store stays in
        // use.
        case QKeychain::NoError:
        case QKeychain::EntryNotFound:
        case QKeychain::AccessDeniedByUser: break;
        default: available_ = false; QelLog(QStringLiteral("Keychain unavailable: ") + EscapeControls(errorText));
        }
        return error;
    }

    bool available_ = true;
};

} // namespace

TSlot<ISecretStore>& SecretStoreSlot()
{
    // Made before the slot that points to it, so it is destroyed after it.
    static TKeychainStore keychain;
    static TSlot<ISecretStore> slot("common", "SecretStore", &keychain);
    return slot;
}

ISecretStore& SecretStore() { return *SecretStoreSlot().Get(); }

QString SecretKey(const QString& file, const QString& section, const QString& key)
{
    // "/a/q.ini", "Login" and "pw" give "/a/q.ini[Login]pw".
    return file + QLatin1Char('[') + section + QLatin1Char(']') + key;
}

std::optional<QString> TMemorySecretStore::Read(const QString& key)
{
    // contains() tells an empty secret that was kept, which is returned, from a missing one.
    if (!available || !values_.contains(key)) return std::nullopt;
    return values_.value(key);
}

bool TMemorySecretStore::Write(const QString& key, const QString& secret)
{
    if (!available) return false;
    values_.insert(key, secret);
    return true;
}

bool TMemorySecretStore::Remove(const QString& key)
{
    values_.remove(key);
    return true;
}
