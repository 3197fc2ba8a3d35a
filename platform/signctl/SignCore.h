#pragma once
// What the three signing layers share: the PKCS#12 reader (with the legacy
// algorithms of old PFX files), PKCS#7 and plain signatures, and the small
// text conversions between the UTF-16 texts of the callers and OpenSSL.
// Internal to platform/signctl; nothing here throws.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace signctl::core {

struct PKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct PKCS7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using PKCS7Ptr = std::unique_ptr<PKCS7, PKCS7Free>;

// A PKCS#12 file is a few kilobytes; anything far bigger is not one.
constexpr std::size_t kMaxPfxBytes = 1 << 20;

// The default and legacy providers, once per process: old PFX files are
// protected with RC2 and triple DES, which OpenSSL 3 keeps in the legacy one.
void EnsureProviders();

enum class PfxResult {
    Ok,
    NoFile,    // missing or unreadable
    BadFormat, // not a PKCS#12 file, or one we cannot open
    BadPin,    // the integrity check fails with this PIN
    NoKey,     // no private key inside
    NoCert,    // no certificate inside
};

struct Pfx {
    PKeyPtr Key;
    X509Ptr Cert;
    X509StackPtr Chain; // may be null
};

// Reads a whole file of at most kMaxPfxBytes.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, bool& exists);
PfxResult ParsePfx(const uint8_t* data, std::size_t len, const std::string& pinUtf8, Pfx& out);
PfxResult LoadPfx(const std::string& path, const std::string& pinUtf8, Pfx& out);

// PKCS#7 signed data that carries the content and the signer's certificate;
// SHA-256. Empty on failure.
std::vector<uint8_t> SignPkcs7(const Pfx& pfx, const std::string& data);
// A PKCS#1 v1.5 (RSA) or plain (other keys) signature of data over SHA-256.
std::vector<uint8_t> SignSha256(EVP_PKEY* key, const std::string& data);

// ---- Texts -----------------------------------------------------------------
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
// Also from a zero-terminated UTF-16 text.
std::string Utf16ToUtf8(const char16_t* text);
std::string Base64(const std::vector<uint8_t>& bytes);
// Blanks and line breaks are skipped; false on anything else that is not Base64.
bool FromBase64(const std::string& text, std::vector<uint8_t>& out);
std::string HexUpper(const uint8_t* bytes, std::size_t len);

// ---- Certificates ------------------------------------------------------------
std::vector<uint8_t> CertDer(X509* cert);
X509Ptr CertFromDer(const std::vector<uint8_t>& der);
// The serial number's bytes, big-endian, without sign padding.
std::vector<uint8_t> SerialBytes(X509* cert);
// One attribute of the subject; empty when it has none.
std::string SubjectEntry(X509* cert, int nid);
// The dates as "YYYYMMDDhhmmss" in UTC+8, the zone the program keeps its clock in.
std::string NotBefore(X509* cert);
std::string NotAfter(X509* cert);

// Clears and frees memory that held key material.
void Cleanse(std::string& s);

} // namespace signctl::core
