#pragma once
// The hidden host forms of the two quote controls and their wrappers. One
// host is made per run, for the control the login chose: TfrmDORQObj
// (DORQBK) or TfrmPLAVObj (PlavBK). Each creates its control by ProgID
// through the control registry and hands the control's three events to the
// feed form (frmPLAV). The wrappers call the control's members by dispatch
// id; a call the control refuses to take raises EQelError. Main thread.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include "common/Errors.h"
#include "marketdata/feed/ControlHost.h"

// The members both controls share; the two differ only in how Connect and
// Subscribe take their arguments.
class TFeedControl {
public:
    explicit TFeedControl(TControlHost& host) : host_(host) {}
    virtual ~TFeedControl() = default;
    TFeedControl(const TFeedControl&) = delete;
    TFeedControl& operator=(const TFeedControl&) = delete;

    int Initialize();
    // mode: DORQBK's transport (1 the Solace one); PlavBK has none.
    virtual int Connect(const QString& strHost, int port, int16_t mode) = 0;
    virtual int Subscribe(int16_t service, const QString& symbol, int requestFlag) = 0;
    int Unsubscribe(int16_t service, const QString& symbol);
    int RequestQuotation(int16_t service, const QString& symbol);
    // Empty when the control has no such value.
    QString GetStringValue(int16_t service, const QString& symbol, int16_t itemNo);
    void Disconnect();
    void Deinitialize();

protected:
    // The member's integer result.
    int Call(int32_t dispId, const char* name, std::vector<comlite::Variant>& args);

private:
    TControlHost& host_;
};

class TDORQBK final : public TFeedControl {
public:
    using TFeedControl::TFeedControl;
    int Connect(const QString& strHost, int port, int16_t mode) override;
    int Subscribe(int16_t service, const QString& symbol, int requestFlag) override;
};

class TPlavBK final : public TFeedControl {
public:
    using TFeedControl::TFeedControl;
    int Connect(const QString& strHost, int port, int16_t mode) override;
    int Subscribe(int16_t service, const QString& symbol, int requestFlag) override;
};

// A host form: the control, its wrapper (pvbk) and the event handlers.
class TFeedHostForm : public QObject {
    Q_OBJECT
public:
    // Creates the control registered under progId; without it the wrapper's
    // calls raise EQelError, which the feed form reports as it does any
    // failed call.
    TFeedHostForm(const QString& progId, bool dorq, QObject* owner = nullptr);
    ~TFeedHostForm() override;

    TFeedControl& pvbk() { return *pvbk_; }
    bool HasControl() const { return host_.IsCreated(); }
    // While held the control's window is not pumped: no event fires, and
    // the control is left to the one thread that calls it meanwhile.
    void HoldEvents(bool held) { host_.Hold(held); }

    void pvbkNewData(int16_t datatype, int16_t service, const QString& symbol);
    void pvbkNewRecovery(int16_t datatype, int16_t service, const QString& symbol, int16_t seq);
    void pvbkNewStatus(int16_t status);

private:
    void OnEvent(int dispId, const QVariantList& args);

    TControlHost host_;
    std::unique_ptr<TFeedControl> pvbk_;
};

class TfrmDORQObj final : public TFeedHostForm {
    Q_OBJECT
public:
    static const QString kProgId; // "DORQBK.DORQBKCtrl.1"
    explicit TfrmDORQObj(QObject* owner = nullptr) : TFeedHostForm(kProgId, true, owner) {}
};

class TfrmPLAVObj final : public TFeedHostForm {
    Q_OBJECT
public:
    static const QString kProgId; // "PLAVBK.PlavBKCtrl.1"
    explicit TfrmPLAVObj(QObject* owner = nullptr) : TFeedHostForm(kProgId, false, owner) {}
};
