#pragma once
// The web views' base: a top bar with "重新查詢" and the account box over
// the page area. A view installs its refresh event, which builds the page's
// address for the chosen account; WebGo shows the page in the page area
// (WebPane.h), or, without the web module, hands it to the user's browser
// (ViewsServices.h). Main thread.
#include <QString>
#include <functional>
#include <memory>
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"

class QComboBox;
class QPushButton;
class QWidget;
class IWebPane;
class TXAcc;

// Sets the page's address into its argument; left empty: no page.
using TRefreshEvent = std::function<void(QString& aUrl)>;

// The reconciliation page of an account: base + "?branch_id=" + (CompanyID
// in edition 4, else BranchID) + "&cust_id=" + the parent account +
// "&fcm_no=" + fcm_no, and "&passchk=Y" in edition 0.
QString AccountQueryUrl(const QString& base, const TXAcc& acc, int productNo);
// The risk view's page at the program-clock time now, keyed by the MD5 of
// ID + AP_ID + IP + time + keySuffix (the raw texts); empty without a
// suffix.
QString ERadarUrl(const QString& base, const TXAcc& acc, const QString& apId, const QString& ip, TDateTime now,
                  const QString& keySuffix);
// The address as a log may show it: the key's value hidden.
QString UrlForLog(const QString& url);

class TfrmWebBase : public T_FrmBase {
    Q_OBJECT
public:
    explicit TfrmWebBase(QWidget* owner = nullptr);
    ~TfrmWebBase() override;

    // Asks the refresh event for the address and opens it; nothing without
    // one. A page the browser refuses is logged only.
    void WebGo();
    void SetOnRefreshEvent(TRefreshEvent event) { FRefreshEvent = std::move(event); }

    // The chosen account; nullptr when none.
    TXAcc* ChosenXAcc() const;
    // Refills the account box with the derivatives accounts (without its
    // change event) and chooses aXAcc, the first when it is not listed.
    void ReloadAccs(const TXAcc* aXAcc);

    QWidget* plTop = nullptr;
    QPushButton* btnRefresh = nullptr;
    QWidget* plFilter = nullptr;
    QComboBox* cbxAccs = nullptr;
    // The page area, made with the first page; nullptr without the module.
    IWebPane* WebPane() const { return wb_Main.get(); }

private:
    TRefreshEvent FRefreshEvent;
    std::unique_ptr<IWebPane> wb_Main;
    bool paneTried_ = false;
};
