#pragma once
// The day's reference files as the login step list loads them (the older
// loading mode): the file table, the get-file request 119 and the queries
// 005 (margin and short data) and 006 (alarms), and per file its local
// loader (the day's archive unpacked in "Tmp/"), its request step and its
// reply parser. Each step is three sub-steps: the loader finishes the step
// itself or hands over to the request, whose reply the parser applies.
// Registered as the file steps and as the session's builders and parsers of
// these requests; anything else goes on to the registrations it took over
// from. Main thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "gateway/GatewayServices.h"
#include "gateway/session/ExeLogin.h"
#include "model/market/StkDefs.h"

class TfrmComu;
class TExCTYPEs;

// clang-format off
enum class TRefFile {
    TseT30, OtcT30, TseT40, OtcT40, T32, EStk, SADNPER, T45, Err, SASTCT,
    P09F, P09O, P08F, P08O, RAHSTB, MHSTB, RAHRPC,
};
// clang-format on

// Which date a local file name carries.
enum class TRefDate { Now, Host, Mkt };

struct TRefFileRow {
    TRefFile file;
    int ftx0; // FTX0 of the 119 request; 0 for the 005 query
    TStkMktType mkt;
    const char* code[3]; // 119 file code by edition 0, 1, 2
    const char* archive; // "T30T." + yyyymmdd in Tmp/
    TRefDate date;
    const char* demo; // read from Tmp/ in demo mode
    const char* copy; // where the parser keeps the reply's lines, in Tmp/; nullptr: nowhere
    // Texts, UTF-8: the loader's progress line, its log line when the file
    // is missing, the request's progress line.
    const char* localProgress;
    const char* fallback;
    const char* reqProgress;
};

// What the shell gives besides the link's settings.
struct TRefFileSettings {
    QString EStkComp; // [Params] EStkComp: the broker's own market-maker code
    QString extt45;   // [Params] extt45: a stock never marked T45
    // The foreign commodity types; nullptr when there are none.
    std::function<const TExCTYPEs*()> ExCTYPEs;
    // A scheduled reload of the base files is under way.
    std::function<bool()> ReLP08;
};

class TRefFiles : public IFileSteps, public IGatewaySession {
public:
    // Each file has this many lines at least, or its archive copy is not used.
    static constexpr int kMinT30Lines = 250;

    explicit TRefFiles(TfrmComu& comu, TRefFileSettings settings = {});
    ~TRefFiles() override;
    TRefFiles(const TRefFiles&) = delete;
    TRefFiles& operator=(const TRefFiles&) = delete;

    // Takes the file steps and the session, keeping what was registered
    // for the steps and requests it does not serve.
    void Register();

    static const TRefFileRow& Row(TRefFile f);
    // An edition outside 0 to 2 asks with the codes of edition 0.
    static QByteArray FileCode(TRefFile f, int edition);
    // Tmp/ + the file the loader reads; empty when the loader hands over
    // without looking (a derivative file after midnight, a file that comes
    // only from the gateway without the archive).
    QString LocalFileName(TRefFile f) const;

    // ---- Requests (STX ... ETX LF, code page) ------------------------------------
    QByteArray Req119(TRefFile f) const;
    // aStk nullptr: every stock.
    QByteArray Req005(const TStk* aStk) const;
    QByteArray Req006() const;

    // ---- Sub-steps ----------------------------------------------------------------
    TSubRet GetLocal(TRefFile f);
    TSubRet GetReq(TRefFile f);
    TSubRet Proc(TRefFile f, const QByteArray& aAns);
    // The 005 query outside the step list: one stock (its quota box), or
    // nullptr for every stock. Does not move the step list.
    void GetSASTCT(TStk* aStk);
    TSubRet GetSASTCT01();
    TSubRet Get006();
    void ProcGetSASTCT(const QByteArray& aAns);
    TSubRet ProcGet006(const QByteArray& aAns);

    // ---- Lines (each true when the line was used; a field that is not a
    // number where one is needed raises) ------------------------------------------
    static bool ApplyT30Line(const QByteArray& line, TStkMktType mkt);
    static bool ApplyT40Line(const QString& line);
    static bool ApplySASTCTLine(const QString& line);
    static bool ApplySADNPERLine(const QString& line);
    static bool ApplyT32Line(const QString& line);
    // The same three for a caller that needs no reason: a field that is not
    // a number gives Bad (what was filed before it stays) instead of raising.
    enum class TLineResult { Used, Unused, Bad };
    static TLineResult TryT30Line(const QByteArray& line, TStkMktType mkt);
    static TLineResult TrySASTCTLine(const QString& line);
    static TLineResult TryT32Line(const QString& line);
    bool ApplyT45Line(const QString& line) const;
    bool ApplyEStkLine(const QString& line) const;
    // A line of the stock file f, by that file's parser (T30, T40, SADNPER,
    // T32, T45, the emerging stocks; the other files are left alone).
    void ApplyStkFileLine(TRefFile f, const QByteArray& line, TStkMktType mkt) const;
    static bool Apply006Line(const QString& line);
    // Raises the file's error text when first is true and the line is short.
    static void ApplyP09Line(const QByteArray& line, bool first, bool optFile, bool logAdded);
    // fromReply: the parser also tries the product's first two characters + "F".
    static void ApplyP08FLine(const QByteArray& line, bool first, bool fromReply);
    static void ApplyP08OLine(const QByteArray& line, bool first, bool fromReply);
    static bool ApplyRAHSTBLine(const QString& line);
    void ApplyMHSTBLine(const QString& line) const;
    static void ApplyRAHRPCLine(const QString& line, bool logName);
    // The reference price of a RAHRPC line: points and a numerator of
    // pBase in the four decimal places when pBase is not 0.
    static Currency RAHRPCPrice(const QString& text, int pBase);
    // The company name as the market-maker list keeps it.
    static QString CutCompName(const QString& name);

    // IFileSteps
    bool HasFileStep(TFileStep step) const override;
    TSubRet RunFileStep(TFileStep step, const QByteArray& aAns) override;
    // IGatewaySession
    QByteArray BuildReq(TGwReq req, TAccObj* obj) override;
    void ProcReply(TGwProc proc, const QByteArray& frame) override;
    void GetExternalIP() override;
    void SetReq077Str(const QByteArray& req) override;

private:
    // raise: a field that is not a number raises with its text.
    static TLineResult ReadT30Line(const QByteArray& line, TStkMktType mkt, bool raise);
    static TLineResult ReadSASTCTLine(const QString& line, bool raise);
    static TLineResult ReadT32Line(const QString& line, bool raise);
    // The SASTCT lines used; 0 when one has a field that is not a number
    // (the lines before it stay applied).
    static int CountSASTCTLines(const QByteArrayList& lines);

    TSubRet Next(TSubRet r);
    TSubRet HandOver(TRefFile f, const QString& name);
    void Progress(const QString& text) const;
    void ProgressOK() const;
    void ProgressErr(const QString& text) const;
    void LoginErr(const QString& text) const;
    void ResetLoginTimeout() const;
    // The reply's lines after the cut; saved to the file's reply copy.
    // copy nullptr: the lines are not kept.
    QByteArrayList ReplyLines(const QByteArray& aAns, int head, bool dropLast, const char* copy) const;
    QByteArrayList DemoLines(TRefFile f) const;
    void SaveCopy(const char* copy, const QByteArrayList& lines) const;

    TSubRet LoadStkFile(TRefFile f, const QByteArrayList& lines);
    TSubRet LoadDerivFile(TRefFile f, const QByteArrayList& lines, bool fromReply);
    TSubRet ProcStk(TRefFile f, const QByteArray& aAns);
    TSubRet ProcDeriv(TRefFile f, const QByteArray& aAns);
    void LoadErrCodes(const QByteArrayList& lines) const;
    void AfterMHSTB() const;
    void ShowStkQuota(const QByteArray& aAns, TStk* aStk);

    TfrmComu& comu_;
    TRefFileSettings settings_;
    IFileSteps* nextSteps_ = nullptr;
    IGatewaySession* nextSession_ = nullptr;
    std::vector<TRegistration> registrations_;
    // The reply copies' folder once made: later copies go straight in, and
    // make it again only when a copy cannot be written.
    mutable QString madeTmpDir_;
};

// Reads a file as lines split at LF (a CR before the LF belongs to the
// break); false when it cannot be opened.
bool ReadRefLines(const QString& path, QByteArrayList& lines);
