// The signing layers over OpenSSL, checked against the openssl command:
// files it made are read back, signatures they make verify with it.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/signctl/DWQCapi.h"
#include "platform/signctl/FSCAPICtl.h"
#include "platform/signctl/Pkns.h"
#include "tests/support/TestCerts.h"

namespace {

using signctl::DWQCapi;
using signctl::FSCAPICtl;

const std::string kSubject = "/CN=Test Holder/serialNumber=A123456789";
const std::string kPin = "pin-1234";

// Widens byte by byte, which is right for ASCII only; the Chinese texts below are therefore
// written as u"" literals.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
// Keeps just the low byte of each unit, so it suits base64, hex, dates and ID numbers but no other
// text.
std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Line breaks are dropped first, as the program joins the lines.
std::string FromBase64(std::string text)
{
    std::erase(text, '\r');
    std::erase(text, '\n');
    std::string out;
    // With -A openssl takes the base64 as a single line, so one line end is put back after the
    // joined text. The check is an EXPECT, so after a failure the caller goes on with whatever was
    // decoded.
    EXPECT_TRUE(RunOpenssl({"base64", "-d", "-A"}, &out, text + "\n"));
    return out;
}

// Two upper-case digits a byte, high half first: 0x0A gives "0A". The serial tests compare this
// with the text from certs_->Field, so the case of the letters matters.
std::string Hex(const uint8_t* bytes, std::size_t n)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[bytes[i] >> 4];
        s += d[bytes[i] & 15];
    }
    return s;
}

// Stops at the first zero unit or after `units`, whichever comes first, so a field filled to its
// end without a terminator is not overrun.
std::string Utf16Text(const char16_t* field, std::size_t units)
{
    std::string s;
    for (std::size_t i = 0; i < units && field[i]; ++i) s += char(field[i]);
    return s;
}

// The certificates are made once for the whole suite and shared by its tests. A test that adds
// one, as "dwq" below, must take a name no other test uses.
class SignCtlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new TTestCerts;
        ASSERT_TRUE(certs_->Make("rsa", kSubject, kPin));
        ASSERT_TRUE(certs_->Make("old", kSubject, kPin, "0x77", true));
        ASSERT_TRUE(certs_->Make("ec", kSubject, kPin, "0x05", false, "", "ec"));
        ASSERT_TRUE(certs_->Make("nopin", kSubject, "", "0x06"));
        ASSERT_TRUE(WriteBytes(certs_->Path("garbage.p12"), "this is not a certificate file"));
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    static TTestCerts* certs_;
};
TTestCerts* SignCtlTest::certs_ = nullptr;

// ---- The certificate library ----------------------------------------------

struct TP12Buffers {
    // The buffers come from the library, so they go back through its own CR_FreeMem and not
    // through delete or free. After a refused parse the pointers are still null, which CR_FreeMem
    // has to accept.
    ~TP12Buffers()
    {
        pkns::CR_FreeMem(cert);
        pkns::CR_FreeMem(key);
        pkns::CR_FreeMem(chain);
        pkns::CR_FreeMem(crl);
    }
    // Call it once per object: a second successful parse would overwrite the pointers, and the
    // first buffers would never be freed.
    int Parse(const std::u16string& pin, const std::string& file)
    {
        return pkns::CR_ParseP12File(pin.c_str(), reinterpret_cast<const uint8_t*>(file.data()), int(file.size()),
                                     &cert, &certLen, &key, &keyLen, &chain, &chainLen, &crl, &crlLen);
    }
    uint8_t *cert = nullptr, *key = nullptr, *chain = nullptr, *crl = nullptr;
    int certLen = 0, keyLen = 0, chainLen = 0, crlLen = 0;
};

TEST_F(SignCtlTest, LibraryReadsModernAndLegacyFilesIntoTheRecord)
{
    for (const char* name : {"rsa", "old"}) {
        SCOPED_TRACE(name);
        TP12Buffers b;
        ASSERT_EQ(b.Parse(U16(kPin), ReadBytes(certs_->P12(name))), pkns::CR_OK);
        EXPECT_GT(b.certLen, 0);
        EXPECT_GT(b.keyLen, 0);
        EXPECT_EQ(b.crl, nullptr);
        EXPECT_EQ(b.crlLen, 0);

        auto info = std::make_unique<pkns::CR_CERT_INFO>();
        ASSERT_EQ(pkns::CR_ParseCert(b.cert, b.certLen, info.get()), pkns::CR_OK);
        // The serial left-aligned in its 32 bytes, zeros after it.
        const std::string serial = certs_->Field(name, "serial");
        // Two hex digits make one byte, so the serial fills size / 2 bytes and the rest must be
        // zero. For serial "77" that is one byte 0x77, then 31 bytes that print as 64 - 2 = 62
        // zeros.
        EXPECT_EQ(Hex(info->SerialNumber, serial.size() / 2), serial);
        EXPECT_EQ(Hex(info->SerialNumber + serial.size() / 2, 32 - serial.size() / 2),
                  std::string(64 - serial.size(), '0'));
        EXPECT_EQ(Utf16Text(info->SubjectIdNo, 68), "A123456789");
        // At most eight units are read from the record, so only the first eight characters of the
        // date are compared; the control's tests below compare the whole text.
        EXPECT_EQ(Utf16Text(info->NotBefore, 8), certs_->Date(name, "startdate").substr(0, 8));
        EXPECT_EQ(Utf16Text(info->NotAfter, 8), certs_->Date(name, "enddate").substr(0, 8));
    }
}

TEST_F(SignCtlTest, LibraryRefusesWrongPinBadFilesAndBadArguments)
{
    // The oversized file is 1,048,577 bytes, one more than 1 MiB, all 0x30, the tag that opens a
    // DER sequence, so its first byte alone does not give it away. An empty file counts as a bad
    // argument and not as a bad PKCS#12 file.
    struct Case {
        const char* what;
        std::u16string pin;
        std::string file;
        int code;
    } cases[] = {
        {"wrong PIN", U16("wrong"), ReadBytes(certs_->P12("rsa")), pkns::CR_ERR_PIN},
        {"not a PKCS#12 file", U16(kPin), ReadBytes(certs_->Path("garbage.p12")), pkns::CR_ERR_PKCS12},
        {"a certificate, not a PKCS#12 file", U16(kPin), ReadBytes(certs_->Cert("rsa")), pkns::CR_ERR_PKCS12},
        {"beyond the size a certificate file has", U16(kPin), std::string((1 << 20) + 1, '\x30'), pkns::CR_ERR_PKCS12},
        {"empty", U16(kPin), std::string(), pkns::CR_ERR_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TP12Buffers b;
        EXPECT_EQ(b.Parse(c.pin, c.file), c.code);
        // Null after a failure is what lets the destructor of TP12Buffers run without knowing how
        // the parse ended.
        EXPECT_EQ(b.cert, nullptr);
        EXPECT_EQ(b.key, nullptr);
    }
    uint8_t* out = nullptr;
    int len = 0;
    // All four outputs share one pointer and one length. That is good enough only because the null
    // PIN must be refused before any buffer is handed out.
    EXPECT_EQ(pkns::CR_ParseP12File(nullptr, reinterpret_cast<const uint8_t*>("x"), 1, &out, &len, &out, &len, &out,
                                    &len, &out, &len),
              pkns::CR_ERR_PARAM);
    pkns::CR_CERT_INFO* none = nullptr;
    EXPECT_EQ(pkns::CR_ParseCert(reinterpret_cast<const uint8_t*>("x"), 1, none), pkns::CR_ERR_PARAM);
    auto info = std::make_unique<pkns::CR_CERT_INFO>();
    EXPECT_EQ(pkns::CR_ParseCert(reinterpret_cast<const uint8_t*>("nonsense"), 8, info.get()), pkns::CR_ERR_DECODE);
    pkns::CR_FreeMem(nullptr);
}

TEST_F(SignCtlTest, LibraryOpensAFileWithoutPassword)
{
    TP12Buffers b;
    // An empty PIN is a valid pointer to an empty string and opens the file, unlike the null PIN
    // refused above.
    EXPECT_EQ(b.Parse(u"", ReadBytes(certs_->P12("nopin"))), pkns::CR_OK);
}

TEST_F(SignCtlTest, LibrarySignatureVerifiesAsMd5WithRsa)
{
    TP12Buffers b;
    ASSERT_EQ(b.Parse(U16(kPin), ReadBytes(certs_->P12("rsa"))), pkns::CR_OK);
    const std::string data = "branch=098|acc=1234567|trade=FTR-New";
    uint8_t digest[16];
    // The digest is compared with openssl's before it is signed, so a later mismatch points at the
    // signing and not at the hash.
    ASSERT_EQ(pkns::CR_MD5(data.data(), int(data.size()), digest), pkns::CR_OK);
    std::string md5;
    ASSERT_TRUE(RunOpenssl({"md5", "-r"}, &md5, data));
    std::string hex;
    for (uint8_t c : digest) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    // With -r the digest comes first on the line and the input's name after it, so the first 32
    // characters are the 16 bytes in lower-case hex.
    EXPECT_EQ(md5.substr(0, 32), hex);

    uint8_t* sig = nullptr;
    int sigLen = 0;
    ASSERT_EQ(pkns::CR_RsaSign(b.key, b.keyLen, digest, 16, &sig, &sigLen), pkns::CR_OK);
    // An RSA signature is as long as the key's modulus: 256 bytes for a 2048-bit key.
    EXPECT_EQ(sigLen, 256);
    const std::string signature(reinterpret_cast<char*>(sig), std::size_t(sigLen));
    pkns::CR_FreeMem(sig);
    // The verifier gets the data and not the digest, so it hashes for itself and accepts the
    // signature only if it was made as MD5 with RSA. The changed data in the next check shows that
    // it can also say no.
    EXPECT_TRUE(certs_->VerifyPlain("rsa", "md5", data, signature));
    EXPECT_FALSE(certs_->VerifyPlain("rsa", "md5", data + "x", signature));

    // The buffer holds 16 bytes, so a length of 20 has to be refused before the digest is read.
    EXPECT_EQ(pkns::CR_RsaSign(b.key, b.keyLen, digest, 20, &sig, &sigLen), pkns::CR_ERR_PARAM);
    EXPECT_EQ(pkns::CR_RsaSign(reinterpret_cast<const uint8_t*>("junk"), 4, digest, 16, &sig, &sigLen),
              pkns::CR_ERR_PKCS8);
}

TEST_F(SignCtlTest, LibrarySignsWithRsaKeysOnly)
{
    TP12Buffers b;
    // The file with the EC key still parses; the refusal comes only when the key is used to sign.
    ASSERT_EQ(b.Parse(U16(kPin), ReadBytes(certs_->P12("ec"))), pkns::CR_OK);
    uint8_t digest[16] = {};
    uint8_t* sig = nullptr;
    int sigLen = 0;
    EXPECT_EQ(pkns::CR_RsaSign(b.key, b.keyLen, digest, 16, &sig, &sigLen), pkns::CR_ERR_SIGN);
    EXPECT_EQ(sig, nullptr);
}

// ---- The broker's signing control -------------------------------------------

TEST_F(SignCtlTest, ControlSignsAndReadsTheSignersCertificate)
{
    for (const char* name : {"rsa", "old"}) {
        SCOPED_TRACE(name);
        FSCAPICtl ctl;
        const std::u16string p7 =
            ctl.FSCAPI_PFXSign(U16(certs_->P12(name)), U16(kPin), u"test", FSCAPICtl::kDataUtf8, 0);
        ASSERT_EQ(ctl.GetErrorCode(), 0);
        std::string content;
        // No data is passed to the verifier, so the signed content has to travel inside the PKCS#7
        // message and comes back out through `content`.
        EXPECT_TRUE(certs_->VerifyPkcs7(name, FromBase64(Ascii(p7)), content));
        EXPECT_EQ(content, "test");

        // The certificate is taken out of the signature just made, and its text is what the
        // getters below are given.
        const std::u16string cert = ctl.FSXCAPIPKCS7GetUserCertificate(p7);
        ASSERT_EQ(ctl.GetErrorCode(), 0);
        EXPECT_EQ(Ascii(ctl.FSCAPICertGetSubject(cert, FSCAPICtl::kSubjectIdNo)), "A123456789");
        EXPECT_EQ(Ascii(ctl.FSXCAPICertGetSerialNumber(cert, 0)), certs_->Field(name, "serial"));
        EXPECT_EQ(Ascii(ctl.FSCAPICertGetNotBefore(cert, 0)), certs_->Date(name, "startdate"));
        EXPECT_EQ(Ascii(ctl.FSCAPICertGetNotAfter(cert, 0)), certs_->Date(name, "enddate"));
        EXPECT_EQ(ctl.GetErrorCode(), 0);
    }
}

TEST_F(SignCtlTest, ControlPureSignatureVerifiesOverSha256)
{
    FSCAPICtl ctl;
    const std::string data = "A123456789";
    ASSERT_EQ(ctl.FSCAPI_PFXPureSign(U16(certs_->P12("rsa")), U16(kPin), U16(data), FSCAPICtl::kDataUtf8,
                                     FSCAPICtl::kPureSignSha256, 0),
              0);
    // The signing call returns only a code. The signature stays in the control until fetched, and
    // the next signing call replaces or clears it.
    const std::string signature = FromBase64(Ascii(ctl.FSCAPIGetRtnSignature()));
    EXPECT_TRUE(certs_->VerifyPlain("rsa", "sha256", data, signature));
    // Texts beyond ASCII are signed as their UTF-8 bytes.
    const std::u16string chinese = u"買進 台指";
    ASSERT_EQ(ctl.FSCAPI_PFXPureSign(U16(certs_->P12("rsa")), U16(kPin), chinese, FSCAPICtl::kDataUtf8,
                                     FSCAPICtl::kPureSignSha256, 0),
              0);
    // The expected bytes are spelled out: two characters of three bytes, a space, then two more of
    // three bytes, 13 in all.
    EXPECT_TRUE(certs_->VerifyPlain("rsa", "sha256", "\xE8\xB2\xB7\xE9\x80\xB2 \xE5\x8F\xB0\xE6\x8C\x87",
                                    FromBase64(Ascii(ctl.FSCAPIGetRtnSignature()))));
}

TEST_F(SignCtlTest, ControlReportsEachFailureByItsCode)
{
    const std::u16string good = U16(certs_->P12("rsa"));
    struct Case {
        const char* what;
        std::u16string file;
        std::u16string pin;
        int dataKind;
        int flags;
        int code;
        // False only for the unknown flags: FSCAPI_PFXSign is not given the case's flags, so that
        // row must succeed there.
        bool pkcs7Fails;
    } cases[] = {
        {"wrong PIN", good, u"wrong", FSCAPICtl::kDataUtf8, FSCAPICtl::kPureSignSha256, FSCAPICtl::kErrPassword, true},
        {"missing file", U16(certs_->Path("none.p12")), U16(kPin), FSCAPICtl::kDataUtf8, FSCAPICtl::kPureSignSha256,
         FSCAPICtl::kErrNoFile, true},
        {"not a PFX file", U16(certs_->Path("garbage.p12")), U16(kPin), FSCAPICtl::kDataUtf8,
         FSCAPICtl::kPureSignSha256, FSCAPICtl::kErrCertFormat, true},
        {"unknown data kind", good, U16(kPin), 1, FSCAPICtl::kPureSignSha256, FSCAPICtl::kErrParam, true},
        {"unknown flags", good, U16(kPin), FSCAPICtl::kDataUtf8, 0x10001, FSCAPICtl::kErrParam, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FSCAPICtl ctl;
        // A good signature comes first so that there is something to clear; on a fresh control the
        // empty-signature check below would pass without proving anything.
        ASSERT_EQ(ctl.FSCAPI_PFXPureSign(good, U16(kPin), u"x", FSCAPICtl::kDataUtf8, FSCAPICtl::kPureSignSha256, 0),
                  0);
        EXPECT_EQ(ctl.FSCAPI_PFXPureSign(c.file, c.pin, u"x", c.dataKind, c.flags, 0), c.code);
        EXPECT_EQ(ctl.GetErrorCode(), c.code);
        EXPECT_TRUE(ctl.FSCAPIGetRtnSignature().empty()) << "a failed call leaves no signature behind";
        EXPECT_EQ(ctl.FSCAPI_PFXSign(c.file, c.pin, u"x", c.dataKind, 0).empty(), c.pkcs7Fails);
        // In the row where the PKCS#7 call succeeds, the code must go from kErrParam back to 0, so
        // a success wipes out the error before it.
        EXPECT_EQ(ctl.GetErrorCode(), c.pkcs7Fails ? c.code : 0);
    }
    FSCAPICtl ctl;
    EXPECT_TRUE(ctl.FSXCAPIPKCS7GetUserCertificate(u"not base64 !").empty());
    EXPECT_EQ(ctl.GetErrorCode(), FSCAPICtl::kErrBase64);
    // "AAAA" is valid base64 for three zero bytes, so it gets past the decoding and fails one step
    // later, as PKCS#7 here and as a certificate below.
    EXPECT_TRUE(ctl.FSXCAPIPKCS7GetUserCertificate(u"AAAA").empty());
    EXPECT_EQ(ctl.GetErrorCode(), FSCAPICtl::kErrPkcs7Format);
    EXPECT_TRUE(ctl.FSCAPICertGetSubject(u"AAAA", FSCAPICtl::kSubjectIdNo).empty());
    EXPECT_EQ(ctl.GetErrorCode(), FSCAPICtl::kErrCertFormat);
    // The same bad certificate now gives kErrParam and not kErrCertFormat, so the kind of field
    // asked for is checked before the certificate is decoded.
    EXPECT_TRUE(ctl.FSCAPICertGetSubject(u"AAAA", 0).empty());
    EXPECT_EQ(ctl.GetErrorCode(), FSCAPICtl::kErrParam);
}

// ---- The second broker's signing object ---------------------------------------

TEST_F(SignCtlTest, SecondBrokerSignsPkcs7InLines)
{
    // This serial has a leading zero digit and ends in two zero bytes; "0102030000" below shows
    // that neither end is trimmed.
    ASSERT_TRUE(certs_->Make("dwq", "/CN=A123456789/serialNumber=A123456789", kPin, "0x0102030000"));
    DWQCapi capi;
    ASSERT_EQ(capi.selectUser2(u"A123456789", u"", U16(certs_->P12("dwq")), U16(kPin)), 0);
    EXPECT_EQ(capi.getErrorMessage(), u"成功");
    EXPECT_EQ(Ascii(capi.getCertCN()), "A123456789");
    EXPECT_EQ(Ascii(capi.getCertSerial()), "0102030000");
    EXPECT_EQ(Ascii(capi.getCertNotBefore()), certs_->Date("dwq", "startdate"));
    EXPECT_EQ(Ascii(capi.getCertNotAfter()), certs_->Date("dwq", "enddate"));

    const std::u16string text = u"9801234 LOGIN.";
    const std::string signed7 = Ascii(capi.signPkcs7(text, 0));
    ASSERT_EQ(capi.getErrorCode(), 0);
    // Without this check a signature in one piece would skip the loop below and pass.
    ASSERT_NE(signed7.find("\r\n"), std::string::npos) << "a signature this long comes in lines";
    std::size_t start = 0;
    // Each line that ends in "\r\n" must be 64 characters long, and end + 2 steps over the pair.
    // What follows the last break is not measured, as it may be shorter.
    for (std::size_t end; (end = signed7.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_EQ(end - start, 64u);
    std::string content;
    EXPECT_TRUE(certs_->VerifyPkcs7("dwq", FromBase64(signed7), content));
    EXPECT_EQ(content, "9801234 LOGIN.");
}

TEST_F(SignCtlTest, SecondBrokerFailuresHaveCodeAndWords)
{
    DWQCapi capi;
    EXPECT_TRUE(capi.signPkcs7(u"x", 0).empty());
    EXPECT_EQ(capi.getErrorCode(), DWQCapi::kErrNotSelected);
    EXPECT_EQ(capi.getErrorMessage(), u"尚未選取憑證");

    // The ID "A1" is not the one in the certificate, yet the same ID is accepted further down, so
    // the selection does not depend on the two matching.
    EXPECT_EQ(capi.selectUser2(u"A1", u"", U16(certs_->P12("rsa")), u"wrong"), DWQCapi::kErrPassword);
    EXPECT_EQ(capi.getErrorMessage(), u"憑證密碼錯誤");
    EXPECT_EQ(capi.selectUser2(u"A1", u"", U16(certs_->Path("none.p12")), U16(kPin)), DWQCapi::kErrNoFile);
    EXPECT_EQ(capi.selectUser2(u"A1", u"", U16(certs_->Path("garbage.p12")), U16(kPin)), DWQCapi::kErrFormat);
    // This call has to come before the code is read: it replaces the kErrFormat of the failed
    // selection with kErrNotSelected.
    EXPECT_TRUE(capi.getCertCN().empty()) << "a failed selection keeps no certificate";
    EXPECT_EQ(capi.getErrorCode(), DWQCapi::kErrNotSelected);

    ASSERT_EQ(capi.selectUser2(u"A1", u"", U16(certs_->P12("rsa")), U16(kPin)), 0);
    // A certificate is selected by now, so the failure can only come from the second argument,
    // which was 0 in the calls that worked.
    EXPECT_TRUE(capi.signPkcs7(u"x", 1).empty());
    EXPECT_EQ(capi.getErrorCode(), DWQCapi::kErrParam);
}

} // namespace
