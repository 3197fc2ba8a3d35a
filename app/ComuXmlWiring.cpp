#include "app/ComuXmlWiring.h"

#include "model/trading/AccDefs.h"
#include "gateway/GatewayServices.h"
#include "shell/login/DialogLogin.h"
#include "gateway/link/FormComu.h"
#include "shell/settings/SiteSettings.h"
#include "gateway/xml/XmlAcct.h"
#include "gateway/xml/XmlReports.h"
#include "shell/orders/OdrViews.h"
#include "views/positions/FormXHolds.h"
#include "views/margin/FormXPL.h"

namespace {

class THost : public IXmlAcctHost {
public:
    explicit THost(TfrmComu& comu) : comu_(comu) {}
    QString NextOdrSeqNo() override { return comu_.GetNextOdrSeqNo(); }
    bool ProxyF() const override { return PROXYF; }
    QString Fcm_no(const QString& aBranchID) const override { return comu_.Getfcm_no(aBranchID); }
    QString LoginID() const override { return dlgLogin() ? dlgLogin()->LoginID() : QString(); }
    QString SubTrader() const override { return dlgLogin() ? dlgLogin()->SubTrader() : QString(); }
    void LoginErr(const QString& text) override
    {
        if (dlgLogin()) dlgLogin()->LoginErr(text);
    }
    void CreateExeLogin01() override { comu_.SubaccsIn(); }
    void SetF218(TXAcc* acc, TDateTime date) override { comu_.Queries().SetAcc218(acc, date); }
    void SetF219(TXAcc* acc) override { comu_.Queries().SetAcc219(acc); }
    void SetF213(TXAcc* acc) override { comu_.Queries().SetAcc213(acc); }
    bool Billdate213() const override { return billdate213; }
    void ReloadGridXPL(const QStringList& lines) override
    {
        if (TfrmXPL* w = frmXPL()) w->ReloadGridXPL(lines);
    }
    // Only the account the position query window shows: the gateway's
    // position lists answer the automatic queries of every account too.
    void ReloadGridXHolds(TXAcc* acc, const QStringList& lines) override
    {
        if (TfrmXHolds* w = frmXHolds(); w && acc && w->XAcc() == acc) w->ReloadGridXHolds(lines);
    }

private:
    TfrmComu& comu_;
};

// The order events reach the windows through OrderEvents(); the order
// list's top row, when the list exists, and the site's source table
// ([source] of the site settings) answer here.
class TViews : public IXmlReportViews {
public:
    bool RemoveRow(TXOdr* odr) override
    {
        IXOdrsView* list = OdrViews().XOdrs;
        return list && list->RemoveRow(odr);
    }
    void InsertTopRow(TXOdr* odr) override
    {
        if (IXOdrsView* list = OdrViews().XOdrs) list->InsertTopRow(odr);
    }
    QString SourceCode(const QString& id) const override { return SourceCodeOf(id); }
};

} // namespace

TComuXmlWiring::TComuXmlWiring(TfrmComu& comu)
    : host_(std::make_unique<THost>(comu)),
      views_(std::make_unique<TViews>()),
      acct_(std::make_unique<TXmlAcct>(*host_)),
      reports_(std::make_unique<TXmlReports>(views_.get()))
{
    // What a test registered before start-up stays.
    reportsReg_ = TRegistration::TryRegister(GatewayServices().XmlReports, reports_.get());
    acctReg_ = TRegistration::TryRegister(GatewayServices().XmlAcct, acct_.get());
}

TComuXmlWiring::~TComuXmlWiring() = default;
