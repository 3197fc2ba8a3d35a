/*
 * Holds the OpenSSL and text work that the signing classes and pkns share. A PFX goes from LoadPfx
 * through ReadFile to ParsePfx, which fills a Pfx with key, certificate and chain; SignPkcs7 takes
 * that Pfx, SignSha256 its key alone. The other functions turn certificates, times and bytes into
 * plain values or text. Apart from the PFX steps, failure shows as an empty or null result or as
 * false, and OpenSSL's own error details are dropped.
 */
#include "platform/signctl/SignCore.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

namespace signctl::core {

namespace {

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct P12Free {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// Call sites report their own codes; OpenSSL's queue must not leak into the
// next user of the library in this process (the HTTP client reads it too).
struct ErrGuard {
    ~ErrGuard() { ERR_clear_error(); }
};

// U+20AC falls in the third case and becomes E2 82 AC: the top 4 bits, then two groups of 6.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string Utf16ToUtf8(const char16_t* p, std::size_t n)
{
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and
            // the second unit is skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string TimeText(const ASN1_TIME* t)
{
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return std::string();
    // The eight hours are added to the UTC seconds and gmtime_r splits the sum, so the host's time
    // zone plays no part. 20:00:00 UTC on 31 December 2024 gives "20250101040000".
    const time_t utc8 = timegm(&tm) + 8 * 3600;
    std::tm local{};
    gmtime_r(&utc8, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

} // namespace

void EnsureProviders()
{
    // Loading one provider by hand stops the default from loading by itself,
    // so both go in; without the legacy module only old PFX files fail to
    // open. They go again at exit, before OpenSSL's own clean-up.
    struct Providers {
        Providers() : Default(OSSL_PROVIDER_load(nullptr, "default")), Legacy(OSSL_PROVIDER_load(nullptr, "legacy"))
        {
            ERR_clear_error();
        }
        ~Providers()
        {
            if (Legacy) OSSL_PROVIDER_unload(Legacy);
            if (Default) OSSL_PROVIDER_unload(Default);
        }
        OSSL_PROVIDER* Default;
        OSSL_PROVIDER* Legacy;
    };
    // Built by the first call, even if several threads arrive together; later calls do nothing
    // more.
    static Providers providers;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, bool& exists)
{
    out.clear();
    std::ifstream f(path, std::ios::binary);
    // Says whether the file could be opened, so one that is there but may not be read also counts
    // as missing, and LoadPfx reports NoFile.
    exists = bool(f);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    // tellg gives -1 on failure. The limit is tested before the resize, so an oversized file costs
    // no memory.
    if (size < 0 || std::size_t(size) > kMaxPfxBytes) return false;
    f.seekg(0);
    out.resize(std::size_t(size));
    // An empty file is read successfully; ParsePfx then refuses its zero length as BadFormat.
    if (size > 0 && !f.read(reinterpret_cast<char*>(out.data()), size)) return false;
    return true;
}

PfxResult ParsePfx(const uint8_t* data, std::size_t len, const std::string& pinUtf8, Pfx& out)
{
    ErrGuard guard;
    EnsureProviders();
    if (!data || len == 0 || len > kMaxPfxBytes) return PfxResult::BadFormat;
    const unsigned char* p = data;
    std::unique_ptr<PKCS12, P12Free> p12(d2i_PKCS12(nullptr, &p, long(len)));
    if (!p12) return PfxResult::BadFormat;
    // An empty PIN may stand for "no password" as well as for "".
    const char* pass = pinUtf8.c_str();
    // Checking the MAC apart from the parse is what tells a wrong PIN from a damaged file. A file
    // without a MAC skips this, and a PIN that fails then comes out of PKCS12_parse as BadFormat.
    if (PKCS12_mac_present(p12.get())) {
        bool ok = PKCS12_verify_mac(p12.get(), pass, -1) == 1;
        if (!ok && pinUtf8.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1) {
            ok = true;
            // The parse below must get the same form of empty password that passed here.
            pass = nullptr;
        }
        if (!ok) return PfxResult::BadPin;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(p12.get(), pass, &key, &cert, &chain) != 1) return PfxResult::BadFormat;
    // Ownership passes to out before the checks, so an incomplete set is still freed with it.
    // After NoKey or NoCert, out may therefore be partly filled.
    out.Key.reset(key);
    out.Cert.reset(cert);
    out.Chain.reset(chain);
    if (!out.Key) return PfxResult::NoKey;
    if (!out.Cert) return PfxResult::NoCert;
    return PfxResult::Ok;
}

PfxResult LoadPfx(const std::string& path, const std::string& pinUtf8, Pfx& out)
{
    std::vector<uint8_t> bytes;
    bool exists = false;
    if (!ReadFile(path, bytes, exists)) return exists ? PfxResult::BadFormat : PfxResult::NoFile;
    return ParsePfx(bytes.data(), bytes.size(), pinUtf8, out);
}

std::vector<uint8_t> SignPkcs7(const Pfx& pfx, const std::string& data)
{
    ErrGuard guard;
    std::vector<uint8_t> out;
    if (!pfx.Key || !pfx.Cert) return out;
    // The BIO reads data in place without copying, so data has to outlive it.
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(data.data(), int(data.size())));
    if (!in) return out;
    // PKCS7_BINARY signs the bytes as they are; without it line ends would be converted and the
    // signed content would differ from the text. With no detached flag the content goes inside.
    PKCS7Ptr p7(PKCS7_sign(pfx.Cert.get(), pfx.Key.get(), pfx.Chain.get(), in.get(), PKCS7_BINARY));
    if (!p7) return out;
    unsigned char* der = nullptr;
    const int n = i2d_PKCS7(p7.get(), &der);
    if (n > 0) out.assign(der, der + n);
    OPENSSL_free(der);
    return out;
}

// Signs in two passes, the first only for the size. That size is a maximum: an ECDSA signature can
// come out shorter, so the buffer is cut to the written length after the second pass.
std::vector<uint8_t> SignSha256(EVP_PKEY* key, const std::string& data)
{
    ErrGuard guard;
    std::vector<uint8_t> out;
    if (!key) return out;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    std::size_t len = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &len, bytes, data.size()) != 1)
        return out;
    out.resize(len);
    if (EVP_DigestSign(ctx.get(), out.data(), &len, bytes, data.size()) != 1) {
        out.clear();
        return out;
    }
    out.resize(len);
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text.data(), text.size()); }

std::string Utf16ToUtf8(const char16_t* text)
{
    if (!text) return std::string();
    std::size_t n = 0;
    while (text[n]) ++n;
    return Utf16ToUtf8(text, n);
}

// The lead byte gives its own bits and the number of bytes to follow. E2 82 AC starts with 2,
// grows to 0x82, then to 0x20AC.
std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = s[i];
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            // The byte that breaks the sequence is not consumed but read again as a new start: C3
            // 41 gives U+FFFD and then "A".
            if (i >= n || (s[i] & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (s[i] & 0x3F);
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            // 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

std::string Base64(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty()) return std::string();
    // Four characters for each group of three bytes begun: 4 bytes need 8. EVP_EncodeBlock also
    // writes a zero after them, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
    out.resize(std::size_t(n < 0 ? 0 : n));
    return out;
}

bool FromBase64(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        // Blanks and line ends are dropped, so Base64 broken into lines decodes as well.
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '/' || c == '=';
        if (!ok) return false;
        clean += c;
    }
    if (clean.empty() || clean.size() % 4 != 0) return false;
    out.resize(clean.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
    if (n < 0) {
        out.clear();
        return false;
    }
    // EVP_DecodeBlock counts padding as zero bytes. "QQ==" gives n = 3, and taking off two leaves
    // the single byte 0x41.
    std::size_t pad = 0;
    if (clean.back() == '=') ++pad;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(std::size_t(n) - pad);
    return true;
}

std::string HexUpper(const uint8_t* bytes, std::size_t len)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

std::vector<uint8_t> CertDer(X509* cert)
{
    std::vector<uint8_t> out;
    unsigned char* der = nullptr;
    const int n = cert ? i2d_X509(cert, &der) : 0;
    if (n > 0) out.assign(der, der + n);
    OPENSSL_free(der);
    return out;
}

X509Ptr CertFromDer(const std::vector<uint8_t>& der)
{
    ErrGuard guard;
    const unsigned char* p = der.data();
    // d2i_X509 advances p, not the vector. Empty input and undecodable bytes both give null.
    return X509Ptr(der.empty() ? nullptr : d2i_X509(nullptr, &p, long(der.size())));
}

// Goes through a BIGNUM to get the bare magnitude: the leading zero that DER puts before a high
// bit is gone, so 00 8F 01 becomes 8F 01.
std::vector<uint8_t> SerialBytes(X509* cert)
{
    ErrGuard guard;
    std::vector<uint8_t> out;
    const ASN1_INTEGER* serial = cert ? X509_get0_serialNumber(cert) : nullptr;
    BIGNUM* bn = serial ? ASN1_INTEGER_to_BN(serial, nullptr) : nullptr;
    if (!bn) return out;
    out.resize(std::size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    // Zero has no bytes as a BIGNUM; one zero byte makes it print as "00" and keeps it apart from
    // the empty failure result.
    if (out.empty()) out.push_back(0);
    return out;
}

std::string SubjectEntry(X509* cert, int nid)
{
    X509_NAME* name = cert ? X509_get_subject_name(cert) : nullptr;
    // The search starts at -1, before the first entry, so a repeated attribute gives its first
    // value.
    const int idx = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
    if (idx < 0) return std::string();
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
    unsigned char* utf8 = nullptr;
    // Converts whichever string type the certificate used; a negative length on failure becomes an
    // empty text.
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    std::string out = n > 0 ? std::string(reinterpret_cast<char*>(utf8), std::size_t(n)) : std::string();
    OPENSSL_free(utf8);
    ERR_clear_error();
    return out;
}

std::string NotBefore(X509* cert) { return cert ? TimeText(X509_get0_notBefore(cert)) : std::string(); }
std::string NotAfter(X509* cert) { return cert ? TimeText(X509_get0_notAfter(cert)) : std::string(); }

void Cleanse(std::string& s)
{
    // Wipes before clear, because afterwards the size would be 0 and the old bytes would stay in
    // the buffer. OPENSSL_cleanse is used as the compiler may drop a plain memset.
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

} // namespace signctl::core
