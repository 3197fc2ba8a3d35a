// Certificates in the three signing modes, from PKCS#12 files the openssl
// command made; the signatures are checked with it too.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "shell/certs/Cert.h"
#include "tests/support/shell/CertTestKit.h"
#include "common/Errors.h"
#include "shell/certs/FormDWQFSCAPI.h"

namespace {

// Loads certificates through TCert in the three signing modes and checks what it reports, signs,
// logs and raises. The files are made once for the suite; a test first picks its mode through
// TSignSettings, in control mode also makes the form, and only then constructs a TCert. Signatures
// are verified against the certificate with openssl rather than compared with fixed values. Error
// texts and log lines are checked separately, because the log says more than the exception. After
// each test TearDown searches the log for the PIN, so failed loads are covered too.
const QString kPin = QStringLiteral("Pin#5678secret");
const QString kId = QStringLiteral("A123456789");
// The CN here is not the ID; only serialNumber carries it. The "dwq" certificate has the ID in
// both places.
const std::string kSubject = "/CN=Test Holder/serialNumber=A123456789";

QString Q(const std::string& s) { return QString::fromStdString(s); }

class CertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certs_ = new TTestCerts;
        const std::string pin = Std(kPin);
        // The serial ends in three zeros on purpose: they must stay in SerialNo and go from
        // ShortSerialNo.
        ASSERT_TRUE(certs_->Make("main", kSubject, pin, "0x1A2B3C000"));
        ASSERT_TRUE(certs_->Make("dwq", "/CN=A123456789/serialNumber=A123456789", pin, "0x0A0B"));
        // Library mode takes a folder and looks for certsig.p12 in it, so its certificates lie in
        // folders of their own.
        ASSERT_TRUE(QDir().mkpath(Q(certs_->Path("lib"))) && QDir().mkpath(Q(certs_->Path("old"))));
        ASSERT_TRUE(certs_->Make("lib", kSubject, pin, "0x1A2B3C000", false, certs_->Path("lib/certsig.p12")));
        ASSERT_TRUE(certs_->Make("old", kSubject, pin, "0x42", true, certs_->Path("old/certsig.p12")));
        // The same broken content is written twice, as a plain file for control mode and as
        // certsig.p12 in a folder for library mode.
        ASSERT_TRUE(WriteBytes(certs_->Path("garbage.p12"), "not a certificate"));
        ASSERT_TRUE(QDir().mkpath(Q(certs_->Path("garbage"))));
        ASSERT_TRUE(WriteBytes(certs_->Path("garbage/certsig.p12"), "not a certificate"));
    }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    // The PIN is an unusual word, so finding it in a log line means that it was written there and
    // not that it matched by chance.
    void TearDown() override
    {
        for (const QString& line : DefaultSink().lines())
            EXPECT_FALSE(line.contains(kPin)) << "the PIN reached the log: " << line.toStdString();
    }

    static QString P12(const char* name) { return Q(certs_->P12(name)); }
    static QString Path(const char* name) { return Q(certs_->Path(name)); }
    // The first eight characters are the day, the form in which ValidFrom and ValidTo give their
    // dates.
    static QString Day(const char* name, const char* which) { return Q(certs_->Date(name, which)).left(8); }

    static TTestCerts* certs_;
    TSignSettings settings_;
};
TTestCerts* CertTest::certs_ = nullptr;

// A text that raises ECertError (or a subclass of EQelError) from f.
template <typename F>
QString ErrorOf(F&& f)
{
    // An exception that is not an EQelError passes through here and fails the test.
    try {
        f();
    } catch (const EQelError& e) {
        return e.text();
    }
    return QStringLiteral("(no exception)");
}

// ---- Library mode -----------------------------------------------------------

TEST_F(CertTest, LibraryReadsCertsigFromTheFolderWithOrWithoutSlash)
{
    TSignSettings::Library();
    const QString serial = Q(certs_->Field("lib", "serial")).toLower();
    for (const QString& folder : {Path("lib"), Path("lib") + QLatin1Char('/')}) {
        SCOPED_TRACE(folder.toStdString());
        TCert c(folder, kPin, kId);
        EXPECT_EQ(c.IdNo(), kId);
        // Library mode gives the serial in lower case, filled with zeros on the right to 64
        // characters: 01a2b3c000 is followed by 54 more zeros.
        EXPECT_EQ(c.SerialNo(), serial + QString(64 - serial.size(), QLatin1Char('0')));
        // The short form drops the fill together with the serial's own trailing zeros, so
        // 01a2b3c000... becomes 01a2b3c.
        EXPECT_EQ(c.ShortSerialNo(), QStringLiteral("01a2b3c"));
        EXPECT_EQ(c.ValidFrom(), Day("lib", "startdate"));
        EXPECT_EQ(c.ValidTo(), Day("lib", "enddate"));
        // The path comes back as it was given, with its slash if it had one, and without the name
        // of the file inside.
        EXPECT_EQ(c.CertFile(), folder);
    }
}

TEST_F(CertTest, LibraryReadsOldPfxFiles)
{
    TSignSettings::Library();
    TCert c(Path("old"), kPin, kId);
    EXPECT_EQ(c.IdNo(), kId);
    EXPECT_TRUE(c.SerialNo().startsWith(QStringLiteral("42000000")));
}

// Root may write to any file: as root the load runs in a child that gives up
// root for the owner of the folder, an account of its own.
constexpr uid_t kNobody = 65534;

TEST_F(CertTest, LibraryReadsWriteProtectedFiles)
{
    TSignSettings::Library();
    const QString file = Path("lib/certsig.p12");
    // With read permission only, a load that opened the file for writing would fail.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    const auto load = [&] { return ErrorOf([&] { TCert c(Path("lib"), kPin, kId); }); };
    // An ordinary account is bound by the file's permissions, so the load can run right here.
    if (geteuid() != 0) {
        EXPECT_EQ(load(), QStringLiteral("(no exception)"));
    } else {
        const std::string dir = certs_->Dir(), lib = Std(Path("lib")), p12 = Std(file);
        // The child no longer runs as root and must pass through this folder to reach "lib"; 0711
        // lets it through without letting it list the contents.
        ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
        // The file is readable by its owner only, so both the folder and the file go to the
        // account the child takes on.
        ASSERT_EQ(chown(lib.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(p12.c_str(), kNobody, kNobody), 0);
        // The statement runs in a child process, so the test program itself stays root. The group
        // is given up before the user, as an ordinary user may no longer change it. Exit code 2
        // means root could not be given up, 1 that the load failed; the error text goes to stderr,
        // where the pattern is matched. _Exit skips exit handlers and static destructors, so the
        // child does not clean up what the parent still uses.
        EXPECT_EXIT(
            {
                if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || geteuid() == 0) std::_Exit(2);
                const QString error = load();
                std::fprintf(stderr, "%s\n", error.toUtf8().constData());
                std::_Exit(error == QStringLiteral("(no exception)") ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "\\(no exception\\)");
        // EXPECT rather than ASSERT from here on: a failed step must not keep the others from
        // putting owners and mode back.
        EXPECT_EQ(chown(p12.c_str(), 0, 0), 0);
        EXPECT_EQ(chown(lib.c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(dir.c_str(), 0700), 0);
    }
    // The certificate is shared by the suite, so it gets its write permission back.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(CertTest, LibraryLoadFailuresSayWhy)
{
    TSignSettings::Library();
    // A file that opens but cannot be read as a certificate gives the library's code and words; 17
    // and 41 are the same texts CertLibErrText returns.
    struct Case {
        const char* what;
        QString folder;
        QString pin;
        QString text;
    } cases[] = {
        {"wrong PIN", Path("lib"), QStringLiteral("wrong"),
         QStringLiteral("ParseP12File 憑證錯誤: 錯誤代碼: 17 PIN 驗證錯誤")},
        {"not a certificate file", Path("garbage"), kPin,
         QStringLiteral("ParseP12File 憑證錯誤: 錯誤代碼: 41 PKCS#12 格式錯誤")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf([&] { TCert cert(c.folder, c.pin, kId); }), c.text);
    }
    // A missing file raises EFileError with the full path of certsig.p12 instead of a certificate
    // error, so it is caught by its own type.
    try {
        TCert cert(Path("nowhere"), kPin, kId);
        FAIL() << "a missing file loaded";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Cannot open file \"") + Path("nowhere/certsig.p12") + u'"'))
            << e.text().toStdString();
    }
}

TEST_F(CertTest, LibrarySignatureIsMd5WithRsaOverTheDigestBytes)
{
    TSignSettings::Library();
    TCert c(Path("lib"), kPin, kId);
    // The second text has Chinese in it, so the result also depends on how the text is turned into
    // bytes before the digest.
    for (const QString& text : {QStringLiteral("login=A123456789"), QStringLiteral("func=233|branch=9A1|買進")}) {
        SCOPED_TRACE(text.toStdString());
        const QString sig = c.GetSignature(text);
        // 512 hex digits are 256 bytes, the size of a signature with a 2048-bit RSA key.
        EXPECT_EQ(sig.size(), 512);
        EXPECT_EQ(sig, sig.toLower());
        const QByteArray bytes = QByteArray::fromHex(sig.toLatin1());
        // The signed message is the output of LibraryDigestBytes and not the text itself;
        // verifying over the plain text would fail.
        EXPECT_TRUE(certs_->VerifyPlain("lib", "md5", LibraryDigestBytes(text), Std(bytes)));
    }
}

// ---- Control mode -------------------------------------------------------------

TEST_F(CertTest, ControlLoadsThroughTheControlForm)
{
    TSignSettings::Control();
    TSignSettings::MakeControlForm();
    TCert c(P12("main"), kPin, kId);
    EXPECT_EQ(c.IdNo(), kId);
    // Control mode gives the serial in upper case without a fill. 0x1A2B3C000 has nine digits and
    // gets a leading zero to make whole bytes.
    EXPECT_EQ(c.SerialNo(), QStringLiteral("01A2B3C000"));
    EXPECT_EQ(c.ShortSerialNo(), QStringLiteral("01A2B3C"));
    EXPECT_EQ(c.ValidFrom(), Day("main", "startdate"));
    EXPECT_EQ(c.ValidTo(), Day("main", "enddate"));
    // The summary line shows the PIN as four stars and, after CN=, the ID rather than the
    // certificate's own CN.
    EXPECT_EQ(LogLinesWith(QStringLiteral("; CN=")),
              QStringList{QStringLiteral("FSCAPI File:") + P12("main") + QStringLiteral(";Password:****; CN=") + kId
                          + QStringLiteral(";SerialNo=01A2B3C000;Valid:") + c.ValidFrom() + QStringLiteral(" - ")
                          + c.ValidTo()});
}

TEST_F(CertTest, ControlWithoutItsFormRefusesToLoad)
{
    // MakeControlForm is left out on purpose. The step named in the brackets is then the form
    // itself.
    TSignSettings::Control();
    EXPECT_EQ(ErrorOf([&] { TCert c(P12("main"), kPin, kId); }),
              QStringLiteral("FSCAPI File:") + P12("main") + QStringLiteral("(frmFSCAPI)憑證錯誤:簽章元件未啟動"));
}

TEST_F(CertTest, ControlLoadFailuresNameTheStep)
{
    TSignSettings::Control();
    TSignSettings::MakeControlForm();
    EXPECT_EQ(ErrorOf([&] { TCert c(P12("main"), QStringLiteral("wrong"), kId); }),
              QStringLiteral("FSCAPI File:") + P12("main")
                  + QStringLiteral("(FSCAPI_PFXSign)憑證錯誤:[5071] 密碼不正確"));
    // The log line has the masked password between path and step; the exception text, which the
    // user may see, leaves that part out.
    EXPECT_EQ(LogLinesWith(QStringLiteral("密碼不正確")),
              QStringList{QStringLiteral("FSCAPI File:") + P12("main")
                          + QStringLiteral(";Password:****(FSCAPI_PFXSign)憑證錯誤:[5071] 密碼不正確")});
    EXPECT_EQ(ErrorOf([&] { TCert c(Path("garbage.p12"), kPin, kId); }),
              QStringLiteral("FSCAPI File:") + Path("garbage.p12")
                  + QStringLiteral("(FSCAPI_PFXSign)憑證錯誤:[5040] 錯誤的憑證格式"));
    EXPECT_EQ(ErrorOf([&] { TCert c(Path("none.pfx"), kPin, kId); }), QStringLiteral("找不到憑證檔案"));
    // For a missing file only the log names the path; the exception has just the words.
    EXPECT_EQ(LogLinesWith(QStringLiteral("找不到憑證檔案")),
              QStringList{QStringLiteral("找不到憑證檔案:") + Path("none.pfx")});
}

TEST_F(CertTest, ControlSignatureIsEscapedSha256WithRsa)
{
    TSignSettings::Control();
    TSignSettings::MakeControlForm();
    TCert c(P12("main"), kPin, kId);
    const QString sig = c.GetSignature(kId);
    // The base64 marks + / = would change their meaning in a query, so the signature is escaped
    // already when GetSignature returns it. It has to be unescaped before decoding, as below.
    for (const QChar ch : QStringLiteral("+/= "))
        EXPECT_FALSE(sig.contains(ch)) << "unescaped " << QString(ch).toStdString();
    const QByteArray raw = QByteArray::fromBase64(Unescape(sig));
    EXPECT_TRUE(certs_->VerifyPlain("main", "sha256", Std(kId), Std(raw)));
    EXPECT_EQ(LogLinesWith(QStringLiteral("FSCAPIPureSign:")),
              QStringList{QStringLiteral("FSCAPIPureSign:data:A123456789;subject:CN=A123456789;ret:") + sig});
}

TEST_F(CertTest, ControlSigningFailureRaisesInsteadOfGivingAnEmptySignature)
{
    TSignSettings::Control();
    TSignSettings::MakeControlForm();
    // The file is deleted further down, so the test works on a copy and leaves the shared
    // certificate alone.
    const QString copy = Path("copy.pfx");
    // QFile::copy does not overwrite, so a leftover copy would make the next step fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(P12("main"), copy));
    TCert c(copy, kPin, kId);

    ASSERT_TRUE(QFile::remove(copy));
    // The certificate loaded, yet signing fails once the file is gone: in control mode the file is
    // still needed for each signature.
    EXPECT_EQ(ErrorOf([&] { c.GetSignature(QStringLiteral("text")); }),
              QStringLiteral("FSCAPI File:") + copy + QStringLiteral("(GetSignature)憑證錯誤:[5902] 找不到檔案"));
    EXPECT_EQ(LogLinesWith(QStringLiteral("(GetSignature")),
              QStringList{QStringLiteral("FSCAPI File:") + copy
                          + QStringLiteral(";Password:****(GetSignature:text)憑證錯誤:[5902] 找不到檔案")});

    // Without the form the same call gives 簽章元件未啟動 and no longer 5902, so the form is checked
    // before the file.
    delete frmFSCAPI();
    EXPECT_EQ(ErrorOf([&] { c.GetSignature(QStringLiteral("text")); }),
              QStringLiteral("FSCAPI File:") + copy + QStringLiteral("(GetSignature)憑證錯誤:簽章元件未啟動"));
}

TEST_F(CertTest, ShortSerialDropsOnlyTrailingZeros)
{
    TSignSettings::Control();
    TSignSettings::MakeControlForm();
    // Zeros in the middle stay: 01000200 becomes 010002. A serial of zero becomes an empty text,
    // and one without trailing zeros is left as it is.
    struct Case {
        const char* serial;
        const char* full;
        const char* shortened;
    } cases[] = {
        {"0x1A2B3C000", "01A2B3C000", "01A2B3C"},
        {"0x1000200", "01000200", "010002"},
        {"0x0", "00", ""},
        {"0x12345", "012345", "012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        ASSERT_TRUE(certs_->Make("serial", kSubject, Std(kPin), c.serial));
        TCert cert(P12("serial"), kPin, kId);
        EXPECT_EQ(cert.SerialNo(), QString::fromLatin1(c.full));
        EXPECT_EQ(cert.ShortSerialNo(), QString::fromLatin1(c.shortened));
    }
}

// ---- Second-broker mode ---------------------------------------------------------

TEST_F(CertTest, SecondBrokerEmptyIdRaisesBeforeTheObjectIsAsked)
{
    TSignSettings::SecondBroker();
    EXPECT_EQ(ErrorOf([&] { TCert c(P12("dwq"), kPin, QString()); }), QStringLiteral("ID為空"));
    // The object logs its selectUser2 calls, so no such line means the empty ID was caught before
    // it was asked.
    EXPECT_TRUE(LogLinesWith(QStringLiteral("selectUser2")).isEmpty());
    EXPECT_EQ(ErrorOf([&] { TCert c(Path("none.pfx"), kPin, kId); }), QStringLiteral("找不到憑證檔案"));
}

TEST_F(CertTest, SecondBrokerLoadsThroughItsOwnObject)
{
    TSignSettings::SecondBroker();
    TfrmDWQFSCAPI program; // the one the start-up makes
    TCert c(P12("dwq"), kPin, kId);
    ASSERT_NE(c.DWQ_FSCAPI(), nullptr);
    EXPECT_EQ(frmDWQFSCAPI(), &program);
    // The certificate works on an object of its own; frmDWQFSCAPI() still points to the form made
    // at start-up.
    EXPECT_NE(c.DWQ_FSCAPI(), frmDWQFSCAPI());
    EXPECT_EQ(c.IdNo(), kId);
    EXPECT_EQ(c.SerialNo(), QStringLiteral("0A0B"));
    EXPECT_EQ(c.ValidFrom(), Day("dwq", "startdate"));
    EXPECT_EQ(c.ValidTo(), Day("dwq", "enddate"));
    const QString p = P12("dwq");
    // These lines are compared in order and to the letter, the third with its odd spelling. The
    // outer parentheses are needed because the macro would otherwise split the list at its commas.
    EXPECT_EQ(LogLinesWith(QStringLiteral("DWQ")),
              (QStringList{QStringLiteral("DWQCapi1.selectUser2(A123456789,'',") + p + QStringLiteral(",****)"),
                           QStringLiteral("DWQCapi1.getErrorCode = 0"),
                           QStringLiteral("DWQCapi1.gfrmDWQFSCAPIetErrorMessage = 成功"),
                           QStringLiteral("DWQFSCAPI File:") + p + QStringLiteral(";Password:****;ID: A123456789; CN=")
                               + kId + QStringLiteral(";SerialNo=0A0B;Valid:") + c.ValidFrom() + QStringLiteral(" - ")
                               + c.ValidTo()}));
}

TEST_F(CertTest, SecondBrokerWrongPinGivesTheObjectsWords)
{
    TSignSettings::SecondBroker();
    EXPECT_EQ(ErrorOf([&] { TCert c(P12("dwq"), QStringLiteral("wrong"), kId); }),
              QStringLiteral("FSCAPI File:") + P12("dwq") + QStringLiteral(";憑證錯誤:憑證密碼錯誤"));
    // The log has a space after the last colon and the exception does not, so searching with the
    // space finds the log line.
    EXPECT_EQ(LogLinesWith(QStringLiteral(";憑證錯誤: ")),
              QStringList{QStringLiteral("FSCAPI File:") + P12("dwq")
                          + QStringLiteral(";Password:****;ID:A123456789;憑證錯誤: 憑證密碼錯誤")});
}

TEST_F(CertTest, SecondBrokerSignatureIsPkcs7OnOneLine)
{
    TSignSettings::SecondBroker();
    TCert c(P12("dwq"), kPin, kId);
    const QString text = QStringLiteral("branch=098|acc=1234567|trade=FTR-New|Qty=1");
    const QString sig = c.GetSignature(text);
    EXPECT_FALSE(sig.contains(u'\r') || sig.contains(u'\n'));
    std::string content;
    // The signature carries the signed text within it; verification hands that text back in
    // content, which is then compared with the original.
    EXPECT_TRUE(certs_->VerifyPkcs7("dwq", Std(QByteArray::fromBase64(sig.toLatin1())), content));
    EXPECT_EQ(Q(content), text);
    EXPECT_EQ(LogLinesWith(QStringLiteral("FSCAPIPureSignB")),
              (QStringList{QStringLiteral("FSCAPIPureSignB B"), QStringLiteral("FSCAPIPureSignB E")}));
}

TEST_F(CertTest, SecondBrokerSigningFailureGoesToTheErrorList)
{
    TSignSettings::SecondBroker();
    TCert c(P12("dwq"), kPin, kId);
    // The object loses its certificate.
    c.DWQ_FSCAPI()->DWQCapi1.selectUser2(kId.toStdU16String(), u"", u"", u"");
    const QString text = QStringLiteral("憑證有問題, 將無法下單, 請檢查憑證或重新登入憑證!! 尚未選取憑證");
    EXPECT_EQ(ErrorOf([&] { c.GetSignature(QStringLiteral("x")); }), text);
    // In this mode a signing failure is raised and also put on the error list, with the same words
    // in both places.
    EXPECT_EQ(DefaultSink().errors(), QStringList{text});
    EXPECT_EQ(LogLinesWith(QStringLiteral("SignPkcs7")),
              QStringList{QStringLiteral(
                  "DWQFSCAPI SignPkcs7:A123456789;Password:****;(GetSignature:x) 憑證錯誤:尚未選取憑證")});
    EXPECT_EQ(LogLinesWith(QStringLiteral("TCert.GetSignature e:")),
              QStringList{QStringLiteral("TCert.GetSignature e:") + text});
}

TEST(QueryEscape, KeepsLettersDigitsAndFiveMarks)
{
    // A space becomes a plus sign, and other ASCII marks become % with two upper-case hex digits.
    // A character beyond ASCII is written as its four-digit code and not as UTF-8 bytes: 買 is
    // U+8CB7 and gives %8CB7.
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("aZ09*-.@_"), QStringLiteral("aZ09*-.@_")},
        {QStringLiteral("a b"), QStringLiteral("a+b")},
        {QStringLiteral("+/="), QStringLiteral("%2B%2F%3D")},
        {QStringLiteral("\n~"), QStringLiteral("%0A%7E")},
        {QStringLiteral("買"), QStringLiteral("%8CB7")},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryEscape(c.in), c.out) << c.in.toStdString();
}

} // namespace
