/*
 * Runs a real TGatewaySession on a real TfrmComu while the shell and the file loaders around them
 * are recording doubles. SessionTest extends ComuTest: SetUp takes the session double out of its
 * slot, registers the shell and file doubles, fills the settings and lets Renew build form and
 * session. Calls made to the doubles land in public lists and counters that a test reads
 * afterwards. LoginErr and RunFileStep also move the form's login steps, so both doubles must
 * point at the current form.
 */
#pragma once
// The gateway session under test: frmComu with its session registered, the
// shell's side as a recording double, a fresh program state, and the
// session's settings and globals back to their defaults afterwards.
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "model/trading/AccDefs.h"
#include "common/Clock.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "model/market/Contracts.h"
#include "gateway/session/GatewaySession.h"
#include "model/core/ProgramState.h"
#include "gateway/session/SessionGlobals.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"

namespace comutest {

// Getters answer from plain fields, so a test picks an answer by assigning the field before it
// acts. The other calls append to a list, bump a counter or overwrite the last value.
struct FakeSessionShell : ISessionShell {
    QString loginID = QStringLiteral("A123456789");
    QString loginPW = QStringLiteral("pw");
    QString branchID = QStringLiteral("9A9");
    TLoginIdentity identity;
    QStringList loginErrs, progress, gwDates, captions, errKinds, quoteServers;
    QByteArrayList loaderReqs;
    int timeOutStops = 0, loginTimeouts = 0, timeoutResets = 0, forgotPW = 0, okMarks = 0, goGetAllFile = 0;
    int ticks = 0;
    int configShown = 0, newEAccUpdates = 0;
    bool configShowing = false;
    TDateTime hostTime = 0;
    QList<TEKeyRow> ekeyRows;
    QList<int> ekeyRowsOK;
    QList<TAccObj*> failedKeys;
    // What LoginErr does to the step list, as the dialog does it.
    TfrmComu* comu = nullptr;

    QString LoginID() const override { return loginID; }
    QString LoginPW() const override { return loginPW; }
    QString LoginBranchID() const override { return branchID; }
    void SetLoginIdentity(const TLoginIdentity& id) override { identity = id; }
    void LoginErr(const QString& text) override
    {
        loginErrs.append(text);
        // Without a form the error is only recorded; with one, the step list also goes to its
        // error state before the caller gets control back.
        if (comu) comu->NextState(srErr);
    }
    void StopLoginTimeOut() override { ++timeOutStops; }
    void AddLoginTimeout() override { ++loginTimeouts; }
    void ResetLoginTimeout() override { ++timeoutResets; }
    void ForgetLastLoginPW() override { ++forgotPW; }
    void LoginStatusAddProgress(const QString& text) override { progress.append(text); }
    void LoginStatusAddOK() override { ++okMarks; }
    void LoginStatusAddP() override { ++ticks; }
    void SetGwDate(const QString& text) override { gwDates.append(text); }
    TDateTime HostTime() const override { return hostTime; }
    void SetHostTime(TDateTime value) override { hostTime = value; }
    void AppendCaption(const QString& text) override { captions.append(text); }
    void SetQuoteServerIP(const QString& ip) override { quoteServers.append(ip); }
    void AddErrKind(const QString& kind, const QString& text) override
    {
        // Kind and text share one string, so a single comparison checks both: kind "K" with text
        // "msg" is kept as "K|msg".
        errKinds.append(kind + QLatin1Char('|') + text);
    }
    void FailKey(TAccObj* acc) override { failedKeys.append(acc); }
    QList<TEKeyRow> EKeyRows() const override { return ekeyRows; }
    void SetEKeyRowOK(int row) override { ekeyRowsOK.append(row); }
    bool ConfigShowing() const override { return configShowing; }
    void ShowConfigEKeys() override { ++configShown; }
    void UpdateNewEAccButtons() override { ++newEAccUpdates; }
    void GoGetAllFile() override { ++goGetAllFile; }
    void SetLoaderReq077Str(const QByteArray& req) override { loaderReqs.append(req); }
};

// File steps that record their calls and move the list as a loader would.
struct FakeFileSteps : IFileSteps {
    QList<TFileStep> runs;
    TfrmComu* comu = nullptr;
    bool HasFileStep(TFileStep) const override { return true; }
    TSubRet RunFileStep(TFileStep step, const QByteArray&) override
    {
        runs.append(step);
        // The list moves on before this call returns, and the result repeats the same srMNext. The
        // form pointer is used unchecked, so Renew must have set it first.
        comu->NextState(srMNext);
        return srMNext;
    }
};

inline QByteArray Md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// An XML reply frame of a function, around the ret element's text.
inline QByteArray XmlReply(const char* func, const QByteArray& ret, const QByteArray& cust = "A123456789")
{
    // The ret bytes go in unescaped, so they must be complete markup, and text beyond ASCII must
    // already be Big5 to match the declaration. Frame adds the STX and ETX around the whole.
    return Frame("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='" + QByteArray(func) + "' cust_id='" + cust
                 + "'/>" + ret + "</apgw>");
}

class SessionTest : public ComuTest {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the application object and registers the session double
        // that is withdrawn next.
        ComuTest::SetUp();
        // The real session in place of the link's double.
        sessionReg.Reset();
        ResetSessionGlobals();
        // The fresh state has to exist before Renew, so that form and session are built on it and
        // not on what came before.
        state = std::make_unique<ScopedProgramState>();
        sshellReg = TRegistration(GatewayServices().SessionShell, &sshell);
        filesReg = TRegistration(GatewayServices().FileSteps, &files);
        settings.PROXY = true;
        settings.En077 = true;
        // Both folders end in a slash: with a temporary folder /t/x they are /t/x/ and /t/x/Tmp/.
        // Only the second has to be created.
        settings.ExeDir = dir.path() + QLatin1Char('/');
        settings.TmpDir = dir.path() + QStringLiteral("/Tmp/");
        QDir().mkpath(settings.TmpDir);
        Renew();
    }
    void TearDown() override
    {
        // Takedown runs against the order of building: the session before the form it was built
        // on, then the registrations, then the program state. The base comes last and resets the
        // globals shared with the link tests.
        gws.reset();
        comu.reset();
        sshellReg.Reset();
        filesReg.Reset();
        state.reset();
        ResetSessionGlobals();
        ComuTest::TearDown();
    }
    // A new form with the settings as they are now.
    void Renew()
    {
        // The session goes before its form. Both are gone before the new form is made; assigning
        // over the old pointer would let two forms live at once for a moment.
        gws.reset();
        comu.reset();
        comu = std::make_unique<TfrmComu>(nullptr, settings);
        gws = std::make_unique<TGatewaySession>(*comu);
        // The doubles held the address of the form just destroyed, so they are pointed at the new
        // one on each renewal. A test that changes the settings calls Renew again to get a form
        // built with them.
        sshell.comu = comu.get();
        files.comu = comu.get();
    }
    // The step ids in list order; empty when the form has no login list.
    QStringList StepIds() const
    {
        QStringList ids;
        if (TExeLoginList* l = comu->ExeLoginList())
            for (int i = 0; i < l->Count(); ++i) ids.append(QString::fromLatin1(l->Id(i)));
        return ids;
    }
    // The stock accounts in list order as branch-number text, for example "9A9-0012345", so one
    // list comparison checks content and order.
    QStringList StkAccs() const
    {
        QStringList out;
        for (qsizetype i = 0; i < AccList()->count(); ++i) {
            const TAcc* a = AccList()->GetAcc(i);
            out.append(a->BranchID + QLatin1Char('-') + a->AccNo);
        }
        return out;
    }
    QStringList FtrAccs() const
    {
        QStringList out;
        for (qsizetype i = 0; i < XAccList()->count(); ++i) {
            const TXAcc* a = XAccList()->GetXAcc(i);
            out.append(a->BranchID + QLatin1Char('-') + a->AccNo);
        }
        return out;
    }

    // Declared first, so it is destroyed after the other members here, and the folder is removed
    // only once they are gone.
    QTemporaryDir dir;
    TComuSettings settings;
    FakeSessionShell sshell;
    FakeFileSteps files;
    TRegistration sshellReg, filesReg;
    std::unique_ptr<ScopedProgramState> state;
    std::unique_ptr<TfrmComu> comu;
    std::unique_ptr<TGatewaySession> gws;
};

} // namespace comutest
