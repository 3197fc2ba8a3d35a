/*
 * Loads the program's settings and start lists from ini files. ReadGlobals walks a table of rows,
 * each of which reads one key into QelSettings or a program variable, and then applies rules that
 * depend on several values at once. LoadStartLists fills lookup lists held in one shared object,
 * except the feed hosts, which ReadGlobals fills; the accessor functions hand out references into
 * that object. CopyOldUserSettings is a separate step that copies user settings from one ini file
 * to another and marks the target so that it happens once. Row order matters, because some
 * defaults are worked out from values read earlier. FreeStartLists empties the lists again, and
 * releases the registration that points into them first.
 */
#include "shell/settings/SiteSettings.h"

#include <QRegularExpression>
#include <functional>
#include <type_traits>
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

// These names are references to members of QelSettings.Site, not copies. A write through either
// name is seen through the other, so the table rows can write to the members while the rules in
// ReadGlobals use the short names.
QString& DMA_IP = QelSettings.Site.DMA_IP;
int& skttimeout = QelSettings.Site.skttimeout;
int& sktreconntime = QelSettings.Site.sktreconntime;
int& RetType = QelSettings.Site.RetType;
QString& APGW_IP = QelSettings.Site.APGW_IP;
QString& PushServer = QelSettings.Site.PushServer;
QString& PushServerFtr = QelSettings.Site.PushServerFtr;
bool& PROXY = QelSettings.Site.PROXY;
bool& PROXYF = QelSettings.Site.PROXYF;
QByteArray& PROXYIP = QelSettings.Site.PROXYIP;
int& PROXY900 = QelSettings.Site.PROXY900;
int& PROXY901 = QelSettings.Site.PROXY901;
int& PROXY902 = QelSettings.Site.PROXY902;
int& PROXY903 = QelSettings.Site.PROXY903;
int& PROXY904 = QelSettings.Site.PROXY904;
int& PROXY905 = QelSettings.Site.PROXY905;
int& ProxyPemlo = QelSettings.Site.ProxyPemlo;
bool& ForTest = QelSettings.Site.ForTest;
bool& isAutoUpdateFile = QelSettings.Site.isAutoUpdateFile;
int& PLAVTimes = QelSettings.Site.PLAVTimes;
int& PLAVSecs = QelSettings.Site.PLAVSecs;
int& QELLoginType = QelSettings.Site.QELLoginType;
bool& En077 = QelSettings.Site.En077;
bool& EnDebug = QelSettings.Site.EnDebug;
QString& QuoteServerIP = QelSettings.Site.QuoteServerIP;
bool& EnStkRec = QelSettings.Site.EnStkRec;
int& NoOdrMkt = QelSettings.Site.NoOdrMkt;
QString& ClsBegin0 = QelSettings.Site.ClsBegin0;
QString& ClsEnd0 = QelSettings.Site.ClsEnd0;
QString& ClsBegin = QelSettings.Site.ClsBegin;
QString& ClsEnd = QelSettings.Site.ClsEnd;
QString& ClsBegin1 = QelSettings.Site.ClsBegin1;
QString& ClsEnd1 = QelSettings.Site.ClsEnd1;
QString& EStkComp = QelSettings.Site.EStkComp;
QString& extt45 = QelSettings.Site.extt45;
QString& GetStk12 = QelSettings.Site.GetStk12;
bool& logdetail = QelSettings.Site.logdetail;
bool& StkTouch = QelSettings.Site.StkTouch;
bool& FtrTouch = QelSettings.Site.FtrTouch;
double& QTUpperlimit = QelSettings.Site.QTUpperlimit;
double& QTLowerlimit = QelSettings.Site.QTLowerlimit;
int& MKUpperlimit = QelSettings.Site.MKUpperlimit;
int& MKLowerlimit = QelSettings.Site.MKLowerlimit;
bool& MulOrds = QelSettings.Site.MulOrds;
bool& New218 = QelSettings.Site.New218;
int& XPLfun = QelSettings.Site.XPLfun;
bool& EnQTStk601 = QelSettings.Site.EnQTStk601;
bool& DisableFtrOdrs = QelSettings.Site.DisableFtrOdrs;
bool& OffLine = QelSettings.Site.OffLine;
int& AccLen = QelSettings.Site.AccLen;
bool& billdate213 = QelSettings.Site.billdate213;
bool& FSCAPI = QelSettings.Site.FSCAPI;
QString& FSCAPIURL = QelSettings.Site.FSCAPIURL;
bool& DWQFSCAPI = QelSettings.Site.DWQFSCAPI;
QString& DWQFSCAPIURL = QelSettings.Site.DWQFSCAPIURL;
QString& DWQFSCAPILoginCheckURL = QelSettings.Site.DWQFSCAPILoginCheckURL;
bool& EnChgAcc = QelSettings.Site.EnChgAcc;
QString& XQryurl = QelSettings.Site.XQryurl;
QString& EXQryurl = QelSettings.Site.EXQryurl;
QString& ERadarurl = QelSettings.Site.ERadarurl;
QString& ERadarKey = QelSettings.Site.ERadarKey;
bool& EnCutXOrd = QelSettings.Site.EnCutXOrd;
bool& IsXML = QelSettings.Site.IsXML;
QString& ContinuesTradeDate = QelSettings.Site.ContinuesTradeDate;
bool& ContinuesTrade = QelSettings.Site.ContinuesTrade;
bool& OnlyFtr = QelSettings.Site.OnlyFtr;
bool& EnStk = QelSettings.Site.EnStk;
bool& EnFtr = QelSettings.Site.EnFtr;
bool& EnForeign = QelSettings.Site.EnForeign;
bool& EnFtr2 = QelSettings.Site.EnFtr2;
namespace {
// Backs ChgQTColor, which has no member in QelSettings.Site. Its row therefore goes through GFn
// with a default of its own, as there is no member default to take.
bool chgQTColor = false;
}
bool& ChgQTColor = chgQTColor;
bool& StopLossEnabled = QelSettings.Site.StopLossEnabled;
bool& LoadZip = QelSettings.Site.LoadZip;
QString& zipserver = QelSettings.Site.zipserver;
int& zipport = QelSettings.Site.zipport;
int& ziptimeout = QelSettings.Site.ziptimeout;
int& NewSettleDate = QelSettings.Site.NewSettleDate;
QString& reloadP08 = QelSettings.Site.reloadP08;
QString& ReloadList = QelSettings.Site.ReloadList;
bool& EnDMA = QelSettings.Site.EnDMA;
QString& QELServerIP = QelSettings.Site.QELServerIP;
QString& QELServerPORT = QelSettings.Site.QELServerPORT;
bool& IsAutoLogin = QelSettings.Site.IsAutoLogin;

namespace {

const QString kParams = QStringLiteral("Params");

// Tells ReadGlobals which of its two ini files a row is read from.
enum class TIniFile { Globals, QEL };

// One key of the start-up read: where it is, the variable it sets and its
// default, which may depend on keys read before it.
struct TSettingRow {
    TIniFile File;
    // Section and Key are plain pointers that the row does not own, so they must point to text
    // that outlives the table, such as string literals.
    const char* Section;
    const char* Key;
    // Gets the ini, the section and the key, reads the value and stores it. The target and the
    // default are captured inside, so rows of different value types fit in one vector.
    std::function<void(const TWenloIni&, const QString&, const QString&)> Read;
};

// The overloads choose the ini reader by the type of the default, which Row and RowFn keep equal
// to the type of the target. A new setting type needs an overload here or a GTo row; PROXYIP is a
// QByteArray and takes the second way, through ToAnsi.
QString ReadValue(const TWenloIni& ini, const QString& s, const QString& k, const QString& d)
{
    return ini.ReadString(s, k, d);
}
int ReadValue(const TWenloIni& ini, const QString& s, const QString& k, int d) { return ini.ReadInteger(s, k, d); }
bool ReadValue(const TWenloIni& ini, const QString& s, const QString& k, bool d) { return ini.ReadBool(s, k, d); }
double ReadValue(const TWenloIni& ini, const QString& s, const QString& k, double d) { return ini.ReadFloat(s, k, d); }

// Builds a row with a fixed default. T is deduced from both target and def, so a mismatch such as
// an int target with a bool default does not compile.
template <typename T>
TSettingRow Row(TIniFile file, const char* section, const char* key, T* target, T def)
{
    // The default is copied now and the target is kept by address. Later changes of the target do
    // not change what a missing key gives on the next read.
    return {file, section, key, [target, def](const TWenloIni& ini, const QString& s, const QString& k) {
                *target = ReadValue(ini, s, k, def);
            }};
}

// A default worked out when the row is read.
template <typename T>
TSettingRow RowFn(TIniFile file, const char* section, const char* key, T* target, T (*def)())
{
    // def() runs at read time, not when the table is built, so it sees the values that earlier
    // rows have just stored.
    return {file, section, key, [target, def](const TWenloIni& ini, const QString& s, const QString& k) {
                *target = ReadValue(ini, s, k, def());
            }};
}

// A row of a member of the program's settings, with the member's default.
TSiteSettings TProgramSettings::*PartOf(const TSiteSettings*) { return &TProgramSettings::Site; }
// The overloads map a settings struct to its place in TProgramSettings. A further struct needs its
// own overload before G or Q can take its members.
TModelSettings TProgramSettings::*PartOf(const TModelSettings*) { return &TProgramSettings::Model; }
// Finds the struct that holds the member, then builds a row whose target is the live value in
// QelSettings and whose default is the same member of DefaultSettings(). The default is thus
// written in one place, not repeated in the table.
template <typename Part, typename T>
TSettingRow MemberRow(TIniFile file, const char* section, const char* key, T Part::*member)
{
    // The null pointer serves to choose the PartOf overload by type and is never dereferenced.
    const auto part = PartOf(static_cast<const Part*>(nullptr));
    return Row(file, section, key, &(QelSettings.*part.*member), DefaultSettings().*part.*member);
}
template <typename Part, typename T>
TSettingRow G(const char* section, const char* key, T Part::*member)
{
    return MemberRow(TIniFile::Globals, section, key, member);
}
template <typename Part, typename T>
TSettingRow Q(const char* section, const char* key, T Part::*member)
{
    return MemberRow(TIniFile::QEL, section, key, member);
}
// T has to be given by the caller, as in GFn<int>: a lambda converts to the function pointer only
// once the pointer's type is known, and it must capture nothing.
template <typename T>
TSettingRow GFn(const char* section, const char* key, T* t, T (*def)())
{
    return RowFn(TIniFile::Globals, section, key, t, def);
}
// A row whose value is read into a local and handed on.
TSettingRow GTo(const char* section, const char* key, const char* def, std::function<void(const QString&)> set)
{
    // def is kept as a pointer and decoded at each read, so it must stay valid as long as the
    // table does.
    return {TIniFile::Globals, section, key, [def, set](const TWenloIni& ini, const QString& s, const QString& k) {
                set(ini.ReadString(s, k, QString::fromUtf8(def)));
            }};
}

// The keys in the order they are read; later defaults may use earlier values.
const std::vector<TSettingRow>& SettingRows()
{
    // Built once, on the first call. Product_NO must stay ahead of ProxyPemlo, QTDTime and
    // OnlyFtr, and OnlyFtr ahead of EnForeign. With Product_NO 0 and those keys missing,
    // ProxyPemlo becomes 904, QTDTime 20, OnlyFtr true and so EnForeign false; with Product_NO 4
    // they become 902, 0, false and true. QuoteServerIP has its own current value as default, so a
    // missing key leaves it as it is.
    static const std::vector<TSettingRow> rows = {
        G("DMA", "IP", &TSiteSettings::DMA_IP),
        G("DMA", "skttimeout", &TSiteSettings::skttimeout),
        G("DMA", "sktreconntime", &TSiteSettings::sktreconntime),
        G("DMA", "RetType", &TSiteSettings::RetType),
        G("APGW", "IP", &TSiteSettings::APGW_IP),
        G("Params", "Product_NO", &TModelSettings::Product_NO),
        G("Proxy", "PROXY", &TSiteSettings::PROXY),
        G("Proxy", "PROXYF", &TSiteSettings::PROXYF),
        GTo("Proxy", "PROXYIP", "", [](const QString& v) { PROXYIP = ToAnsi(v); }),
        G("Proxy", "PROXY900", &TSiteSettings::PROXY900),
        G("Proxy", "PROXY901", &TSiteSettings::PROXY901),
        G("Proxy", "PROXY902", &TSiteSettings::PROXY902),
        G("Proxy", "PROXY903", &TSiteSettings::PROXY903),
        G("Proxy", "PROXY904", &TSiteSettings::PROXY904),
        G("Proxy", "PROXY905", &TSiteSettings::PROXY905),
        GFn<int>("Proxy", "ProxyPemlo", &ProxyPemlo, [] { return Product_NO == 4 ? 902 : 904; }),
        G("Params", "ForTest", &TSiteSettings::ForTest),
        G("Params", "isAutoUpdateFile", &TSiteSettings::isAutoUpdateFile),
        // PLAVHost and its numbered followers fill FeedHostList (ReadFeedHosts).
        G("Params", "PLAVTimes", &TSiteSettings::PLAVTimes),
        G("Params", "PLAVSecs", &TSiteSettings::PLAVSecs),
        G("Params", "QELLoginType", &TSiteSettings::QELLoginType),
        G("Params", "En077", &TSiteSettings::En077),
        GTo("Params", "AP_ID", kDefaultApId, [](const QString& v) { AP_ID = v; }),
        G("Params", "DMA_AP_ID", &TModelSettings::DMA_AP_ID),
        G("Params", "EXT_AP_ID", &TModelSettings::EXT_AP_ID),
        G("Params", "EnDebug", &TSiteSettings::EnDebug),
        GFn<QString>("Params", "QuoteServerIP", &QuoteServerIP, [] { return QuoteServerIP; }),
        G("APGW", "PushServer", &TSiteSettings::PushServer),
        G("APGW", "PushServerFtr", &TSiteSettings::PushServerFtr),
        G("Params", "External", &TModelSettings::External),
        G("ZIP", "LoadZip", &TSiteSettings::LoadZip),
        G("ZIP", "zipserver", &TSiteSettings::zipserver),
        G("ZIP", "zipport", &TSiteSettings::zipport),
        G("ZIP", "ziptimeout", &TSiteSettings::ziptimeout),
        G("Pemlo", "fcm_no", &TModelSettings::fcm_no),
        G("Params", "EnFtrSubacc", &TModelSettings::EnFtrSubacc),
        G("Params", "EnStkRec", &TSiteSettings::EnStkRec),
        G("Params", "NoOdrMkt", &TSiteSettings::NoOdrMkt),
        G("Params", "FtrBranchId", &TModelSettings::FtrBranchId),
        G("Params", "ResetTime", &TModelSettings::ResetTime),
        G("Params", "ClsBegin0", &TSiteSettings::ClsBegin0),
        G("Params", "ClsEnd0", &TSiteSettings::ClsEnd0),
        G("Params", "ClsBegin", &TSiteSettings::ClsBegin),
        G("Params", "ClsEnd", &TSiteSettings::ClsEnd),
        G("Params", "ClsBegin1", &TSiteSettings::ClsBegin1),
        G("Params", "ClsEnd1", &TSiteSettings::ClsEnd1),
        G("Params", "EStkComp", &TSiteSettings::EStkComp),
        G("lates", "lates_Enabled", &TModelSettings::lates_Enabled),
        G("lates", "NewSettleDate", &TSiteSettings::NewSettleDate),
        G("lates", "reloadP08", &TSiteSettings::reloadP08),
        G("Params", "extt45", &TSiteSettings::extt45),
        G("Params", "GetStk12", &TSiteSettings::GetStk12),
        G("Params", "logdetail", &TSiteSettings::logdetail),
        GFn<int>("Params", "QTDTime", &QTDTime, [] { return Product_NO == 0 ? 20 : 0; }),
        G("Params", "StkTouch", &TSiteSettings::StkTouch),
        G("Params", "FtrTouch", &TSiteSettings::FtrTouch),
        G("Params", "QTUpperlimit", &TSiteSettings::QTUpperlimit),
        G("Params", "QTLowerlimit", &TSiteSettings::QTLowerlimit),
        G("Params", "MKUpperlimit", &TSiteSettings::MKUpperlimit),
        G("Params", "MKLowerlimit", &TSiteSettings::MKLowerlimit),
        G("Params", "MulOrds", &TSiteSettings::MulOrds),
        G("Params", "New218", &TSiteSettings::New218),
        G("Params", "XPLfun", &TSiteSettings::XPLfun),
        G("Params", "EnQTStk601", &TSiteSettings::EnQTStk601),
        G("Params", "DisableFtrOdrs", &TSiteSettings::DisableFtrOdrs),
        G("Params", "OffLine", &TSiteSettings::OffLine),
        G("Params", "AccLen", &TSiteSettings::AccLen),
        G("Params", "billdate213", &TSiteSettings::billdate213),
        Q("Params", "EnDMA", &TSiteSettings::EnDMA),
        Q("QELServer", "IP", &TSiteSettings::QELServerIP),
        Q("QELServer", "PORT", &TSiteSettings::QELServerPORT),
        G("Params", "FSCAPI", &TSiteSettings::FSCAPI),
        // FSCAPIURL and the DWQFSCAPI URLs are read only with their switch (ReadGlobals).
        G("Params", "DWQFSCAPI", &TSiteSettings::DWQFSCAPI),
        G("Params", "EnChgAcc", &TSiteSettings::EnChgAcc),
        G("Params", "XQryurl", &TSiteSettings::XQryurl),
        G("Params", "EXQryurl", &TSiteSettings::EXQryurl),
        G("Params", "ERadarurl", &TSiteSettings::ERadarurl),
        G("Params", "ERadarKey", &TSiteSettings::ERadarKey),
        G("Params", "EnCutXOrd", &TSiteSettings::EnCutXOrd),
        G("Params", "AutoXPLID", &TSiteSettings::AutoXPLID),
        G("Params", "isCHT", &TSiteSettings::isCHT),
        G("Params", "IsXML", &TSiteSettings::IsXML),
        G("Params", "ContinuesTradeDate", &TSiteSettings::ContinuesTradeDate),
        G("Params", "OldGetFile", &TSiteSettings::OldGetFile),
        Q("QELServer", "shttps", &TSiteSettings::shttps),
        GFn<bool>("Params", "OnlyFtr", &OnlyFtr, [] { return Product_NO == 0; }),
        G("Params", "EnStk", &TSiteSettings::EnStk),
        G("Params", "EnFtr", &TSiteSettings::EnFtr),
        GFn<bool>("Params", "EnForeign", &EnForeign, [] { return !OnlyFtr; }),
        G("Params", "EnFtr2", &TSiteSettings::EnFtr2),
        GFn<bool>("Params", "ChgQTColor", &ChgQTColor, [] { return false; }),
        // Settings the model's requests read.
        G("Params", "net_seqno", &TModelSettings::net_seqno),
        G("Params", "Newapcode", &TModelSettings::Newapcode),
        G("Params", "FtrCompanyCode", &TModelSettings::FtrCompanyCode),
        G("Params", "PatsReqAccNo", &TModelSettings::PatsReqAccNo),
        G("Params", "PatsReqPW", &TModelSettings::PatsReqPW),
    };
    return rows;
}

// Rebuilds the host list from scratch, so a second read does not append the hosts twice.
void ReadFeedHosts(const TWenloIni& globals)
{
    QStringList& hosts = FeedHostList();
    hosts.clear();
    // Added even when blank, so entry 0 is the value of PLAVHost and the list is never empty after
    // a read.
    hosts.append(globals.ReadString(kParams, QStringLiteral("PLAVHost"), QString()));
    // A gap in the numbering does not end the search, but blank hosts are skipped and later ones
    // move up. With PLAVHost, PLAVHost2 blank and PLAVHost5 set, the list has two entries and
    // PLAVHost5 is at index 1.
    for (int i = 2; i <= 99; ++i) {
        const QString host = globals.ReadString(kParams, QStringLiteral("PLAVHost%1").arg(i), QString());
        if (!host.isEmpty()) hosts.append(host);
    }
}

// The result is compared as text in DelReloadP08, so its format must match that of the times in
// the list.
QString NowHHNN() { return FormatDateTime(QStringLiteral("hhnn"), NowUtc8()); }

} // namespace

// Reads the rows first, because the rules below them override or combine what the rows stored;
// EnDebug, for example, switches External off whatever the file says. The return value carries
// three settings as copies, so later changes in QelSettings do not reach it.
TMainSettings ReadGlobals(const TWenloIni& globals, const TWenloIni& qel)
{
    for (const TSettingRow& row : SettingRows()) {
        const TWenloIni& ini = row.File == TIniFile::QEL ? qel : globals;
        row.Read(ini, QString::fromUtf8(row.Section), QString::fromUtf8(row.Key));
    }
    ReadFeedHosts(globals);

    // The derived rules.
    if (EnDebug) External = false;
    // No other login variant exists: one would leave an accepted login
    // waiting for a file loading that nothing starts.
    if (QELLoginType < -1 || QELLoginType > 1) {
        // Values -1, 0 and 1 pass. A 2 is logged and replaced by the default, so code after this
        // point meets no other value from the file.
        QelLog(QStringLiteral("QELLoginType=") + QString::number(QELLoginType) + QStringLiteral(" unknown, ")
               + QString::number(DefaultSettings().Site.QELLoginType) + QStringLiteral(" taken"));
        QELLoginType = DefaultSettings().Site.QELLoginType;
    }
    // With the switch off the URL is blanked, even if the file has one or an earlier read had set
    // it. The same holds for the two DWQFSCAPI URLs.
    FSCAPIURL = FSCAPI ? globals.ReadString(kParams, QStringLiteral("FSCAPIURL"), QString()) : QString();
    DWQFSCAPIURL = DWQFSCAPI ? globals.ReadString(kParams, QStringLiteral("DWQFSCAPIURL"), QString()) : QString();
    DWQFSCAPILoginCheckURL =
        DWQFSCAPI ? globals.ReadString(kParams, QStringLiteral("DWQFSCAPILoginCheckURL"), QString()) : QString();
    // The globals file must allow this first; the second file can then only turn it off, since it
    // is not asked when the value is already false. A key missing there counts as true.
    if (EnChgAcc) EnChgAcc = qel.ReadBool(kParams, QStringLiteral("EnChgAcc"), true);
    // Comes after both reads because sub-accounts override either file.
    if (EnFtrSubacc) EnChgAcc = false;
    // Both sides are compared as text, which follows date order as long as the setting is written
    // as year, month and day with full digits. The day itself counts as reached, and an empty
    // setting gives true.
    ContinuesTrade = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8()) >= ContinuesTradeDate;
    // Hands the value on after the rows have been read; called earlier it would pass on the value
    // from before this read.
    SetIsCHT(QelSettings.Site.isCHT);
    SetTouchSettingsFile(globals.FileName());
    // No row reads this value, so the ini files have no say in it and each call sets it again.
    StopLossEnabled = true;

    QelLog(QStringLiteral("ResetTime : ") + ResetTime);
    QelLog(QStringLiteral("lates_reloadP08 = ") + reloadP08);
    QelLog(QStringLiteral("QELServerIP:QELServerPORT = ") + QELServerIP + QLatin1Char(':') + QELServerPORT);
    // Filtered once, against the time of this call. reloadP08 keeps the full list, while
    // ReloadList has just the times still ahead.
    ReloadList = DelReloadP08(reloadP08, NowHHNN());

    TMainSettings main;
    main.AutoXPLID = QelSettings.Site.AutoXPLID;
    main.OldGetFile = QelSettings.Site.OldGetFile;
    main.shttps = QelSettings.Site.shttps;
    return main;
}

// Keeps the entries later than now, each followed by a semicolon. With "0830;1000;1330" and now
// "1000" the result is "1330;", because an equal time counts as past. With nothing left the result
// is empty.
QString DelReloadP08(const QString& list, const QString& nowHHNN)
{
    QString kept;
    for (int n = 1;; ++n) {
        const QString at = GetField(QStringLiteral(";"), list, n);
        // The first empty field ends the list, so entries after a double semicolon are not looked
        // at: "0830;;1330" yields at most "0830;".
        if (at.isEmpty()) break;
        // A text comparison, right only for times of equal width: "900" would sort after "1000".
        if (at > nowHHNN) kept += at + QLatin1Char(';');
    }
    return kept;
}

// Matches whole arguments without regard to case, so "DEMO" counts but "-demo" does not. The
// switches are independent: "demo2" does not also set IsDemo.
void ReadSwitches(const QStringList& args)
{
    // Cleared first, so the result depends on these arguments alone and not on an earlier call.
    // IsAutoLogin has no row in the settings table, so ReadGlobals does not overwrite it.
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

// clang-format off
const char* const kQTInts[][2] = {
    {"FtrMulPriceLevels", "1"}, {"FtrMulQty", "0"}, {"MaxQty", "1"}, {"MktOdrLimit", "0"}, {"TimePos", "2"},
    {"HoldPos", "1"}, {"QTStk601", "0"}, {"DefOdrType", "0"}, {"CanUsePos", "1"}, {"SumPos", "0"},
    {"XPLPos", "1"}, {"DerPos", "0"}, {"DelPos", "1"}, {"MPricePos", "1"}, {"PricePos", "1"},
    {"MktPos", "0"}, {"MktEn", "1"}, {"ToolPos", "0"}, {"HighLow", "0"}, {"QTFSize", "0"},
    {"TickSharesDisp", "0"}, {"COLP_Sal_Color", "0"}, {"StopLossOC", "1"}, {"QtyPg", "1"}, {"TTimeNum", "1000"},
    {"MktOdrPrice", "0"}, {"RowHeight", "24"}, {"WheelIncrement", "1"}, {"AlertSec", "3"}, {"AlertCnt", "20"},
};
// clang-format on

const char* const kQTTexts[][2] = {
    {"Qty1", "1"},   {"Qty2", "5"},   {"Qty3", "10"},  {"Qty4", "50"},  {"Qty5", "100"}, {"Qty10", "10"},
    {"Qty11", "15"}, {"Qty12", "20"}, {"Qty13", "25"}, {"Qty14", "30"}, {"Qty15", "35"}, {"Qty16", "40"},
    {"Qty17", "45"}, {"Qty18", "50"}, {"Qty19", "55"}, {"QtyC", "0"},   {"Better", "1"},
};

// Yes/no keys that are copied as true when the old file lacks them. A key belongs in this table or
// the next, not both: the false table is copied later, and its default would win for a missing
// key.
const char* const kQTTrue[] = {
    "EnNoQtyAdd", "EnZeroQty",  "EnInfo",        "EnType9Click",   "EnF001",
    "EnableADel", "EnableRDel", "EnCF",          "EnRG",           "EnQtyDealed",
    "EnplM002V",  "XPL2",       "EnAltChgPrice", "LastWindowsPos", "ShowCostPriceColor",
    "CQty1",      "CQty2",      "CQty3",         "CQty4",          "CQtyC",
};

// Yes/no keys that are copied as false when the old file lacks them.
const char* const kQTFalse[] = {
    "FastChgPrice",   "EnableAlert", "EnStopLoss", "FtrMulOrds",  "MktOdr",    "isLimitQty", "EnTouchNum",
    "EnMQTFocus",     "EnableGDel",  "EnPlusLess", "EnDouble",    "EnErrBtn",  "EnMFtr",     "AllClientSync",
    "DelAllAndTouch", "EnTypeClick", "EnFtrStkID", "EnCallPrice", "EnOC",      "EnVRule",    "EnLawSync",
    "EnableLDel",     "EnOdr",       "EnRGOdr",    "EnLPClr",     "EnNoFrame", "EnBtnImg",   "CQty5",
    "CQty6",          "CQty10",      "CQty11",     "CQty12",      "CQty13",    "CQty14",     "CQty15",
    "CQty16",         "CQty17",      "CQty18",     "CQty19",      "Sel2",      "Sel3",       "Sel4",
    "Sel5",           "Sel10",       "Sel11",      "Sel12",       "Sel13",     "Sel14",      "Sel15",
    "Sel16",          "Sel17",
};

// The quick-trade hot keys but the first entry (None).
const char* const kHotKeyNames[] = {
    "BetterBuy",    "BetterSell",  "BetterInc",   "BetterDec",   "CancelAllB",    "CancelAllS",     "MktPriceBuy",
    "MktPriceSell", "ScopeBuy",    "ScopeSell",   "PlClient",    "isLimitQty",    "CancelAllCover", "Cover",
    "AllCover",     "ClearEdtqty", "TCancelAllB", "TCancelAllS", "AllCancelAllO", "AllCancelAll",   "CancelAllO",
    "CancelAll",    "GoCeil",      "GoFloor",     "Go233",
};

} // namespace

// Writes a value for nearly every key, the old one or else the default, so config ends up complete
// and does not rely on the defaults of its later readers. Values that config already had under
// these keys are overwritten, which is why the level check must come first.
void CopyOldUserSettings(const TWenloIni& qel, TWenloIni& config)
{
    const QString copyLevel = QStringLiteral("IniCopyLevel");
    // A missing level counts as 0 and lets the copy run; from 1 on nothing is touched.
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
    auto copyBool = [&](const QString& sec, const QString& k, bool def) {
        config.WriteBool(sec, k, qel.ReadBool(sec, k, def));
    };

    copyInt(user, "VYNInx", 0);
    copyText(user, "LastLoginID", "");
    copyText(user, "LastBranchID", "xx");

    const QString qt = QStringLiteral("Quick Trade");
    // The table keeps the defaults as text, converted here. For RowHeight an old value of 30 is
    // copied as 30, and a missing one is written as 24.
    for (const auto& row : kQTInts) copyInt(qt, row[0], QByteArray(row[1]).toInt());
    for (const auto& row : kQTTexts) copyText(qt, row[0], row[1]);
    const QString font = QStringLiteral("Font");
    // The font has no default to fall back on: when the old file has none, config is left without
    // one.
    if (const std::optional<TFont> f = qel.ReadFont(qt, font, std::nullopt)) config.WriteFont(qt, font, *f);
    for (const char* key : kQTTrue) copyBool(qt, QString::fromLatin1(key), true);
    for (const char* key : kQTFalse) copyBool(qt, QString::fromLatin1(key), false);

    const QString hotKeys = QStringLiteral("Quick Trade HotKey");
    for (const char* name : kHotKeyNames) {
        const QString n = QString::fromLatin1(name);
        // Each hot key has two entries, the key itself and a switch with "En" in front, such as
        // Cover and EnCover. A missing pair is written as an empty key that is switched off.
        copyBool(hotKeys, QStringLiteral("En") + n, false);
        config.WriteString(hotKeys, n, qel.ReadString(hotKeys, n, QString()));
    }
    // Written last, so a copy that was cut short before this point runs again in full next time.
    config.WriteInteger(kParams, copyLevel, 1);
}

// ---- Program-wide lists ------------------------------------------------------

qsizetype TNameValueList::IndexOfName(const QString& name) const
{
    // Case sensitivity is a property of the list, fixed for SourceIDs and the others where
    // TStartLists builds them.
    const Qt::CaseSensitivity cs = case_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QString& e = entries_.at(i);
        const qsizetype at = e.indexOf(sep_);
        // The name is what stands before the first separator; in "H:HM" that is position 1, so the
        // name is "H". Entries without a separator never match, and of several with the same name
        // the first is found.
        if (at >= 0 && QStringView(e).left(at).compare(name, cs) == 0) return i;
    }
    return -1;
}

// An unknown name and a name with an empty value both give an empty string. Callers that must tell
// them apart ask IndexOfName first, as SourceCodeOf does.
QString TNameValueList::Value(const QString& name) const
{
    const qsizetype i = IndexOfName(name);
    if (i < 0) return {};
    const QString& e = entries_.at(i);
    // Cuts at the first separator only, so the value may contain more of them: "a:b:c" has the
    // value "b:c".
    return e.mid(e.indexOf(sep_) + 1);
}

// The first non-empty value of a name stays. An entry stored with an empty value can still be
// replaced by a later one.
void TBPMTable::Add(const QByteArray& name, const QByteArray& value)
{
    if (!values_.value(name).isEmpty()) return;
    values_.insert(name, value);
}

namespace {

struct TStartLists {
    QStringList FeedHosts;
    // Must be case-sensitive, since ids differ by case alone: "G" stands for FG and "g" for DG,
    // "S" for SA and "s" for ss.
    TNameValueList SourceIDs{QLatin1Char(':'), true};
    TNameValueList SourceNames{QLatin1Char(':'), false};
    TNameValueList EStkGroups{QLatin1Char(':'), false};
    TBPMTable BPMs;
    QStringList MarkDayTradeAccs;
    // Owns the list; null when the globals file yields no entries.
    std::unique_ptr<TExCTYPEs> ExCTYPEs;
};

// Built on first use, so the accessors work whichever of them is called first. The one object
// lives until the program ends, and FreeStartLists only empties it.
TStartLists& Lists()
{
    static TStartLists lists;
    return lists;
}

// Order-source id : source code, as the XML futures gateway names them.
const char* const kSourceIDs[][2] = {
    {"H", "HM"}, {"F", "FW"}, {"C", "CH"}, {"B", "IB"}, {"O", "ON"}, {"D", "MK"}, {"N", "FR"}, {"W", "SD"}, {"U", "SO"},
    {"2", "MT"}, {"3", "TS"}, {"X", "ET"}, {"V", "VX"}, {"E", "B8"}, {"R", "RI"}, {"J", "IN"}, {"1", "EB"}, {"5", "ST"},
    {"Y", "ZW"}, {"S", "SA"}, {"T", "OT"}, {"G", "FG"}, {"4", "WB"}, {"I", "QK"}, {"M", "ML"}, {"6", "MI"}, {"L", "FE"},
    {"A", "PA"}, {"Z", "DM"}, {"K", "CL"}, {"8", "GP"}, {"g", "DG"}, {"l", "DL"}, {"q", "XQ"}, {"w", "TO"}, {"y", "GO"},
    {"z", "GS"}, {"x", "TC"}, {"s", "ss"}, {"k", "kw"}, {"j", "JS"}, {"$", "WM"}, {"&", "OA"}, {"@", "EK"},
};

// Keys of a section as written; lines without "=" have none.
QStringList SectionKeys(const TWenloIni& ini, const QString& section)
{
    QStringList lines;
    ini.ReadSection(section, &lines);
    // Qt treats a null string as equal to an empty one, so this drops the empty keys too. Keys
    // made of blanks stay; the callers decide about those.
    lines.removeAll(QString());
    return lines;
}

} // namespace

// This and the next five accessors return the shared list itself, so a change made by one caller
// is seen by the others.
QStringList& FeedHostList() { return Lists().FeedHosts; }
TNameValueList& SourceIDMap() { return Lists().SourceIDs; }
TNameValueList& SourceNames() { return Lists().SourceNames; }
TNameValueList& EStkGroups() { return Lists().EStkGroups; }
TBPMTable& BPMTable() { return Lists().BPMs; }
QStringList& MarkDayTradeAccList() { return Lists().MarkDayTradeAccs; }
// The list stays owned by Lists(). The pointer may be null and must not be kept across
// LoadExCTYPEs or FreeStartLists, which destroy the list behind it.
TExCTYPEs* ExCTYPEs() { return Lists().ExCTYPEs.get(); }

// An id that is not in the map is returned unchanged: "H" gives "HM", while "?" gives "?".
QString SourceCodeOf(const QString& id)
{
    const qsizetype i = SourceIDMap().IndexOfName(id);
    return i < 0 ? id : SourceIDMap().Value(id);
}

void LoadBPMs(const TWenloIni& globals)
{
    const QString section = QStringLiteral("BPMs");
    TBPMTable& table = BPMTable();
    // Needed on a reload: Add does not replace a non-empty value, so without this the old values
    // would win over the file's.
    table.Clear();
    for (const QString& key : SectionKeys(globals, section))
        table.Add(ToAnsi(key), ToAnsi(globals.ReadString(section, key, QString())));
}

void LoadSourceIDMap()
{
    TNameValueList& map = SourceIDMap();
    // Without this a second call would append the whole table again.
    map.Clear();
    for (const auto& pair : kSourceIDs) map.Add(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
}

void LoadExCTYPEs(const TWenloIni& globals)
{
    auto list = std::make_unique<TExCTYPEs>();
    // The new list is filled completely before it replaces the old one. When nothing was filled
    // in, null is stored, so callers test the pointer and not the size.
    Lists().ExCTYPEs = FillExCTYPEs(*list, globals) > 0 ? std::move(list) : nullptr;
}

// Three outcomes: no keys at all keeps the present types, or adds the built-in ones if there are
// none; keys with a name replace the types; and blank keys alone leave the list empty.
void LoadOdrTypes(const TWenloIni& globals)
{
    const QString section = QStringLiteral("OdrTypes");
    // Lines with a blank key count: such a section means no order types.
    QStringList keys;
    // Read directly and not through SectionKeys, which would drop the empty keys and make such a
    // section look like a missing one.
    globals.ReadSection(section, &keys);
    TOTypes& types = OTypes();
    if (keys.isEmpty()) {
        // The program state starts with the built-in types.
        if (types.isEmpty()) types.AddDefaults();
        return;
    }
    types.clear();
    for (const QString& key : keys) {
        // Blank keys have done their work by getting past the test above, and make no type.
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
    // Function-local statics are destroyed in reverse order of construction, so this call has to
    // stay ahead of the registration below.
    Services();
    static TRegistration registration;
    return registration;
}
} // namespace

// Can be called again, as each list is emptied before it is filled. The feed hosts are not among
// them; those come from ReadGlobals.
void LoadStartLists(const TWenloIni& globals)
{
    LoadBPMs(globals);
    // The new registration on the next line is constructed before the assignment drops the old
    // one, so without this reset both would hold the slot for a moment.
    PhonicReg().Reset();
    // Registers the address of the table, not its contents. The table object stays the same across
    // reloads.
    PhonicReg() = TRegistration(Services().PhonicOverrides, &BPMTable());

    EStkGroups().Clear();
    // A fixed first entry, so the list has one group even before others are added.
    EStkGroups().Add(QStringLiteral("空白"), QStringLiteral("全市場"));
    const QString source = QStringLiteral("source");
    SourceNames().Clear();
    for (const QString& rawKey : SectionKeys(globals, source)) {
        const QString key = rawKey.trimmed();
        // The trimmed key becomes the name, but the value has to be looked up under the key as
        // written. Names are compared without case, so of "ab" and "AB" just the first is kept.
        if (SourceNames().IndexOfName(key) < 0) SourceNames().Add(key, globals.ReadString(source, rawKey, QString()));
    }
    LoadSourceIDMap();

    MarkDayTradeAccList().clear();
    const QString accNos = globals.ReadString(kParams, QStringLiteral("MarkDayTradeAccNos"), QString());
    // Commas and white space separate alike, in runs of any length: "A1, B2  C3" gives three
    // accounts. Empty parts are skipped, so an empty setting gives an empty list.
    for (const QString& acc : accNos.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        MarkDayTradeAccList().append(acc);

    LoadExCTYPEs(globals);
    LoadOdrTypes(globals);
}

void FreeStartLists()
{
    // Goes first because the registration points to the BPM table, which is emptied below.
    PhonicReg().Reset();
    TStartLists& l = Lists();
    l.FeedHosts.clear();
    l.SourceIDs.Clear();
    l.SourceNames.Clear();
    l.EStkGroups.Clear();
    l.BPMs.Clear();
    l.MarkDayTradeAccs.clear();
    // Destroys the list, so ExCTYPEs() returns null from here until the next load.
    l.ExCTYPEs.reset();
}
