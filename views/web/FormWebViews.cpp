/*
 * Sets up the three web views, each giving the base window a refresh event that builds its own
 * address. The risk view opens its page through ERadarShow, while the two reconciliations do so
 * whenever the program shows them. An event that finds no account leaves the address empty, and
 * WebGo then stops.
 */
#include "views/web/FormWebViews.h"

#include <QShowEvent>
#include "common/Clock.h"
#include "common/Header.h"
#include "common/Sinks.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "model/trading/AccDefs.h"
#include "shell/settings/SiteSettings.h"

TfrmWeb_ERadar::TfrmWeb_ERadar(QWidget* owner) : TfrmWebBase(owner)
{
    setObjectName(QStringLiteral("frmWeb_ERadar"));
    setWindowTitle(QStringLiteral("E雷達"));
    SetOnRefreshEvent([this](QString& aUrl) { ERadarRefresh(aUrl); });
    FormCreate();
}

TfrmWeb_ERadar::~TfrmWeb_ERadar() { instanceSlot_.Reset(); }

void TfrmWeb_ERadar::ERadarShow(const TXAcc* aXAcc)
{
    // The box must be filled before WebGo reads the choice. Showing this view loads nothing by
    // itself, unlike a TfrmWebQry, so the page is opened explicitly.
    ReloadAccs(aXAcc);
    ShowWebView(this);
    WebGo();
}

void TfrmWeb_ERadar::ERadarRefresh(QString& aUrl)
{
    const TXAcc* acc = ChosenXAcc();
    if (!acc) return;
    // ERadarUrl would also give an empty address here; checking first puts the reason in the log.
    if (ERadarKey.isEmpty()) {
        QelLog(objectName() + QStringLiteral(" no page: [Params] ERadarKey is not set"));
        return;
    }
    aUrl = ERadarUrl(ERadarurl, *acc, AP_ID, GwExternalIP(), NowUtc8(), ERadarKey);
}

void TfrmWebQry::showEvent(QShowEvent* event)
{
    TfrmWebBase::showEvent(event);
    // The window system's own show events, such as a restore after minimising, must not reset the
    // chosen account or reload the page.
    if (event->spontaneous()) return;
    ReloadAccs(nullptr);
    WebGo();
}

void TfrmWebQry::AccountRefresh(const QString& base, QString& aUrl)
{
    if (const TXAcc* acc = ChosenXAcc()) aUrl = AccountQueryUrl(base, *acc, Product_NO);
}

TfrmWeb_XQry::TfrmWeb_XQry(QWidget* owner) : TfrmWebQry(owner)
{
    setObjectName(QStringLiteral("frmWeb_XQry"));
    setWindowTitle(QStringLiteral("內期帳務沖銷"));
    SetOnRefreshEvent([this](QString& aUrl) { XQryRefresh(aUrl); });
    FormCreate();
}

TfrmWeb_XQry::~TfrmWeb_XQry() { instanceSlot_.Reset(); }

void TfrmWeb_XQry::XQryRefresh(QString& aUrl) { AccountRefresh(XQryurl, aUrl); }

TfrmWeb_EXQry::TfrmWeb_EXQry(QWidget* owner) : TfrmWebQry(owner)
{
    setObjectName(QStringLiteral("frmWeb_EXQry"));
    setWindowTitle(QStringLiteral("外期帳務沖銷"));
    SetOnRefreshEvent([this](QString& aUrl) { EXQryRefresh(aUrl); });
    FormCreate();
}

TfrmWeb_EXQry::~TfrmWeb_EXQry() { instanceSlot_.Reset(); }

void TfrmWeb_EXQry::EXQryRefresh(QString& aUrl) { AccountRefresh(EXQryurl, aUrl); }

void ShowWebView(TfrmWebBase* view)
{
    // For a hidden TfrmWebQry, show also runs showEvent and so loads the page; a visible one is
    // only raised.
    if (!view->isVisible()) view->show();
    view->raise();
    view->activateWindow();
}
