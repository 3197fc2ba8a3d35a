#pragma once
// The certificate library of library mode: a PKCS#12 reader that hands out
// the certificate and key as DER buffers, a certificate reader that fills a
// fixed record, MD5 and an RSA signature. Every function returns 0 or one of
// the codes below; buffers it hands out are freed with CR_FreeMem (key
// material is wiped first). Nothing throws.
#include <cstddef>
#include <cstdint>

namespace pkns {

enum : int {
    CR_OK = 0,
    CR_ERR_PARAM = 16, // a null or out-of-range argument
    CR_ERR_PIN = 17,   // the PIN does not open the file
    CR_ERR_MEMORY = 31,
    CR_ERR_DECODE = 33, // a certificate that does not decode
    CR_ERR_PKCS12 = 41, // not a PKCS#12 file, or no key or certificate in it
    CR_ERR_PKCS8 = 42,  // a private key that does not decode
    CR_ERR_SIGN = 44,
};

// The certificate record CR_ParseCert fills. Callers read it at fixed byte
// places, so the layout is part of the interface.
struct CR_CERT_INFO {
    uint8_t SerialNumber[32]; // big-endian, left-aligned, zero-filled
    uint8_t Reserved1[4000];
    char16_t NotBefore[8]; // "YYYYMMDD" (UTC+8), not terminated
    uint8_t Reserved2[24];
    char16_t NotAfter[8];
    uint8_t Reserved3[2280];
    char16_t SubjectIdNo[68]; // the subject's serialNumber, zero-terminated
};
static_assert(offsetof(CR_CERT_INFO, NotBefore) == 4032);
static_assert(offsetof(CR_CERT_INFO, NotAfter) == 4072);
static_assert(offsetof(CR_CERT_INFO, SubjectIdNo) == 6368);

// pin: zero-terminated UTF-16. Out: the certificate (DER), the private key
// (PKCS#8 DER), the other certificates of the file (DER one after the other)
// and the CRL sequence (always empty: null and 0).
int CR_ParseP12File(const char16_t* pin, const uint8_t* p12, int p12Len, uint8_t** cert, int* certLen,
                    uint8_t** privateKey, int* privateKeyLen, uint8_t** certChain, int* certChainLen, uint8_t** crlSeq,
                    int* crlSeqLen);
int CR_ParseCert(const uint8_t* cert, int certLen, CR_CERT_INFO* info);
// MD5 of len bytes at data.
int CR_MD5(const void* data, int len, uint8_t digest[16]);
// PKCS#1 v1.5 RSA signature of an MD5 digest (digestLen 16).
int CR_RsaSign(const uint8_t* privateKey, int privateKeyLen, const uint8_t* digest, int digestLen, uint8_t** signature,
               int* signatureLen);
// A buffer this library handed out; null is ignored.
void CR_FreeMem(void* buffer);

} // namespace pkns
