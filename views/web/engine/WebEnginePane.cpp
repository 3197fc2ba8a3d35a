// The web module: the page area of the web views over Qt WebEngine. Built as
// a library of its own (libqelweb.so) so that only this file links the
// browser engine.
#include <QWebEnginePage>
#include <QWebEngineView>
#include "views/web/WebPane.h"

namespace {

// Silent: the pages' own dialogs never show.
class TSilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

class TWebEnginePane : public IWebPane {
public:
    explicit TWebEnginePane(QWidget* parent) : view_(new QWebEngineView(parent))
    {
        view_->setObjectName(QStringLiteral("wb_Main"));
        view_->setPage(new TSilentPage(view_));
        loaded_ = QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
            if (OnLoaded) OnLoaded(ok);
        });
    }
    // The view may outlive the pane a moment, while its parent goes.
    ~TWebEnginePane() override { QObject::disconnect(loaded_); }
    QWidget* Widget() override { return view_; }
    void Load(const QUrl& url) override { view_->load(url); }

private:
    QWebEngineView* view_;
    QMetaObject::Connection loaded_;
};

} // namespace

extern "C" Q_DECL_EXPORT IWebPane* QelNewWebPane(QWidget* parent)
{
    return new TWebEnginePane(parent);
}
