#pragma once
// The public key that component downloads are signed with: a site setting
// ([Params] UpdateKey of "QELGlobals.ini", the base64 of the key's DER form,
// as `openssl pkey -pubin -outform DER | base64 -w0` gives it). A download
// counts only when its detached signature (SHA-256 for RSA and EC keys, the
// plain scheme for Ed25519 and Ed448) verifies with this key.
#include <QByteArray>
#include <QString>
#include <memory>

class TWenloIni;

class TUpdateKey {
public:
    // An empty key: nothing verifies.
    TUpdateKey();
    ~TUpdateKey();
    TUpdateKey(TUpdateKey&&) noexcept;
    TUpdateKey& operator=(TUpdateKey&&) noexcept;

    // From the setting's text; empty when it is empty or not a public key
    // (Problem() tells which).
    static TUpdateKey FromSetting(const QString& base64Der);
    static TUpdateKey FromSettings(const TWenloIni& globals);

    bool IsEmpty() const { return !key_; }
    // Why the key is empty, for the log.
    const QString& Problem() const { return problem_; }

    // True when signature is a valid signature of data under this key; why
    // not is in *why.
    bool Verify(const QByteArray& data, const QByteArray& signature, QString* why) const;

private:
    struct TKey;
    std::unique_ptr<TKey> key_;
    QString problem_;
};
