/*
 * Lets the user edit the quick-trade product lists, one tab for each list, with each list stored
 * as a text file of one id per line. The grid shows the current tab, and its hidden id column is
 * the real content. An edit changes a row and then copies the whole grid back into lists_; OK is
 * what writes those lists to disk and makes the open windows reload. The recent list is also fed
 * from outside the dialog and saved at once. While the code fills cells itself, filling_ keeps the
 * change handler quiet.
 */
#include "quicktrade/products/DialogQTList.h"
#include "common/OwnerOnly.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>
#include "common/AnsiCodec.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/products/DialogSelFtrOptView.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/mainwindow/Prompts.h"

namespace {

constexpr int kColSN = 0;
// Column 1 holds the id as it is stored and is hidden; column 2 shows the formatted form of it.
constexpr int kColId = 1;
constexpr int kColIdText = 2;
constexpr int kColName = 3;

// The product a list line names; a stock of the emerging market names none here.
TQuote* ProductOf(const QString& line)
{
    // Surrounding blanks are ignored, and a blank line answers null without a search.
    const QString id = line.trimmed();
    return id.isEmpty() ? nullptr : FindQuote(id);
}

} // namespace

TdlgQTList::TdlgQTList(const QString& exeDir, QWidget* owner)
    : T_FrmBase(owner),
      exeDir_(exeDir),
      sg01_(new QTableWidget(kRows, 4, this)),
      ts001_(new QTabBar(this)),
      cbFSize_(new QComboBox(this)),
      popup_(new QMenu(this))
{
    setWindowTitle(QStringLiteral("QuickTrade 商品設定"));
    sg01_->setHorizontalHeaderLabels(
        {QStringLiteral("SN"), QStringLiteral("代    號"), QStringLiteral("商    品"), QStringLiteral("名    稱")});
    sg01_->verticalHeader()->hide();
    sg01_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg01_->setSelectionMode(QAbstractItemView::SingleSelection);
    sg01_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // In a table the mouse events arrive at the viewport, so a filter on the table itself would
    // miss them.
    sg01_->viewport()->installEventFilter(this);
    connect(sg01_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditRow(row); });
    connect(sg01_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Cells written by the code raise the same signal; without the flag a fill would be taken
        // for typing and start another write back.
        if (!filling_ && item->column() == kColId) IdEdited(item->row());
    });
    for (const char* t : {"01", "02", "03", "04", "05", "C"}) ts001_->addTab(QString::fromLatin1(t));
    connect(ts001_, &QTabBar::currentChanged, this, &TdlgQTList::ts001Change);
    cbFSize_->addItems({QStringLiteral("標準"), QStringLiteral("大"), QStringLiteral("超大")});

    popup_->addAction(QStringLiteral("修改"), this, [this] { EditRow(FRow); });
    popup_->addAction(QStringLiteral("清除"), this, [this] { ClearRow(FRow); });
    // Both actions are kept so that ShowPopup can hide them for rows they do not suit.
    near1_ = popup_->addAction(QStringLiteral("改為近一月"), this, [this] { ChangeNearMonth(FRow, false); });
    near2_ = popup_->addAction(QStringLiteral("改為近二月"), this, [this] { ChangeNearMonth(FRow, true); });

    auto* btnOk = new QPushButton(QStringLiteral("確定"), this);
    auto* btnClearAll = new QPushButton(QStringLiteral("全部刪除"), this);
    auto* btnClose = new QPushButton(QStringLiteral("關閉"), this);
    connect(btnOk, &QPushButton::clicked, this, &TdlgQTList::btnOkClick);
    connect(btnClearAll, &QPushButton::clicked, this, &TdlgQTList::ClearAllClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("字型大小"), this));
    bar->addWidget(cbFSize_);
    bar->addStretch();
    bar->addWidget(btnOk);
    bar->addWidget(btnClearAll);
    bar->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ts001_);
    layout->addWidget(sg01_, 1);
    layout->addLayout(bar);
    resize(420, 560);

    // A replaceable step: EditRow needs just a yes or no and a product. Without a chooser window
    // the answer is no and chosen stays null.
    ChooseProduct = [](TQuote*& chosen) {
        chosen = nullptr;
        TSelFtrOptWindow* chooser = SelFtrOptWindow();
        return chooser && chooser->Choose(omFtr, chosen);
    };
    // Read here once, because FormShow reloads the other lists and leaves this one out.
    SLQuote() = ReadList(FilePath(kRecentTab));
    FormCreate();
}

TdlgQTList::~TdlgQTList() = default;

// ---- Files ---------------------------------------------------------------------------------

QString TdlgQTList::FileName(int tab)
{
    static const char* const suffix[] = {"", "_1", "_2", "_3", "_4", "_C"};
    // A tab outside the range falls back to the plain name, which is also that of tab 0; tab 2
    // gives QTFtrLst_2.ini.
    return QStringLiteral("QTFtrLst.ini") + QString::fromLatin1(tab >= 0 && tab <= kRecentTab ? suffix[tab] : "");
}

QStringList TdlgQTList::ReadList(const QString& path, bool* found)
{
    QFile f(path);
    // Lets the caller tell a missing file from an empty one, as both return an empty list.
    if (found) *found = f.exists();
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = FromAnsi(f.readAll());
    text.remove(u'\r');
    // A line break ends a line: the last one opens none.
    if (text.endsWith(u'\n')) text.chop(1);
    // Blank lines in the middle are kept, because a line's position is its row: "A", a blank line
    // and "B" come back as three entries. The empty case is separate since split would give one
    // empty entry.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TdlgQTList::WriteList(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) bytes += ToAnsi(line) + "\r\n";
    // The bytes go to a temporary file that replaces the old one on commit, so a failure at an
    // earlier step leaves the old list in place. The file mode is set before anything is written.
    // A failure is logged and not reported to the caller.
    QSaveFile f(path);
    // The trader's lists are the trader's alone, whatever the umask.
    if (!f.open(QIODevice::WriteOnly) || ::fchmod(f.handle(), kOwnerOnlyFileMode) != 0 || f.write(bytes) != bytes.size()
        || !f.commit())
        QelLog(QStringLiteral("QT dlgQTList Save Err ") + path);
}

// ---- Recent list -------------------------------------------------------------------------------

void TdlgQTList::AddToC(TQuote* aObj)
{
    if (!aObj) return;
    const QString id = aObj->FullID();
    // A product already in the list keeps its place and nothing is written.
    if (id.isEmpty() || SLQuote().contains(id)) return;
    // Newest first; when the list was full, the oldest entry falls off the end.
    SLQuote().prepend(id);
    while (SLQuote().size() > kRows) SLQuote().removeLast();
    WriteList(FilePath(kRecentTab), SLQuote());
}

void TdlgQTList::PruneRecent()
{
    bool dropped = false;
    QStringList& list = SLQuote();
    // Runs from the end, so a removal does not shift the entries still to be looked at.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        TQuote* q = ProductOf(list.at(i));
        auto* stk = dynamic_cast<TStk*>(q);
        // Kept are the ids that still name a product, except stocks marked IsEstk.
        if (q && !(stk && stk->IsEstk)) continue;
        list.removeAt(i);
        dropped = true;
    }
    if (dropped) WriteList(FilePath(kRecentTab), list);
}

// ---- Showing and the grid ------------------------------------------------------------------------

void TdlgQTList::FormShow()
{
    // A missing file keeps the list as it was; the recent list is kept in memory.
    for (int tab = 0; tab < kRecentTab; ++tab) {
        bool found = false;
        QStringList lines = ReadList(FilePath(tab), &found);
        if (found) lists_[tab] = lines;
    }
    filling_ = true;
    for (int r = 0; r < kRows; ++r) {
        auto* sn = new QTableWidgetItem(QString::number(r + 1));
        // The number column can be neither selected nor edited.
        sn->setFlags(Qt::ItemIsEnabled);
        sg01_->setItem(r, kColSN, sn);
    }
    filling_ = false;
    FillGrid(lists_[CurrentTab()]);
    sg01_->resizeColumnsToContents();
    // Set after the fit to contents, which would otherwise override the fixed width.
    sg01_->setColumnWidth(kColName, 200);
    sg01_->setColumnHidden(kColId, true);
    const int size = dlgQuickTradeSettings()
                         ? dlgQuickTradeSettings()->ConfigIni().ReadInteger(QStringLiteral("Quick Trade"),
                                                                            QStringLiteral("QTLstSize"), 0)
                         : 0;
    // A stored size out of range selects nothing, and btnOkClick then leaves the stored value as
    // it is.
    cbFSize_->setCurrentIndex(size >= 0 && size < cbFSize_->count() ? size : -1);
}

bool TdlgQTList::Execute()
{
    // Loading comes before the dialog opens, so edits cancelled last time are replaced by what the
    // files hold.
    FormShow();
    return exec() == QDialog::Accepted;
}

// The tab bar answers -1 when no tab is current; the result is used as an index, so it is lifted
// to 0.
int TdlgQTList::CurrentTab() const { return std::max(0, ts001_->currentIndex()); }

void TdlgQTList::ts001Change(int tab)
{
    if (tab < 0 || tab > kRecentTab) return;
    // The tab being left needs no saving here, since each edit has already gone through WriteBack.
    FillGrid(lists_[tab]);
}

void TdlgQTList::EmptyRow(int row)
{
    for (int c = kColId; c <= kColName; ++c) {
        auto* item = new QTableWidgetItem;
        item->setFlags(c == kColId ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                   : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The table deletes the item it replaces, so a pointer or text reference taken from this
        // row before the call must not be used after it.
        sg01_->setItem(row, c, item);
    }
}

void TdlgQTList::FillRow(int row, TQuote* q)
{
    // The old state is put back instead of false, because FillGrid and MoveRow call down to here
    // while they hold the flag themselves.
    const bool was = filling_;
    filling_ = true;
    EmptyRow(row);
    // A null product just leaves the row empty, which is how rows are cleared.
    if (q) {
        sg01_->item(row, kColId)->setText(q->FullID());
        sg01_->item(row, kColIdText)->setText(q->GetIDFormat1());
        sg01_->item(row, kColName)->setText(q->GetNameFormat1());
    }
    filling_ = was;
}

void TdlgQTList::SetRowId(int row, const QString& id)
{
    const bool was = filling_;
    filling_ = true;
    EmptyRow(row);
    TQuote* q = ProductOf(id);
    if (q) FillRow(row, q);
    // A near-month code keeps its own text: the look-up resolves it each time.
    if (q && q->FullID() != id.trimmed()) sg01_->item(row, kColId)->setText(id.trimmed());
    filling_ = was;
}

void TdlgQTList::FillGrid(const QStringList& list)
{
    filling_ = true;
    for (int r = 0; r < kRows; ++r) EmptyRow(r);
    // Only the first 20 lines have rows; the grid writes back 20.
    for (int r = 0; r < kRows && r < list.size(); ++r) {
        const QString line = list.at(r);
        if (line.trimmed().isEmpty()) continue;
        // A line that names no product leaves its row empty; a message appears only when IsDemo2
        // is set.
        if (ProductOf(line)) SetRowId(r, line);
        else if (IsDemo2) Prompts().ShowMessage(line + QStringLiteral(" 找不到商品"));
    }
    filling_ = false;
}

void TdlgQTList::WriteBack()
{
    QStringList& list = lists_[CurrentTab()];
    list.clear();
    for (int r = 0; r < kRows; ++r) {
        const QTableWidgetItem* item = sg01_->item(r, kColId);
        // Blank rows are stored as empty strings, so the products below a gap keep their row
        // numbers.
        list << (item ? item->text() : QString());
    }
}

// ---- Commands --------------------------------------------------------------------------------

void TdlgQTList::EditRow(int row)
{
    if (row < 0 || row >= kRows || !ChooseProduct) return;
    TQuote* chosen = nullptr;
    // A cancelled choice leaves the row and the list as they were.
    if (!ChooseProduct(chosen) || !chosen) return;
    FillRow(row, chosen);
    sg01_->resizeColumnsToContents();
    sg01_->setColumnWidth(kColName, 200);
    WriteBack();
}

void TdlgQTList::ClearRow(int row)
{
    if (row < 0 || row >= kRows) return;
    FillRow(row, nullptr);
    WriteBack();
}

bool TdlgQTList::NearMonthApplies(int row) const
{
    const QTableWidgetItem* item = sg01_->item(row, kColId);
    TQuote* q = item ? ProductOf(item->text()) : nullptr;
    // A missing cell gives a null product, and dynamic_cast of null is null, so the answer is
    // false.
    return dynamic_cast<TFtr*>(q) || dynamic_cast<TOpt*>(q);
}

void TdlgQTList::ChangeNearMonth(int row, bool second)
{
    const QTableWidgetItem* item = sg01_->item(row, kColId);
    TQuote* q = item ? ProductOf(item->text()) : nullptr;
    const QChar suffix = second ? u'@' : u'&';
    QString id;
    // An option keeps its first eight characters, then P or C, then the suffix: "ABC01000" as a
    // call gives "ABC01000C&". A future keeps three, so "ABC05" gives "ABC&", or "ABC@" for the
    // second month.
    if (auto* o = dynamic_cast<TOpt*>(q)) id = o->FullID().left(8) + (o->CP == cpPut ? u'P' : u'C') + suffix;
    else if (auto* f = dynamic_cast<TFtr*>(q)) id = f->FullID().left(3) + suffix;
    else return;
    SetRowId(row, id);
    WriteBack();
}

void TdlgQTList::MoveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= kRows || to >= kRows || from == to) return;
    QStringList ids;
    // The ids are copied out before a row is touched, since the refill below destroys the cells.
    for (int r = 0; r < kRows; ++r) ids << sg01_->item(r, kColId)->text();
    // The rows between move up or down by one and are not swapped: moving row 0 to row 2 turns A,
    // B, C into B, C, A.
    ids.move(from, to);
    filling_ = true;
    for (int r = 0; r < kRows; ++r) {
        EmptyRow(r);
        if (!ids.at(r).isEmpty()) SetRowId(r, ids.at(r));
    }
    filling_ = false;
    WriteBack();
}

void TdlgQTList::IdEdited(int row)
{
    // A copy and not a reference, because SetRowId replaces the cell this text comes from.
    const QString id = sg01_->item(row, kColId)->text();
    // An id that names nothing is refused: the row empties.
    SetRowId(row, ProductOf(id) ? id : QString());
    WriteBack();
}

void TdlgQTList::ClearAllClick()
{
    if (!Prompts().Confirm(QStringLiteral("Confirm"), QStringLiteral("是否確定全部刪除?"))) return;
    // Clears the rows of the current tab; the other lists stay, and the files change only with OK.
    for (int r = 0; r < kRows; ++r) FillRow(r, nullptr);
    WriteBack();
}

void TdlgQTList::btnOkClick()
{
    // The lists are the grid's rows: 20 lines each, a longer file's first 20.
    WriteBack();
    // Tabs that were not edited still have the length read from their file, so they are padded or
    // cut here to the grid's size.
    for (int tab = 0; tab < kRecentTab; ++tab) {
        QStringList& list = lists_[tab];
        while (list.size() < kRows) list << QString();
        if (list.size() > kRows) list = list.mid(0, kRows);
    }
    for (int tab = 0; tab <= kRecentTab; ++tab) {
        QString text;
        for (const QString& line : lists_[tab]) text += line + QStringLiteral("\r\n");
        QelLog(QStringLiteral("QT dlgQTList ") + QStringLiteral("QTFtrLst.ini") + QStringLiteral(" Save : ") + text);
        WriteList(FilePath(tab), lists_[tab]);
    }
    if (dlgQuickTradeSettings() && cbFSize_->currentIndex() >= 0)
        dlgQuickTradeSettings()->ConfigIni().WriteInteger(QStringLiteral("Quick Trade"), QStringLiteral("QTLstSize"),
                                                          cbFSize_->currentIndex());
    // Comes after the files are written, so the windows reload when the lists are complete.
    RefreshWindows();
    accept();
}

void TdlgQTList::RefreshWindows()
{
    if (!dlgSelFtrOpt()) return;
    // Registered forms of another type are skipped by the cast. Each window reloads the tab it is
    // showing, not the one open in this dialog.
    for (const TQuickTradeEntry& e : dlgSelFtrOpt()->QuickTradeForms())
        if (auto* f = qobject_cast<TfrmQuickTrade*>(e.Form)) {
            f->LoadQTList(f->CurrentTab());
            f->SetResizeOpen(true);
        }
}

// ---- Mouse and keys ------------------------------------------------------------------------------

void TdlgQTList::ShowPopup(const QPoint& at)
{
    const QModelIndex index = sg01_->indexAt(at);
    // Remembered because popup returns at once: the menu actions run later and read FRow to know
    // their row.
    FRow = index.row();
    FCol = index.column();
    // Below the last row there is no index, and no menu opens.
    if (FRow < 0) return;
    const bool near = NearMonthApplies(FRow);
    near1_->setVisible(near);
    near2_->setVisible(near);
    popup_->popup(sg01_->viewport()->mapToGlobal(at));
}

bool TdlgQTList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sg01_->viewport()) {
        // Null for events that are not mouse events; the branches test it before use.
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse) {
            if (mouse->button() == Qt::RightButton) {
                ShowPopup(mouse->position().toPoint());
                // The right press ends here, so it does not reach the table's own selection
                // handling.
                return true;
            }
            dragFrom_ = sg01_->rowAt(int(mouse->position().y()));
        } else if (event->type() == QEvent::MouseButtonRelease && mouse && mouse->button() == Qt::LeftButton) {
            const int to = sg01_->rowAt(int(mouse->position().y()));
            // A release on the same row or outside the rows is an ordinary click and moves
            // nothing.
            if (dragFrom_ >= 0 && to >= 0 && to != dragFrom_) MoveRow(dragFrom_, to);
            // Reset on each left release, so an old start row cannot pair with a later release.
            dragFrom_ = -1;
        }
    }
    return T_FrmBase::eventFilter(watched, event);
}

void TdlgQTList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && sg01_->currentRow() >= 0) {
        // Clears without asking, unlike the button for the whole list. Other keys go on to the
        // base class.
        ClearRow(sg01_->currentRow());
        return;
    }
    T_FrmBase::keyPressEvent(event);
}
