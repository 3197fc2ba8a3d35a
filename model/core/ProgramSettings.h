#pragma once
// The program's settings and the values its session learns, as members of
// three structs held by the program state, each default written once here.
// The settings reader fills them at start (before CreateQELObj), the
// gateway session as it logs in; DestroyQELObj puts all of them back to
// these defaults. Code reads them under their ini names, which are
// references to the members (SiteSettings.h, QELGlobals.h,
// SessionGlobals.h). Main thread.
#include <QByteArray>
#include <QString>

#include "common/DateTime.h"
#include "common/TextUtil.h"

// "QELGlobals.ini" and "QEL.ini" as the shell reads them, and the command
// line's autologin switch. A few defaults depend on keys read before them
// (the reader's rules); these are the values before the read.
struct TSiteSettings {
    // [DMA], [APGW]: the XML futures gateway and the gateway hosts
    QString DMA_IP;
    int skttimeout = 45;
    int sktreconntime = 3;
    int RetType = 2;
    QString APGW_IP;
    QString PushServer;
    QString PushServerFtr;

    // [Proxy]
    bool PROXY = false;
    bool PROXYF = false;
    QByteArray PROXYIP; // kept in the code page
    int PROXY900 = 900;
    int PROXY901 = 901;
    int PROXY902 = 902;
    int PROXY903 = 903;
    int PROXY904 = 904;
    int PROXY905 = 905;
    int ProxyPemlo = 904;

    // [Params]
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
    QString ClsBegin0 = QStringLiteral("0740");
    QString ClsEnd0 = QStringLiteral("0745");
    QString ClsBegin = QStringLiteral("0820");
    QString ClsEnd = QStringLiteral("0825");
    QString ClsBegin1 = QStringLiteral("2055");
    QString ClsEnd1 = QStringLiteral("2100");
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
    QString XQryurl;
    QString EXQryurl;
    QString ERadarurl;
    QString ERadarKey; // secret: never logged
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
    QString AutoXPLID;
    bool OldGetFile = false;
    bool isCHT = kDefaultIsCHT;

    // [ZIP]
    bool LoadZip = false;
    QString zipserver;
    int zipport = 10000;
    int ziptimeout = 60;

    // [lates]
    int NewSettleDate = 0;
    QString reloadP08;
    QString ReloadList; // the scheduled reloads still ahead ("HHNN;" each)

    // "QEL.ini"
    bool EnDMA = false;
    QString QELServerIP = QStringLiteral("127.0.0.1");
    QString QELServerPORT = QStringLiteral("80");
    QString shttps = QStringLiteral("http");

    // Command line "autologin".
    bool IsAutoLogin = false;
};

// The settings the model reads ("QELGlobals.ini" and the command line).
struct TModelSettings {
    QString EXT_AP_ID = QStringLiteral("ZW");
    bool External = true;
    int QTDTime = 0;
    bool lates_Enabled = false;
    QString DMA_AP_ID = QStringLiteral("I");
    QString FtrBranchId = QStringLiteral("098");
    QString fcm_no;
    QString net_seqno;
    bool Newapcode = false;
    QString FtrCompanyCode;
    int Product_NO = 0;
    QString ResetTime = QStringLiteral("0530");
    bool EnFtrSubacc = false;
    bool IsDemo = false;
    bool IsDemo2 = false;
    bool IsDemoServer = false;
    QString PatsReqAccNo = QStringLiteral("admin");
    QString PatsReqPW = QStringLiteral("27390958"); // secret: never logged
};

// What the gateway session learns at login and keeps for the run.
struct TSessionValues {
    bool ConfigLoaded = false;
    int QTDelTime = 0;
    bool EnFtrNoKey = false;
    bool StkMulOrdsAllowed = false;
    bool FtrMulOrdsAllowed = false;
    QString ExternalIP;
    TDateTime HostDate = 0;
    TDateTime HostClockOffset = 0;
    TDateTime MktDateTime = 0;
    TDateTime TradingDate = 0;
    bool TradingDayStatus = false;
    QString Last1;
    TDateTime OpenN = 0, CloseN = 0, OpenF = 0, CloseF = 0, OpenO = 0, CloseO = 0, OpenG = 0, CloseG = 0, Openf1 = 0,
              Closef1 = 0;
};

struct TProgramSettings {
    TSiteSettings Site;
    TModelSettings Model;
    TSessionValues Session;
};

// The program's one set: a namespace-scope object, so the named references
// to its members are bound before any code runs.
extern TProgramSettings QelSettings;

// The defaults, for code that keeps a copy of a setting (TComuSettings).
const TProgramSettings& DefaultSettings();
