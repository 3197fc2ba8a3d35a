// The words for the codes of the signing components and the certificate server.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "shell/certs/CertErrTexts.h"
#include "shell/certs/FormFSCAPI.h"
#include "tests/support/shell/ShellTestKit.h"
#include "common/WenloIni.h"

namespace {

// Checks the words returned for the codes of four sources: the signing control, the certificate
// library, the server of library mode and the second broker, whose words come from the site
// settings. Tables pair a code with its full text, and they include neighbours of the known codes
// so that the fallback texts are fixed as well. The last test covers CodeOrMinus1, which turns a
// code written as text into a number.
struct TCodeCase {
    int code;
    const char* text;
};

TEST(CertErrTexts, ControlCodes)
{
    // A code listed without words gives an empty text, while an unlisted one gives the general
    // text with its number: 5026 is empty, 5027 is not.
    const TCodeCase cases[] = {
        {0, "完成"},
        {5001, "[5001] 一般性錯誤"},
        {5071, "[5071] 密碼不正確"},
        {9102, "[9102] 物件發生問題(可能是因為一個以上)"},
        {9112, "[9112] 找不到 slot"},
        // The control's own codes without words.
        {5020, ""},
        {5026, ""},
        {9039, ""},
        {9110, ""},
        {5004, "其他錯誤,請參考元件手冊: (5004)"},
        {5027, "其他錯誤,請參考元件手冊: (5027)"},
        {-1, "其他錯誤,請參考元件手冊: (-1)"},
    };
    for (const TCodeCase& c : cases)
        EXPECT_EQ(TfrmFSCAPI::GetErrorMessage(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(CertErrTexts, LibraryCodes)
{
    // The codes tried from 901 to 920 share one text; 921, just past them, falls back to 原因不明, as
    // does 18.
    const TCodeCase cases[] = {
        {17, "錯誤代碼: 17 PIN 驗證錯誤"},
        {15, "錯誤代碼: 15 無法解讀 HTTP response: ERR_HTTP_STATUS 不為 \"200 OK\", stusCode 為 HTTP status"},
        {41, "錯誤代碼: 41 PKCS#12 格式錯誤"},
        {999, "錯誤代碼: 999 Error: ERR_NOT_IMPLEMENTED"},
        {901, "錯誤代碼: 901 DEBUG ERROR"},
        {905, "錯誤代碼: 905 DEBUG ERROR"},
        {920, "錯誤代碼: 920 DEBUG ERROR"},
        {921, "錯誤代碼: 921 原因不明"},
        {18, "錯誤代碼: 18 原因不明"},
    };
    for (const TCodeCase& c : cases) EXPECT_EQ(CertLibErrText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(CertErrTexts, LibraryModeServerCodes)
{
    // These codes are texts and are shown as received, leading zeros included. A number without
    // words gives 其他錯誤; a code that is no number, or empty, gives 原因不明.
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"0702", "錯誤代碼: 0702 CARC 憑證還未到可展期時間"},
        {"0720", "錯誤代碼: 0720 CARC 憑證還未到可展期時間"},
        {"0013", "錯誤代碼: 0013 CARC 無法解讀HTTP response"},
        {"0047", "錯誤代碼: 0047 CARC 加/解密錯誤"},
        {"1039", "錯誤代碼: 1039 EMSG 憑證已過期"},
        {"9150", "錯誤代碼: 9150 EMSG 系統未定義"},
        {"0999", "錯誤代碼: 0999 其他錯誤"},
        {"12ab", "錯誤代碼: 12ab 原因不明"},
        {"", "錯誤代碼:  原因不明"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EKeyServerErrText(QString::fromUtf8(c.code)), QString::fromUtf8(c.text)) << c.code;
}

TEST(CertErrTexts, SecondBrokerCodesComeFromTheSiteSettings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QELGlobals.ini"));
    // Err7 is present but empty, which is not the same as Err8, which is missing: the first gives
    // an empty text, the second the general one.
    WriteText(file, QStringLiteral("[CAErrMsg]\nErr5=憑證已停用\nErr-1=無法辨識的回覆\nErr7=\n"));
    TWenloIni globals(file);
    // Zero means success and needs no Err0 in the settings; the same holds below without any file.
    EXPECT_EQ(CAErrMsgText(globals, 0), QStringLiteral("成功!"));
    EXPECT_EQ(CAErrMsgText(globals, 5), QStringLiteral("憑證已停用"));
    EXPECT_EQ(CAErrMsgText(globals, -1), QStringLiteral("無法辨識的回覆"));
    EXPECT_EQ(CAErrMsgText(globals, 7), QString()) << "a key set empty is the site's word";
    EXPECT_EQ(CAErrMsgText(globals, 8), NotKnownText);

    // The file does not exist, so the settings read as empty and codes other than zero fall back
    // to the general text.
    TWenloIni empty(dir.filePath(QStringLiteral("none.ini")));
    for (const int code : {1, 31, -1, 99}) EXPECT_EQ(CAErrMsgText(empty, code), QStringLiteral("不明的錯誤"));
    EXPECT_EQ(CAErrMsgText(empty, 0), QStringLiteral("成功!"));
}

TEST(CertErrTexts, CodesReadAsWholeNumbers)
{
    // Spaces around the number and a sign are accepted. Trailing letters, a gap between digits, a
    // number too large for an int and digits of other scripts give -1, the same result as a real
    // "-1".
    const struct {
        const char* text;
        int value;
    } cases[] = {{"0", 0},  {"05", 5},  {" 12 ", 12}, {"-1", -1},  {"+3", 3},           {"0702", 702}, {"", -1},
                 {"-", -1}, {"1a", -1}, {"a1", -1},   {"1 2", -1}, {"99999999999", -1}, {"٣", -1}};
    for (const auto& c : cases) EXPECT_EQ(CodeOrMinus1(QString::fromUtf8(c.text)), c.value) << c.text;
}

} // namespace
