#pragma once
// The site settings ("QELGlobals.ini"), the installation settings ("QEL.ini")
// and the program-wide lists filled from them at start. Settings that the
// model reads are in QELGlobals.h (and AP_ID in Header.h); these are the rest,
// named by their ini key (the section prefixes where two sections share a
// key): each is a member of TSiteSettings (ProgramSettings.h, where its
// default is). Written once at start, read on the main thread.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include "model/core/ProgramSettings.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"

class TWenloIni;
class TExCTYPEs;

// ---- [DMA], [APGW]: the XML futures gateway and the gateway hosts ----------
extern QString& DMA_IP;
extern int& skttimeout;
extern int& sktreconntime;
extern int& RetType;
extern QString& APGW_IP;
extern QString& PushServer;
extern QString& PushServerFtr;

// ---- [Proxy] -------------------------------------------------------------
extern bool& PROXY;
extern bool& PROXYF;
extern QByteArray& PROXYIP; // kept in the code page
extern int &PROXY900, &PROXY901, &PROXY902, &PROXY903, &PROXY904, &PROXY905;
extern int& ProxyPemlo;

// ---- [Params] --------------------------------------------------------------
extern bool& ForTest;
extern bool& isAutoUpdateFile;
extern int& PLAVTimes;
extern int& PLAVSecs;
extern int& QELLoginType;
extern bool& En077;
extern bool& EnDebug;
extern QString& QuoteServerIP;
extern bool& EnStkRec;
extern int& NoOdrMkt;
extern QString &ClsBegin0, &ClsEnd0, &ClsBegin, &ClsEnd, &ClsBegin1, &ClsEnd1;
extern QString& EStkComp;
extern QString& extt45;
extern QString& GetStk12;
extern bool& logdetail;
extern bool& StkTouch;
extern bool& FtrTouch;
extern double& QTUpperlimit;
extern double& QTLowerlimit;
extern int& MKUpperlimit;
extern int& MKLowerlimit;
extern bool& MulOrds;
extern bool& New218;
extern int& XPLfun;
extern bool& EnQTStk601;
extern bool& DisableFtrOdrs;
extern bool& OffLine;
extern int& AccLen;
extern bool& billdate213;
extern bool& FSCAPI;
extern QString& FSCAPIURL;
extern bool& DWQFSCAPI;
extern QString& DWQFSCAPIURL;
extern QString& DWQFSCAPILoginCheckURL;
extern bool& EnChgAcc;
extern QString &XQryurl, &EXQryurl, &ERadarurl;
// The fixed end of the risk view's key, as its server expects it; never logged.
extern QString& ERadarKey;
extern bool& EnCutXOrd;
extern bool& IsXML;
extern QString& ContinuesTradeDate;
extern bool& ContinuesTrade;
extern bool& OnlyFtr;
extern bool& EnStk;
extern bool& EnFtr;
extern bool& EnForeign;
extern bool& EnFtr2;
// The product button of a window's product in red.
extern bool& ChgQTColor;
extern bool& StopLossEnabled;

// ---- [ZIP] -----------------------------------------------------------------
extern bool& LoadZip;
extern QString& zipserver;
extern int& zipport;
extern int& ziptimeout;

// ---- [lates] ---------------------------------------------------------------
extern int& NewSettleDate;
extern QString& reloadP08;
// The scheduled reloads still ahead ("HHNN;" each).
extern QString& ReloadList;

// ---- "QEL.ini" ---------------------------------------------------------------
extern bool& EnDMA;
extern QString& QELServerIP;
extern QString& QELServerPORT;

// Command line "autologin": the login dialog logs in once it shows.
extern bool& IsAutoLogin;

// The settings of the main window that the reader fills.
struct TMainSettings {
    QString AutoXPLID = DefaultSettings().Site.AutoXPLID;
    bool OldGetFile = DefaultSettings().Site.OldGetFile;
    QString shttps = DefaultSettings().Site.shttps;
};

// Reads every key above and the model's settings, each with its default and
// its derived rules; sets AP_ID, the Traditional-Chinese flag, the [Touch]
// settings file, FeedHostList and the reload list. globals is
// "QELGlobals.ini", qel is "QEL.ini".
TMainSettings ReadGlobals(const TWenloIni& globals, const TWenloIni& qel);

// The reloads of list ("HHNN" fields split by ";", up to the first empty one)
// that are later than nowHHNN, each followed by ";".
QString DelReloadP08(const QString& list, const QString& nowHHNN);

// Sets the command-line switches (demo, demo2, demoserver, autologin): whole
// arguments in any letter case, any position. args excludes the program.
void ReadSwitches(const QStringList& args);

// Copies the older user settings of "QEL.ini" into "User/config.ini" once
// (while its [Params] IniCopyLevel is below 1), then sets IniCopyLevel to 1.
// The remembered password is not copied: passwords are not kept in files.
void CopyOldUserSettings(const TWenloIni& qel, TWenloIni& config);

// ---- Program-wide lists ----------------------------------------------------

// "name<sep>value" entries in insertion order; the first entry of a name wins.
class TNameValueList {
public:
    TNameValueList(QChar separator, bool caseSensitive) : sep_(separator), case_(caseSensitive) {}
    void Clear() { entries_.clear(); }
    void Add(const QString& name, const QString& value) { entries_.append(name + sep_ + value); }
    qsizetype IndexOfName(const QString& name) const;
    // Empty when the name is absent.
    QString Value(const QString& name) const;
    const QStringList& Entries() const { return entries_; }

private:
    QChar sep_;
    bool case_;
    QStringList entries_;
};

// [BPMs] of the site settings: Big5 character = phonetic symbol number. The
// phonetic keys of the model ask it first.
class TBPMTable : public IPhonicOverrides {
public:
    void Clear() { values_.clear(); }
    // Keeps the first non-empty value of a name.
    void Add(const QByteArray& name, const QByteArray& value);
    QByteArray PhonicOverride(const QByteArray& ch) const override { return values_.value(ch); }
    qsizetype Count() const { return values_.size(); }

private:
    QHash<QByteArray, QByteArray> values_;
};

// Feed hosts: [Params] PLAVHost (also when empty), then PLAVHost2 to PLAVHost99 that are set.
QStringList& FeedHostList();
// One-character order-source id : two-letter source code (the XML futures gateway).
TNameValueList& SourceIDMap();
// The code of a source id; an id without an entry is its own code.
QString SourceCodeOf(const QString& id);
// id:name of [source], for the order list.
TNameValueList& SourceNames();
// Emerging-stock groups code:name; the first is the whole market.
TNameValueList& EStkGroups();
TBPMTable& BPMTable();
// Securities accounts the login marks as day-trade accounts.
QStringList& MarkDayTradeAccList();
// Foreign commodity types of [ExCTYPE]; nullptr when the section has none.
TExCTYPEs* ExCTYPEs();

// Fills the lists above from the site settings, in the start-up order, and
// the order types of the program state (which must exist): [OdrTypes], or
// the built-in four when the section has no keys. Registers BPMTable as the
// phonetic overrides.
void LoadStartLists(const TWenloIni& globals);
void LoadBPMs(const TWenloIni& globals);
void LoadSourceIDMap();
void LoadExCTYPEs(const TWenloIni& globals);
void LoadOdrTypes(const TWenloIni& globals);
// Empties the lists and withdraws the phonetic overrides.
void FreeStartLists();
