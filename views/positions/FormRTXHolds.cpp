/*
 * Runs the open-position window of one account: a grid over TRTXHoldsModel, a bar of choices and
 * three margin figures. WriteXAcc selects an account, rebuilds the grid through ReloadAll and,
 * when there is a margin window, renews the figures through UpdateXPL or a new query. The timer
 * calls ReloadAll when FDirty is set and otherwise refreshes prices alone. BoolWidths carries a
 * request for new column widths to the next ReloadAll, which has ApplyDispMode meet it. Zoom,
 * display choices and placement are kept in the user's ini, column widths in the other one, and
 * either may be absent.
 */
#include "views/positions/FormRTXHolds.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include "common/widgets/MinimisePark.h"
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XPosDefs.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"
#include "views/CellButtonDelegate.h"
#include "views/positions/FlashQuickTrade.h"
#include "views/web/FormWebViews.h"
#include "views/positions/HoldsModel.h"
#include "views/export/XlsxExport.h"
#include "views/ViewParts.h"

namespace {

const QString kSection = QStringLiteral("FormRTXHolds");
const QString kWidths = QStringLiteral("GRTXHOLD");
constexpr int kFixedRowHeight = 20;
constexpr int kMinFontSize = 8;
// The width the grid was designed with: a stored one means "size to content".
constexpr int kDesignedWidth = 12;
constexpr int kFlashWidth = 55;
constexpr int kFlashButtonWidth = 40;
constexpr int kAutoPadding = 4;
constexpr int kTimerMs = 1500;

const QString kNoticeEd0 =
    QStringLiteral("本功能「浮動損益」待收盤後會因等待期交所結算價格轉檔匯入時間有所差距(13：46-14：59)，"
                   "故實際浮動損益資訊仍以期貨後台「即時未平倉」查詢結果及洽詢營業員為主。");
const QString kNotice =
    QStringLiteral("關於本表「浮動損益」運算，若當時尚無即時價位，則以(前一交易日收盤參考價)做試算，"
                   "而實際交割或損益資訊以洽詢營業員為主。");

// The row buttons "閃電" over column 16 of the instrument rows.
TCellButtonDelegate* NewFlashDelegate(QObject* parent)
{
    // Shown only over rows that have an instrument, the same test the grid's clicked handler
    // makes; change both together, or a painted button does nothing or a bare cell reacts.
    const auto shows = [](const QModelIndex& index) {
        const auto* model = static_cast<const TRTXHoldsModel*>(index.model());
        return index.column() == rcFlash && index.row() >= kRTXHeaderRows && model->Row(index.row()).Inst;
    };
    const auto place = [](const QRect& cell) {
        return TCellButtonDelegate::Centred(cell, kFlashButtonWidth, std::max(0, cell.height() - 3));
    };
    return new TCellButtonDelegate(shows, place, TCellButtonDelegate::TFont::View, parent);
}

} // namespace

// Stored settings are put into the controls before their signals are connected, so reading them
// neither writes them back nor reloads the grid.
TfrmRTXHolds::TfrmRTXHolds(QWidget* owner, TWenloIni* iniUser, TWenloIni* iniConfig)
    : T_FrmBase(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      iniUser_(iniUser),
      iniConfig_(iniConfig)
{
    new TMinimisePark(*this, ParkMinimisedWindows);
    setObjectName(QStringLiteral("frmRTXHolds"));
    setWindowTitle(QStringLiteral("內期未平倉"));
    resize(1020, 360);
    // The link is looked up at each call, so the hook works with whatever link exists when it
    // runs, and does nothing when there is none.
    GetXPL = [](TXAcc* acc, TDateTime date) {
        if (IGatewayLink* link = GatewayLink()) link->GetXPL(acc, date);
    };
    GetXHold = [](TXAcc* acc) {
        if (IGatewayLink* link = GatewayLink()) link->GetXHold(acc);
    };

    auto* bar = new QHBoxLayout;
    cbxAccs = new QComboBox(this);
    cbxAccs->setMinimumContentsLength(14);
    bar->addWidget(cbxAccs);
    cbxDisp = new QComboBox(this);
    // ApplyDispMode tests for index 1 and the ini stores the index, so the order of these two
    // entries must stay.
    cbxDisp->addItems({QStringLiteral("全部"), QStringLiteral("精簡")});
    bar->addWidget(cbxDisp);
    CB_001 = new QCheckBox(QStringLiteral("已出清庫存"), this);
    CB_002 = new QCheckBox(QStringLiteral("不顯結算到期"), this);
    bar->addWidget(CB_001);
    bar->addWidget(CB_002);
    figures_ = AddFiguresBar(bar, this);
    ed_XPL1 = figures_.Realized;
    ed_XPL2 = figures_.Available;
    ed_XPL3 = figures_.Equity;
    btnXPLRefresh = ToolButton(QStringLiteral("權益查詢"), QString(), this);
    LMDSpeedButton2 = ToolButton(QStringLiteral("E雷達"), QString(), this);
    bar->addWidget(btnXPLRefresh);
    bar->addWidget(LMDSpeedButton2);
    bar->addStretch(1);

    LMDSimplePanel3 = new QWidget(this);
    auto* tools = new QHBoxLayout(LMDSimplePanel3);
    tools->setContentsMargins(4, 0, 4, 0);
    btnZoomIn = ToolButton(QStringLiteral("放大"), QStringLiteral("字型放大"), LMDSimplePanel3);
    btmZoomOut = ToolButton(QStringLiteral("縮小"), QString(), LMDSimplePanel3);
    btnExport = ToolButton(QStringLiteral("匯出"), QStringLiteral("輸出Excel"), LMDSimplePanel3);
    LMDSpeedButton1 = ToolButton(QStringLiteral("欄寬"), QStringLiteral("重新整理"), LMDSimplePanel3);
    for (QToolButton* b : {btnZoomIn, btmZoomOut, btnExport, LMDSpeedButton1}) tools->addWidget(b);
    // A plain QWidget has no double-click signal; eventFilter() catches the event and calls
    // LMDSimplePanel3DblClick().
    LMDSimplePanel3->installEventFilter(this);
    bar->addWidget(LMDSimplePanel3);

    grid = new QTableView(this);
    grid->setModel(&model);
    grid->setItemDelegate(NewFlashDelegate(grid));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setWordWrap(false);

    stsbar1 = new QLabel(this);
    QFont notice = stsbar1->font();
    notice.setBold(true);
    stsbar1->setFont(notice);
    stsbar1->setStyleSheet(QStringLiteral("color: red"));
    stsbar1->setText(IsRolkEdition() ? kNoticeEd0 : kNotice);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid, 1);
    layout->addWidget(stsbar1);

    SaveDialog1 = MakeSaveDialog(this, QStringLiteral("xlsx"));

    FillXAccs(cbxAccs);

    if (iniUser_) {
        fontSize_ = StoredFontSize(iniUser_->ReadInteger(kSection, QStringLiteral("FontSize"), fontSize_));
        rowHeight_ = StoredRowHeight(iniUser_->ReadInteger(kSection, QStringLiteral("RowHeight"), rowHeight_));
        int disp = iniUser_->ReadInteger(kSection, QStringLiteral("cbxDisp"), cbxDisp->currentIndex());
        // A stored -1 means the second entry, 精簡; any other value outside the list leaves the box
        // as it is.
        if (disp == -1) disp = 1;
        if (disp >= 0 && disp < cbxDisp->count()) cbxDisp->setCurrentIndex(disp);
        CB_001->setChecked(iniUser_->ReadBool(kSection, QStringLiteral("CB_001"), false));
        CB_002->setChecked(iniUser_->ReadBool(kSection, QStringLiteral("CB_002"), false));
    }
    // The font comes first because fitting a column to its contents measures the text in it.
    // BoolWidths then makes the first ReloadAll set the widths again, now with the account's rows.
    ApplyFont(fontSize_, rowHeight_);
    InitGridHeaders();
    BoolWidths = true;

    connect(cbxAccs, &QComboBox::currentIndexChanged, this, [this] {
        WriteXAcc(XAcc());
        ApplyDispMode();
    });
    connect(cbxDisp, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (iniUser_) iniUser_->WriteInteger(kSection, QStringLiteral("cbxDisp"), i);
        ApplyDispMode();
    });
    // clicked, unlike toggled, is not emitted by setChecked(), so setting a box in code stores
    // nothing.
    const std::pair<QCheckBox*, const char*> boxes[] = {{CB_001, "CB_001"}, {CB_002, "CB_002"}};
    for (const auto& [box, key] : boxes)
        connect(box, &QCheckBox::clicked, this, [this, box = box, key = key] {
            if (iniUser_) iniUser_->WriteBool(kSection, QString::fromLatin1(key), box->isChecked());
            ReloadAll();
        });
    connect(btnXPLRefresh, &QToolButton::clicked, this, &TfrmRTXHolds::btnXPLRefreshClick);
    connect(LMDSpeedButton1, &QToolButton::clicked, this, &TfrmRTXHolds::LMDSpeedButton3Click);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmRTXHolds::LMDSpeedButton2Click);
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { Zoom(1); });
    connect(btmZoomOut, &QToolButton::clicked, this, [this] { Zoom(-1); });
    connect(btnExport, &QToolButton::clicked, this, &TfrmRTXHolds::btnExportClick);
    connect(grid, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == rcFlash && i.row() >= kRTXHeaderRows && model.Row(i.row()).Inst) gridButtonClick(i.row());
    });

    Timer1.setInterval(kTimerMs);
    connect(&Timer1, &QTimer::timeout, this, &TfrmRTXHolds::Timer1Timer);
    Timer1.start();
    FormCreate();
}

// Writes to iniUser_, so the ini must outlive the window.
TfrmRTXHolds::~TfrmRTXHolds() { SavePlacement(); }

// The box holds TAccObj pointers as numbers; nullptr also comes back when the chosen entry is some
// other kind of account.
TXAcc* TfrmRTXHolds::XAcc() const
{
    if (cbxAccs->currentIndex() < 0) return nullptr;
    return dynamic_cast<TXAcc*>(reinterpret_cast<TAccObj*>(cbxAccs->currentData().value<quintptr>()));
}

TRTXOptions TfrmRTXHolds::Options() const
{
    TRTXOptions o;
    o.ShowFlat = CB_001->isChecked();
    o.HideSettled = CB_002->isChecked();
    o.CallPriceHint = dlgConfig() && dlgConfig()->EnCallPrice_hold();
    return o;
}

void TfrmRTXHolds::WriteXAcc(TXAcc* Value)
{
    // A null account leaves the selection and the grid alone but still goes on to the margin
    // figures below.
    if (Value) {
        BoolWidths = true;
        for (int i = 0; i < cbxAccs->count(); ++i)
            if (reinterpret_cast<TAccObj*>(cbxAccs->itemData(i).value<quintptr>()) == Value) {
                // Without the block the currentIndexChanged handler would call WriteXAcc again
                // from inside this one.
                const QSignalBlocker block(cbxAccs);
                cbxAccs->setCurrentIndex(i);
                break;
            }
        ReloadAll();
    }
    if (!XPLWindow) return;
    // The margin window already shows this account: its figures stand.
    if (XPLWindow->XPLAcc() == XAcc()) UpdateXPL(XAcc(), false);
    else btnXPLRefreshClick();
}

void TfrmRTXHolds::ReloadAll()
{
    FDirty = false;
    QStringList log;
    model.SetCallPriceHint(Options().CallPriceHint);
    // Reload() returning true asks for new widths. ApplyRows has to follow it, since spans,
    // heights and hidden rows belong to row numbers; widths are touched only on request, so those
    // dragged by the user survive ordinary reloads.
    if (model.Reload(XAcc(), Options(), NowUtc8(), &log)) BoolWidths = true;
    for (const QString& line : log) QelLog(line);
    ApplyRows();
    if (BoolWidths) ApplyDispMode();
    BoolWidths = false;
}

void TfrmRTXHolds::RefreshPrices() { model.RefreshPrices(XAcc()); }

void TfrmRTXHolds::ApplyRows()
{
    grid->clearSpans();
    // These captions fill both header rows, while the next loop joins each buy column with the
    // sell column to its right. That loop needs the column numbers to keep the pairs adjacent from
    // rcOldB to rcNetB.
    for (int c : {int(rcName), int(rcBS), int(rcPrice), int(rcAvg), int(rcDiff), int(rcPL), int(rcFlash)})
        grid->setSpan(0, c, 2, 1);
    for (int c = rcOldB; c <= rcNetB; c += 2) grid->setSpan(0, c, 1, 2);
    for (int r = 0; r < model.rowCount(); ++r) {
        grid->setRowHeight(r, r < kRTXHeaderRows ? kFixedRowHeight : rowHeight_);
        grid->setRowHidden(r, model.Row(r).Hidden);
    }
}

void TfrmRTXHolds::ApplyDispMode()
{
    // Width 0 hides a column, rcBS here and six more in the compact mode. Code that resizes all
    // columns must therefore end with this method.
    grid->setColumnWidth(rcBS, 0);
    for (int c : {int(rcOldB), int(rcOldS), int(rcTodayB), int(rcTodayS), int(rcNetTodayB), int(rcNetTodayS)}) {
        if (cbxDisp->currentIndex() == 1) grid->setColumnWidth(c, 0);
        else grid->resizeColumnToContents(c);
    }
    grid->setColumnWidth(rcFlash, kFlashWidth);
    // The instrument shows whole: a width fitted before any row came was fitted to the caption alone.
    const int nameWidth = grid->columnWidth(rcName);
    grid->resizeColumnToContents(rcName);
    // Fitting may only widen this column; a larger width from before is put back.
    if (grid->columnWidth(rcName) < nameWidth) grid->setColumnWidth(rcName, nameWidth);
    // A group's caption spans its buy and sell columns, which fitting to
    // contents leaves out ("昨日…"): the two widen together to show it whole.
    // The caption paints in its own font over the grid's (bold, the grid's size).
    const QFontMetrics fm(model.index(0, rcOldB).data(Qt::FontRole).value<QFont>().resolve(grid->font()));
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (int c = rcOldB; c <= rcNetB; c += 2) {
        const int buy = grid->columnWidth(c), sell = grid->columnWidth(c + 1);
        if (buy == 0 && sell == 0) continue; // not shown in this display mode
        // A character's room to spare: the span's grid line, and a bold drawn
        // by thickening a font without one is wider than its metrics.
        const int missing = fm.horizontalAdvance(model.CellText(0, c)) + 2 * margin + fm.averageCharWidth() - buy - sell;
        if (missing <= 0) continue;
        // For a caption of 60, a margin of 3, an average character of 8 and columns of 30 and 31,
        // missing is 60 + 6 + 8 - 61 = 13. The buy column gets 6 and the sell column 7, which
        // makes 74 together, so the odd pixel is not lost.
        grid->setColumnWidth(c, buy + missing / 2);
        grid->setColumnWidth(c + 1, sell + missing - missing / 2);
    }
}

void TfrmRTXHolds::InitGridHeaders()
{
    // Stored widths go in before the display mode, which then overrides those of the columns it
    // hides or fits.
    ApplyRows();
    LoadColWidths();
    ApplyDispMode();
}

void TfrmRTXHolds::LoadColWidths()
{
    for (int c = 0; c < rcCount; ++c) {
        const int w = iniConfig_ ? iniConfig_->ReadInteger(kWidths, u'C' + QString::number(c), grid->columnWidth(c))
                                 : grid->columnWidth(c);
        // A column hidden when the widths were saved is stored as 0; it is fitted to its contents
        // here, and ApplyDispMode then hides it again if need be.
        if (w == 0 || w == kDesignedWidth) grid->resizeColumnToContents(c);
        else grid->setColumnWidth(c, StoredColumnWidth(w));
    }
}

void TfrmRTXHolds::SaveColWidths()
{
    if (!iniConfig_) return;
    for (int c = 0; c < rcCount; ++c)
        iniConfig_->WriteInteger(kWidths, u'C' + QString::number(c), grid->columnWidth(c));
}

void TfrmRTXHolds::SavePlacement()
{
    if (!iniUser_) return;
    WriteWindowPlace(*iniUser_, kSection, *this);
}

void TfrmRTXHolds::ApplyFont(int size, int rowHeight)
{
    // rowHeight_ reaches the single rows through ApplyRows, which sets each one's height, so both
    // callers run it afterwards.
    fontSize_ = size;
    rowHeight_ = rowHeight;
    QFont f = grid->font();
    f.setPointSize(size);
    f.setBold(true);
    grid->setFont(f);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
}

void TfrmRTXHolds::UpdateXPL(TXAcc* aXAcc, bool chg)
{
    if (Logined && !Logined()) return;
    if (aXAcc && aXAcc == XAcc()) {
        // The first figure is the closed profit after costs: 5000 with a fee of 120 and a tax of
        // 80 shows 4800.
        figures_.Show(FormatWhole((aXAcc->XPLClosePL - aXAcc->XPLFee - aXAcc->XPLTax).toDouble(), true),
                      aXAcc->XPLku.toString(), aXAcc->XPLce.toString());
    }
    // chg or no account empties the figures, even those just shown; with chg false, a different
    // account leaves them as they are.
    if (chg || !aXAcc)
        figures_.Clear();
}

void TfrmRTXHolds::Timer1Timer()
{
    if (FDirty) ReloadAll();
    else RefreshPrices();
    FDirty = false;
}

void TfrmRTXHolds::btnXPLRefreshClick()
{
    if (TXAcc* acc = XAcc(); acc && GetXPL) GetXPL(acc, NowUtc8());
}

void TfrmRTXHolds::LMDSpeedButton3Click()
{
    // "標準" is the first entry of the setting, which stores it as -1; "手動" is 0.
    const bool standard = !dlgConfig() || dlgConfig()->FtrAve() != 0;
    // Any setting but 0, or a missing dialog, counts as standard and asks for the account's
    // holdings before the rebuild.
    if (standard && XAcc() && GetXHold) GetXHold(XAcc());
    ReloadAll();
    // Each column is fitted and given 4 pixels more, hidden ones too, so ApplyDispMode has to come
    // last to hide them again.
    for (int c = 0; c < rcCount; ++c) {
        grid->resizeColumnToContents(c);
        grid->setColumnWidth(c, grid->columnWidth(c) + kAutoPadding);
    }
    ApplyDispMode();
}

void TfrmRTXHolds::LMDSpeedButton2Click()
{
    if (frmWeb_ERadar()) frmWeb_ERadar()->ERadarShow(XAcc());
}

void TfrmRTXHolds::Zoom(int step)
{
    int size = fontSize_;
    if (step > 0) ++size;
    else if (size > kMinFontSize) --size;
    QFont f = grid->font();
    f.setPointSize(size);
    // The row height follows the new font: metrics 20 pixels high give rows of 28.
    ApplyFont(size, QFontMetrics(f).height() + 8);
    if (iniUser_) {
        iniUser_->WriteInteger(kSection, QStringLiteral("RowHeight"), rowHeight_);
        iniUser_->WriteInteger(kSection, QStringLiteral("FontSize"), fontSize_);
    }
    ReloadAll();
    // ReloadAll runs this only when widths were requested, so the new font needs a call of its
    // own.
    ApplyDispMode();
}

void TfrmRTXHolds::btnExportClick()
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
    QString error;
    if (!SaveGridToXlsx(*grid, XlsxFileName(SaveDialog1->selectedFiles().first()), &error)) QelLog(error);
}

void TfrmRTXHolds::gridButtonClick(int row)
{
    if (row < kRTXHeaderRows || row >= model.rowCount()) return;
    OpenFlashQuickTrade(this, model.Row(row).Inst, XAcc());
}

void TfrmRTXHolds::LMDSimplePanel3DblClick()
{
    TXAcc* acc = XAcc();
    if (!acc) return;
    const QList<TXAcc*> together = AccountsTogether(acc);
    for (int r = kRTXHeaderRows; r < model.rowCount(); ++r) {
        TFtrOpt* inst = model.Row(r).Inst;
        if (!inst) continue;
        for (TXAcc* s : together) {
            // Accounts without positions, or without this instrument, are passed over; Update()
            // comes before the average price is read.
            TXAccFtrOpt* pos = s->XAccFtrOpts ? s->XAccFtrOpts->FindXAccFtrOpt(inst) : nullptr;
            if (!pos) continue;
            pos->Update();
            Prompts().ShowMessage(pos->CanUseAvgPrice().toString());
        }
    }
}

void TfrmRTXHolds::showEvent(QShowEvent* event)
{
    if (iniUser_) {
        ReadWindowPlace(*iniUser_, kSection, *this);
    }
    T_FrmBase::showEvent(event);
    // Writing back the account already chosen forces a rebuild with fresh widths and, with a
    // margin window, renews the figures each time the window is shown.
    WriteXAcc(XAcc());
}

void TfrmRTXHolds::closeEvent(QCloseEvent* event)
{
    SaveColWidths();
    T_FrmBase::closeEvent(event);
}

bool TfrmRTXHolds::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LMDSimplePanel3 && event->type() == QEvent::MouseButtonDblClick) {
        LMDSimplePanel3DblClick();
        return true;
    }
    return T_FrmBase::eventFilter(watched, event);
}
