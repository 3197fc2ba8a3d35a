#pragma once
// The second broker's signing object: one selected PFX certificate, its
// details and PKCS#7 signatures made with it. Texts cross as UTF-16. After
// every call getErrorCode says how it went (0 = success) and
// getErrorMessage says it in words. Nothing throws. The key stays in the
// object until another certificate is selected or the object goes.
#include <memory>
#include <string>

namespace signctl {

class DWQCapi {
public:
    static constexpr int kOk = 0;
    static constexpr int kErrParam = 1001;
    static constexpr int kErrNoFile = 1002;
    static constexpr int kErrFormat = 1003;
    static constexpr int kErrPassword = 1004;
    static constexpr int kErrNoKey = 1005;
    static constexpr int kErrNotSelected = 1006;
    static constexpr int kErrSign = 1007;

    DWQCapi();
    ~DWQCapi();
    DWQCapi(const DWQCapi&) = delete;
    DWQCapi& operator=(const DWQCapi&) = delete;

    // Opens the PFX file with the PIN and keeps its certificate and key for
    // the calls below; userId and certName name the user and are not checked.
    // Returns the code.
    int selectUser2(const std::u16string& userId, const std::u16string& certName, const std::u16string& pfxFile,
                    const std::u16string& pin);
    int getErrorCode() const { return error_; }
    std::u16string getErrorMessage() const;
    // The subject's common name.
    std::u16string getCertCN();
    // Upper-case hexadecimal, two digits a byte.
    std::u16string getCertSerial();
    // "YYYYMMDDhhmmss" in UTC+8.
    std::u16string getCertNotBefore();
    std::u16string getCertNotAfter();
    // PKCS#7 signed data of the text's UTF-8 bytes (SHA-256, content and
    // signer's certificate inside) as Base64 in lines of 64 characters.
    // flags: 0.
    std::u16string signPkcs7(const std::u16string& data, int flags);

private:
    struct Selected;
    std::u16string Field(int which);

    std::unique_ptr<Selected> selected_;
    int error_ = kOk;
};

} // namespace signctl
