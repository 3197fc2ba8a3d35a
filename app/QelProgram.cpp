#include "app/QelProgram.h"
#include "app/QelModules.h"

#include <QApplication>
#include <memory>
#include <vector>
#include "shell/mainwindow/DialogErr.h"
#include "shell/problemreport/DialogFtpLog.h"
#include "shell/mainwindow/DialogQelClose.h"
#include "common/Errors.h"
#include "shell/certs/FormDWQFSCAPI.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/FormSmartTouch.h"
#include "shell/mainwindow/FormSys.h"
#include "shell/mainwindow/MainState.h"
#include "shell/startup/StopSignals.h"
#include "shell/mainwindow/Prompts.h"
#include "common/Sinks.h"
#include "views/web/FormWebViews.h"
#include "views/ViewsModule.h"

namespace {

// Makes the form and keeps it for the reverse teardown; it fills its slot
// while it lives.
template <typename T>
void CreateForm(std::vector<std::unique_ptr<QObject>>& forms)
{
    forms.push_back(std::make_unique<T>());
}

// The same for a start-up stand-in kept in its global.
template <typename T>
void CreateForm(std::vector<std::unique_ptr<QObject>>& forms, T*& global)
{
    auto form = std::make_unique<T>();
    global = form.get();
    forms.push_back(std::move(form));
}

// A form the account views make; nothing without them.
template <typename T>
void CreateViewForm(std::vector<std::unique_ptr<QObject>>& forms, TViewsModule* views,
                    std::unique_ptr<T> (TViewsModule::*make)())
{
    if (views) forms.push_back((views->*make)());
}

QString MessageOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQelError*>(&e)) return q->text();
    return QString::fromUtf8(e.what());
}

} // namespace

int RunQel(const QString& exePath, const QStringList& args)
{
    // Only the main window's close ends the program, not the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    TQelModules modules;
    TMainState state(exePath);
    std::unique_ptr<TFrmMain> main;
    std::vector<std::unique_ptr<QObject>> forms;
    auto teardown = [&] {
        while (!forms.empty()) forms.pop_back();
        main.reset();
    };

    try {
        main = std::make_unique<TFrmMain>(state, args);
        CreateForm<TFrmSys>(forms);
        {
            // The second error list takes over from the one the start-up made.
            auto list = std::make_unique<TdlgErr>(nullptr);
            list->MakeGlobal();
            forms.push_back(std::move(list));
        }
        auto* views = dynamic_cast<TViewsModule*>(main->Views());
        CreateForm<TfrmDebug>(forms);
        CreateViewForm(forms, views, &TViewsModule::MakeWebXQry);
        CreateForm<TdlgFtpLog>(forms);
        CreateForm<TDlgQelClose>(forms);
        CreateViewForm(forms, views, &TViewsModule::MakeWebERadar);
        CreateForm<TfrmDWQFSCAPI>(forms);
        CreateViewForm(forms, views, &TViewsModule::MakeWebEXQry);
        CreateForm<TfrmSmartTouch>(forms);
    } catch (const std::exception& e) {
        const QString text = MessageOf(e);
        QelLog(text);
        teardown();
        Prompts().ShowMessage(text);
        return 1;
    }

    // A stop by signal is the close button's orderly stop, without the
    // question: nobody may be there to answer it. The handlers stay through
    // the teardown, so a second signal cannot cut the journals' last writes.
    bool stopping = false;
    TStopSignals stopSignals([&main, &stopping](int signo) {
        if (stopping || !main) return;
        stopping = true;
        main->State().isTerminatIng = true;
        main->doTerminat(TStopSignals::Name(signo), true);
    });

    main->show();
    const int rc = QApplication::exec();
    teardown();
    return rc;
}
