#pragma once
// Where the program keeps what a person asked it to remember and nobody may
// read: the system keychain. Settings files never hold a secret; without a
// keychain a secret is simply not remembered. Main thread: the keychain
// answers through the event loop, which runs while a call waits.
#include <QHash>
#include <QString>
#include <optional>
#include "common/Registration.h"

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // The secret kept under the key; nullopt when there is none or the
    // keychain cannot be reached.
    virtual std::optional<QString> Read(const QString& key) = 0;
    // False when no keychain took it.
    virtual bool Write(const QString& key, const QString& secret) = 0;
    // True when nothing is kept under the key afterwards.
    virtual bool Remove(const QString& key) = 0;
    // False once the keychain has proved unreachable.
    virtual bool Available() = 0;
};

// The registered store; the system keychain unless a test registered its own.
ISecretStore& SecretStore();
// Holds the system keychain while nothing is registered.
TSlot<ISecretStore>& SecretStoreSlot();

// The key of a secret that belongs to a settings entry: the file's full
// path, the section and the key, so two program folders never share one.
QString SecretKey(const QString& file, const QString& section, const QString& key);

// Kept in memory for the life of the process; for tests.
class TMemorySecretStore : public ISecretStore {
public:
    std::optional<QString> Read(const QString& key) override;
    bool Write(const QString& key, const QString& secret) override;
    bool Remove(const QString& key) override;
    bool Available() override { return available; }
    // Off: behaves as a machine without a keychain.
    bool available = true;
    int size() const { return int(values_.size()); }

private:
    QHash<QString, QString> values_;
};
