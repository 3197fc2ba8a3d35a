// Payload cipher: triple DES in ECB mode over OpenSSL, padding done here so
// that its loose reading on the way in stays exactly as the peers expect.
#include <cstring>
#include <openssl/evp.h>

#include "bus/VYNInternal.h"

using namespace vynproto;

void Des3Cipher::CtxFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

Des3Cipher::Des3Cipher() : enc_(EVP_CIPHER_CTX_new()), dec_(EVP_CIPHER_CTX_new())
{
    const uint8_t zero[kBusKeySize] = {};
    SetDes3Key(zero);
}

Des3Cipher::~Des3Cipher() = default;

void Des3Cipher::SetDes3Key(const uint8_t key[kBusKeySize])
{
    // A context that cannot take the key is dropped: both calls then refuse.
    if (enc_
        && (EVP_EncryptInit_ex(enc_.get(), EVP_des_ede3_ecb(), nullptr, key, nullptr) != 1
            || EVP_CIPHER_CTX_set_padding(enc_.get(), 0) != 1))
        enc_.reset();
    if (dec_
        && (EVP_DecryptInit_ex(dec_.get(), EVP_des_ede3_ecb(), nullptr, key, nullptr) != 1
            || EVP_CIPHER_CTX_set_padding(dec_.get(), 0) != 1))
        dec_.reset();
}

int Des3Cipher::Des3BufEncrypt(uint8_t* in, uint8_t* out, uint32_t len)
{
    const uint32_t pad = kDesBlock - len % kDesBlock; // 1..8: a whole block when aligned
    memset(in + len, int(pad), pad);
    const uint32_t total = len + pad;
    int written = 0;
    if (!enc_ || EVP_EncryptUpdate(enc_.get(), out, &written, in, int(total)) != 1 || uint32_t(written) != total)
        return kErrCipher;
    return int(total);
}

int Des3Cipher::Des3Seal(const uint8_t* in, uint8_t* out, uint32_t len)
{
    const uint32_t whole = len - len % kDesBlock;
    const uint32_t pad = kDesBlock - len % kDesBlock; // 1..8: a whole block when aligned
    uint8_t last[kDesBlock];
    memcpy(last, in + whole, len - whole);
    memset(last + (len - whole), int(pad), pad);
    int written = 0, tail = 0;
    if (!enc_) return kErrCipher;
    if (whole && (EVP_EncryptUpdate(enc_.get(), out, &written, in, int(whole)) != 1 || uint32_t(written) != whole))
        return kErrCipher;
    if (EVP_EncryptUpdate(enc_.get(), out + whole, &tail, last, int(kDesBlock)) != 1 || tail != int(kDesBlock))
        return kErrCipher;
    return int(whole + kDesBlock);
}

int Des3Cipher::Des3BufDecrypt(const uint8_t* in, uint8_t* out, uint32_t len, bool* paddingOk)
{
    if (paddingOk) *paddingOk = false;
    if (len == 0 || len % kDesBlock != 0) return kBadLength;
    int written = 0;
    if (!dec_ || EVP_DecryptUpdate(dec_.get(), out, &written, in, int(len)) != 1 || uint32_t(written) != len)
        return kErrCipher;
    const uint8_t last = out[len - 1];
    if (last < 1 || last > kDesBlock) return int(len);
    if (paddingOk) {
        bool ok = true;
        for (uint32_t i = len - last; i < len; ++i) ok = ok && out[i] == last;
        *paddingOk = ok;
    }
    return int(len - last);
}
