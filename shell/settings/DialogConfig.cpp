/*
 * Shows the program's preferences, stores them, and answers questions about them while orders are
 * placed. The getters read the settings at the time of the call; LoadConfig copies their values
 * into the controls on show, and SaveConfig writes the controls back when the dialog is confirmed.
 * BuildPages makes the pages at construction, but MakeTabs adds them as tabs only at the first
 * show or the first use of a page. Panels from elsewhere join through HostPanel. Import and reset
 * leave the file work to ConfigArchive and then end the program, since the settings in memory no
 * longer match the disk.
 */
#include "shell/settings/DialogConfig.h"

#include "shell/ShellServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include "shell/settings/ConfigArchive.h"
#include "shell/problemreport/DialogFtpLog.h"
#include "shell/login/DialogLogin.h"
#include "common/Errors.h"
#include "model/market/ExFtrDefs.h"
#include "shell/settings/FormChgAcc.h"
#include "shell/mainwindow/FormMain.h"
#include "model/market/FtrDefs.h"
#include "shell/login/LastLoginPW.h"
#include "shell/mainwindow/Prompts.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

namespace {

// Section shared by the getters and SaveConfig; the two must agree on it and on the key names, or
// a saved choice is not read back.
const QString kConfig = QStringLiteral("Config");
const QString kConfirmTitle = QStringLiteral("確認");
const QString kZipFilter = QStringLiteral("Zip file (*.zip)");
const QString kImportAsk = QStringLiteral("請確認是否匯入設定檔?\r若確定則系統會自動關閉!");
const QString kImportDone = QStringLiteral("匯入完成!\r再次啟動系統生效!");
const QString kExportDone = QStringLiteral("匯出完成!");
const QString kResetAsk = QStringLiteral("請確認是否恢復初始設定?\r若確定則系統會自動關閉!");

// The texts keep the line break of their message boxes.
QString Shown(const QString& text)
{
    QString s = text;
    return s.replace(u'\r', u'\n');
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

QSpinBox* Spin(QWidget* parent, const char* name)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // A QSpinBox ends at 99 by default and would cut a larger stored value to that.
    s->setRange(0, 9999);
    return s;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog a focused push button would otherwise take Enter; btnOk is made the default
    // button in BuildPages.
    b->setAutoDefault(false);
    return b;
}

// A combo box stores its item index minus 1.
void SelectStored(QComboBox* c, int stored)
{
    // Reverses the "currentIndex() - 1" of SaveConfig: -1 selects item 0 and 0 selects item 1. In
    // a two-item box a stored 5 gives index 6, out of range, and falls back to item 0.
    const int index = stored + 1;
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0);
}

bool IsOption(const TFtrOpt* product)
{
    return dynamic_cast<const TOpt*>(product) || dynamic_cast<const TExOpt*>(product);
}

} // namespace

IConfigNeighbours* ConfigNeighbours() { return ShellServices().ConfigNeighbours.Get(); }

// Both settings objects are borrowed and must outlive the dialog. They may be null: without
// iniConfig the getters give their defaults and SaveConfig does nothing, and without iniQEL a
// reset stops early.
TdlgConfig::TdlgConfig(QWidget* owner, TWenloIni* iniConfig, TWenloIni* iniQEL, const QString& exeDir)
    : T_FrmBase(owner),
      iniConfig_(iniConfig),
      iniQEL_(iniQEL),
      exeDir_(exeDir)
{
    setObjectName(QStringLiteral("dlgConfig"));
    setWindowTitle(QStringLiteral("設定"));
    BuildPages();
    // An empty result stands for a cancelled choice, and the callers stop on it. Saving accepts a
    // new name and adds "zip" when no suffix is typed; opening takes only an existing file.
    ChooseZipFile = [this](bool forSave) {
        QFileDialog d(this);
        d.setNameFilter(kZipFilter);
        d.setDefaultSuffix(QStringLiteral("zip"));
        d.setAcceptMode(forSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        d.setFileMode(forSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    Terminate = [](const QString& reason, bool isSaveINI) {
        if (FrmMain()) FrmMain()->doTerminat(reason, isSaveINI);
    };
    convertTabTexts_ = !GetIsCHT();
    FormCreate();
}

TdlgConfig::~TdlgConfig() { instanceSlot_.Reset(); }

// A stored 0 is the second item of cbEnMinPos, because stored values count from -1. The default -1
// and a missing dialog both give false.
bool ParkMinimisedWindows() { return dlgConfig() && dlgConfig()->EnMinPos() == 0; }

void TdlgConfig::BuildPages()
{
    auto* root = new QVBoxLayout(this);
    pcConfig = new QTabWidget(this);
    pcConfig->setObjectName(QStringLiteral("pcConfig"));
    root->addWidget(pcConfig);
    // Makes a page with an empty layout and notes it in tabsToMake_; the order of the calls is the
    // order of the tabs. p is a reference, so the member passed in is set. The page is already a
    // child of pcConfig and would appear loose on it if shown before MakeTabs, which setVisible
    // therefore runs first.
    auto page = [this](QWidget*& p, const char* name, const QString& caption) {
        p = new QWidget(pcConfig);
        p->setObjectName(QString::fromLatin1(name));
        tabsToMake_.push_back({p, caption});
        return new QVBoxLayout(p);
    };

    QVBoxLayout* l = page(tsOdrB, "tsOdrB", QStringLiteral("委回設定"));
    {
        auto* row = new QHBoxLayout;
        cbxAllDel = Check(tsOdrB, "cbxAllDel", QStringLiteral("整戶全刪 "));
        cbxSAllDel = Combo(tsOdrB, "cbxSAllDel", {QStringLiteral("單一帳號"), QStringLiteral("所有帳號")});
        row->addWidget(cbxAllDel);
        row->addWidget(cbxSAllDel);
        row->addStretch();
        l->addLayout(row);
        row = new QHBoxLayout;
        cbxAllDelCfm = Check(tsOdrB, "cbxAllDelCfm", QStringLiteral("整戶全刪跳確認窗"));
        cbAllDelCfm_A = Combo(tsOdrB, "cbAllDelCfm_A", {QStringLiteral("刪後提示"), QStringLiteral("不提示")});
        row->addWidget(cbxAllDelCfm);
        row->addWidget(cbAllDelCfm_A);
        row->addStretch();
        l->addLayout(row);
        cbxNoConfirmDelOdr = Check(tsOdrB, "cbxNoConfirmDelOdr", QStringLiteral("刪單不跳出確認視窗"));
        l->addWidget(cbxNoConfirmDelOdr);
        cbxEnMin = Check(tsOdrB, "cbxEnMin", QStringLiteral("程式執行「最小化」時縮到左下角處"));
        cbEnMinPos = Combo(tsOdrB, "cbEnMinPos", {QStringLiteral("標準"), QStringLiteral("2K")});
        l->addWidget(cbxEnMin);
        l->addWidget(cbEnMinPos);
        // Hidden controls still go through LoadConfig and SaveConfig, so the stored values are
        // kept although nobody can change them here.
        cbxEnMin->hide();
        cbEnMinPos->hide();
        l->addStretch();
    }

    l = page(tsXOdrB, "tsXOdrB", QStringLiteral("期貨委託"));
    cbFtrAve = Combo(tsXOdrB, "cbFtrAve", {QStringLiteral("標準"), QStringLiteral("手動")});
    cbxEnOptTR = Check(tsXOdrB, "cbxEnOptTR", QStringLiteral("開啟選擇權T型右側報價"));
    cbxEnCallPrice_Hold = Check(tsXOdrB, "cbxEnCallPrice_Hold", QStringLiteral("即時價位結算價提示"));
    for (QWidget* w : {static_cast<QWidget*>(cbFtrAve), static_cast<QWidget*>(cbxEnOptTR),
                       static_cast<QWidget*>(cbxEnCallPrice_Hold)}) {
        l->addWidget(w);
        w->hide();
    }
    l->addStretch();

    // These pages get only a layout; HostPanel can fill it later.
    page(tsEKey, "tsEKey", QStringLiteral("憑證設定"));
    page(tsWave, "tsWave", QStringLiteral("音效"));

    l = page(tsOdrWar, "tsOdrWar", QStringLiteral("下單提醒"));
    // l is captured by value and already points to the layout of tsOdrWar, so both groups land
    // there. The references to the members let one lambda set up the controls for futures and for
    // options.
    auto warnGroup = [this, l](const QString& title, QCheckBox*& enabled, const char* enabledName, QSpinBox*& tick,
                               const char* tickName, const QString& before) {
        auto* g = new QGroupBox(title, tsOdrWar);
        auto* row = new QHBoxLayout(g);
        enabled = Check(g, enabledName, QStringLiteral("啟動"));
        tick = Spin(g, tickName);
        row->addWidget(enabled);
        row->addWidget(new QLabel(before, g));
        row->addWidget(tick);
        row->addWidget(new QLabel(QStringLiteral("tick(檔位), 警示下單"), g));
        row->addStretch();
        l->addWidget(g);
    };
    warnGroup(QStringLiteral("期貨警示下單"), cbxOdrWarFtrEnabled01, "cbxOdrWarFtrEnabled01", sedtOdrWarFtrTick,
              "sedtOdrWarFtrTick", QStringLiteral("期貨超過"));
    warnGroup(QStringLiteral("選擇權警示下單"), cbxOdrWarOptEnabled01, "cbxOdrWarOptEnabled01", sedtOdrWarOptTick,
              "sedtOdrWarOptTick", QStringLiteral("選擇權超過"));
    {
        auto* row = new QHBoxLayout;
        cbxChkXQtyLimit = Check(tsOdrWar, "cbxChkXQtyLimit", QStringLiteral("單筆口數上限警示"));
        edtXQtyLimit = new QLineEdit(tsOdrWar);
        edtXQtyLimit->setObjectName(QStringLiteral("edtXQtyLimit"));
        edtXQtyLimit->setMaxLength(5);
        // Digits only, up to 99999. Empty text is allowed while typing, and SaveConfig deals with
        // it.
        edtXQtyLimit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edtXQtyLimit));
        row->addWidget(cbxChkXQtyLimit);
        row->addWidget(edtXQtyLimit);
        row->addStretch();
        l->addLayout(row);
        cbxChkXQtyLimit->hide();
        edtXQtyLimit->hide();
    }
    l->addStretch();

    page(tsChgAcc, "tsChgAcc", QStringLiteral("帳號調整"));

    l = page(tsSetup, "tsSetup", QStringLiteral("備份與還原"));
    btn_Reset = Button(tsSetup, "btn_Reset", QStringLiteral("恢復預設"));
    btn_INIImport = Button(tsSetup, "btn_INIImport", QStringLiteral("設定檔匯入"));
    LMDButton3 = Button(tsSetup, "LMDButton3", QStringLiteral("設定檔匯出"));
    for (QPushButton* b : {btn_Reset, btn_INIImport, LMDButton3}) l->addWidget(b);
    l->addStretch();
    connect(btn_Reset, &QPushButton::clicked, this, &TdlgConfig::btn_ResetClick);
    connect(btn_INIImport, &QPushButton::clicked, this, &TdlgConfig::btn_INIImportClick);
    connect(LMDButton3, &QPushButton::clicked, this, &TdlgConfig::LMDButton3Click);

    auto* bottom = new QHBoxLayout;
    btnOk = Button(this, "btnOk", QStringLiteral("確定"));
    // Set after Button has turned auto-default off, so Enter confirms the dialog.
    btnOk->setDefault(true);
    LMDButton2 = Button(this, "LMDButton2", QStringLiteral("關閉"));
    btnlog = Button(this, "btnlog", QStringLiteral("錯誤回報上傳"));
    btnChangePassword = Button(this, "btnChangePassword", QStringLiteral(" 變更登入密碼"));
    btnChangePassword->hide();
    bottom->addWidget(btnlog);
    bottom->addWidget(btnChangePassword);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(LMDButton2);
    root->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, &TdlgConfig::btnOkClick);
    // Closing saves nothing, and the next show loads the stored values again.
    connect(LMDButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnlog, &QPushButton::clicked, this, [] {
        if (dlgFtpLog()) dlgFtpLog()->exec();
    });

    // Must follow the creation of the controls: findChildren sees only those that exist by now.
    // Controls of panels hosted later are not connected; a change there can be reported through
    // PageChanged.
    for (QCheckBox* c : findChildren<QCheckBox*>())
        connect(c, &QCheckBox::toggled, this, [this, c] { ConfigChange(c); });
    for (QComboBox* c : findChildren<QComboBox*>())
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { ConfigChange(c); });
    for (QSpinBox* s : findChildren<QSpinBox*>())
        connect(s, &QSpinBox::valueChanged, this, [this, s] { ConfigChange(s); });
    // textEdited comes only from typing, so setText in LoadConfig does not count as a change.
    connect(edtXQtyLimit, &QLineEdit::textEdited, this, [this] { ConfigChange(edtXQtyLimit); });
}

// ---- Preferences ----------------------------------------------------------------

#define QEL_CONFIG_BOOL(name, key, def)                                                                                \
    bool TdlgConfig::name() const { return iniConfig_ ? iniConfig_->ReadBool(kConfig, QStringLiteral(key), def) : def; }
// The value is read anew on each call, so what SaveConfig writes takes effect at once. def serves
// both a missing key and a missing settings object.
#define QEL_CONFIG_INT(name, key, def)                                                                                 \
    int TdlgConfig::name() const                                                                                       \
    {                                                                                                                  \
        return iniConfig_ ? iniConfig_->ReadInteger(kConfig, QStringLiteral(key), def) : def;                          \
    }
// Stored 0 is buy and any other number is sell.
#define QEL_CONFIG_BS(name, key, def)                                                                                  \
    TBS TdlgConfig::name() const                                                                                       \
    {                                                                                                                  \
        const int v = iniConfig_ ? iniConfig_->ReadInteger(kConfig, QStringLiteral(key), def) : def;                   \
        return v == 0 ? bsBuy : bsSell;                                                                                \
    }

// An integer default of -1 selects the first item of its combo box; AllDelCfm is the one switch
// that starts on. The PriceOdr values have no control here, so LoadConfig and SaveConfig pass them
// by.
QEL_CONFIG_BOOL(EnMin, "EnMin", false)
QEL_CONFIG_INT(EnMinPos, "EnMinPos", -1)
QEL_CONFIG_INT(FtrAve, "FtrAve", -1)
QEL_CONFIG_BOOL(OdrWarFtrEnabled01, "OdrWarFtrEnabled01", false)
QEL_CONFIG_INT(OdrWarFtrTick, "OdrWarFtrTick", 10)
QEL_CONFIG_BOOL(OdrWarOptEnabled01, "OdrWarOptEnabled01", false)
QEL_CONFIG_INT(OdrWarOptTick, "OdrWarOptTick", 10)
QEL_CONFIG_BOOL(NoConfirmDelOdr, "NoConfirmDelOdr", false)
QEL_CONFIG_BOOL(EnOptTR, "EnOptTR", false)
QEL_CONFIG_BOOL(EnCallPrice_hold, "EnCallPrice_hold", false)
QEL_CONFIG_BOOL(ChkXQtyLimit, "ChkXQtyLimit", false)
QEL_CONFIG_INT(XQtyLimit, "XQtyLimit", 200)
QEL_CONFIG_INT(SAllDel, "SAllDel", -1)
QEL_CONFIG_INT(AllDelCfm_A, "AllDelCfm_A", -1)
QEL_CONFIG_BOOL(AllDel, "AllDel", false)
QEL_CONFIG_BOOL(AllDelCfm, "AllDelCfm", true)
QEL_CONFIG_BS(PriceOdrBidPrice, "OdrPriceBidPrice", 1)
QEL_CONFIG_BS(PriceOdrBuyShares, "OdrPriceBuyShares", 1)
QEL_CONFIG_BS(PriceOdrAskPrice, "OdrPriceAskPrice", 0)
// No key of its own: the ask quantity follows the ask price.
QEL_CONFIG_BS(PriceOdrSellShares, "OdrPriceAskPrice", 0)

#undef QEL_CONFIG_BOOL
#undef QEL_CONFIG_INT
#undef QEL_CONFIG_BS

void TdlgConfig::LoadConfig()
{
    // Setting the controls fires their change signals; while loading_ is true ConfigChange does
    // not take them for edits by the user.
    loading_ = true;
    cbxEnMin->setChecked(EnMin());
    SelectStored(cbEnMinPos, EnMinPos());
    SelectStored(cbFtrAve, FtrAve());
    cbxOdrWarFtrEnabled01->setChecked(OdrWarFtrEnabled01());
    sedtOdrWarFtrTick->setValue(OdrWarFtrTick());
    cbxOdrWarOptEnabled01->setChecked(OdrWarOptEnabled01());
    sedtOdrWarOptTick->setValue(OdrWarOptTick());
    cbxNoConfirmDelOdr->setChecked(NoConfirmDelOdr());
    cbxEnOptTR->setChecked(EnOptTR());
    cbxEnCallPrice_Hold->setChecked(EnCallPrice_hold());
    cbxChkXQtyLimit->setChecked(ChkXQtyLimit());
    edtXQtyLimit->setText(QString::number(XQtyLimit()));
    SelectStored(cbxSAllDel, SAllDel());
    SelectStored(cbAllDelCfm_A, AllDelCfm_A());
    cbxAllDel->setChecked(AllDel());
    cbxAllDelCfm->setChecked(AllDelCfm());
    // Set by hand, because toggled is not sent when the box already had the loaded state.
    edtXQtyLimit->setEnabled(cbxChkXQtyLimit->isChecked());
    loading_ = false;
}

void TdlgConfig::SaveConfig()
{
    // Puts the values into the settings object; btnOkClick then writes them to disk with
    // SaveToFile.
    if (!iniConfig_) return;
    TWenloIni& ini = *iniConfig_;
    ini.WriteBool(kConfig, QStringLiteral("EnMin"), cbxEnMin->isChecked());
    ini.WriteInteger(kConfig, QStringLiteral("EnMinPos"), cbEnMinPos->currentIndex() - 1);
    ini.WriteInteger(kConfig, QStringLiteral("FtrAve"), cbFtrAve->currentIndex() - 1);
    ini.WriteBool(kConfig, QStringLiteral("OdrWarFtrEnabled01"), cbxOdrWarFtrEnabled01->isChecked());
    ini.WriteInteger(kConfig, QStringLiteral("OdrWarFtrTick"), sedtOdrWarFtrTick->value());
    ini.WriteBool(kConfig, QStringLiteral("OdrWarOptEnabled01"), cbxOdrWarOptEnabled01->isChecked());
    ini.WriteInteger(kConfig, QStringLiteral("OdrWarOptTick"), sedtOdrWarOptTick->value());
    ini.WriteBool(kConfig, QStringLiteral("NoConfirmDelOdr"), cbxNoConfirmDelOdr->isChecked());
    ini.WriteBool(kConfig, QStringLiteral("EnOptTR"), cbxEnOptTR->isChecked());
    ini.WriteBool(kConfig, QStringLiteral("EnCallPrice_hold"), cbxEnCallPrice_Hold->isChecked());
    ini.WriteBool(kConfig, QStringLiteral("ChkXQtyLimit"), cbxChkXQtyLimit->isChecked());
    // An emptied limit keeps the one saved before.
    bool ok = false;
    const int limit = edtXQtyLimit->text().toInt(&ok);
    if (ok) ini.WriteInteger(kConfig, QStringLiteral("XQtyLimit"), limit);
    ini.WriteInteger(kConfig, QStringLiteral("SAllDel"), cbxSAllDel->currentIndex() - 1);
    ini.WriteInteger(kConfig, QStringLiteral("AllDelCfm_A"), cbAllDelCfm_A->currentIndex() - 1);
    ini.WriteBool(kConfig, QStringLiteral("AllDel"), cbxAllDel->isChecked());
    ini.WriteBool(kConfig, QStringLiteral("AllDelCfm"), cbxAllDelCfm->isChecked());
}

void TdlgConfig::ConfigChange(QObject* sender)
{
    // Focus moves only when the page is in front of the user; otherwise the field would draw it
    // from another control.
    if (sender == cbxChkXQtyLimit) {
        edtXQtyLimit->setEnabled(cbxChkXQtyLimit->isChecked());
        if (edtXQtyLimit->isEnabled() && isVisible() && pcConfig->currentWidget() == tsOdrWar) edtXQtyLimit->setFocus();
    }
    if (!loading_) btnOk->setEnabled(true);
}

// Only on show: coming back from a file dialog or a message box keeps what
// the user has changed but not yet saved.
void TdlgConfig::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    LoadConfig();
}

void TdlgConfig::btnOkClick()
{
    // The account page comes first: if its TrySave refuses, the dialog stays open and none of the
    // settings below are stored. A hidden page is not asked.
    if (frmChgAcc() && PageVisible(tsChgAcc) && !frmChgAcc()->TrySave()) return;
    QelLog(QStringLiteral("dlgConfig.btnOkClick"));
    SaveConfig();
    if (iniConfig_) {
        // SaveToFile may throw. Returning before accept() keeps the dialog open with the user's
        // choices, so saving can be tried again.
        try {
            iniConfig_->SaveToFile();
        } catch (const std::exception& e) {
            const QString why = QString::fromUtf8(e.what());
            QelLog(QStringLiteral("dlgConfig.btnOkClick ") + why);
            Prompts().ShowMessage(why);
            return;
        }
    }
    // After SaveConfig, so a neighbour that reads the getters gets the new values.
    if (IConfigNeighbours* n = ConfigNeighbours()) n->InitGridXOdrs();
    accept();
}

// ---- Pages -------------------------------------------------------------------------

void TdlgConfig::setVisible(bool visible)
{
    // show() and exec() both pass through here, so the tabs exist before the dialog appears.
    if (visible) MakeTabs();
    T_FrmBase::setVisible(visible);
}

void TdlgConfig::MakeTabs()
{
    // An empty list marks the work as done, so the page methods can call this freely.
    if (tabsToMake_.empty()) return;
    // Each tab added measures every caption again: made at start they held
    // the login dialog back, and nobody sees them before login.
    for (const TTabToMake& tab : tabsToMake_)
        pcConfig->addTab(tab.page, convertTabTexts_ ? ToSimplifiedChinese(tab.caption) : tab.caption);
    // Cleared before the loop below, as SetPageVisible calls MakeTabs again; with the list still
    // full that would add the tabs over and over without end.
    tabsToMake_.clear();
    // The tabs that are there only when login brings them.
    for (QWidget* p : {tsXOdrB, tsEKey, tsOdrWar, tsChgAcc}) SetPageVisible(p, false);
}

void TdlgConfig::HostPanel(QWidget* page, QWidget* panel)
{
    if (!page || !panel) return;
    // MakeTabs first: it hides the pages that wait for login, and run later it would hide this one
    // again.
    MakeTabs();
    QLayout* l = page->layout();
    panel->setParent(page);
    l->addWidget(panel);
    // setParent hides a widget, so it must be shown again.
    panel->show();
    SetPageVisible(page, true);
}

void TdlgConfig::SetPageVisible(QWidget* page, bool visible)
{
    MakeTabs();
    const int i = pcConfig->indexOf(page);
    // The tab keeps its index and its page while hidden; a page that is no tab gives -1 and is
    // ignored.
    if (i >= 0) pcConfig->setTabVisible(i, visible);
}

bool TdlgConfig::PageVisible(QWidget* page)
{
    MakeTabs();
    const int i = pcConfig->indexOf(page);
    return i >= 0 && pcConfig->isTabVisible(i);
}

void TdlgConfig::PageChanged() { btnOk->setEnabled(true); }

void TdlgConfig::SetCurrentPage(QWidget* page)
{
    MakeTabs();
    if (pcConfig->indexOf(page) >= 0) pcConfig->setCurrentWidget(page);
}

// ---- At order time -------------------------------------------------------------------

bool TdlgConfig::IsOdrFtrWarTick(QWidget* handle, TFtrOpt* product, QString& aMsg, Currency price, int side)
{
    // Returns true when the order may go on: no limit crossed, no product, or the user has agreed.
    // aMsg stays filled after a yes, so it tells that a warning was due. The Enabled01 switches
    // are not read here; that is left to the caller.
    aMsg.clear();
    if (!product) return true;
    const int n = IsOption(product) ? OdrWarOptTick() : OdrWarFtrTick();
    const Currency last = product->SalPrice();
    // Without a last price, which is zero then, the band is built around the reference price.
    const Currency base = last == Currency() ? product->RefPrice() : last;
    const Currency lower = GetPriceByTicks(product, -n, base);
    const Currency upper = GetPriceByTicks(product, n, base);
    QString detail;
    // With 10 ticks of size 1 and a base of 100, the band is 90 to 110: buying at 110 passes and
    // at 111 asks. Only the costly side is checked, so buying far below the base is not
    // questioned, and a side other than 0 or 1 passes.
    if (side == 0 && price > upper) {
        aMsg = QStringLiteral("買超過Tick : ") + QString::number(n) + u',' + price.toString() + u'>' + upper.toString()
               + u'(' + last.toString() + u')';
        detail = QStringLiteral(" , 買進 : ") + price.toString() + u'>' + upper.toString();
    } else if (side == 1 && price < lower) {
        aMsg = QStringLiteral("賣超過Tick : ") + QString::number(n) + u',' + price.toString() + u'<' + lower.toString()
               + u'(' + last.toString() + u')';
        detail = QStringLiteral(" , 賣出 : ") + price.toString() + u'<' + lower.toString();
    }
    if (aMsg.isEmpty()) return true;
    const QString question = QStringLiteral("價格警示(現價 : ") + base.toString() + detail + QStringLiteral(")請確認?");
    if (Prompts().Confirm(kConfirmTitle, question)) {
        QelLog(QStringLiteral("YES : ") + aMsg);
        return true;
    }
    QelLog(QStringLiteral("NO : ") + aMsg);
    return false;
}

int TdlgConfig::ChkOdrConfirm(TAccObj* acc, TQuote* product, const QString& type, const QString& price,
                              const QString& qty, TBS bs)
{
    IConfigNeighbours* n = ConfigNeighbours();
    // No neighbours, or confirmation switched off, counts as a yes, so the order goes on without a
    // question.
    if (!n || !n->OdrConfirm()) return QDialog::Accepted;
    TOdrConfirmFields f;
    f.AccObj = acc;
    f.Obj = product;
    f.BS = bs;
    f.Qty = qty;
    f.Price = price;
    f.FType = type;
    f.EnHotKey = true;
    f.Caption = kConfirmTitle;
    f.Msg = QStringLiteral("請確認是否執行 !!");
    f.KeyHint = QStringLiteral("[+,F12]執行 ; [-,ESC]取消");
    return n->ShowOdrConfirm(f);
}

// ---- Backup, restore, reset --------------------------------------------------------

QString TdlgConfig::LoginID() const { return dlgLogin() ? dlgLogin()->LoginID() : QString(); }

void TdlgConfig::btn_INIImportClick()
{
    if (!Prompts().Confirm(kConfirmTitle, Shown(kImportAsk))) return;
    const QString zipPath = ChooseZipFile(false);
    if (zipPath.isEmpty()) return;
    const TConfigArchiveResult r = ImportConfigArchive(exeDir_, zipPath);
    for (const QString& name : r.skipped) QelLog(QStringLiteral("dlgConfig import skipped ") + name);
    if (!r.ok) {
        QelLog(QStringLiteral("dlgConfig import refused ") + r.error);
        Prompts().ShowMessage(QStringLiteral("設定檔匯入失敗!\n") + r.error);
        return;
    }
    // Only after a complete import; a refused one returns above and leaves the program running.
    ForgetLastLoginPW(exeDir_);
    Prompts().ShowMessage(Shown(kImportDone));
    // Passes isSaveINI as false: the settings in memory are still the old ones, and saving them at
    // the end would replace the imported files.
    Terminate(QStringLiteral("TdlgConfig.btn_INIImportClick"), false);
}

void TdlgConfig::LMDButton3Click()
{
    const QString zipPath = ChooseZipFile(true);
    if (zipPath.isEmpty()) return;
    // Reads the files on disk, so changes not yet confirmed in this dialog are not in the archive.
    // The login ID picks the e-key file.
    const TConfigArchiveResult r = ExportConfigArchive(exeDir_, LoginID(), zipPath);
    if (!r.ok) {
        QelLog(QStringLiteral("dlgConfig export failed ") + r.error);
        Prompts().ShowMessage(QStringLiteral("設定檔匯出失敗!\n") + r.error);
        return;
    }
    Prompts().ShowMessage(kExportDone);
}

void TdlgConfig::btn_ResetClick()
{
    if (!Prompts().Confirm(kConfirmTitle, Shown(kResetAsk))) return;
    // Without the loaded QEL.ini there are no server lines to write back, so nothing is deleted.
    if (!iniQEL_) return;
    const TConfigArchiveResult r = ResetConfigFiles(exeDir_, LoginID(), *iniQEL_);
    ForgetLastLoginPW(exeDir_);
    // A failed reset still ends the program, since the setting files are deleted before QEL.ini is
    // written.
    if (!r.ok) {
        QelLog(QStringLiteral("dlgConfig reset ") + r.error);
        Prompts().ShowMessage(r.error);
    }
    Terminate(QStringLiteral("TdlgConfig.btn_ResetClick"), false);
}
