// The registry's window sets ("<set>.ini" in the program folder) and the
// five-best windows' file "X5Bests.ini".
#include "quicktrade/registry/DialogSelFtrOpt.h"

#include <QFile>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>
#include "common/Errors.h"
#include "common/PeerLimits.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "model/market/FtrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/registry/QuickTradeSet.h"
#include "shell/ShellServices.h"

namespace {

const QString kX5BestsFile = QStringLiteral("X5Bests.ini");
// Sections of older sets that hold product lists, not windows.
const QString kQTFtrSection = QStringLiteral("QTFtr");
const QString kQTStkSection = QStringLiteral("QTStk");

QString Key(const char* k) { return QString::fromLatin1(k); }

// Writes a trace line such as "CQTF 3 Begin". The last line for a section shows how far its
// restore got.
void CQTFLog(const QString& section, const char* step)
{
    QelLog(QStringLiteral("CQTF ") + section + u' ' + QString::fromLatin1(step));
}

// Compared without regard to case, so "qtftr" is skipped like "QTFtr". Any other section name
// counts as a window.
bool IsWindowSection(const QString& name)
{
    return name.compare(kQTFtrSection, Qt::CaseInsensitive) != 0
           && name.compare(kQTStkSection, Qt::CaseInsensitive) != 0;
}

// A fresh file: the old one goes first (found without regard to case), so
// the new one holds exactly what is written.
std::unique_ptr<TWenloIni> FreshIni(const QString& path)
{
    {
        // The old file is opened just to learn its real name, since FileName() may differ from
        // path in case. The inner block ends this reader before the new one is made on the same
        // path.
        const TWenloIni old(path);
        if (QFile::exists(old.FileName())) QFile::remove(old.FileName());
    }
    auto ini = std::make_unique<TWenloIni>(path);
    // Sets name their windows' accounts.
    ini->OwnerOnly = true;
    return ini;
}

// A window of the market as the registrar makes them; on its own without one.
TfrmQuickTrade* NewWindow(TOdrMkt market)
{
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    // The registrar's window comes with its signals connected and its owner set. If there is no
    // registrar, or it returns another kind of widget, the window made below has no owner and
    // deletes itself on closing.
    if (auto* w = services ? qobject_cast<TfrmQuickTrade*>(services->NewQuickTrade(nullptr, market)) : nullptr)
        return w;
    auto* w = new TfrmQuickTrade(market);
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

} // namespace

// ---- Window sets -------------------------------------------------------------------------

void TdlgSelFtrOpt::CreateQuickTradeForms(const QString& aIni)
{
    // A copy, because closing a window can take it out of quickTradeForms_ while the loop still
    // runs.
    const QList<TQuickTradeEntry> open = quickTradeForms_;
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        // Caught for each window, so one that throws while closing does not keep the others open.
        try {
            if (auto* w = qobject_cast<TfrmQuickTrade*>(it->Form)) w->CloseByProgram();
            else if (it->Form) it->Form->close();
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("CreateQuickTradeForms close: ") + QString::fromUtf8(e.what()));
        }
        // Runs even if the close failed or had already unregistered the window; in the latter case
        // it does nothing. The core is just compared as a pointer here, not used.
        RemoveQuickTradeForm(it->Core);
    }

    // The old windows are closed by now, so a file that cannot be read leaves no quick-trade
    // window registered.
    std::unique_ptr<TWenloIni> ini;
    try {
        ini = std::make_unique<TWenloIni>(ExeDir + aIni + QStringLiteral(".ini"));
    } catch (const EFileError& e) {
        QelLog(e.text());
        return;
    }
    QStringList sections;
    ini->ReadSections(&sections);

    // The section is kept for the later passes. The window is held by a QPointer because it may be
    // destroyed while other windows are being bound or shown; the passes then skip it.
    struct TRestored {
        TQTSetSection Section;
        QPointer<TfrmQuickTrade> Window;
    };
    std::vector<TRestored> restored;
    IQuickTradeServices* services = ShellServices().QuickTrade.Get();
    for (const QString& name : sections) {
        if (!IsWindowSection(name)) continue;
        // Counts the windows made so far. Product-list sections are skipped above and use up
        // nothing of the limit.
        if (qint64(restored.size()) >= peerlimits::kMaxSetWindows) {
            QelLog(QStringLiteral("CreateQuickTradeForms ") + aIni + QStringLiteral(": windows past %1 not opened")
                                                                        .arg(peerlimits::kMaxSetWindows));
            break;
        }
        CQTFLog(name, "Begin");
        TQTSetSection s = TQTSetSection::Read(*ini, name);
        TfrmQuickTrade* w = NewWindow(TOdrMkt(s.OdrMkt));
        CQTFLog(name, "A");
        w->ApplySetControls(s, [&name](const char* step) { CQTFLog(name, step); });
        // Joining happens here, in section order, so the registry order follows the file. Without
        // the registrar the window joins this registry directly.
        if (services) services->AddQuickTradeForm(w);
        else w->JoinRegistry(*this);
        w->SetRestored();
        CQTFLog(name, "End");
        restored.push_back(TRestored{std::move(s), w});
    }
    // The restore takes three passes. Every window is made and registered before the first gets
    // its product, and the remaining ones are bound and shown before the first gets its account
    // and place.
    for (const TRestored& r : restored) {
        if (!r.Window) continue;
        CQTFLog(r.Section.Name, "B");
        CQTFLog(r.Section.Name, "m");
        r.Window->BindSetProduct(r.Section);
        CQTFLog(r.Section.Name, "n");
        r.Window->show();
        CQTFLog(r.Section.Name, "o");
    }
    for (const TRestored& r : restored)
        if (r.Window) r.Window->ApplySetAccountAndPlace(r.Section);
}

void TdlgSelFtrOpt::SaveQuickTradeForms(const QString& aIni)
{
    try {
        std::unique_ptr<TWenloIni> ini = FreshIni(ExeDir + aIni + QStringLiteral(".ini"));
        // The section name is the position in the registry, not a running count. If entry 1 of
        // three has no quick-trade window, the sections written are "0" and "2"; reading goes by
        // section names, so the gap does no harm.
        for (qsizetype i = 0; i < quickTradeForms_.size(); ++i)
            if (auto* w = qobject_cast<TfrmQuickTrade*>(quickTradeForms_[i].Form))
                w->WriteSetSection(*ini, QString::number(i));
        ini->SaveToFile();
    } catch (const EFileError& e) {
        QelLog(e.text());
    }
}

// ---- Five-best windows ----------------------------------------------------------------------

void TdlgSelFtrOpt::CreateX5BestForms()
{
    // Five-best windows are made by the account views, so without that service the file is not
    // even read.
    IAccountViews* views = ShellServices().AccountViews.Get();
    if (!views) return;
    std::unique_ptr<TWenloIni> ini;
    try {
        ini = std::make_unique<TWenloIni>(ExeDir + kX5BestsFile);
    } catch (const EFileError& e) {
        QelLog(e.text());
        return;
    }
    QStringList sections;
    ini->ReadSections(&sections);
    // Counts windows really made; sections with an unknown product do not use up the limit.
    qint64 opened = 0;
    for (const QString& name : sections) {
        if (opened >= peerlimits::kMaxSetWindows) {
            QelLog(QStringLiteral("CreateX5BestForms: windows past %1 not opened").arg(peerlimits::kMaxSetWindows));
            break;
        }
        const QString ftrId = ini->ReadString(name, Key("FtrID"), QString());
        const QString optId = ini->ReadString(name, Key("OptID"), QString());
        TFtrOpt* product = nullptr;
        // FtrID goes first. OptID is looked at when FtrID is empty, not when the future is
        // unknown: a section with an unlisted FtrID is skipped even if it also has an OptID.
        if (!ftrId.isEmpty()) product = FtrList ? FtrList->FindFtrByNewId(ftrId) : nullptr;
        else if (!optId.isEmpty()) product = OptList ? OptList->FindOptById10(optId) : nullptr;
        if (!product) continue;
        QWidget* form = views->MakeX5BestForm(product);
        if (!form) continue;
        ++opened;
        form->show();
        // A missing key falls back to the window's current value. The clamp keeps a damaged file's
        // numbers within Qt's largest widget size, so that QRect's sums of position and size
        // cannot overflow.
        auto num = [&](const char* k, int current) {
            return std::clamp(ini->ReadInteger(name, Key(k), current), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        };
        // The window is already shown, so the fallback values are those of the shown window.
        const QRect place = FitToScreens(
            QRect(num("Left", form->x()), num("Top", form->y()), num("Width", form->width()), num("Height", form->height())));
        PlaceWindow(*form, place);
    }
}

void TdlgSelFtrOpt::SaveX5BestForms()
{
    try {
        std::unique_ptr<TWenloIni> ini = FreshIni(ExeDir + kX5BestsFile);
        for (qsizetype i = 0; i < x5BestForms_.size(); ++i) {
            const TX5BestEntry& e = x5BestForms_[i];
            if (!e.Form) continue;
            const QString n = QString::number(i);
            ini->WriteInteger(n, Key("Left"), e.Form->x());
            ini->WriteInteger(n, Key("Top"), e.Form->y());
            ini->WriteInteger(n, Key("Height"), e.Form->height());
            ini->WriteInteger(n, Key("Width"), e.Form->width());
            // A product that is neither a TFtr nor a TOpt, or none at all, leaves a section with a
            // place but no id; CreateX5BestForms skips such a section.
            TFtrOpt* product = e.Core ? e.Core->FtrOpt() : nullptr;
            if (auto* ftr = dynamic_cast<TFtr*>(product)) ini->WriteString(n, Key("FtrID"), ftr->NewId);
            else if (auto* opt = dynamic_cast<TOpt*>(product)) ini->WriteString(n, Key("OptID"), opt->Id10());
        }
        // Written through at once, as the window sets are.
        ini->SaveToFile();
    } catch (const EFileError& e) {
        QelLog(e.text());
    }
}
