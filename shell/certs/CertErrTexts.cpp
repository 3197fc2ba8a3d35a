/*
 * Turns the error codes of the signing control, the certificate library and the certificate
 * servers into texts for the user. Three sources have fixed tables that are searched row by row;
 * the second broker's texts come from an ini file instead. The same number can mean different
 * things in different tables, 5001 for instance, so a caller must pick the function that belongs
 * to the code's source. Each function has its own answer for a code it does not know.
 */
#include "shell/certs/CertErrTexts.h"

#include "common/WenloIni.h"

namespace {

// One row covers the codes from Lo to Hi, both included; a single code has the two equal. With
// {11, 15} the codes 11, 13 and 15 all get the same text. Ranges within a table do not overlap, so
// the order of rows does not affect the result; if they did, the earlier row would win.
struct TCodeText {
    int Lo;
    int Hi;
    // Decoded as UTF-8 by the Utf8 helper, so the compiler must store these literals in that
    // encoding.
    const char* Text;
};

// The broker's signing control.
constexpr TCodeText kControlTexts[] = {
    {5001, 5001, "一般性錯誤"},
    {5002, 5002, "記憶體配置錯誤"},
    {5003, 5003, "Buffer too small"},
    {5005, 5005, "參數錯誤"},
    {5006, 5006, "Invalid handle"},
    {5007, 5007, "元件已過期"},
    {5008, 5008, "Base64 Encoding/Decoding Error"},
    {5010, 5010, "找不到符合憑證"},
    {5011, 5011, "憑證已過期"},
    {5012, 5012, "憑證尚未有效"},
    {5014, 5014, "憑證主旨比對錯誤"},
    {5015, 5015, "找不到憑證發行者"},
    {5016, 5016, "憑證簽章值無效"},
    {5017, 5017, "錯誤的金鑰使用方式"},
    {5028, 5028, "憑證已撤銷"},
    {5030, 5030, "CRL 已過期"},
    {5031, 5031, "CRL 尚未有效"},
    {5032, 5032, "找不到 CRL"},
    {5034, 5034, "CRL 的簽章值錯誤"},
    {5036, 5036, "資料的簽章值錯誤"},
    {5037, 5037, "簽章的原文錯誤"},
    {5038, 5038, "圖形驗證碼錯誤"},
    {5040, 5040, "錯誤的憑證格式"},
    {5041, 5041, "錯誤的 CRL 格式"},
    {5042, 5042, "錯誤的 PKCS#7 格式"},
    {5050, 5050, "找不到指定物件"},
    {5071, 5071, "密碼不正確"},
    {5204, 5204, "找不到私密金鑰"},
    {5205, 5205, "憑證無法匯出"},
    {5206, 5206, "權限不足"},
    {5902, 5902, "找不到檔案"},
    {5906, 5906, "沒有權限存取"},
    {9005, 9005, "此 PKCS#11 不支援此 Function"},
    {9006, 9006, "PKCS#11 參數錯誤"},
    {9040, 9040, "PKCS#11 Pin 碼錯誤"},
    {9043, 9043, "PKCS#11 Pin Lock"},
    {9100, 9100, "物件不存在"},
    {9101, 9101, "物件已存在"},
    {9102, 9102, "物件發生問題(可能是因為一個以上)"},
    {9111, 9111, "Load Library 失敗"},
    {9112, 9112, "找不到 slot"},
};

// The certificate library.
constexpr TCodeText kLibraryTexts[] = {
    {11, 11, "無法解讀 HTTP response: ERR_CHECK_STR"},
    {12, 12, "無法解讀 HTTP response: ERR_CONSUME_LWS"},
    {13, 13, "無法解讀 HTTP response: ERR_GET_NUM"},
    {14, 14, "無法解讀 HTTP response: ERR_NO_DATA"},
    {15, 15, "無法解讀 HTTP response: ERR_HTTP_STATUS 不為 \"200 OK\", stusCode 為 HTTP status"},
    {16, 16, "參數錯誤(e.g.必要之參數為 NULL)"},
    {17, 17, "PIN 驗證錯誤"},
    {21, 21, "網路連線失敗: ERR_CONNECT"},
    {22, 22, "網路連線失敗: ERR_WRITE"},
    {23, 23, "網路連線失敗: ERR_READ"},
    {24, 24, "URL 格式不對"},
    {31, 31, "無法配置記憶體"},
    {32, 32, "ASN1 訊息加/解碼錯誤: ERR_ENCODE"},
    {33, 33, "ASN1 訊息加/解碼錯誤: ERR_DECODE"},
    {34, 34, "ASN1 訊息加/解碼錯誤: ERR_ASN1"},
    {35, 35, "ASN1 訊息加/解碼錯誤: ERR_NEW"},
    {41, 41, "PKCS#12 格式錯誤"},
    {42, 42, "PKCS#8 格式錯誤"},
    {43, 43, "無法產生亂數"},
    {44, 44, "簽章錯誤: ERR_SIGN"},
    {45, 45, "簽章錯誤: ERR_VERIFY"},
    {46, 46, "加/解密錯誤: ERR_ENCRYPT"},
    {47, 47, "加/解密錯誤: ERR_DECRYPT"},
    {48, 48, "加/解密錯誤: ERR_KEY"},
    {49, 49, "加/解密錯誤: ERR_FILE"},
    {51, 51, "TAICA 傳回錯誤訊息 (stusCode/errMsg)"},
    {52, 52, "TAICA 回覆訊息型態錯誤"},
    {53, 53, "回覆訊息 rrpid 不對: ERR_RRPID"},
    {54, 54, "回覆訊息 rrpid 不對: ERR_RESULT_CODE"},
    {61, 61, "憑證驗證錯誤訊息, 有完成憑證鏈檢查, 憑證時效錯誤: ERR_BEFORE"},
    {62, 62, "憑證驗證錯誤訊息, 有完成憑證鏈檢查, 憑證時效錯誤: ERR_EXPIRED"},
    {63, 63, "憑證驗證錯誤訊息, 有完成憑證鏈檢查, 找不到符合條件的 rootCert 或 rootKeyHash"},
    {71, 71, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: ERR_CHAIN"},
    {72, 72, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: revoked cert"},
    {73, 73, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: private key usage period mismatch"},
    {74, 74, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: ca cert revoked"},
    {75, 75, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: basic constraints mismatch"},
    {76, 76, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: ERR_CA_USAGE"},
    {77, 77, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: ca cert time mismatch"},
    {78, 78, "憑證驗證錯誤訊息, 沒有完成憑證鏈檢查: cert verify error"},
    {121, 121, "Error: ERR_PKCS7"},
    {122, 122, "Error: ERR_PKCS7_DATA"},
    {123, 123, "Error: ERR_PKCS7_SIGNATURE"},
    {124, 124, "Error: ERR_PKCS7_SIGNER"},
    {125, 125, "Error: ERR_PKCS7_VERIFY"},
    {126, 126, "Error: ERR_PKCS7_DECRYPT"},
    {127, 127, "Error: ERR_PKCS7"},
    {151, 151, "Error: ERR_LDAP"},
    {171, 171, "Error: ERR_BUFFER"},
    {201, 201, "Error: ERR_CAPI"},
    {999, 999, "Error: ERR_NOT_IMPLEMENTED"},
};

// The certificate server of library mode: registration authority ("CARC")
// and verification service ("EMSG") codes.
constexpr TCodeText kEKeyServerTexts[] = {
    {11, 15, "CARC 無法解讀HTTP response"},
    {16, 16, "CARC 參數錯誤"},
    {17, 17, "CARC PIN 驗證錯誤"},
    {21, 23, "CARC 網路連線失敗"},
    {24, 24, "CARC URL 格式不對"},
    {31, 31, "CARC 無法配置記憶體"},
    {32, 35, "CARC ASN1 訊息加/解碼錯誤"},
    {41, 41, "CARC PKCS#12 格式錯誤"},
    {42, 42, "CARC PKCS#8 格式錯誤"},
    {43, 43, "CARC 無法產生亂數"},
    {44, 44, "CARC 簽章錯誤"},
    {45, 45, "CARC 驗章錯誤"},
    {46, 46, "CARC 加/解密錯誤"},
    {47, 47, "CARC 加/解密錯誤"},
    {51, 51, "CARC TAICA 傳回錯誤訊息"},
    {52, 52, "CARC TAICA 回覆訊息型態錯誤"},
    {53, 53, "CARC 回覆訊息 rrpid 不對"},
    {101, 101, "CARC BrandID錯誤"},
    {102, 102, "CARC 行庫代碼錯誤"},
    {103, 103, "CARC 分行代碼錯誤"},
    {104, 104, "CARC 用戶數量和實際資料不一致"},
    {105, 105, "CARC 請求日期與RA系統時間相差太多"},
    {106, 106, "CARC XID重覆"},
    {107, 107, "CARC 版本錯誤"},
    {108, 108, "CARC 訊息型態錯誤"},
    {109, 109, "CARC NB-URL錯誤"},
    {201, 201, "CARC 已註冊"},
    {202, 202, "CARC 未註冊"},
    {301, 301, "CARC 訊息格式錯誤"},
    {302, 302, "CARC 磁片密碼解碼錯誤"},
    {303, 303, "CARC 用戶ID格式錯誤"},
    {304, 304, "CARC 用戶類別錯誤"},
    {305, 305, "CARC RA用戶類別授權不足"},
    {306, 306, "CARC RA不接受之DPIN處理方式"},
    {307, 307, "CARC RA不接受之DFiles處理方式"},
    {308, 308, "CARC 無法識別之ActionCode"},
    {309, 309, "CARC 資料太長"},
    {313, 313, "CARC 身分證或統一編號查核碼錯誤"},
    {401, 401, "CARC 認證基碼錯誤"},
    {402, 402, "CARC 請求訊息簽章錯誤"},
    {404, 404, "CARC 未註冊用戶"},
    {405, 405, "CARC 用戶已經註銷"},
    {407, 407, "CARC 相同銀行帳戶已經被其他用戶所使用"},
    {408, 408, "CARC 用戶已經註冊"},
    {409, 409, "CARC 公司尚未註冊"},
    {411, 411, "CARC 用戶尚未註冊"},
    {412, 412, "CARC 找不到滿足條件的記錄"},
    {413, 413, "CARC 找不到訊息簽章憑證"},
    {415, 415, "CARC 訊息簽章憑證尚未生效"},
    {416, 416, "CARC 訊息簽章憑證已經過期"},
    {417, 417, "CARC 訊息簽章憑證已經中止"},
    {418, 418, "CARC 憑證尚未生效"},
    {419, 419, "CARC 憑證已經過期"},
    {420, 420, "CARC 憑證已經中止"},
    {421, 421, "CARC 找不到憑證"},
    {501, 501, "CARC CA系統拒絕服務"},
    {502, 502, "CARC NBCAERR_NOT_UCA"},
    {601, 601, "CARC RA與NB間網路連線異常"},
    {604, 604, "CARC HTTP 內容長度不正確"},
    {702, 702, "CARC 憑證還未到可展期時間"},
    {703, 703, "CARC 憑證已超過可展期時間"},
    {704, 704, "CARC 用戶已經申請過憑證"},
    {710, 710, "CARC 憑證還未到可更新時間"},
    {720, 720, "CARC 憑證還未到可展期時間"},
    {801, 801, "CARC CA暫停服務"},
    {1038, 1038, "EMSG 憑證已被終止"},
    {1039, 1039, "EMSG 憑證已過期"},
    {1040, 1040, "EMSG 憑證資料不符,無法驗證"},
    {1041, 1041, "EMSG 憑證業務別不符"},
    {5001, 5001, "EMSG 查無符合設定條件之資料"},
    {5010, 5010, "EMSG 資料新增失敗"},
    {9150, 9150, "EMSG 系統未定義"},
};

// N is deduced from the array, so a table can grow without a count to maintain. A code outside all
// ranges gives nullptr, and the caller supplies the fallback wording.
template <std::size_t N>
const char* Find(const TCodeText (&table)[N], int code)
{
    for (const TCodeText& row : table)
        if (code >= row.Lo && code <= row.Hi) return row.Text;
    return nullptr;
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

} // namespace

// The default that CAErrMsgText hands to the ini lookup, returned when the section has no entry
// for the code.
const QString NotKnownText = QStringLiteral("不明的錯誤");

// Four outcomes: 0 gives the word for completion, a listed code such as 5071 gives "[5071] 密碼不正確",
// a few codes give an empty string, and the rest point to the component manual with the number in
// brackets. Callers must be ready for the empty one.
QString FSCAPIErrText(int ErrCode)
{
    if (ErrCode == 0) return QStringLiteral("完成");
    if (const char* text = Find(kControlTexts, ErrCode))
        return QLatin1Char('[') + QString::number(ErrCode) + QStringLiteral("] ") + Utf8(text);
    // Codes the control uses for itself; it has no words for them.
    if ((ErrCode >= 5020 && ErrCode <= 5026) || ErrCode == 9039 || ErrCode == 9110) return QString();
    return QStringLiteral("其他錯誤,請參考元件手冊: (") + QString::number(ErrCode) + QLatin1Char(')');
}

// Has no wording for success: 0 would come out as an unknown cause, so callers ask only after a
// call has failed. Code 17 gives "錯誤代碼: 17 PIN 驗證錯誤". The codes 901 to 920 share one debug text
// and have no rows in the table.
QString CertLibErrText(int code)
{
    const char* text = Find(kLibraryTexts, code);
    const QString words = text                           ? Utf8(text)
                          : (code >= 901 && code <= 920) ? QStringLiteral("DEBUG ERROR")
                                                         : QStringLiteral("原因不明");
    return QStringLiteral("錯誤代碼: ") + QString::number(code) + QLatin1Char(' ') + words;
}

// Looks up the number but prints the code as it was received: "0045" finds row 45 and still shows
// "0045". Text that is not a number and a number without a row get different endings. "0000" has
// no row either and would read as another error, so success has to be recognised before this is
// called.
QString EKeyServerErrText(const QString& code)
{
    int n = 0;
    if (!CodeToInt(code, n)) return QStringLiteral("錯誤代碼: ") + code + QStringLiteral(" 原因不明");
    const char* text = Find(kEKeyServerTexts, n);
    return QStringLiteral("錯誤代碼: ") + code + QLatin1Char(' ') + (text ? Utf8(text) : QStringLiteral("其他錯誤"));
}

// Zero is answered without touching the ini file. Otherwise the key is "Err" plus the plain
// decimal number, so code 5 is looked up as "Err5", without leading zeros.
QString CAErrMsgText(const TWenloIni& globals, int code)
{
    if (code == 0) return QStringLiteral("成功!");
    return globals.ReadString(QStringLiteral("CAErrMsg"), QStringLiteral("Err") + QString::number(code), NotKnownText);
}

// Accepts only a whole decimal number with an optional sign, blanks around it allowed: " +7 "
// gives 7 and "0045" gives 45, while "12a", "- 5" and an empty text fail. On failure value keeps
// what it held, so callers must test the result before using it.
bool CodeToInt(const QString& text, int& value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // Either sign is stepped over, but only "-" sets the flag.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    // Catches both an empty text and a lone sign, which would otherwise pass as 0.
    if (i >= t.size()) return false;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // Only the ASCII digits count; full-width digits, which Unicode also classes as digits,
        // are refused.
        if (c < u'0' || c > u'9') return false;
        n = n * 10 + (c - u'0');
        // The sign is not applied yet, so the magnitude may reach 2147483648, which "-2147483648"
        // needs. Stopping inside the loop also keeps n small enough that the next multiplication
        // by ten cannot overflow 64 bits, however long the text is.
        if (n > qint64(INT32_MAX) + 1) return false;
    }
    if (negative) n = -n;
    // Refuses 2147483648 without a minus sign, the one value the looser limit in the loop lets
    // through.
    if (n > INT32_MAX || n < INT32_MIN) return false;
    value = int(n);
    return true;
}
