#pragma once
// The market data client as the program adds it to the main window: the
// facade and the dispatch form with its worker (the program's Qface and
// frmCQMod), the quote worker the one-second timer looks after and the
// market data side of the login and the facade as the windows use it
// (ShellServices.h). Made right after the ini
// objects; lives as long as the main window. Main thread.
#include <QString>
#include <functional>
#include <memory>
#include "shell/ShellServices.h"

class TFeedHostForm;
class TQface;
class TFrmQuotations;
class TfrmCQMod;
class TfrmPLAV;

class TMarketDataModule : public IShellModule, public IQuoteWorker, public IMarketDataLogin, public IQuoteFace {
public:
    // exeDir: the program folder with its trailing "/"; logined: whether
    // the user is logged in (the feed client reconnects only then; always
    // when empty). Throws EFileError when the feed log cannot be opened.
    explicit TMarketDataModule(const QString& exeDir, std::function<bool()> logined = {});
    ~TMarketDataModule() override;
    TMarketDataModule(const TMarketDataModule&) = delete;
    TMarketDataModule& operator=(const TMarketDataModule&) = delete;

    TQface& Face() const { return *face_; }
    TfrmCQMod& Form() const { return *form_; }

    // IQuoteWorker
    bool Assigned() const override;
    void Create() override;
    bool Suspended() const override;
    void Resume() override;

    // IMarketDataLogin. The feed client (the chosen control's host form and
    // frmPLAV) and the quote board are each made once, at login.
    bool FeedFormExists() const override;
    void CreateFeedForm(bool useDORQ) override;
    bool Connect() override;
    void EnablePvbkTimer() override;
    void UptQuery() override;
    bool QuoteBoardExists() const override;
    void CreateQuoteBoard(TWenloIni& globals, TWenloIni& qel) override;
    void ClearSubscriptions() override;

    // IQuoteFace: the facade, and the feed client while there is one.
    void AddStk(TStk* aStk, const QString& s) override;
    void AddFtrOpt(TFtrOpt* aFtrOpt) override;
    void AddMis(const QString& MisID) override;
    void StkRequestQuotation(TStk* aStk) override;
    TMktInfo* MktInfo() const override;
    void Log(const QString& aStr) override;
    Currency GetStkSal(TStk* aStk) override;

private:
    std::unique_ptr<TQface> face_;
    std::unique_ptr<TfrmCQMod> form_;
    std::unique_ptr<TFrmQuotations> board_;
    std::unique_ptr<TFeedHostForm> feedHost_;
    std::unique_ptr<TfrmPLAV> feed_;
    std::function<bool()> logined_;
    // Empty where a test's double held the slot first.
    TRegistration workerReg_;
    TRegistration loginReg_;
    TRegistration faceReg_;
};
