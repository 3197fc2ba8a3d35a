#pragma once
// The XML futures gateway's report handling and account queries made at
// start and registered in GatewayServices(), with the link, the login dialog
// and the order windows answering what they ask. Lives as long as the
// gateway wiring; main thread.
#include <memory>
#include "common/Registration.h"

class TfrmComu;
class TXmlAcct;
class TXmlReports;
class IXmlAcctHost;
class IXmlReportViews;

class TComuXmlWiring {
public:
    explicit TComuXmlWiring(TfrmComu& comu);
    ~TComuXmlWiring();
    TComuXmlWiring(const TComuXmlWiring&) = delete;
    TComuXmlWiring& operator=(const TComuXmlWiring&) = delete;

    TXmlAcct& Acct() { return *acct_; }
    TXmlReports& Reports() { return *reports_; }

private:
    std::unique_ptr<IXmlAcctHost> host_;
    std::unique_ptr<IXmlReportViews> views_;
    std::unique_ptr<TXmlAcct> acct_;
    std::unique_ptr<TXmlReports> reports_;
    // Empty where a test's double held the slot first; they end before
    // what they name.
    TRegistration reportsReg_;
    TRegistration acctReg_;
};
