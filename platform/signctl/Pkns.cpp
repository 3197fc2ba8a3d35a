/*
 * Offers PKCS#12 and certificate reading, MD5 and RSA signing through plain pointers, lengths and
 * return codes. Buffers handed out come from NewBuffer, which puts a small head before the data;
 * CR_FreeMem steps back to that head, so plain free must not be used on them. CR_ParseP12File
 * gives the key as DER, and CR_RsaSign takes such DER back in. No state is kept between calls
 * apart from OpenSSL's own.
 */
#include "platform/signctl/Pkns.h"

#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/md5.h>
#include <openssl/rsa.h>
#include <string>
#include <vector>
#include "platform/signctl/SignCore.h"

namespace pkns {

namespace {

using namespace signctl::core;

// Each buffer carries its size in front, so CR_FreeMem can wipe it whole.
struct alignas(16) BufferHead {
    // Length of the data alone, without this head; CR_FreeMem wipes that many bytes.
    std::size_t Size;
    // Holds kMark while the buffer is in use; CR_FreeMem frees only when it finds it.
    uint64_t Mark;
};
constexpr uint64_t kMark = 0x504B4E53'42554631ull;

// The caller gets the address just after the head, which alignas(16) keeps a multiple of 16 bytes
// long. Null means that memory ran out, since an empty input still gets a real buffer.
uint8_t* NewBuffer(const uint8_t* bytes, std::size_t len)
{
    auto* head = static_cast<BufferHead*>(std::malloc(sizeof(BufferHead) + (len ? len : 1)));
    if (!head) return nullptr;
    head->Size = len;
    head->Mark = kMark;
    auto* data = reinterpret_cast<uint8_t*>(head + 1);
    if (len) std::memcpy(data, bytes, len);
    return data;
}

uint8_t* NewBuffer(const std::vector<uint8_t>& bytes) { return NewBuffer(bytes.data(), bytes.size()); }

struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// Cuts the text to fit and writes no terminator itself, so the field must be zeroed beforehand.
// "20250131080000" in an 8-unit field leaves "20250131"; a terminated field of 68 takes at most 67
// units.
void PutText(char16_t* field, std::size_t units, const std::u16string& text, bool terminated)
{
    const std::size_t room = terminated ? units - 1 : units;
    const std::size_t n = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
}

} // namespace

int CR_ParseP12File(const char16_t* pin, const uint8_t* p12, int p12Len, uint8_t** cert, int* certLen,
                    uint8_t** privateKey, int* privateKeyLen, uint8_t** certChain, int* certChainLen, uint8_t** crlSeq,
                    int* crlSeqLen)
{
    if (!pin || !p12 || p12Len <= 0 || !cert || !certLen || !privateKey || !privateKeyLen || !certChain || !certChainLen
        || !crlSeq || !crlSeqLen)
        return CR_ERR_PARAM;
    *cert = *privateKey = *certChain = *crlSeq = nullptr;
    *certLen = *privateKeyLen = *certChainLen = *crlSeqLen = 0;

    std::string pass = Utf16ToUtf8(pin);
    Pfx pfx;
    const PfxResult r = ParsePfx(p12, std::size_t(p12Len), pass, pfx);
    Cleanse(pass);
    // Only a wrong PIN is told apart; a missing key, a missing certificate and a bad format all
    // become CR_ERR_PKCS12.
    if (r == PfxResult::BadPin) return CR_ERR_PIN;
    if (r != PfxResult::Ok) return CR_ERR_PKCS12;

    const std::vector<uint8_t> certDer = CertDer(pfx.Cert.get());
    std::vector<uint8_t> chainDer;
    // A file without further certificates can leave Chain null, so it is tested before its size is
    // asked.
    for (int i = 0; pfx.Chain && i < sk_X509_num(pfx.Chain.get()); ++i) {
        const std::vector<uint8_t> one = CertDer(sk_X509_value(pfx.Chain.get(), i));
        chainDer.insert(chainDer.end(), one.begin(), one.end());
    }
    unsigned char* keyDer = nullptr;
    // Given a null pointer, OpenSSL allocates the output itself; it holds the bare key and has to
    // be wiped when freed.
    const int keyLen = i2d_PrivateKey(pfx.Key.get(), &keyDer);
    ERR_clear_error();
    if (certDer.empty() || keyLen <= 0) {
        if (keyDer) OPENSSL_clear_free(keyDer, std::size_t(keyLen > 0 ? keyLen : 0));
        return CR_ERR_PKCS12;
    }
    *cert = NewBuffer(certDer);
    *privateKey = NewBuffer(keyDer, std::size_t(keyLen));
    // Wiped and freed before the allocation check, so the plain key does not stay behind when a
    // copy failed.
    OPENSSL_clear_free(keyDer, std::size_t(keyLen));
    if (!chainDer.empty()) *certChain = NewBuffer(chainDer);
    // All or nothing: if one copy failed, the others are released and the pointers go back to
    // null. The lengths are still 0, as they are set only after this point.
    if (!*cert || !*privateKey || (!chainDer.empty() && !*certChain)) {
        CR_FreeMem(*cert);
        CR_FreeMem(*privateKey);
        CR_FreeMem(*certChain);
        *cert = *privateKey = *certChain = nullptr;
        return CR_ERR_MEMORY;
    }
    *certLen = int(certDer.size());
    *privateKeyLen = keyLen;
    *certChainLen = int(chainDer.size());
    return CR_OK;
}

int CR_ParseCert(const uint8_t* cert, int certLen, CR_CERT_INFO* info)
{
    if (!cert || certLen <= 0 || !info) return CR_ERR_PARAM;
    // Clears the whole record first: the reserved parts, the serial's unused tail and the identity
    // number's terminator rely on it.
    std::memset(info, 0, sizeof *info);
    X509Ptr x = CertFromDer(std::vector<uint8_t>(cert, cert + certLen));
    if (!x) return CR_ERR_DECODE;

    const std::vector<uint8_t> serial = SerialBytes(x.get());
    // A serial of 3 bytes fills places 0 to 2; one longer than 32 keeps its first 32 bytes.
    std::memcpy(info->SerialNumber, serial.data(), serial.size() < 32 ? serial.size() : 32);
    PutText(info->NotBefore, 8, Utf8ToUtf16(NotBefore(x.get())), false);
    PutText(info->NotAfter, 8, Utf8ToUtf16(NotAfter(x.get())), false);
    PutText(info->SubjectIdNo, 68, Utf8ToUtf16(SubjectEntry(x.get(), NID_serialNumber)), true);
    return CR_OK;
}

int CR_MD5(const void* data, int len, uint8_t digest[16])
{
    // Null data is accepted when len is 0, which gives the digest of no bytes.
    if ((!data && len > 0) || len < 0 || !digest) return CR_ERR_PARAM;
    unsigned int n = 0;
    if (EVP_Digest(data, std::size_t(len), digest, &n, EVP_md5(), nullptr) != 1 || n != 16) {
        ERR_clear_error();
        return CR_ERR_SIGN;
    }
    return CR_OK;
}

int CR_RsaSign(const uint8_t* privateKey, int privateKeyLen, const uint8_t* digest, int digestLen, uint8_t** signature,
               int* signatureLen)
{
    if (!privateKey || privateKeyLen <= 0 || !digest || digestLen != 16 || !signature || !signatureLen)
        return CR_ERR_PARAM;
    *signature = nullptr;
    *signatureLen = 0;
    // Needed here too, because a caller may sign with a stored key without having opened a PKCS#12
    // file first.
    EnsureProviders();
    const unsigned char* p = privateKey;
    PKeyPtr key(d2i_AutoPrivateKey(nullptr, &p, long(privateKeyLen)));
    if (!key) {
        ERR_clear_error();
        return CR_ERR_PKCS8;
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return CR_ERR_SIGN;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    std::size_t len = 0;
    // Naming MD5 makes OpenSSL wrap the digest in its DigestInfo before padding; without it the 16
    // bare bytes would be signed. The last call, with no output buffer, only asks for the size.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_md5()) != 1
        || EVP_PKEY_sign(ctx.get(), nullptr, &len, digest, 16) != 1) {
        ERR_clear_error();
        return CR_ERR_SIGN;
    }
    std::vector<uint8_t> sig(len);
    if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, digest, 16) != 1) {
        ERR_clear_error();
        return CR_ERR_SIGN;
    }
    // The size from the first call is an upper bound; the second call sets len to what it wrote.
    sig.resize(len);
    *signature = NewBuffer(sig);
    if (!*signature) return CR_ERR_MEMORY;
    *signatureLen = int(sig.size());
    return CR_OK;
}

void CR_FreeMem(void* buffer)
{
    if (!buffer) return;
    BufferHead* head = static_cast<BufferHead*>(buffer) - 1;
    // Not one of ours: leaving it is safer than freeing what we did not allocate.
    if (head->Mark != kMark) return;
    OPENSSL_cleanse(buffer, head->Size);
    head->Mark = 0;
    std::free(head);
}

} // namespace pkns
