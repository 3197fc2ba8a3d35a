/*
 * Reads a public key from its base64 text and checks detached signatures with OpenSSL. A key that
 * could not be read stays empty and keeps the reason, and Verify hands that reason on, so a caller
 * can go straight from the setting to the check. OpenSSL's per-thread error queue is emptied after
 * use, which keeps old errors from surfacing in unrelated calls.
 */
#include "shell/startup/UpdateKey.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/WenloIni.h"

struct TUpdateKey::TKey {
    EVP_PKEY* pkey = nullptr;
    ~TKey() { EVP_PKEY_free(pkey); }
};

// Defaulted here and not in the header, because unique_ptr needs the complete TKey to delete it.
TUpdateKey::TUpdateKey() = default;
TUpdateKey::~TUpdateKey() = default;
TUpdateKey::TUpdateKey(TUpdateKey&&) noexcept = default;
TUpdateKey& TUpdateKey::operator=(TUpdateKey&&) noexcept = default;

TUpdateKey TUpdateKey::FromSetting(const QString& base64Der)
{
    TUpdateKey k;
    // Line breaks and blanks inside the pasted text are dropped before the strict decoding, which
    // refuses them.
    const QByteArray text = base64Der.simplified().remove(QLatin1Char(' ')).toLatin1();
    if (text.isEmpty()) {
        k.problem_ = QStringLiteral("no update key");
        return k;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray der = decoded ? *decoded : QByteArray();
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    EVP_PKEY* pkey = der.isEmpty() ? nullptr : d2i_PUBKEY(nullptr, &p, long(der.size()));
    ERR_clear_error();
    // d2i_PUBKEY moves p past what it read, so bytes left over after the key make the setting
    // unreadable too.
    if (!pkey || p != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        EVP_PKEY_free(pkey);
        k.problem_ = QStringLiteral("update key unreadable");
        return k;
    }
    k.key_ = std::make_unique<TKey>();
    k.key_->pkey = pkey;
    return k;
}

TUpdateKey TUpdateKey::FromSettings(const TWenloIni& globals)
{
    return FromSetting(globals.ReadString(QStringLiteral("Params"), QStringLiteral("UpdateKey"), QString()));
}

bool TUpdateKey::Verify(const QByteArray& data, const QByteArray& signature, QString* why) const
{
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    // A default-made key has no problem text, hence the fallback.
    if (!key_) return fail(problem_.isEmpty() ? QStringLiteral("no update key") : problem_);
    if (signature.isEmpty()) return fail(QStringLiteral("empty signature"));
    const int type = EVP_PKEY_get_base_id(key_->pkey);
    // The Edwards schemes hash on their own; the others sign a SHA-256 digest.
    const EVP_MD* md = (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Both calls return 1 on success; 0 and negative results count alike as failure.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key_->pkey) == 1
              && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                  size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                                  size_t(data.size()))
                     == 1;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    return ok ? true : fail(QStringLiteral("signature does not verify"));
}
