/*
 * Signs texts with a PFX file and reads certificates handed in as Base64. No key or certificate is
 * kept between calls: each signing call opens the file again, and its Pfx goes when the call
 * returns. Only the last code and the last pure signature stay in the object. The certificate
 * getters share CertField, and the failing calls that return text go through Fail.
 */
#include "platform/signctl/FSCAPICtl.h"

#include <openssl/err.h>
#include "platform/signctl/SignCore.h"

namespace signctl {

namespace {

using namespace core;

// Unlike the mapping in DWQCapi.cpp, a missing certificate has its own code here, apart from a bad
// format.
int PfxCode(PfxResult r)
{
    switch (r) {
    case PfxResult::Ok: return FSCAPICtl::kOk;
    case PfxResult::NoFile: return FSCAPICtl::kErrNoFile;
    case PfxResult::BadFormat: return FSCAPICtl::kErrCertFormat;
    case PfxResult::BadPin: return FSCAPICtl::kErrPassword;
    case PfxResult::NoKey: return FSCAPICtl::kErrNoKey;
    case PfxResult::NoCert: return FSCAPICtl::kErrNoCert;
    }
    return FSCAPICtl::kErrGeneral;
}

// Opens the file with the PIN; the PIN's bytes do not outlive the call.
int OpenPfx(const std::u16string& file, const std::u16string& pin, Pfx& pfx)
{
    std::string pass = Utf16ToUtf8(pin);
    const PfxResult r = LoadPfx(Utf16ToUtf8(file), pass, pfx);
    Cleanse(pass);
    return PfxCode(r);
}

std::u16string Text(const std::string& ascii) { return Utf8ToUtf16(ascii); }

enum Field { kSubject, kSerial, kNotBefore, kNotAfter };

} // namespace

// Sets the code and gives the empty text in one step, so a caller can write "return Fail(code)"
// and not forget either half.
std::u16string FSCAPICtl::Fail(int code)
{
    error_ = code;
    return std::u16string();
}

std::u16string FSCAPICtl::FSCAPI_PFXSign(const std::u16string& pfxFile, const std::u16string& pin,
                                         const std::u16string& data, int dataKind, int flags)
{
    // The arguments are checked before the file is touched, so a wrong flag is reported even when
    // the file is missing too.
    if (dataKind != kDataUtf8 || flags != 0) return Fail(kErrParam);
    Pfx pfx;
    if (const int code = OpenPfx(pfxFile, pin, pfx); code != kOk) return Fail(code);
    const std::vector<uint8_t> der = SignPkcs7(pfx, Utf16ToUtf8(data));
    if (der.empty()) return Fail(kErrGeneral);
    error_ = kOk;
    return Text(Base64(der));
}

std::u16string FSCAPICtl::FSXCAPIPKCS7GetUserCertificate(const std::u16string& pkcs7)
{
    std::vector<uint8_t> der;
    if (!FromBase64(Utf16ToUtf8(pkcs7), der)) return Fail(kErrBase64);
    const unsigned char* p = der.data();
    // d2i_PKCS7 moves the pointer it is given, so it gets p and der keeps its own start.
    PKCS7Ptr p7(d2i_PKCS7(nullptr, &p, long(der.size())));
    // With no certificates passed in, the signers are looked up among those inside the message.
    // The type is tested first because only signed data has signers.
    STACK_OF(X509)* signers = p7 && PKCS7_type_is_signed(p7.get()) ? PKCS7_get0_signers(p7.get(), nullptr, 0) : nullptr;
    // Cleared before the first return below, so neither outcome leaves OpenSSL errors queued.
    ERR_clear_error();
    if (!p7 || !PKCS7_type_is_signed(p7.get())) return Fail(kErrPkcs7Format);
    if (!signers || sk_X509_num(signers) < 1) {
        sk_X509_free(signers);
        return Fail(kErrNoCert);
    }
    const std::vector<uint8_t> cert = CertDer(sk_X509_value(signers, 0));
    // Only the stack itself is freed; sk_X509_pop_free here would release certificates that p7
    // frees again.
    sk_X509_free(signers); // the certificates stay the PKCS#7's
    if (cert.empty()) return Fail(kErrGeneral);
    error_ = kOk;
    return Text(Base64(cert));
}

// wanted is the one flags value the calling getter accepts; which picks the field to read.
std::u16string FSCAPICtl::CertField(const std::u16string& cert, int flags, int wanted, int which)
{
    if (flags != wanted) return Fail(kErrParam);
    std::vector<uint8_t> der;
    if (!FromBase64(Utf16ToUtf8(cert), der)) return Fail(kErrBase64);
    X509Ptr x = CertFromDer(der);
    if (!x) return Fail(kErrCertFormat);
    std::string value;
    switch (which) {
    // This is the serialNumber attribute in the subject's name, not the certificate's own number,
    // which kSerial reads.
    case kSubject: value = SubjectEntry(x.get(), NID_serialNumber); break;
    case kSerial: {
        const std::vector<uint8_t> serial = SerialBytes(x.get());
        value = HexUpper(serial.data(), serial.size());
        break;
    }
    case kNotBefore: value = NotBefore(x.get()); break;
    case kNotAfter: value = NotAfter(x.get()); break;
    }
    error_ = kOk;
    return Utf8ToUtf16(value);
}

std::u16string FSCAPICtl::FSCAPICertGetSubject(const std::u16string& cert, int flags)
{
    return CertField(cert, flags, kSubjectIdNo, kSubject);
}

std::u16string FSCAPICtl::FSXCAPICertGetSerialNumber(const std::u16string& cert, int flags)
{
    return CertField(cert, flags, 0, kSerial);
}

std::u16string FSCAPICtl::FSCAPICertGetNotBefore(const std::u16string& cert, int flags)
{
    return CertField(cert, flags, 0, kNotBefore);
}

std::u16string FSCAPICtl::FSCAPICertGetNotAfter(const std::u16string& cert, int flags)
{
    return CertField(cert, flags, 0, kNotAfter);
}

int FSCAPICtl::FSCAPI_PFXPureSign(const std::u16string& pfxFile, const std::u16string& pin, const std::u16string& data,
                                  int dataKind, int flags, int reserved)
{
    // Cleared before the argument check, so even a call refused for its arguments does not leave
    // an earlier signature to be fetched.
    signature_.clear();
    if (dataKind != kDataUtf8 || flags != kPureSignSha256 || reserved != 0) return error_ = kErrParam;
    Pfx pfx;
    if (const int code = OpenPfx(pfxFile, pin, pfx); code != kOk) return error_ = code;
    const std::vector<uint8_t> sig = SignSha256(pfx.Key.get(), Utf16ToUtf8(data));
    if (sig.empty()) return error_ = kErrGeneral;
    signature_ = Text(Base64(sig));
    return error_ = kOk;
}

} // namespace signctl
