// Fuzz target: the quick-trade files of the program folder, which the
// settings import may have brought from anywhere, taken as the program takes
// them: a window-set file opened by the registry (its windows made, bound,
// placed and shown), the quick-trade settings and hotkeys of
// "User/config.ini" loaded and applied to an open window, a product list
// "QTFtrLst.ini_1" shown on a window's tab and in the list editor, and the
// five-best windows of "X5Bests.ini" opened by the registry through the
// account views. The products and accounts the files may name are those of
// the report fixtures (TXF 202601 is "TXFA6").
//
// Input: one mode byte (0 mod 4: a window set; 1: the settings; 2: a product
// list; 3: the five-best windows), then the file.
//
// A set opens at most its cap of windows, each on the screens; every
// setting read is within the range its dialog allows, and the window's rows
// are as high as the setting says.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/PeerLimits.h"
#include "common/WenloIni.h"
#include "model/core/ProgramState.h"
#include "quicktrade/products/DialogQTList.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/HotKeys.h"
#include "quicktrade/settings/QuickTradeKeys.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "shell/mainwindow/MainState.h"
#include "tests/fuzz/FuzzWorld.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "views/ViewsModule.h"

namespace {
using fuzz::Check;

void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

struct World {
    QString dir;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    std::unique_ptr<TQuickTradeRegistrar> registrar;
    std::unique_ptr<TMainState> main;
    std::unique_ptr<TViewsModule> views;
    std::vector<TAccObj*> accounts;
    QRect area;

    World()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        dir = fuzz::MemoryTempDir("fuzz_quicktrade_files");
        // Qt's runtime folder goes with the process's own, not left in the
        // temporary folder.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.chopped(1)));
        static int argc = 1;
        static char name[] = "fuzz_quicktrade_files";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // kept for the process
        qInstallMessageHandler(DropQtMessages);
        // The program state with the products and accounts a file may name,
        // kept for the process: the windows go after each input, not them.
        if (!QELObjCreated()) CreateQELObj();
        // Nothing here frees them, as ResetQELObj would; kept reachable.
        fuzz::FillReportState(&accounts);
        qel = std::make_unique<TWenloIni>(dir + QStringLiteral("QEL.ini"));
        Settings();
        // The list editor over this folder, before the registrar would make
        // one over the program's own folder.
        new TdlgQTList(dir); // kept for the process
        registrar = std::make_unique<TQuickTradeRegistrar>();
        registrar->CreateSelFtrOpt();
        dlgSelFtrOpt()->ExeDir = dir;
        main = std::make_unique<TMainState>(dir + QStringLiteral("QEL"));
        views = std::make_unique<TViewsModule>(*main);
        for (const QScreen* s : QGuiApplication::screens()) area |= s->availableGeometry();
    }
    // The settings object over the folder's config.ini, as the program makes it at start.
    TdlgQuickTradeSettings& Settings()
    {
        settings.reset();
        config = std::make_unique<TWenloIni>(dir + QStringLiteral("config.ini"));
        settings = std::make_unique<TdlgQuickTradeSettings>(*config, *qel, dir, [] {});
        return *settings;
    }
    void Write(const QString& name, const uint8_t* data, size_t size) const
    {
        QFile f(dir + name);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                  && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size),
              "the input file is written");
    }
    // A window is on the screens: no larger than they are, its top on one.
    void CheckPlace(const QWidget& one) const
    {
        Check(one.isVisible(), "an opened window shows");
        Check(one.width() <= area.width() && one.height() <= area.height(), "a window fits the screens");
        Check(area.contains(QPoint(std::max(one.x(), area.left()), one.y())), "a window's top is on a screen");
    }
    QList<TfrmQuickTrade*> Windows() const
    {
        QList<TfrmQuickTrade*> out;
        for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms())
            if (auto* w = qobject_cast<TfrmQuickTrade*>(e.Form)) out << w;
        return out;
    }
    // A missing set closes every open window.
    void CloseAll() const
    {
        dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("none"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

World& TheWorld()
{
    static World* world = new World(); // kept for the process
    return *world;
}

void OpenSet(World& w, const uint8_t* data, size_t size)
{
    w.Settings();
    w.Write(QStringLiteral("QuickTradesF.ini"), data, size);
    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTradesF"));
    const QList<TfrmQuickTrade*> windows = w.Windows();
    Check(windows.size() <= peerlimits::kMaxSetWindows, "a set opens at most its cap of windows");
    for (TfrmQuickTrade* one : windows) {
        w.CheckPlace(*one);
        fuzz::Touch(QTView(one).edtQty()->text());
    }
    w.CloseAll();
}

void ApplySettings(World& w, const uint8_t* data, size_t size)
{
    w.Write(QStringLiteral("config.ini"), data, size);
    TdlgQuickTradeSettings& s = w.Settings();
    s.LoadDialogValues();
    for (const TQTKey& k : QuickTradeKeys()) {
        if (k.Type != TQTKeyType::Int || k.Min >= k.Max) continue;
        const int v = s.DialogInt(QString::fromLatin1(k.Key));
        Check(v >= k.Min && v <= k.Max, "a setting is within its dialog's range");
    }
    // The hotkeys as a window looks a pressed key up, and as the dialog shows them.
    s.ReloadHotKeyList();
    for (const auto& entry : s.HotKeyList) {
        fuzz::Touch(HotKeyText(entry.Code));
        fuzz::Touch(int64_t(s.HKNameToFuncID(entry.Code)));
    }
    // A window made under these settings lays itself out and paints.
    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTradesS"));
    for (TfrmQuickTrade* one : w.Windows()) {
        one->AdjStyle();
        Check(one->Core().Style().RowHeight >= 1 && one->Core().Style().RowHeight <= 99,
              "rows as high as the dialog allows");
        one->grab(QRect(0, 0, 64, 64));
    }
    w.CloseAll();
}

void ShowList(World& w, const uint8_t* data, size_t size)
{
    w.Write(TdlgQTList::FileName(1), data, size);
    dlgQuickTradeSettings()->ConfigIni().WriteInteger(QStringLiteral("Quick Trade"), QStringLiteral("QTLstSize"),
                                                      int(size % 4) - 1);
    dlgQTList()->FormShow();
    dlgSelFtrOpt()->CreateQuickTradeForms(QStringLiteral("QuickTradesS"));
    for (TfrmQuickTrade* one : w.Windows()) {
        QTView(one).ts001()->setCurrentIndex(1);
        for (int i = 0; i < 20; ++i) fuzz::Touch(QTView(one).B_(i)->text());
    }
    w.CloseAll();
}

void OpenFiveBests(World& w, const uint8_t* data, size_t size)
{
    w.Write(QStringLiteral("X5Bests.ini"), data, size);
    dlgSelFtrOpt()->CreateX5BestForms();
    const QList<TX5BestEntry> opened = dlgSelFtrOpt()->X5BestForms();
    Check(opened.size() <= peerlimits::kMaxSetWindows, "the five-best file opens at most its cap of windows");
    for (const TX5BestEntry& e : opened) {
        if (!e.Form) continue;
        w.CheckPlace(*e.Form);
        e.Form->grab(QRect(0, 0, 64, 64));
    }
    for (const TX5BestEntry& e : opened)
        if (e.Form) e.Form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Check(dlgSelFtrOpt()->X5BestForms().isEmpty(), "a closed five-best window leaves the registry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::DropSinks();
    World& w = TheWorld();
    const int mode = data[0] % 4;
    if (mode == 0) {
        QFile::remove(w.dir + QStringLiteral("config.ini"));
        OpenSet(w, data + 1, size - 1);
    } else if (mode == 3) {
        OpenFiveBests(w, data + 1, size - 1);
    } else {
        // One window of a set of the sample's shape, to apply the settings to.
        static const QByteArray kOneWindow = "[0]\nOdrMkt=1\nLeft=10\nTop=10\nWidth=300\nHeight=400\n";
        QFile f(w.dir + QStringLiteral("QuickTradesS.ini"));
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(kOneWindow) == kOneWindow.size(),
              "the window set is written");
        f.close();
        if (mode == 1) {
            ApplySettings(w, data + 1, size - 1);
        } else {
            QFile::remove(w.dir + QStringLiteral("config.ini"));
            w.Settings();
            ShowList(w, data + 1, size - 1);
        }
    }
    return 0;
}
