/*
 * Loads a customer's certificate through one of three signing back-ends and later signs order
 * texts with it. The constructor fixes the back-end and runs its loader, which either fills in
 * identity, serial number and validity or throws, so an existing TCert has passed its loader.
 * GetSignature switches on the same stored mode and relies on what that loader left behind.
 * Control mode keeps path and PIN and hands both over for each signature, second-broker mode keeps
 * a signing object with the user already selected, and library mode keeps the parsed key buffers.
 */
#include "shell/certs/Cert.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include "shell/certs/CertErrTexts.h"
#include "common/Errors.h"
#include "shell/certs/FormDWQFSCAPI.h"
#include "shell/certs/FormFSCAPI.h"
#include "platform/signctl/Pkns.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "common/TextUtil.h"

const QString TCert::P12FileName = QStringLiteral("certsig.p12");

namespace {

const QString kNoFile = QStringLiteral("找不到憑證檔案");
const QString kEmptyID = QStringLiteral("ID為空");
// Starts with ")" because callers open the bracket themselves: "(" + step + this text gives
// "(FSCAPI_PFXSign)憑證錯誤:" and then the message.
const QString kCertError = QStringLiteral(")憑證錯誤:");
// The control form is made after login; a certificate loaded before it has
// nothing to read its details with.
const QString kNoControl = QStringLiteral("簽章元件未啟動");
const QString kSignProblem = QStringLiteral("憑證有問題, 將無法下單, 請檢查憑證或重新登入憑證!! ");

// A file a certificate could be: a few kilobytes.
constexpr qint64 kMaxP12Bytes = 1 << 20;

QString FromU16(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string ToU16(const QString& s) { return s.toStdU16String(); }

// Dates as the certificate dialog shows them: the day only.
QString Cut8(const QString& date) { return date.left(8); }

// A fixed-width UTF-16 field of the certificate record, up to its first zero.
QString RecordText(const char16_t* field, qsizetype units)
{
    // A field filled to its last unit has no zero, so the width has to end the scan too: an
    // eight-unit date is taken whole and nothing behind the field is read.
    qsizetype n = 0;
    while (n < units && field[n]) ++n;
    return QString(reinterpret_cast<const QChar*>(field), n);
}

// Two lower-case digits for each byte, leading zero included: the byte 0x0A gives "0a".
QString Hex2(const uint8_t* bytes, qsizetype len)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), len).toHex());
}

// What came from the certificate file goes into a log line escaped.
QString Shown(const QString& text) { return EscapeControls(text); }

void WipeText(QString& s)
{
    // The fill has to come first, since clear only lets the buffer go and does not overwrite it.
    if (!s.isEmpty()) s.fill(QChar(u'\0'));
    s.clear();
}

} // namespace

// Reads the site settings at each call. A TCert asks once and keeps the answer, because its
// signing state fits only the back-end that loaded it.
TSignMode SignMode()
{
    if (FSCAPI) return TSignMode::Control;
    if (DWQFSCAPI) return TSignMode::SecondBroker;
    return TSignMode::Library;
}

// The freeing sits in this struct and not in ~TCert because a loader that throws leaves the
// constructor: ~TCert then does not run, but members already built are still destroyed. Outside
// library mode nothing sets the pointers, so CR_FreeMem gets null here.
TCert::TLibBuffers::~TLibBuffers()
{
    pkns::CR_FreeMem(FCertificate);
    pkns::CR_FreeMem(FPrivateKey);
    pkns::CR_FreeMem(FCertChain);
    pkns::CR_FreeMem(FCrlSeq);
}

// FCertFile must be set before the loader runs, as the loaders take the path from the member. Only
// the second broker's loader needs aID.
TCert::TCert(const QString& aCertPath, const QString& aPin, const QString& aID)
    : FMode(SignMode()),
      FCertFile(aCertPath)
{
    switch (FMode) {
    case TSignMode::Control: LoadControl(aPin); break;
    case TSignMode::SecondBroker: LoadSecondBroker(aPin, aID); break;
    case TSignMode::Library: LoadLibrary(aPin); break;
    }
}

// Does not run when the constructor throws. The loaders that keep the PIN therefore store it only
// after their last certificate check; library mode does not keep it at all.
TCert::~TCert() { WipeText(FPin); }

// Strips character by character, not by byte pairs: "1a1000" becomes "1a1", and a number of zeros
// only becomes empty.
QString TCert::ShortSerialNo() const
{
    qsizetype n = FSerialNo.size();
    while (n > 0 && FSerialNo[n - 1] == u'0') --n;
    return FSerialNo.left(n);
}

// The details come from a trial signature: signing the fixed text "test" makes the control use the
// file with the PIN, and the signer's certificate is then taken out of the resulting PKCS#7 and
// queried field by field.
void TCert::LoadControl(const QString& aPin)
{
    const QString& path = FCertFile;
    if (!QFileInfo::exists(path)) {
        QelLog(kNoFile + QLatin1Char(':') + path);
        throw ECertError(kNoFile);
    }
    // Does not return: it logs, then throws. The code below relies on that, as the form is
    // dereferenced right after its null test.
    const auto fail = [&path](const QString& step, const QString& message) {
        QelLog(QStringLiteral("FSCAPI File:") + path + QStringLiteral(";Password:****(") + step + kCertError + message);
        throw ECertError(QStringLiteral("FSCAPI File:") + path + QLatin1Char('(') + step + kCertError + message);
    };
    if (!frmFSCAPI()) fail(QStringLiteral("frmFSCAPI"), kNoControl);
    signctl::FSCAPICtl& ctl = frmFSCAPI()->FSCAPI;
    // Errors are taken from GetErrorCode, not from the returned strings. Each check stands
    // directly behind its call so that the step named in the message is the one that failed.
    const auto check = [&](const char* step) {
        if (const int code = ctl.GetErrorCode(); code != 0)
            fail(QString::fromLatin1(step), TfrmFSCAPI::GetErrorMessage(code));
    };
    const std::u16string pkcs7 =
        ctl.FSCAPI_PFXSign(ToU16(path), ToU16(aPin), u"test", signctl::FSCAPICtl::kDataUtf8, 0);
    check("FSCAPI_PFXSign");
    const std::u16string cert = ctl.FSXCAPIPKCS7GetUserCertificate(pkcs7);
    check("FSXCAPIPKCS7GetUserCertificate");
    FIdNo = FromU16(ctl.FSCAPICertGetSubject(cert, signctl::FSCAPICtl::kSubjectIdNo));
    check("FSCAPICertGetSubject");
    FSerialNo = FromU16(ctl.FSXCAPICertGetSerialNumber(cert, 0));
    check("FSXCAPICertGetSerialNumber");
    FValidFrom = FromU16(ctl.FSCAPICertGetNotBefore(cert, 0));
    check("FSCAPICertGetNotBefore");
    FValidTo = FromU16(ctl.FSCAPICertGetNotAfter(cert, 0));
    check("FSCAPICertGetNotAfter");

    FValidFrom = Cut8(FValidFrom);
    FValidTo = Cut8(FValidTo);
    // Needed again by SignControl, which passes file and PIN to the control for each signature.
    FPin = aPin;
    QelLog(QStringLiteral("FSCAPI File:") + path + QStringLiteral(";Password:****; CN=") + Shown(FIdNo)
           + QStringLiteral(";SerialNo=") + Shown(FSerialNo) + QStringLiteral(";Valid:") + FValidFrom
           + QStringLiteral(" - ") + FValidTo);
}

void TCert::LoadSecondBroker(const QString& aPin, const QString& aID)
{
    const QString& path = FCertFile;
    if (!QFileInfo::exists(path)) {
        QelLog(kNoFile + QLatin1Char(':') + path);
        throw ECertError(kNoFile);
    }
    // Each certificate owns its signing object, because selectUser2 leaves the chosen user in it
    // and SignSecondBroker later passes only the text. A throw further down destroys the object
    // with the half-built TCert.
    FDWQFSCAPI = std::make_unique<TfrmDWQFSCAPI>();
    if (aID.isEmpty()) {
        QelLog(kEmptyID);
        throw ECertError(kEmptyID);
    }
    signctl::DWQCapi& capi = FDWQFSCAPI->DWQCapi1;
    QelLog(QStringLiteral("DWQCapi1.selectUser2(") + aID + QStringLiteral(",'',") + path + QStringLiteral(",****)"));
    capi.selectUser2(ToU16(aID), std::u16string(), ToU16(path), ToU16(aPin));
    // The error code alone decides. The message is fetched on success too, since both outcomes are
    // logged with it.
    const int code = capi.getErrorCode();
    const QString message = FromU16(capi.getErrorMessage());
    QelLog(QStringLiteral("DWQCapi1.getErrorCode = ") + QString::number(code));
    QelLog(QStringLiteral("DWQCapi1.gfrmDWQFSCAPIetErrorMessage = ") + message);
    if (code != 0) {
        QelLog(QStringLiteral("FSCAPI File:") + path + QStringLiteral(";Password:****;ID:") + aID
               + QStringLiteral(";憑證錯誤: ") + message);
        throw ECertError(QStringLiteral("FSCAPI File:") + path + QStringLiteral(";憑證錯誤:") + message);
    }
    QelLog(QStringLiteral("FSCAPI File:") + path + QStringLiteral(";Password:****;ID:") + aID
           + QStringLiteral(";憑證結果: ") + message);
    FIdNo = FromU16(capi.getCertCN());
    FSerialNo = FromU16(capi.getCertSerial());
    FValidFrom = Cut8(FromU16(capi.getCertNotBefore()));
    FValidTo = Cut8(FromU16(capi.getCertNotAfter()));
    FPin = aPin;
    QelLog(QStringLiteral("DWQFSCAPI File:") + path + QStringLiteral(";Password:****;ID: ") + aID
           + QStringLiteral("; CN=") + Shown(FIdNo) + QStringLiteral(";SerialNo=") + Shown(FSerialNo)
           + QStringLiteral(";Valid:") + FValidFrom + QStringLiteral(" - ") + FValidTo);
}

void TCert::LoadLibrary(const QString& aPin)
{
    QString folder = FCertFile;
    // Makes "D:/cert" and "D:/cert/" both lead to "D:/cert/certsig.p12".
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString file = folder + P12FileName;
    // Read only: a certificate on a write-protected stick loads as well.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()));
    // One byte more than the library takes, so an oversized file is refused
    // as not being a certificate file instead of being read whole.
    const QByteArray bytes = f.read(kMaxP12Bytes + 1);

    // The buffers go straight into FLib, so whatever the library handed out is freed by its
    // destructor even when one of the checks below throws. The PIN is needed only here; later
    // signatures use the parsed private key.
    const int parsed = pkns::CR_ParseP12File(
        reinterpret_cast<const char16_t*>(aPin.utf16()), reinterpret_cast<const uint8_t*>(bytes.constData()),
        int(bytes.size()), &FLib.FCertificate, &FLib.FlenCertificate, &FLib.FPrivateKey, &FLib.FlenPrivateKey,
        &FLib.FCertChain, &FLib.FlenCertChain, &FLib.FCrlSeq, &FLib.FlenCrlSeq);
    if (parsed != 0) throw ECertError(QStringLiteral("ParseP12File 憑證錯誤: ") + CertLibErrText(parsed));

    pkns::CR_CERT_INFO info{};
    const int read = pkns::CR_ParseCert(FLib.FCertificate, FLib.FlenCertificate, &info);
    if (read != 0) throw ECertError(QStringLiteral("ParseCert 憑證錯誤: ") + CertLibErrText(read));
    // The whole array is converted, so the text has the same length for each certificate, however
    // short the number itself is.
    FSerialNo = Hex2(info.SerialNumber, sizeof info.SerialNumber);
    FValidFrom = Cut8(RecordText(info.NotBefore, 8));
    FValidTo = Cut8(RecordText(info.NotAfter, 8));
    FIdNo = RecordText(info.SubjectIdNo, 68);
}

QString TCert::GetSignature(const QString& aTradeText)
{
    switch (FMode) {
    case TSignMode::Control: return SignControl(aTradeText);
    case TSignMode::SecondBroker: return SignSecondBroker(aTradeText);
    case TSignMode::Library: return SignLibrary(aTradeText);
    }
    // The switch covers all three modes and each case returns or throws, so this line only
    // completes the function for the compiler.
    return QString();
}

QString TCert::SignControl(const QString& aTradeText)
{
    // The log line includes the text that was to be signed; the thrown message, which is meant for
    // display, leaves it out.
    const auto fail = [&](const QString& message) {
        QelLog(QStringLiteral("FSCAPI File:") + FCertFile + QStringLiteral(";Password:****(GetSignature:") + aTradeText
               + kCertError + message);
        // An empty signature would still be sent and could only be refused.
        throw ECertError(QStringLiteral("FSCAPI File:") + FCertFile + QStringLiteral("(GetSignature") + kCertError
                         + message);
    };
    if (!frmFSCAPI()) fail(kNoControl);
    signctl::FSCAPICtl& ctl = frmFSCAPI()->FSCAPI;
    const int ret = ctl.FSCAPI_PFXPureSign(ToU16(FCertFile), ToU16(FPin), ToU16(aTradeText),
                                           signctl::FSCAPICtl::kDataUtf8, signctl::FSCAPICtl::kPureSignSha256, 0);
    const QString signature = ret == 0 ? FromU16(ctl.FSCAPIGetRtnSignature()) : QString();
    if (signature.isEmpty()) {
        // The control can yield no signature and still report code 0. The general error then
        // stands in, so that a failure is not described by the code for success.
        const int code = ctl.GetErrorCode();
        fail(TfrmFSCAPI::GetErrorMessage(code != 0 ? code : signctl::FSCAPICtl::kErrGeneral));
    }
    const QString escaped = QueryEscape(signature);
    QelLog(QStringLiteral("FSCAPIPureSign:data:") + aTradeText + QStringLiteral(";subject:CN=") + Shown(FIdNo)
           + QStringLiteral(";ret:") + escaped);
    return escaped;
}

QString TCert::SignSecondBroker(const QString& aTradeText)
{
    // An EQelError raised inside the block, the one for a refused signature included, is logged,
    // put on the error list and rethrown with its type unchanged, so the caller still has to
    // handle it.
    try {
        QelLog(QStringLiteral("FSCAPIPureSignB B"));
        signctl::DWQCapi& capi = FDWQFSCAPI->DWQCapi1;
        const QString signed7 = FromU16(capi.signPkcs7(ToU16(aTradeText), 0));
        // Puts Base64 that was wrapped over lines onto one: "MIIB\r\nAbC=" becomes "MIIBAbC=".
        // Emptiness is tested after joining, so a result of line breaks only counts as a failure.
        const QString joined = signed7.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))).join(QString());
        if (capi.getErrorCode() != 0 || joined.isEmpty()) {
            const QString message = FromU16(capi.getErrorMessage());
            QelLog(QStringLiteral("DWQFSCAPI SignPkcs7:") + Shown(FIdNo)
                   + QStringLiteral(";Password:****;(GetSignature:") + aTradeText + QStringLiteral(") 憑證錯誤:")
                   + message);
            throw ECertError(kSignProblem + message);
        }
        QelLog(QStringLiteral("FSCAPIPureSignB E"));
        return joined;
    } catch (const EQelError& e) {
        QelLog(QStringLiteral("TCert.GetSignature e:") + e.text());
        AddErr(e.text());
        throw;
    }
}

QString TCert::SignLibrary(const QString& aTradeText)
{
    // The length passed is the text's count of UTF-16 units, not its bytes:
    // the certificate server checks exactly these digest bytes.
    uint8_t digest[16] = {};
    const int md5 = pkns::CR_MD5(aTradeText.utf16(), int(aTradeText.size()), digest);
    if (md5 != 0) throw ECertError(QStringLiteral("MD5 憑證錯誤: ") + CertLibErrText(md5));
    uint8_t* signature = nullptr;
    int len = 0;
    const int signedOk = pkns::CR_RsaSign(FLib.FPrivateKey, FLib.FlenPrivateKey, digest, 16, &signature, &len);
    // Success needs all three: code 0, a buffer and a positive length. The buffer is released on
    // failure as well, and a code of 0 without a usable signature is reported as CR_ERR_SIGN.
    if (signedOk != 0 || !signature || len <= 0) {
        pkns::CR_FreeMem(signature);
        throw ECertError(QStringLiteral("RsaSign 憑證錯誤: ")
                         + CertLibErrText(signedOk != 0 ? signedOk : int(pkns::CR_ERR_SIGN)));
    }
    // The hexadecimal text is a copy, so it must be made before the library's buffer is freed.
    const QString hex = Hex2(signature, len);
    pkns::CR_FreeMem(signature);
    return hex;
}

// A literal "+" must not stay as it is, since "+" stands for a blank here: "a+b/c=" becomes
// "a%2Bb%2Fc%3D".
QString QueryEscape(const QString& text)
{
    static const QString kept = QStringLiteral("0123456789*-.@_");
    return PercentEncode(text, kept);
}
