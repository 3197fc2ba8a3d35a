#include "shell/settings/SiteSettings.h"

#include <QRegularExpression>
#include <functional>
#include <variant>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/ExCTypes.h"
#include "common/Header.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/TouchDefs.h"
#include "common/WenloIni.h"

QString DMA_IP;
int skttimeout = 45;
int sktreconntime = 3;
int RetType = 2;
QString APGW_IP;
QString PushServer;
QString PushServerFtr;

bool PROXY = false;
bool PROXYF = false;
QByteArray PROXYIP;
int PROXY900 = 900, PROXY901 = 901, PROXY902 = 902, PROXY903 = 903, PROXY904 = 904, PROXY905 = 905;
int ProxyPemlo = 904;

bool ForTest = false;
bool isAutoUpdateFile = true;
int PLAVTimes = 10;
int PLAVSecs = 10;
int QELLoginType = 0;
bool En077 = false;
bool EnDebug = false;
QString QuoteServerIP;
bool EnStkRec = false;
int NoOdrMkt = 0;
QString ClsBegin0 = QStringLiteral("0740"), ClsEnd0 = QStringLiteral("0745");
QString ClsBegin = QStringLiteral("0820"), ClsEnd = QStringLiteral("0825");
QString ClsBegin1 = QStringLiteral("2055"), ClsEnd1 = QStringLiteral("2100");
QString EStkComp;
QString extt45;
QString GetStk12;
bool logdetail = false;
bool StkTouch = true;
bool FtrTouch = true;
double QTUpperlimit = 1.3;
double QTLowerlimit = 0.7;
int MKUpperlimit = 300;
int MKLowerlimit = 70;
bool MulOrds = false;
bool New218 = false;
int XPLfun = 225;
bool EnQTStk601 = false;
bool DisableFtrOdrs = false;
bool OffLine = false;
int AccLen = 7;
bool billdate213 = false;
bool FSCAPI = false;
QString FSCAPIURL;
bool DWQFSCAPI = false;
QString DWQFSCAPIURL;
QString DWQFSCAPILoginCheckURL;
bool EnChgAcc = true;
QString XQryurl, EXQryurl, ERadarurl;
QString ERadarKey;
bool EnCutXOrd = true;
bool IsXML = false;
QString ContinuesTradeDate = QStringLiteral("20200323");
bool ContinuesTrade = false;
bool OnlyFtr = true;
bool EnStk = false;
bool EnFtr = true;
bool EnForeign = false;
bool EnFtr2 = false;
bool StopLossEnabled = false;

bool LoadZip = false;
QString zipserver;
int zipport = 10000;
int ziptimeout = 60;

int NewSettleDate = 0;
QString reloadP08;
QString ReloadList;

bool EnDMA = false;
QString QELServerIP = QStringLiteral("127.0.0.1");
QString QELServerPORT = QStringLiteral("80");

bool IsAutoLogin = false;

namespace {

const QString kParams = QStringLiteral("Params");

enum class TIniFile { Globals, QEL };

// One key of the start-up read: where it is, the variable it sets and its
// default, which may depend on keys read before it.
struct TSettingRow {
    TIniFile File;
    const char* Section;
    const char* Key;
    std::function<void(const TWenloIni&, const QString&, const QString&)> Read;
};

QString ReadValue(const TWenloIni& ini, const QString& s, const QString& k, const QString& d) { return ini.ReadString(s, k, d); }
int ReadValue(const TWenloIni& ini, const QString& s, const QString& k, int d) { return ini.ReadInteger(s, k, d); }
bool ReadValue(const TWenloIni& ini, const QString& s, const QString& k, bool d) { return ini.ReadBool(s, k, d); }
double ReadValue(const TWenloIni& ini, const QString& s, const QString& k, double d) { return ini.ReadFloat(s, k, d); }

template <typename T>
TSettingRow Row(TIniFile file, const char* section, const char* key, T* target, T def)
{
    return {file, section, key,
            [target, def](const TWenloIni& ini, const QString& s, const QString& k) { *target = ReadValue(ini, s, k, def); }};
}

// A default worked out when the row is read.
template <typename T>
TSettingRow RowFn(TIniFile file, const char* section, const char* key, T* target, T (*def)())
{
    return {file, section, key,
            [target, def](const TWenloIni& ini, const QString& s, const QString& k) { *target = ReadValue(ini, s, k, def()); }};
}

TSettingRow G(const char* section, const char* key, QString* t, const char* def)
{
    return Row(TIniFile::Globals, section, key, t, QString::fromUtf8(def));
}
template <typename T>
TSettingRow G(const char* section, const char* key, T* t, T def) { return Row(TIniFile::Globals, section, key, t, def); }
template <typename T>
TSettingRow GFn(const char* section, const char* key, T* t, T (*def)()) { return RowFn(TIniFile::Globals, section, key, t, def); }
TSettingRow Q(const char* section, const char* key, QString* t, const char* def)
{
    return Row(TIniFile::QEL, section, key, t, QString::fromUtf8(def));
}
template <typename T>
TSettingRow Q(const char* section, const char* key, T* t, T def) { return Row(TIniFile::QEL, section, key, t, def); }
// A row whose value is read into a local and handed on.
TSettingRow GTo(const char* section, const char* key, const char* def, std::function<void(const QString&)> set)
{
    return {TIniFile::Globals, section, key,
            [def, set](const TWenloIni& ini, const QString& s, const QString& k) { set(ini.ReadString(s, k, QString::fromUtf8(def))); }};
}

QString g_AutoXPLID;
bool g_OldGetFile = false;
QString g_shttps;
bool g_isCHT = kDefaultIsCHT;

// The keys in the order they are read; later defaults may use earlier values.
const std::vector<TSettingRow>& SettingRows()
{
    static const std::vector<TSettingRow> rows = {
        G("DMA", "IP", &DMA_IP, ""),
        G("DMA", "skttimeout", &skttimeout, 45),
        G("DMA", "sktreconntime", &sktreconntime, 3),
        G("DMA", "RetType", &RetType, 2),
        G("APGW", "IP", &APGW_IP, ""),
        G("Params", "Product_NO", &Product_NO, 0),
        G("Proxy", "PROXY", &PROXY, false),
        G("Proxy", "PROXYF", &PROXYF, false),
        GTo("Proxy", "PROXYIP", "", [](const QString& v) { PROXYIP = ToAnsi(v); }),
        G("Proxy", "PROXY900", &PROXY900, 900),
        G("Proxy", "PROXY901", &PROXY901, 901),
        G("Proxy", "PROXY902", &PROXY902, 902),
        G("Proxy", "PROXY903", &PROXY903, 903),
        G("Proxy", "PROXY904", &PROXY904, 904),
        G("Proxy", "PROXY905", &PROXY905, 905),
        GFn<int>("Proxy", "ProxyPemlo", &ProxyPemlo, [] { return Product_NO == 4 ? 902 : 904; }),
        G("Params", "ForTest", &ForTest, false),
        G("Params", "isAutoUpdateFile", &isAutoUpdateFile, true),
        // PLAVHost and its numbered followers fill FeedHostList (ReadFeedHosts).
        G("Params", "PLAVTimes", &PLAVTimes, 10),
        G("Params", "PLAVSecs", &PLAVSecs, 10),
        G("Params", "QELLoginType", &QELLoginType, 0),
        G("Params", "En077", &En077, false),
        GTo("Params", "AP_ID", kDefaultApId, [](const QString& v) { AP_ID = v; }),
        G("Params", "DMA_AP_ID", &DMA_AP_ID, "I"),
        G("Params", "EXT_AP_ID", &EXT_AP_ID, "ZW"),
        G("Params", "EnDebug", &EnDebug, false),
        GFn<QString>("Params", "QuoteServerIP", &QuoteServerIP, [] { return QuoteServerIP; }),
        G("APGW", "PushServer", &PushServer, ""),
        G("APGW", "PushServerFtr", &PushServerFtr, ""),
        G("Params", "External", &External, true),
        G("ZIP", "LoadZip", &LoadZip, false),
        G("ZIP", "zipserver", &zipserver, ""),
        G("ZIP", "zipport", &zipport, 10000),
        G("ZIP", "ziptimeout", &ziptimeout, 60),
        G("Pemlo", "fcm_no", &fcm_no, ""),
        G("Params", "EnFtrSubacc", &EnFtrSubacc, false),
        G("Params", "EnStkRec", &EnStkRec, false),
        G("Params", "NoOdrMkt", &NoOdrMkt, 0),
        G("Params", "FtrBranchId", &FtrBranchId, "098"),
        G("Params", "ResetTime", &ResetTime, "0530"),
        G("Params", "ClsBegin0", &ClsBegin0, "0740"),
        G("Params", "ClsEnd0", &ClsEnd0, "0745"),
        G("Params", "ClsBegin", &ClsBegin, "0820"),
        G("Params", "ClsEnd", &ClsEnd, "0825"),
        G("Params", "ClsBegin1", &ClsBegin1, "2055"),
        G("Params", "ClsEnd1", &ClsEnd1, "2100"),
        G("Params", "EStkComp", &EStkComp, ""),
        G("lates", "lates_Enabled", &lates_Enabled, false),
        G("lates", "NewSettleDate", &NewSettleDate, 0),
        G("lates", "reloadP08", &reloadP08, ""),
        G("Params", "extt45", &extt45, ""),
        G("Params", "GetStk12", &GetStk12, ""),
        G("Params", "logdetail", &logdetail, false),
        GFn<int>("Params", "QTDTime", &QTDTime, [] { return Product_NO == 0 ? 20 : 0; }),
        G("Params", "StkTouch", &StkTouch, true),
        G("Params", "FtrTouch", &FtrTouch, true),
        G("Params", "QTUpperlimit", &QTUpperlimit, 1.3),
        G("Params", "QTLowerlimit", &QTLowerlimit, 0.7),
        G("Params", "MKUpperlimit", &MKUpperlimit, 300),
        G("Params", "MKLowerlimit", &MKLowerlimit, 70),
        G("Params", "MulOrds", &MulOrds, false),
        G("Params", "New218", &New218, false),
        G("Params", "XPLfun", &XPLfun, 225),
        G("Params", "EnQTStk601", &EnQTStk601, false),
        G("Params", "DisableFtrOdrs", &DisableFtrOdrs, false),
        G("Params", "OffLine", &OffLine, false),
        G("Params", "AccLen", &AccLen, 7),
        G("Params", "billdate213", &billdate213, false),
        Q("Params", "EnDMA", &EnDMA, false),
        Q("QELServer", "IP", &QELServerIP, "127.0.0.1"),
        Q("QELServer", "PORT", &QELServerPORT, "80"),
        G("Params", "FSCAPI", &FSCAPI, false),
        // FSCAPIURL and the DWQFSCAPI URLs are read only with their switch (ReadGlobals).
        G("Params", "DWQFSCAPI", &DWQFSCAPI, false),
        G("Params", "EnChgAcc", &EnChgAcc, true),
        G("Params", "XQryurl", &XQryurl, ""),
        G("Params", "EXQryurl", &EXQryurl, ""),
        G("Params", "ERadarurl", &ERadarurl, ""),
        G("Params", "ERadarKey", &ERadarKey, ""),
        G("Params", "EnCutXOrd", &EnCutXOrd, true),
        G("Params", "AutoXPLID", &g_AutoXPLID, ""),
        G("Params", "isCHT", &g_isCHT, kDefaultIsCHT),
        G("Params", "IsXML", &IsXML, false),
        G("Params", "ContinuesTradeDate", &ContinuesTradeDate, "20200323"),
        G("Params", "OldGetFile", &g_OldGetFile, false),
        Q("QELServer", "shttps", &g_shttps, "http"),
        GFn<bool>("Params", "OnlyFtr", &OnlyFtr, [] { return Product_NO == 0; }),
        G("Params", "EnStk", &EnStk, false),
        G("Params", "EnFtr", &EnFtr, true),
        GFn<bool>("Params", "EnForeign", &EnForeign, [] { return !OnlyFtr; }),
        G("Params", "EnFtr2", &EnFtr2, false),
        // Settings the model's requests read.
        G("Params", "net_seqno", &net_seqno, ""),
        G("Params", "Newapcode", &Newapcode, false),
        G("Params", "FtrCompanyCode", &FtrCompanyCode, ""),
        G("Params", "PatsReqAccNo", &PatsReqAccNo, "admin"),
        G("Params", "PatsReqPW", &PatsReqPW, "27390958"),
    };
    return rows;
}

void ReadFeedHosts(const TWenloIni& globals)
{
    QStringList& hosts = FeedHostList();
    hosts.clear();
    hosts.append(globals.ReadString(kParams, QStringLiteral("PLAVHost"), QString()));
    for (int i = 2; i <= 99; ++i) {
        const QString host = globals.ReadString(kParams, QStringLiteral("PLAVHost%1").arg(i), QString());
        if (!host.isEmpty()) hosts.append(host);
    }
}

QString NowHHNN() { return FormatDateTime(QStringLiteral("hhnn"), NowUtc8()); }

} // namespace

TMainSettings ReadGlobals(const TWenloIni& globals, const TWenloIni& qel)
{
    for (const TSettingRow& row : SettingRows()) {
        const TWenloIni& ini = row.File == TIniFile::QEL ? qel : globals;
        row.Read(ini, QString::fromUtf8(row.Section), QString::fromUtf8(row.Key));
    }
    ReadFeedHosts(globals);

    // The derived rules.
    if (EnDebug) External = false;
    FSCAPIURL = FSCAPI ? globals.ReadString(kParams, QStringLiteral("FSCAPIURL"), QString()) : QString();
    DWQFSCAPIURL = DWQFSCAPI ? globals.ReadString(kParams, QStringLiteral("DWQFSCAPIURL"), QString()) : QString();
    DWQFSCAPILoginCheckURL =
        DWQFSCAPI ? globals.ReadString(kParams, QStringLiteral("DWQFSCAPILoginCheckURL"), QString()) : QString();
    if (EnChgAcc) EnChgAcc = qel.ReadBool(kParams, QStringLiteral("EnChgAcc"), true);
    if (EnFtrSubacc) EnChgAcc = false;
    ContinuesTrade = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8()) >= ContinuesTradeDate;
    SetIsCHT(g_isCHT);
    SetTouchSettingsFile(globals.FileName());
    StopLossEnabled = true;

    QelLog(QStringLiteral("ResetTime : ") + ResetTime);
    QelLog(QStringLiteral("lates_reloadP08 = ") + reloadP08);
    QelLog(QStringLiteral("QELServerIP:QELServerPORT = ") + QELServerIP + QLatin1Char(':') + QELServerPORT);
    ReloadList = DelReloadP08(reloadP08, NowHHNN());

    TMainSettings main;
    main.AutoXPLID = g_AutoXPLID;
    main.OldGetFile = g_OldGetFile;
    main.shttps = g_shttps;
    return main;
}

QString DelReloadP08(const QString& list, const QString& nowHHNN)
{
    QString kept;
    for (int n = 1;; ++n) {
        const QString at = GetField(QStringLiteral(";"), list, n);
        if (at.isEmpty()) break;
        if (at > nowHHNN) kept += at + QLatin1Char(';');
    }
    return kept;
}

void ReadSwitches(const QStringList& args)
{
    IsDemo = IsDemo2 = IsDemoServer = IsAutoLogin = false;
    for (const QString& arg : args) {
        const QString a = arg.toLower();
        if (a == u"demo") IsDemo = true;
        if (a == u"demo2") IsDemo2 = true;
        if (a == u"demoserver") IsDemoServer = true;
        if (a == u"autologin") IsAutoLogin = true;
    }
}

// ---- The one-time copy of older user settings ----------------------------------

namespace {

const char* const kQTInts[][2] = {
    {"FtrMulPriceLevels", "1"}, {"FtrMulQty", "0"}, {"MaxQty", "1"}, {"MktOdrLimit", "0"}, {"TimePos", "2"},
    {"HoldPos", "1"}, {"QTStk601", "0"}, {"DefOdrType", "0"}, {"CanUsePos", "1"}, {"SumPos", "0"},
    {"XPLPos", "1"}, {"DerPos", "0"}, {"DelPos", "1"}, {"MPricePos", "1"}, {"PricePos", "1"},
    {"MktPos", "0"}, {"MktEn", "1"}, {"ToolPos", "0"}, {"HighLow", "0"}, {"QTFSize", "0"},
    {"TickSharesDisp", "0"}, {"COLP_Sal_Color", "0"}, {"StopLossOC", "1"}, {"QtyPg", "1"}, {"TTimeNum", "1000"},
    {"MktOdrPrice", "0"}, {"RowHeight", "24"}, {"WheelIncrement", "1"}, {"AlertSec", "3"}, {"AlertCnt", "20"},
};

const char* const kQTTexts[][2] = {
    {"Qty1", "1"}, {"Qty2", "5"}, {"Qty3", "10"}, {"Qty4", "50"}, {"Qty5", "100"},
    {"Qty10", "10"}, {"Qty11", "15"}, {"Qty12", "20"}, {"Qty13", "25"}, {"Qty14", "30"},
    {"Qty15", "35"}, {"Qty16", "40"}, {"Qty17", "45"}, {"Qty18", "50"}, {"Qty19", "55"},
    {"QtyC", "0"}, {"Better", "1"},
};

const char* const kQTTrue[] = {
    "EnNoQtyAdd", "EnZeroQty", "EnInfo", "EnType9Click", "EnF001", "EnableADel", "EnableRDel", "EnCF", "EnRG",
    "EnQtyDealed", "EnplM002V", "XPL2", "EnAltChgPrice", "LastWindowsPos", "ShowCostPriceColor",
    "CQty1", "CQty2", "CQty3", "CQty4", "CQtyC",
};

const char* const kQTFalse[] = {
    "FastChgPrice", "EnableAlert", "EnStopLoss", "FtrMulOrds", "MktOdr", "isLimitQty", "EnTouchNum", "EnMQTFocus",
    "EnableGDel", "EnPlusLess", "EnDouble", "EnErrBtn", "EnMFtr", "AllClientSync", "DelAllAndTouch", "EnTypeClick",
    "EnFtrStkID", "EnCallPrice", "EnOC", "EnVRule", "EnLawSync", "EnableLDel", "EnOdr", "EnRGOdr", "EnLPClr",
    "EnNoFrame", "EnBtnImg", "CQty5", "CQty6",
    "CQty10", "CQty11", "CQty12", "CQty13", "CQty14", "CQty15", "CQty16", "CQty17", "CQty18", "CQty19",
    "Sel2", "Sel3", "Sel4", "Sel5",
    "Sel10", "Sel11", "Sel12", "Sel13", "Sel14", "Sel15", "Sel16", "Sel17",
};

// The quick-trade hot keys but the first entry (None).
const char* const kHotKeyNames[] = {
    "BetterBuy", "BetterSell", "BetterInc", "BetterDec", "CancelAllB", "CancelAllS", "MktPriceBuy",
    "MktPriceSell", "ScopeBuy", "ScopeSell", "PlClient", "isLimitQty", "CancelAllCover", "Cover", "AllCover",
    "ClearEdtqty", "TCancelAllB", "TCancelAllS", "AllCancelAllO", "AllCancelAll", "CancelAllO", "CancelAll",
    "GoCeil", "GoFloor", "Go233",
};

} // namespace

void CopyOldUserSettings(const TWenloIni& qel, TWenloIni& config)
{
    const QString copyLevel = QStringLiteral("IniCopyLevel");
    if (config.ReadInteger(kParams, copyLevel, 0) >= 1) return;

    const QString user = QStringLiteral("USER");
    auto copyInt = [&](const QString& sec, const char* key, int def) {
        const QString k = QString::fromLatin1(key);
        config.WriteInteger(sec, k, qel.ReadInteger(sec, k, def));
    };
    auto copyText = [&](const QString& sec, const char* key, const char* def) {
        const QString k = QString::fromLatin1(key);
        config.WriteString(sec, k, qel.ReadString(sec, k, QString::fromLatin1(def)));
    };
    auto copyBool = [&](const QString& sec, const QString& k, bool def) { config.WriteBool(sec, k, qel.ReadBool(sec, k, def)); };

    copyInt(user, "VYNInx", 0);
    copyText(user, "LastLoginID", "");
    copyText(user, "LastBranchID", "xx");

    const QString qt = QStringLiteral("Quick Trade");
    for (const auto& row : kQTInts) copyInt(qt, row[0], QByteArray(row[1]).toInt());
    for (const auto& row : kQTTexts) copyText(qt, row[0], row[1]);
    const QString font = QStringLiteral("Font");
    if (const std::optional<TFont> f = qel.ReadFont(qt, font, std::nullopt)) config.WriteFont(qt, font, *f);
    for (const char* key : kQTTrue) copyBool(qt, QString::fromLatin1(key), true);
    for (const char* key : kQTFalse) copyBool(qt, QString::fromLatin1(key), false);

    const QString hotKeys = QStringLiteral("Quick Trade HotKey");
    for (const char* name : kHotKeyNames) {
        const QString n = QString::fromLatin1(name);
        copyBool(hotKeys, QStringLiteral("En") + n, false);
        config.WriteString(hotKeys, n, qel.ReadString(hotKeys, n, QString()));
    }
    config.WriteInteger(kParams, copyLevel, 1);
}

// ---- Program-wide lists ------------------------------------------------------

qsizetype TNameValueList::IndexOfName(const QString& name) const
{
    const Qt::CaseSensitivity cs = case_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QString& e = entries_.at(i);
        const qsizetype at = e.indexOf(sep_);
        if (at >= 0 && QStringView(e).left(at).compare(name, cs) == 0) return i;
    }
    return -1;
}

QString TNameValueList::Value(const QString& name) const
{
    const qsizetype i = IndexOfName(name);
    if (i < 0) return {};
    const QString& e = entries_.at(i);
    return e.mid(e.indexOf(sep_) + 1);
}

void TBPMTable::Add(const QByteArray& name, const QByteArray& value)
{
    if (!values_.value(name).isEmpty()) return;
    values_.insert(name, value);
}

namespace {

struct TStartLists {
    QStringList FeedHosts;
    TNameValueList SourceIDs{QLatin1Char(':'), true};
    TNameValueList SourceNames{QLatin1Char(':'), false};
    TNameValueList EStkGroups{QLatin1Char(':'), false};
    TBPMTable BPMs;
    QStringList MarkDayTradeAccs;
    std::unique_ptr<TExCTYPEs> ExCTYPEs;
};

TStartLists& Lists()
{
    static TStartLists lists;
    return lists;
}

// Order-source id : source code, as the XML futures gateway names them.
const char* const kSourceIDs[][2] = {
    {"H", "HM"}, {"F", "FW"}, {"C", "CH"}, {"B", "IB"}, {"O", "ON"}, {"D", "MK"}, {"N", "FR"}, {"W", "SD"},
    {"U", "SO"}, {"2", "MT"}, {"3", "TS"}, {"X", "ET"}, {"V", "VX"}, {"E", "B8"}, {"R", "RI"}, {"J", "IN"},
    {"1", "EB"}, {"5", "ST"}, {"Y", "ZW"}, {"S", "SA"}, {"T", "OT"}, {"G", "FG"}, {"4", "WB"}, {"I", "QK"},
    {"M", "ML"}, {"6", "MI"}, {"L", "FE"}, {"A", "PA"}, {"Z", "DM"}, {"K", "CL"}, {"8", "GP"}, {"g", "DG"},
    {"l", "DL"}, {"q", "XQ"}, {"w", "TO"}, {"y", "GO"}, {"z", "GS"}, {"x", "TC"}, {"s", "ss"}, {"k", "kw"},
    {"j", "JS"}, {"$", "WM"}, {"&", "OA"}, {"@", "EK"},
};

// Keys of a section as written; lines without "=" have none.
QStringList SectionKeys(const TWenloIni& ini, const QString& section)
{
    QStringList lines;
    ini.ReadSection(section, &lines);
    lines.removeAll(QString());
    return lines;
}

} // namespace

QStringList& FeedHostList() { return Lists().FeedHosts; }
TNameValueList& SourceIDMap() { return Lists().SourceIDs; }
TNameValueList& SourceNames() { return Lists().SourceNames; }
TNameValueList& EStkGroups() { return Lists().EStkGroups; }
TBPMTable& BPMTable() { return Lists().BPMs; }
QStringList& MarkDayTradeAccList() { return Lists().MarkDayTradeAccs; }
TExCTYPEs* ExCTYPEs() { return Lists().ExCTYPEs.get(); }

QString SourceCodeOf(const QString& id)
{
    const qsizetype i = SourceIDMap().IndexOfName(id);
    return i < 0 ? id : SourceIDMap().Value(id);
}

void LoadBPMs(const TWenloIni& globals)
{
    const QString section = QStringLiteral("BPMs");
    TBPMTable& table = BPMTable();
    table.Clear();
    for (const QString& key : SectionKeys(globals, section))
        table.Add(ToAnsi(key), ToAnsi(globals.ReadString(section, key, QString())));
}

void LoadSourceIDMap()
{
    TNameValueList& map = SourceIDMap();
    map.Clear();
    for (const auto& pair : kSourceIDs) map.Add(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
}

void LoadExCTYPEs(const TWenloIni& globals)
{
    auto list = std::make_unique<TExCTYPEs>();
    Lists().ExCTYPEs = FillExCTYPEs(*list, globals) > 0 ? std::move(list) : nullptr;
}

void LoadOdrTypes(const TWenloIni& globals)
{
    const QString section = QStringLiteral("OdrTypes");
    // Lines with a blank key count: such a section means no order types.
    QStringList keys;
    globals.ReadSection(section, &keys);
    TOTypes& types = OTypes();
    if (keys.isEmpty()) {
        // The program state starts with the built-in types.
        if (types.isEmpty()) types.AddDefaults();
        return;
    }
    types.clear();
    for (const QString& key : keys) {
        if (key.trimmed().isEmpty()) continue;
        types.AddOType(std::make_unique<TOType>(key, true, globals.ReadString(section, key, QString())));
        QelLog(QStringLiteral("OdrTypes ") + key);
    }
}

namespace {
// The lists' registration of the phonetic overrides; made after the model's
// slots, so it ends before them.
TRegistration& PhonicReg()
{
    Services();
    static TRegistration registration;
    return registration;
}
} // namespace

void LoadStartLists(const TWenloIni& globals)
{
    LoadBPMs(globals);
    PhonicReg().Reset();
    PhonicReg() = TRegistration(Services().PhonicOverrides, &BPMTable());

    EStkGroups().Clear();
    EStkGroups().Add(QStringLiteral("空白"), QStringLiteral("全市場"));
    const QString source = QStringLiteral("source");
    SourceNames().Clear();
    for (const QString& rawKey : SectionKeys(globals, source)) {
        const QString key = rawKey.trimmed();
        if (SourceNames().IndexOfName(key) < 0) SourceNames().Add(key, globals.ReadString(source, rawKey, QString()));
    }
    LoadSourceIDMap();

    MarkDayTradeAccList().clear();
    const QString accNos = globals.ReadString(kParams, QStringLiteral("MarkDayTradeAccNos"), QString());
    for (const QString& acc : accNos.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        MarkDayTradeAccList().append(acc);

    LoadExCTYPEs(globals);
    LoadOdrTypes(globals);
}

void FreeStartLists()
{
    PhonicReg().Reset();
    TStartLists& l = Lists();
    l.FeedHosts.clear();
    l.SourceIDs.Clear();
    l.SourceNames.Clear();
    l.EStkGroups.Clear();
    l.BPMs.Clear();
    l.MarkDayTradeAccs.clear();
    l.ExCTYPEs.reset();
}
