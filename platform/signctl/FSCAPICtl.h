#pragma once
// The broker's signing control of control mode: signing with a PFX file and
// reading the certificate that a signature carries. Texts cross as UTF-16;
// certificates and signatures as Base64 text. Every call sets the code that
// GetErrorCode returns (0 when it succeeded); a call that fails returns an
// empty text. Nothing throws. One object per host form, main thread.
#include <string>

namespace signctl {

class FSCAPICtl {
public:
    // ---- Codes of GetErrorCode ---------------------------------------------
    static constexpr int kOk = 0;
    static constexpr int kErrGeneral = 5001;
    static constexpr int kErrParam = 5005;
    static constexpr int kErrBase64 = 5008;
    static constexpr int kErrNoCert = 5010;     // no certificate to take
    static constexpr int kErrCertFormat = 5040; // neither a certificate nor a PFX file
    static constexpr int kErrPkcs7Format = 5042;
    static constexpr int kErrPassword = 5071;
    static constexpr int kErrNoKey = 5204;
    static constexpr int kErrNoFile = 5902;

    // ---- Argument values ------------------------------------------------------
    // The data text is signed as its UTF-8 bytes.
    static constexpr int kDataUtf8 = 2;
    // The subject's identity number (its serialNumber attribute).
    static constexpr int kSubjectIdNo = 0x10000;
    // A PKCS#1 v1.5 signature over SHA-256 (a plain one for non-RSA keys).
    static constexpr int kPureSignSha256 = 0x10002;

    // PKCS#7 signed data (SHA-256, content and signer's certificate inside).
    // flags: 0.
    std::u16string FSCAPI_PFXSign(const std::u16string& pfxFile, const std::u16string& pin, const std::u16string& data,
                                  int dataKind, int flags);
    // The signer's certificate of a PKCS#7 text.
    std::u16string FSXCAPIPKCS7GetUserCertificate(const std::u16string& pkcs7);
    // flags: kSubjectIdNo.
    std::u16string FSCAPICertGetSubject(const std::u16string& cert, int flags);
    // Upper-case hexadecimal, two digits a byte. flags: 0.
    std::u16string FSXCAPICertGetSerialNumber(const std::u16string& cert, int flags);
    // "YYYYMMDDhhmmss" in UTC+8. flags: 0.
    std::u16string FSCAPICertGetNotBefore(const std::u16string& cert, int flags);
    std::u16string FSCAPICertGetNotAfter(const std::u16string& cert, int flags);
    // Signs data; the signature is then FSCAPIGetRtnSignature. Returns the
    // same code as GetErrorCode. flags: kPureSignSha256; reserved: 0.
    int FSCAPI_PFXPureSign(const std::u16string& pfxFile, const std::u16string& pin, const std::u16string& data,
                           int dataKind, int flags, int reserved);
    // The signature of the last successful PFXPureSign; empty after a failed one.
    std::u16string FSCAPIGetRtnSignature() const { return signature_; }
    int GetErrorCode() const { return error_; }

private:
    std::u16string Fail(int code);
    std::u16string CertField(const std::u16string& cert, int flags, int wanted, int which);

    int error_ = kOk;
    std::u16string signature_;
};

} // namespace signctl
