/*
 * Builds the addresses of the account pages and runs the window that shows them. A visit goes
 * through WebGo, started by the button, a change in the account box or a derived view: the refresh
 * event fills in an address, the address is logged with its key hidden, and then the page area or
 * the user's browser takes it. The page area is tried once, at the first visit that has an
 * address, and the outcome holds for the window's life.
 */
#include "views/web/FormWebBase.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/AccDefs.h"
#include "shell/orders/OdrEntry.h"
#include "views/ViewsServices.h"
#include "views/web/WebPane.h"

namespace {

// ERadarUrl writes this text and UrlForLog searches for it, so both must keep using the one
// constant.
const QString kKeyParam = QStringLiteral("&key=");

// Encodes the value's UTF-8 bytes, so "A&B" becomes "A%26B" and cannot start a new parameter.
QString Enc(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace

QString AccountQueryUrl(const QString& base, const TXAcc& acc, int productNo)
{
    return base + QStringLiteral("?branch_id=") + Enc(productNo == 4 ? acc.CompanyID : acc.BranchID)
           + QStringLiteral("&cust_id=") + Enc(acc.GetSuperAcc()) + QStringLiteral("&fcm_no=") + Enc(acc.fcm_no)
           + (productNo == 0 ? QStringLiteral("&passchk=Y") : QString());
}

QString ERadarUrl(const QString& base, const TXAcc& acc, const QString& apId, const QString& ip, TDateTime now,
                  const QString& keySuffix)
{
    if (keySuffix.isEmpty()) return {};
    // Formatted once, since the hash and the time parameter must carry the same text.
    const QString t = FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), now);
    const QString key = MD5Hex(acc.ID + apId + ip + t + keySuffix);
    return base + QStringLiteral("?id=") + Enc(acc.ID) + QStringLiteral("&sysid=") + Enc(apId)
           + QStringLiteral("&func=") + QStringLiteral("&sip=") + Enc(ip) + QStringLiteral("&time=") + t + kKeyParam
           + key;
}

QString UrlForLog(const QString& url)
{
    // With the time, id and IP beside it, the key would give the suffix away.
    const qsizetype at = url.indexOf(kKeyParam);
    if (at < 0) return url;
    const qsizetype value = at + kKeyParam.size();
    // A key in last place, as ERadarUrl puts it, gives -1 here; otherwise the rest is kept:
    // "?a=1&key=xy&b=2" becomes "?a=1&key=***&b=2".
    const qsizetype end = url.indexOf(u'&', value);
    return url.left(value) + QStringLiteral("***") + (end < 0 ? QString() : url.mid(end));
}

TfrmWebBase::TfrmWebBase(QWidget* owner) : T_FrmBase(owner, Qt::Window)
{
    auto* root = new QVBoxLayout(this);
    plTop = new QWidget(this);
    root->addWidget(plTop);
    auto* top = new QHBoxLayout(plTop);
    top->setContentsMargins(0, 0, 0, 0);
    btnRefresh = new QPushButton(QStringLiteral("重新查詢"), plTop);
    top->addWidget(btnRefresh);
    plFilter = new QWidget(plTop);
    top->addWidget(plFilter);
    auto* filter = new QHBoxLayout(plFilter);
    filter->setContentsMargins(0, 0, 0, 0);
    filter->addWidget(new QLabel(QStringLiteral("帳號"), plFilter));
    cbxAccs = new QComboBox(plFilter);
    cbxAccs->setMinimumWidth(160);
    filter->addWidget(cbxAccs);
    top->addStretch();
    root->addStretch(1);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmWebBase::WebGo);
    connect(cbxAccs, &QComboBox::currentIndexChanged, this, &TfrmWebBase::WebGo);
}

// Defined here, where IWebPane is a complete type, because the unique_ptr needs that to delete the
// pane.
TfrmWebBase::~TfrmWebBase() = default;

void TfrmWebBase::WebGo()
{
    QString url;
    if (FRefreshEvent) FRefreshEvent(url);
    if (url.isEmpty()) return;
    QelLog(objectName() + QStringLiteral(" Visit: ") + UrlForLog(url));
    if (!paneTried_) {
        paneTried_ = true;
        wb_Main.reset(NewWebPane(this));
        if (wb_Main) {
            // The page area takes the room the stretch kept below the bar.
            auto* root = static_cast<QVBoxLayout*>(layout());
            // takeAt passes ownership of the stretch to the caller, hence the delete; the stretch
            // must still be the layout's last item.
            delete root->takeAt(root->count() - 1);
            root->addWidget(wb_Main->Widget(), 1);
        }
    }
    if (wb_Main) {
        wb_Main->Load(QUrl(url));
        return;
    }
    IWebOpener* opener = ViewsServices().WebOpener.Get();
    if (!opener->Open(QUrl(url))) QelLog(objectName() + QStringLiteral(" Err = the browser did not take the page"));
}

TXAcc* TfrmWebBase::ChosenXAcc() const
{
    // With nothing chosen the data is an invalid QVariant, which reads as a null pointer.
    auto* acc = static_cast<TAccObj*>(cbxAccs->currentData().value<void*>());
    return acc && acc->AccType == acXAcc ? static_cast<TXAcc*>(acc) : nullptr;
}

void TfrmWebBase::ReloadAccs(const TXAcc* aXAcc)
{
    // clear and addItem can move the current index, and each move would otherwise run WebGo.
    const QSignalBlocker quiet(cbxAccs);
    cbxAccs->clear();
    TAccItems items;
    if (TOdrEntry* entry = OdrEntry()) entry->LoadXAccs(items);
    int chosen = 0;
    for (const TAccItem& item : items) {
        if (aXAcc && item.Acc == aXAcc) chosen = cbxAccs->count();
        cbxAccs->addItem(DispStr(item.Text), QVariant::fromValue(static_cast<void*>(item.Acc)));
    }
    cbxAccs->setCurrentIndex(cbxAccs->count() > 0 ? chosen : -1);
}
