/*
 * Keeps the order list's rows and columns and answers the grid from the live orders, storing no
 * cell text. Updates pass through Push, which applies one at a time, to Apply, which looks the
 * order up, tests the quick filters and refills, removes or inserts its row. ReloadGridXOdrs
 * builds all rows afresh from the two display books. rows_ is stored bottom first and index_ maps
 * each order to its place there, so a change to rows_ must reach index_ before the next lookup.
 * XOdrCols points at the columns cols_ owns and is rebuilt whenever they change.
 */
#include "views/orders/XOdrsModel.h"

#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <exception>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/OrderEvents.h"
#include "model/trading/XOdrBooks.h"
#include "shell/mainwindow/FormDebug.h"
#include "views/orders/XOdrCells.h"

namespace {

// True only when the whole text is a number in the C locale: "12.5" passes, while an empty text or
// "1,234" does not.
bool AsNumber(const QString& s, double& v)
{
    bool ok = false;
    v = s.toDouble(&ok);
    return ok;
}

} // namespace

// A row holds either X or S, never both. The common base pointer is the key under which index_
// knows the order, whichever kind it is.
const TOdrObj* TXOdrsModel::TRow::Obj() const
{
    return X ? static_cast<const TOdrObj*>(X) : static_cast<const TOdrObj*>(S);
}

TXOdrsModel::TXOdrsModel(QObject* parent) : QAbstractTableModel(parent), Now(&NowUtc8)
{
    // The default layout: every kind in kind order.
    for (const TXOdrColRec& rec : XOdrColRecs()) cols_.push_back(std::make_unique<TXOdrCol>(rec));
    // The column filters read XOdrCols, not cols_, so the lookup must be filled before any order
    // is tested.
    IndexColumns();
}

TXOdrsModel::~TXOdrsModel() = default;

int TXOdrsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// The extra column is the row number at column 0, which has no entry in cols_.
int TXOdrsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cols_.size()) + 1; }

// Model column 1 is cols_[0]. Callers take nullptr to mean the row-number column or a column out
// of range.
TXOdrCol* TXOdrsModel::Col(int column) const
{
    return column >= 1 && column <= int(cols_.size()) ? cols_[size_t(column - 1)].get() : nullptr;
}

int TXOdrsModel::ColumnOf(TXOdrColItem kind) const
{
    for (size_t i = 0; i < cols_.size(); ++i)
        if (cols_[i]->ColType() == kind) return int(i) + 1;
    return -1;
}

// Only the filter values and the header change here; rows they kept out come back with the next
// reload.
void TXOdrsModel::ClearColumnFilters()
{
    for (auto& c : cols_)
        if (c->CanFilter()) c->FilterStr.clear();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// Must follow every change to cols_, since the entries are plain pointers to objects that cols_
// owns. A kind without a column stays nullptr, which the filters skip.
void TXOdrsModel::IndexColumns()
{
    XOdrCols.fill(nullptr);
    for (auto& c : cols_) XOdrCols[c->ColType()] = c.get();
}

void TXOdrsModel::SetColumns(std::vector<std::unique_ptr<TXOdrCol>> cols, bool ClearRows)
{
    beginResetModel();
    // This destroys the old columns, so the pointers in XOdrCols dangle until the next line;
    // nothing may test a filter in between.
    cols_ = std::move(cols);
    IndexColumns();
    if (ClearRows) {
        rows_.clear();
        index_.Clear();
    }
    endResetModel();
}

void TXOdrsModel::InsertColumn(int column, TXOdrColItem kind)
{
    // Column 0 stays the row number and the far end means append: with 27 columns, a request for
    // 40 becomes 28.
    column = std::clamp(column, 1, int(cols_.size()) + 1);
    beginInsertColumns(QModelIndex(), column, column);
    cols_.insert(cols_.begin() + (column - 1), std::make_unique<TXOdrCol>(XOdrColRec(kind)));
    IndexColumns();
    endInsertColumns();
}

void TXOdrsModel::RemoveColumn(int column)
{
    // Col gives nullptr for column 0 too, so the row-number column cannot be removed.
    if (!Col(column)) return;
    beginRemoveColumns(QModelIndex(), column, column);
    cols_.erase(cols_.begin() + (column - 1));
    IndexColumns();
    endRemoveColumns();
}

// ---- Rows ---------------------------------------------------------------------------

TOdrObj* TXOdrsModel::RowObj(int row) const
{
    if (row < 0 || row >= rowCount()) return nullptr;
    return const_cast<TOdrObj*>(rows_[size_t(StorageOf(row))].Obj());
}

TXOdr* TXOdrsModel::RowXOdr(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[size_t(StorageOf(row))].X : nullptr;
}

TOdr* TXOdrsModel::RowOdr(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[size_t(StorageOf(row))].S : nullptr;
}

// Turns a storage position back into a model row, the reverse of StorageOf: with 5 rows, position
// 4 is row 0 and position 0 is row 4.
int TXOdrsModel::RowOf(const TOdrObj* odr) const
{
    const int64_t at = index_.Find(odr);
    return at < 0 ? -1 : int(qsizetype(rows_.size()) - 1 - at);
}

bool TXOdrsModel::DoubleHeight(int row) const
{
    const TXOdr* x = RowXOdr(row);
    return x && x->XOdrType() == xotO2;
}

QString TXOdrsModel::CellText(int row, int column) const
{
    if (column == 0) return row >= 0 && row < rowCount() ? QString::number(row + 1) : QString();
    const TXOdrCol* col = Col(column);
    if (!col || row < 0 || row >= rowCount()) return QString();
    const TRow& r = rows_[size_t(StorageOf(row))];
    return r.X ? XOdrCellText(*r.X, col->ColType()) : OdrCellText(*r.S, col->ColType());
}

// Without a selection model no row counts as selected.
bool TXOdrsModel::Selected(int row) const { return selection_ && selection_->isRowSelected(row, QModelIndex()); }

QList<TOdrObj*> TXOdrsModel::SelectedOrders() const
{
    QList<TOdrObj*> out;
    if (!selection_) return out;
    for (const QModelIndex& i : selection_->selectedRows())
        if (TOdrObj* o = RowObj(i.row())) out.append(o);
    return out;
}

// ---- Model ----------------------------------------------------------------------------

QVariant TXOdrsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    const TRow& r = rows_[size_t(StorageOf(row))];
    const TXOdrCol* col = Col(index.column());
    // An empty answer leaves the cell in the grid's own font; a font is built from BaseFont only
    // for a bold or resized cell.
    auto font = [this](const TXOdrCellStyle& s) -> QVariant {
        if (!s.Bold && s.PointSize == 0) return {};
        QFont f = BaseFont;
        f.setBold(s.Bold);
        if (s.PointSize > 0) f.setPointSize(s.PointSize);
        return f;
    };
    if (!col) { // the row number
        switch (role) {
        case Qt::DisplayRole: return QString::number(row + 1);
        case Qt::TextAlignmentRole: return int(Qt::AlignTop | Qt::AlignHCenter);
        case Qt::ForegroundRole: return XOdrRowNumberStyle(*r.Obj(), Selected(row)).Color;
        case Qt::FontRole: return font(XOdrRowNumberStyle(*r.Obj(), Selected(row)));
        default: return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole: {
        QString text = DispStr(CellText(row, index.column()));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }
    case Qt::TextAlignmentRole: return int(XOdrCellAlignment(col->ColType()));
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // The colour rules get the system's own text, not the converted text that DisplayRole
        // returns. Without a clock the time passed is 0.
        const TXOdrCellStyle s =
            GridXOdrsGetCellColor(*r.Obj(), r.X, col->ColType(), CellText(row, index.column()), Now ? Now() : 0);
        if (role == Qt::FontRole) return font(s);
        return s.Color.isValid() ? QVariant(s.Color) : QVariant();
    }
    default: return {};
    }
}

QVariant TXOdrsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    const TXOdrCol* col = Col(section);
    if (!col) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // A button column is named by its buttons: an empty caption leaves them unexplained.
        return DispStr(col->Caption().isEmpty() ? XOdrButtonText(col->ColType()) : col->Caption());
    // Only button columns have a tooltip; for the others the caption has to do.
    case Qt::ToolTipRole:
        return XOdrButtonText(col->ColType()).isEmpty() ? QVariant()
                                                         : QVariant(DispStr(QString::fromUtf16(col->XOdrColRec.Hint)));
    case Qt::ForegroundRole: {
        const QColor c = XOdrHeaderStyle(*col).Color;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::FontRole: {
        if (!XOdrHeaderStyle(*col).Bold) return {};
        QFont f = BaseFont;
        f.setBold(true);
        return f;
    }
    default: return {};
    }
}

Qt::ItemFlags TXOdrsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TXOdrsModel::sort(int column, Qt::SortOrder order)
{
    const TXOdrCol* col = Col(column);
    if (!col || rows_.size() < 2) return;
    // Acknowledgement numbers compare as text even when they are all digits, so "0010" comes
    // before "002".
    const bool asText = col->ColType() == xocAckNo;
    struct TKey {
        TRow Row;
        QString Text;
        double Number = 0;
        bool IsNumber = false;
    };
    // The texts are made once per row, before sorting, so the comparisons don't build them again.
    // The keys run top row first.
    std::vector<TKey> keys;
    keys.reserve(rows_.size());
    for (int row = 0; row < rowCount(); ++row) {
        TKey k{rows_[size_t(StorageOf(row))], CellText(row, column)};
        k.IsNumber = !asText && AsNumber(k.Text, k.Number);
        keys.push_back(std::move(k));
    }
    auto less = [](const TKey& a, const TKey& b) {
        // Two numbers compare by value, so 9 comes before 10, although "10" is the smaller text.
        if (a.IsNumber && b.IsNumber) return a.Number < b.Number;
        return QString::compare(a.Text, b.Text) < 0;
    };
    // Braced: clang reads the empty "emit" below as a misleading indentation.
    if (order == Qt::AscendingOrder) {
        std::stable_sort(keys.begin(), keys.end(), less);
    } else {
        // Swapping the arguments, rather than reversing an ascending result, keeps rows with equal
        // keys in the order they had.
        std::stable_sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) { return less(b, a); });
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes, such as those of the selection, know only row numbers. The order behind
    // each one is noted before the rows move, so that it can be found again afterwards.
    std::vector<const TOdrObj*> held;
    held.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) held.push_back(rows_[size_t(StorageOf(i.row()))].Obj());
    const size_t n = keys.size();
    // The keys run top first and rows_ bottom first, so with 3 rows keys[0] goes to rows_[2].
    for (size_t row = 0; row < n; ++row) rows_[n - 1 - row] = keys[row].Row;
    // RowOf reads index_, so the new positions must be in place before the persistent indexes are
    // mapped.
    Reindex(0);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) after.append(index(RowOf(held[size_t(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- Filters ----------------------------------------------------------------------------

bool TXOdrsModel::chkXOdr(const TXOdr* odr) const { return ::chkXOdr(Quick, *odr); }

bool TXOdrsModel::chkOdr(const TOdr* odr) const { return ::chkOdr(Quick, *odr); }

// The test can set Filtered but never resets it; ReloadGridXOdrs does that before it starts.
bool TXOdrsModel::getXCandisplay(const TXOdr* odr) { return ::getXCandisplay(XOdrCols, *odr, Filtered); }

bool TXOdrsModel::getCandisplay(const TOdr* odr) { return ::getCandisplay(XOdrCols, *odr, Filtered); }

// Tests the quick filters only; column filter values play no part in an update.
bool TXOdrsModel::Hidden(const TRow& r) const { return r.X ? chkXOdr(r.X) : chkOdr(r.S); }

// ---- Row changes ------------------------------------------------------------------------

void TXOdrsModel::Reindex(qsizetype from)
{
    // Entries below `from` are still right. Taking position 2 out of 5 rewrites only 2 and 3, and
    // taking out the top row, stored last, rewrites none.
    for (qsizetype i = from; i < qsizetype(rows_.size()); ++i) index_.Set(rows_[size_t(i)].Obj(), i);
}

void TXOdrsModel::InsertTop(TRow r)
{
    beginInsertRows(QModelIndex(), 0, 0);
    // Appending moves every other row down by one in the model but leaves its storage position
    // alone, so index_ needs just one new entry.
    rows_.push_back(r);
    index_.Set(r.Obj(), qsizetype(rows_.size()) - 1);
    endInsertRows();
}

void TXOdrsModel::RemoveAt(int row)
{
    // Has to be worked out before the erase, as StorageOf depends on the number of rows.
    const qsizetype at = StorageOf(row);
    beginRemoveRows(QModelIndex(), row, row);
    index_.Remove(rows_[size_t(at)].Obj());
    rows_.erase(rows_.begin() + at);
    Reindex(at);
    endRemoveRows();
}

void TXOdrsModel::FillRowData(int row, bool /*PriceOnly*/)
{
    if (row < 0 || row >= rowCount()) return;
    const TRow& r = rows_[size_t(StorageOf(row))];
    FillRow(row, r, r.X ? r.X->QtyDealed() : r.S->QtyDealed());
}

// Writes no text: dataChanged makes the grid ask data() again for the whole row. The log line
// gives the total filled so far, and appears at each refill once something is filled.
void TXOdrsModel::FillRow(int row, const TRow& r, int dealt)
{
    if (dealt > 0) {
        if (r.X) QelLog(QStringLiteral("XOrd Mat : ") + QString::number(dealt) + u',' + r.X->AckNo());
        else QelLog(QStringLiteral("Ord Mat : ") + QString::number(dealt) + u',' + r.S->AckNo());
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TXOdrsModel::InsertTopRow(TXOdr* odr)
{
    if (!odr) return;
    // Filing and announcing come before the filter test, so an order the quick filters hide still
    // reaches the book and the order events.
    XOdrBooks().XOdrsDisp.AddXOdr(odr);
    AnnounceChanges(odr);
    if (chkXOdr(odr)) return;
    // One row per order: an order shown already moves to the top.
    if (const int row = RowOf(odr); row >= 0) RemoveAt(row);
    InsertTop({odr, nullptr});
    FillRowData(0);
}

bool TXOdrsModel::RemoveTo(const TOdrObj* odr)
{
    const int row = RowOf(odr);
    if (row < 0) return false;
    RemoveAt(row);
    return true;
}

bool TXOdrsModel::RemoveRow(TXOdr* odr)
{
    // A top row that is already this order stays. With a securities order on top RowXOdr gives
    // nullptr, so the search goes on.
    if (RowXOdr(0) == odr) return false;
    return RemoveTo(odr);
}

bool TXOdrsModel::InsertTopXOdr(TXOdr* odr)
{
    // Once the column filters pass, the answer is true even if the quick filters then keep the
    // order from being shown, because InsertTopRow has filed it by then.
    if (!odr || !getXCandisplay(odr)) return false;
    InsertTopRow(odr);
    return true;
}

void TXOdrsModel::UpdateXOdr(TXOdr* odr)
{
    if (odr) Push({odr, nullptr});
}

void TXOdrsModel::UpdateOdr(TOdr* odr)
{
    if (odr) Push({nullptr, odr});
}

void TXOdrsModel::Push(TRow r)
{
    index_.Prefetch(r.Obj());
    // A listener of a signal sent by Apply may push again. Queuing that push keeps rows_ and
    // index_ from changing under the change still being made.
    if (busy_) {
        pending_.push_back(r);
        return;
    }
    busy_ = true;
    for (TRow next = r;;) {
        try {
            Apply(next);
        } catch (const std::exception& e) {
            // One bad order never stops the list.
            QelLog(QStringLiteral("TfrmXOdrs.UpdateXOdr ") + QString::fromUtf8(e.what()));
        }
        // Pushes made during Apply are taken first in, first out, before busy_ falls, so the outer
        // call returns with the queue empty.
        if (pending_.empty()) break;
        next = pending_.front();
        pending_.pop_front();
    }
    busy_ = false;
}

void TXOdrsModel::Apply(TRow r)
{
    // Read before the row is looked up: a long list's push then waits for
    // the order and its row entry at once, not one after the other.
    const int dealt = r.X ? r.X->QtyDealed() : r.S->QtyDealed();
    const int row = RowOf(r.Obj());
    if (row >= 0) {
        // An update can move an order out of the chosen class: with Working chosen, one that
        // becomes fully filled loses its row here.
        if (Hidden(r)) {
            RemoveAt(row);
            return;
        }
        FillRow(row, r, dealt);
        if (Selected(row)) emit SelectedRowFilled();
        return;
    }
    if (Hidden(r)) return;
    InsertTop(r);
    FillRowData(0);
}

// ---- Reload -----------------------------------------------------------------------------

void TXOdrsModel::ReloadGridXOdrs(bool KeepSelection)
{
    QelLog(QStringLiteral("TfrmXOdrs.ReloadGridXOdrs ") + (KeepSelection ? u'T' : u'F'));
    QSet<const TOdrObj*> kept;
    // Orders are remembered by pointer, since row numbers mean nothing after the rebuild.
    if (KeepSelection)
        for (TOdrObj* o : SelectedOrders()) kept.insert(o);
    Filtered = false;

    // Stored bottom first: the derivatives oldest first, then the securities.
    // Without a column filter value in force every order passes them.
    const bool columnFilters = std::any_of(XOdrCols.begin(), XOdrCols.end(), [](const TXOdrCol* c) {
        return c && c->CanFilter() && !c->FilterStr.isEmpty();
    });
    std::vector<TRow> rows;
    const TXOdrsDisp& xdisp = XOdrBooks().XOdrsDisp;
    const TOdrsDisp& disp = StkBooks().OdrsDisp;
    rows.reserve(size_t(xdisp.Count() + disp.Count()));
    for (qsizetype i = 0; i < xdisp.Count(); ++i) {
        TXOdr* o = xdisp.GetXOdr(i);
        // With no column filter value in force the column test is skipped, which also leaves
        // Filtered false.
        if (o && (!columnFilters || getXCandisplay(o)) && !chkXOdr(o)) rows.push_back({o, nullptr});
    }
    for (qsizetype i = 0; i < disp.Count(); ++i) {
        TOdr* o = disp.GetOdr(i);
        if (o && (!columnFilters || getCandisplay(o)) && !chkOdr(o)) rows.push_back({nullptr, o});
    }

    // The new rows are built beforehand, so the reset covers only the swap and the reindexing.
    beginResetModel();
    rows_ = std::move(rows);
    // Emptied first, or orders no longer listed would keep their old positions and RowOf would
    // find them.
    index_.Clear(rows_.size());
    Reindex(0);
    endResetModel();

    if (DebugOut || frmDebug()) {
        QString lines;
        lines.reserve(qsizetype(rows_.size()) * 26);
        char number[16];
        for (int row = 0; row < rowCount(); ++row) {
            if (row > 0) lines += u'\n';
            lines += QLatin1StringView("GridXOdrs ");
            // to_chars writes no terminating zero, so the length comes from the end pointer. An
            // int needs at most 11 characters, which fit the 16.
            const auto end = std::to_chars(number, number + sizeof number, row + 1).ptr;
            lines += QLatin1StringView(number, end - number);
            lines += RowXOdr(row) ? QLatin1StringView(" = TXOdr") : QLatin1StringView(" = TOdr");
        }
        if (DebugOut) DebugOut(lines);
        else DebugLog(lines);
    }

    // Has to follow endResetModel, because a model reset drops the selection and the new row
    // numbers are valid only now.
    if (selection_) {
        selection_->clearSelection();
        if (!kept.isEmpty()) {
            QItemSelection chosen;
            for (const TOdrObj* o : kept)
                if (const int row = RowOf(o); row >= 0) chosen.select(index(row, 0), index(row, columnCount() - 1));
            selection_->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Sent last, so that listeners find the new rows and the restored selection.
    emit Reloaded();
}
