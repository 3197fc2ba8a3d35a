/*
 * Shows the hotkey bindings as table rows and turns key and mouse presses into new codes for them.
 * The cells themselves are the store: Fill writes them, Bindings reads them back, and the
 * duplicate test runs on that same reading, so it sees edits not yet saved. A row's code and its
 * readable text change together through SetCode. Nothing here writes settings; a caller takes the
 * result from Bindings.
 */
#include "quicktrade/settings/HKGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include "common/TextUtil.h"
#include "platform/vkey/VirtualKey.h"

namespace {

// One row fewer than there are entries, because entry 0 is never bound: row 0 shows HKBetterBuy
// (1) and row 24 shows HKGo233 (25).
constexpr int kRows = kHotKeyCount - 1;
constexpr int kKeyColWidth = 120;
constexpr int kEnabledColWidth = 40;
// The three covering commands cover at the Better level.
constexpr TFuncID kBetterHintRows[] = {HKCancelAllCover, HKCover, HKAllCover};
const char* const kBetterHint = "使用Better檔次平倉";

QTableWidgetItem* TextItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// Puts an item in every cell, which the other methods rely on: they dereference item() without a
// null check.
THKGrid::THKGrid(QWidget* parent) : QTableWidget(kRows, 4, parent)
{
    setObjectName(QStringLiteral("HKGrid"));
    setHorizontalHeaderLabels({DispStr(QStringLiteral("功能名稱")), DispStr(QStringLiteral("快捷鍵")),
                               DispStr(QStringLiteral("啟用")), QString()});
    verticalHeader()->hide();
    setColumnHidden(hcCode, true);
    // No cell opens a text editor; the check boxes still toggle, through their ItemIsUserCheckable
    // flag.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setColumnWidth(hcKey, kKeyColWidth);
    setColumnWidth(hcEnabled, kEnabledColWidth);
    for (int r = 0; r < kRows; ++r) {
        setItem(r, hcName, TextItem(DispStr(HotKeyItems()[r + 1].Caption)));
        setItem(r, hcKey, TextItem(QString()));
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        setItem(r, hcEnabled, check);
        setItem(r, hcCode, TextItem(QString()));
    }
    for (TFuncID id : kBetterHintRows)
        for (int c = hcName; c <= hcEnabled; ++c) item(RowOf(id), c)->setToolTip(DispStr(QString::fromUtf8(kBetterHint)));
    resizeColumnToContents(hcName);
    // Makes a row current from the start, so a key press has a target at once.
    setCurrentCell(0, hcName);
}

void THKGrid::Fill(const std::array<THotKeyBinding, kHotKeyCount>& rows)
{
    for (int r = 0; r < kRows; ++r) {
        SetCode(r, rows[r + 1].Code);
        item(r, hcEnabled)->setCheckState(rows[r + 1].Enabled ? Qt::Checked : Qt::Unchecked);
    }
}

std::array<THotKeyBinding, kHotKeyCount> THKGrid::Bindings() const
{
    // Entry 0 has no row and keeps its defaults: empty code, off.
    std::array<THotKeyBinding, kHotKeyCount> out;
    for (int r = 0; r < kRows; ++r) {
        out[r + 1].Code = item(r, hcCode)->text();
        out[r + 1].Enabled = item(r, hcEnabled)->checkState() == Qt::Checked;
    }
    return out;
}

QString THKGrid::Code(TFuncID id) const { return item(RowOf(id), hcCode)->text(); }
bool THKGrid::Enabled(TFuncID id) const { return item(RowOf(id), hcEnabled)->checkState() == Qt::Checked; }
void THKGrid::SetEnabled(TFuncID id, bool on)
{
    item(RowOf(id), hcEnabled)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
QString THKGrid::KeyText(TFuncID id) const { return item(RowOf(id), hcKey)->text(); }
QString THKGrid::Hint(TFuncID id) const { return item(RowOf(id), hcName)->toolTip(); }

bool THKGrid::HasDuplicate() const
{
    const std::array<THotKeyBinding, kHotKeyCount> rows = Bindings();
    return HotKeysHaveDuplicate(QList<THotKeyBinding>(rows.begin() + 1, rows.end()));
}

void THKGrid::SetCode(int row, const QString& code)
{
    item(row, hcCode)->setText(code);
    // The text is derived from the code, never set alone; an empty code gives an empty text.
    item(row, hcKey)->setText(DispStr(HotKeyText(code)));
}

void THKGrid::keyPressEvent(QKeyEvent* event)
{
    const int row = currentRow();
    if (row < 0) return QTableWidget::keyPressEvent(event);
    const TVirtualKey k = VirtualKeyOf(*event);
    // Alt is how a binding is taken away: it is never bound itself.
    SetCode(row, event->modifiers().testFlag(Qt::AltModifier) ? QString() : EncodeHotKey(k.Code, k.Modifiers));
    // The base class does not see the key, so arrows and Tab are bound like other keys instead of
    // moving the current row.
    event->accept();
}

void THKGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // The first press on another row goes to the base class, which makes that row current; only
    // the next press on its name binds the button.
    if (at.isValid() && at.column() == hcName && at.row() == currentRow()) {
        SetCode(at.row(), EncodeMouseHotKey(event->button(), event->modifiers()));
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}
