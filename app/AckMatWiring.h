#pragma once
// The report streams, their journal loaders and the record handlers as the
// running program has them: the streams journal through the main window's
// journal and report to the report-loading window.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "gateway/reports/AckMatStreams.h"
#include "gateway/reports/LoadAckMatThread.h"
#include "gateway/reports/AckMatWorkSteps.h"
#include "app/CertWorkSteps.h"

class TMainState;
class TAckMatThread;

// The futures and foreign-futures record handlers as the streams and the
// replay reach them.
class TFtrAckMatHandlers : public IFtrAckMatHandlers {
public:
    void Ftr(const QByteArray& frame, bool isMatch, bool replay) override;
    void ExFtr(const QByteArray& frame, bool isMatch, bool replay) override;
    // To the XML futures gateway's report stream.
    void FtrXmlResp(const QByteArray& frame) override;
};

class TAckMatWiring : public IAckMatShell {
public:
    TAckMatWiring(TfrmComu& comu, TMainState& state, const TAckMatSettings& settings);
    ~TAckMatWiring() override;

    TAckMatStreams& Streams() { return streams_; }
    // Starts the category's journal loader; done runs on the main thread.
    void StartLoadAckMat(TTradeCategory c, std::function<void()> done);

    int LastLineno(TTradeCategory c) const override;
    void AddAckMat(TTradeCategory c, const QString& frame) override;
    bool LoadAckMatOK() const override;
    void DispAckMatMsg(TTradeCategory c, const QString& text) override;
    void StreamAnswered(TTradeCategory c) override;
    QString JournalFileName(TTradeCategory c) const override;
    void StartAckMat(TTradeCategory c) override;
    void HookOdr(TOdr* odr) override;

private:
    TfrmComu& comu_;
    TMainState& state_;
    TAckMatStreams streams_;
    std::unique_ptr<TCertWorkSteps> certSteps_;
    std::unique_ptr<TAckMatWorkSteps> steps_;
    TFtrAckMatHandlers ftr_;
    std::vector<std::unique_ptr<TLoadAckMatThread>> loaders_;
    // Journal file names and the journal, taken on the main thread for the
    // loaders' threads.
    mutable std::mutex namesLock_;
    std::array<QString, kTradeCategoryCount> names_;
    TAckMatThread* journal_ = nullptr;
    // The work steps stand in front of whatever applied the other queues;
    // the shell and the handlers are empty where a test's double held the
    // slot first.
    std::vector<TRegistration> registrations_;
};

TAckMatSettings AckMatSettingsFromSite();
