// Fuzz target: what the signing layers read from outside: a PKCS#12 file
// and the certificate in it (certificate library), and the Base64
// certificate and PKCS#7 texts of the broker's signing control.
//
// Input: one mode byte (0 PKCS#12 file with the PIN "fuzz", 1 DER
// certificate, 2 certificate text, 3 PKCS#7 text), then the bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/signctl/FSCAPICtl.h"
#include "platform/signctl/Pkns.h"

namespace {

void ReadCert(const uint8_t* der, int len)
{
    auto info = std::make_unique<pkns::CR_CERT_INFO>();
    if (pkns::CR_ParseCert(der, len, info.get()) != pkns::CR_OK) return;
    // The identity number always ends within its field.
    bool ended = false;
    for (char16_t c : info->SubjectIdNo) ended = ended || c == 0;
    if (!ended) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t* body = data + 1;
    const int len = int(size - 1);
    switch (data[0] % 4) {
    case 0: {
        uint8_t *cert = nullptr, *key = nullptr, *chain = nullptr, *crl = nullptr;
        int certLen = 0, keyLen = 0, chainLen = 0, crlLen = 0;
        const int r =
            pkns::CR_ParseP12File(u"fuzz", body, len, &cert, &certLen, &key, &keyLen, &chain, &chainLen, &crl, &crlLen);
        if (r == pkns::CR_OK) {
            if (!cert || certLen <= 0 || !key || keyLen <= 0) __builtin_trap();
            ReadCert(cert, certLen);
            uint8_t digest[16] = {};
            uint8_t* sig = nullptr;
            int sigLen = 0;
            if (pkns::CR_RsaSign(key, keyLen, digest, 16, &sig, &sigLen) == pkns::CR_OK && (!sig || sigLen <= 0))
                __builtin_trap();
            pkns::CR_FreeMem(sig);
        } else if (cert || key || chain || crl) {
            __builtin_trap();
        }
        pkns::CR_FreeMem(cert);
        pkns::CR_FreeMem(key);
        pkns::CR_FreeMem(chain);
        pkns::CR_FreeMem(crl);
        break;
    }
    case 1: ReadCert(body, len); break;
    case 2:
    case 3: {
        std::u16string text(reinterpret_cast<const char*>(body), reinterpret_cast<const char*>(body) + len);
        signctl::FSCAPICtl ctl;
        if (data[0] % 4 == 3) text = ctl.FSXCAPIPKCS7GetUserCertificate(text);
        ctl.FSCAPICertGetSubject(text, signctl::FSCAPICtl::kSubjectIdNo);
        ctl.FSXCAPICertGetSerialNumber(text, 0);
        ctl.FSCAPICertGetNotBefore(text, 0);
        ctl.FSCAPICertGetNotAfter(text, 0);
        break;
    }
    }
    return 0;
}
