/*
 * Keeps one opened PFX between calls and reads its certificate or signs with it. A successful
 * selectUser2 has to come first: it fills selected_, which Field and signPkcs7 test before they
 * use it. These calls leave their outcome in error_, which getErrorMessage turns into text. The
 * file, certificate and signing work is done by the SignCore functions.
 */
#include "platform/signctl/DWQCapi.h"

#include "platform/signctl/SignCore.h"

namespace signctl {

using namespace core;

struct DWQCapi::Selected {
    Pfx Cert;
};

namespace {

enum Field { kCN, kSerial, kNotBefore, kNotAfter };

struct Message {
    int Code;
    const char16_t* Text;
};
constexpr Message kMessages[] = {
    {DWQCapi::kOk, u"成功"},
    {DWQCapi::kErrParam, u"參數錯誤"},
    {DWQCapi::kErrNoFile, u"找不到憑證檔案"},
    {DWQCapi::kErrFormat, u"憑證檔案格式錯誤"},
    {DWQCapi::kErrPassword, u"憑證密碼錯誤"},
    {DWQCapi::kErrNoKey, u"憑證檔案中沒有私密金鑰"},
    {DWQCapi::kErrNotSelected, u"尚未選取憑證"},
    {DWQCapi::kErrSign, u"簽章失敗"},
};

// NoCert shares the format code, as this class has no code of its own for it.
int PfxCode(PfxResult r)
{
    switch (r) {
    case PfxResult::Ok: return DWQCapi::kOk;
    case PfxResult::NoFile: return DWQCapi::kErrNoFile;
    case PfxResult::BadPin: return DWQCapi::kErrPassword;
    case PfxResult::NoKey: return DWQCapi::kErrNoKey;
    case PfxResult::BadFormat:
    case PfxResult::NoCert: return DWQCapi::kErrFormat;
    }
    return DWQCapi::kErrFormat;
}

// Base64 in lines of 64, CR LF between them.
std::u16string Lines(const std::string& base64)
{
    std::string out;
    // 100 characters give a line of 64 and one of 36; no CR LF follows the last line.
    for (std::size_t i = 0; i < base64.size(); i += 64) {
        if (i) out += "\r\n";
        out += base64.substr(i, 64);
    }
    return Utf8ToUtf16(out);
}

} // namespace

// Defaulted here, not in the header, because unique_ptr needs the complete Selected to delete it.
DWQCapi::DWQCapi() = default;
DWQCapi::~DWQCapi() = default;

int DWQCapi::selectUser2(const std::u16string& userId, const std::u16string& certName, const std::u16string& pfxFile,
                         const std::u16string& pin)
{
    // Dropped before any check, so after a failed selection the getters report kErrNotSelected
    // instead of answering from the previous certificate.
    selected_.reset();
    if (pfxFile.empty()) return error_ = kErrParam;
    auto selected = std::make_unique<Selected>();
    std::string pass = Utf16ToUtf8(pin);
    const PfxResult r = LoadPfx(Utf16ToUtf8(pfxFile), pass, selected->Cert);
    Cleanse(pass);
    if (r != PfxResult::Ok) return error_ = PfxCode(r);
    selected_ = std::move(selected);
    return error_ = kOk;
}

std::u16string DWQCapi::getErrorMessage() const
{
    for (const Message& m : kMessages)
        if (m.Code == error_) return m.Text;
    return u"未知的錯誤";
}

// An attribute the certificate lacks gives an empty text with kOk, so only the code tells it from
// a failure.
std::u16string DWQCapi::Field(int which)
{
    if (!selected_) {
        error_ = kErrNotSelected;
        return std::u16string();
    }
    X509* cert = selected_->Cert.Cert.get();
    std::string value;
    switch (which) {
    case kCN: value = SubjectEntry(cert, NID_commonName); break;
    case kSerial: {
        const std::vector<uint8_t> serial = SerialBytes(cert);
        value = HexUpper(serial.data(), serial.size());
        break;
    }
    case kNotBefore: value = NotBefore(cert); break;
    case kNotAfter: value = NotAfter(cert); break;
    }
    error_ = kOk;
    return Utf8ToUtf16(value);
}

std::u16string DWQCapi::getCertCN() { return Field(kCN); }
std::u16string DWQCapi::getCertSerial() { return Field(kSerial); }
std::u16string DWQCapi::getCertNotBefore() { return Field(kNotBefore); }
std::u16string DWQCapi::getCertNotAfter() { return Field(kNotAfter); }

std::u16string DWQCapi::signPkcs7(const std::u16string& data, int flags)
{
    if (flags != 0) {
        error_ = kErrParam;
        return std::u16string();
    }
    if (!selected_) {
        error_ = kErrNotSelected;
        return std::u16string();
    }
    const std::vector<uint8_t> der = SignPkcs7(selected_->Cert, Utf16ToUtf8(data));
    // SignPkcs7 reports failure only as an empty result, so the cause is not known here.
    if (der.empty()) {
        error_ = kErrSign;
        return std::u16string();
    }
    error_ = kOk;
    return Lines(Base64(der));
}

} // namespace signctl
