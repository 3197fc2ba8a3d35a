/*
 * Lets the user set the order and short codes of the accounts and keeps both in a text file per
 * login ID, as lines of number;account;short code. Loading pairs the file's lines with the
 * accounts of the two account lists and sorts them into lines_, from which the grid is filled.
 * Edits and row drags stay in the grid until TrySave checks them, renumbers the rows, writes the
 * file and replaces lines_. While filling_ is set, cell writes made by the code are not signalled
 * as user changes.
 */
#include "shell/settings/FormChgAcc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QIntValidator>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "model/core/ProgramState.h"
#include "shell/mainwindow/Prompts.h"
#include "common/Sinks.h"

namespace {

const QString kDuplicate = QStringLiteral("帳號簡碼重覆 , 無法儲存!!");
const QString kRelogin = QStringLiteral("需重新登入 , 帳號才會依設定調整 !!");
enum { colNo, colAcc, colKind, colCode, colCount };

// A missing or unreadable number counts as INT_MAX, so such a line sorts behind the numbered ones.
int LineNumber(const QString& line)
{
    bool ok = false;
    const int n = ChgAccField(line, 1).trimmed().toInt(&ok);
    return ok ? n : INT_MAX;
}

// The order-number editor takes positive numbers only.
class TPositiveDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        // The validator covers typing only. Numbers from the file or SetCell bypass it, so TrySave
        // parses the cell again.
        e->setValidator(new QIntValidator(1, 99999, e));
        return e;
    }
};

} // namespace

// Fields count from 1: in "2;123;A1" field 3 is "A1". A field the line lacks comes back empty, so
// short lines need no check by the caller.
QString ChgAccField(const QString& line, int n)
{
    const QStringList parts = line.split(u';');
    return n >= 1 && n <= parts.size() ? parts[n - 1] : QString();
}

QString ChgAccKindText(const TAccObj* acc)
{
    return acc && acc->AccType == acXAcc ? QStringLiteral("期貨") : QStringLiteral("證券");
}

// A file that cannot be opened gives the same empty list as an empty one, and the merge then makes
// new lines for the accounts.
QStringList ReadChgAccFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray data = f.readAll();
    // The three-byte mark decides the encoding, matching what WriteChgAccFile puts in front of
    // UTF-8 text; without it the bytes are read as ANSI.
    const QString text = data.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(data.mid(3)) : FromAnsi(data);
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    // The final line break leaves an empty last piece: "1;A;\r\n" splits into "1;A;" and "", and
    // the second is no line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool WriteChgAccFile(const QString& path, const QStringList& lines, QString& error)
{
    QString text;
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    // A short code the code page cannot hold is kept in UTF-8 rather than lost.
    const QByteArray data = IsAnsiRepresentable(text) ? ToAnsi(text) : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier
    // settings in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

void SortChgAccLines(QList<TChgAccLine>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const TChgAccLine& a, const TChgAccLine& b) {
        const int na = LineNumber(a.Line), nb = LineNumber(b.Line);
        if (na != nb) return na < nb;
        // Equal numbers fall back to the text, so the result does not depend on the order in which
        // the lines arrived.
        return a.Line < b.Line;
    });
}

// Given the lines "2;A;x" and "1;B;y" and the accounts A, B and C, C gets the new line "3;C;" and
// the result runs B, A, C. Null accounts are skipped, so every returned line has an account.
QList<TChgAccLine> MergeChgAccs(const QStringList& fileLines, const QList<TAccObj*>& accounts)
{
    QList<TChgAccLine> lines;
    for (const QString& l : fileLines) lines.append({l, nullptr});
    for (TAccObj* acc : accounts) {
        if (!acc) continue;
        // A line already claimed is passed over, so two accounts with the same number cannot share
        // one line.
        auto it = std::find_if(lines.begin(), lines.end(),
                               [acc](const TChgAccLine& l) { return !l.Acc && ChgAccField(l.Line, 2) == acc->AccNo; });
        if (it != lines.end()) it->Acc = acc;
        else lines.append({QString::number(lines.size() + 1) + u';' + acc->AccNo + u';', acc});
    }
    // Lines that no current account claimed go, including a second line for the same account.
    lines.removeIf([](const TChgAccLine& l) { return !l.Acc; });
    SortChgAccLines(lines);
    return lines;
}

// Codes must be unique within one kind only; a securities and a futures account may share one.
// Blank codes never clash, and trailing spaces are ignored, so "A1" and "A1 " count as the same.
bool HasDuplicateShortCodes(const QList<TChgAccRow>& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].Code.trimmed().isEmpty()) continue;
        const QString key = (rows[i].Kind + rows[i].Code).trimmed();
        for (qsizetype j = i + 1; j < rows.size(); ++j)
            if ((rows[j].Kind + rows[j].Code).trimmed() == key) return true;
    }
    return false;
}

TfrmChgAcc::TfrmChgAcc(QWidget* owner, const QString& exeDir, const QString& loginID) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("帳號調整"));
    // A login ID never names a folder.
    QString id = loginID;
    id.replace(u'/', u'_').replace(u'\\', u'_');
    // exeDir must end with "/", since nothing is put between it and "User/".
    const QString userDir = exeDir + QStringLiteral("User/");
    QDir().mkpath(userDir);
    FChgAccName = userDir + id + QStringLiteral("_ChgAcc.Txt");

    auto* root = new QVBoxLayout(this);
    plChgAcc = new QWidget(this);
    plChgAcc->setObjectName(QStringLiteral("plChgAcc"));
    root->addWidget(plChgAcc);
    auto* l = new QVBoxLayout(plChgAcc);
    gridChgAccs = new QTableWidget(0, colCount, plChgAcc);
    gridChgAccs->setObjectName(QStringLiteral("gridChgAccs"));
    gridChgAccs->setHorizontalHeaderLabels(
        {QStringLiteral("順序"), QStringLiteral("帳號"), QString(), QStringLiteral("帳號簡碼")});
    // Dragging changes only the header's visual order; the items keep their logical rows. That is
    // why the cell methods translate the row first.
    gridChgAccs->verticalHeader()->setSectionsMovable(true);
    gridChgAccs->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not own its delegate, so the grid is made its parent.
    gridChgAccs->setItemDelegateForColumn(colNo, new TPositiveDelegate(gridChgAccs));
    l->addWidget(gridChgAccs);
    connect(gridChgAccs->verticalHeader(), &QHeaderView::sectionMoved, this, [this] {
        Renumber();
        emit Changed();
    });
    connect(gridChgAccs, &QTableWidget::itemChanged, this, [this] {
        if (!filling_) emit Changed();
    });

    LoadLines();
    FillGrid();
    OdrViews().ChgAcc = this;
    FormCreate();
}

// The pointer is cleared only if it still names this object, so another one registered since then
// keeps its place.
TfrmChgAcc::~TfrmChgAcc()
{
    if (OdrViews().ChgAcc == this) OdrViews().ChgAcc = nullptr;
    instanceSlot_.Reset();
}

// The order matters for accounts without a line: those of AccList are numbered before those of
// XAccList. A list that does not exist is skipped.
void TfrmChgAcc::LoadLines()
{
    QList<TAccObj*> accounts;
    if (TAccList* list = AccList())
        for (qsizetype i = 0; i < list->count(); ++i) accounts << list->GetAcc(i);
    if (TXAccList* list = XAccList())
        for (qsizetype i = 0; i < list->count(); ++i) accounts << list->GetXAcc(i);
    lines_ = MergeChgAccs(ReadChgAccFile(FChgAccName), accounts);
}

void TfrmChgAcc::FillGrid()
{
    // Setting items fires itemChanged, which would otherwise report a change on every fill.
    filling_ = true;
    gridChgAccs->setRowCount(int(lines_.size()));
    for (int r = 0; r < lines_.size(); ++r) {
        const TChgAccLine& line = lines_[r];
        auto item = [](const QString& text, bool editable) {
            auto* it = new QTableWidgetItem(text);
            if (!editable) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            return it;
        };
        gridChgAccs->setItem(r, colNo, item(ChgAccField(line.Line, 1), true));
        gridChgAccs->setItem(r, colAcc, item(line.Acc ? line.Acc->AccNoName() : ChgAccField(line.Line, 2), false));
        gridChgAccs->setItem(r, colKind, item(ChgAccKindText(line.Acc), false));
        gridChgAccs->setItem(r, colCode, item(ChgAccField(line.Line, 3), true));
        // The row carries its account as a plain pointer for RowAcc, so the account is found
        // without parsing the displayed name. The grid does not own it.
        gridChgAccs->item(r, colAcc)->setData(Qt::UserRole, QVariant::fromValue<void*>(line.Acc));
    }
    gridChgAccs->resizeColumnsToContents();
    filling_ = false;
}

int TfrmChgAcc::RowCount() const { return gridChgAccs->rowCount(); }

// row is the position on screen, top to bottom, whatever has been dragged. A position outside the
// grid gives an empty text.
QString TfrmChgAcc::Cell(int row, int col) const
{
    const QTableWidgetItem* it = gridChgAccs->item(gridChgAccs->verticalHeader()->logicalIndex(row), col);
    return it ? it->text() : QString();
}

void TfrmChgAcc::SetCell(int row, int col, const QString& text)
{
    if (QTableWidgetItem* it = gridChgAccs->item(gridChgAccs->verticalHeader()->logicalIndex(row), col))
        it->setText(text);
}

TAccObj* TfrmChgAcc::RowAcc(int row) const
{
    const QTableWidgetItem* it = gridChgAccs->item(gridChgAccs->verticalHeader()->logicalIndex(row), colAcc);
    return it ? static_cast<TAccObj*>(it->data(Qt::UserRole).value<void*>()) : nullptr;
}

void TfrmChgAcc::MoveRow(int from, int to)
{
    // The header tells about the move, which renumbers.
    gridChgAccs->verticalHeader()->moveSection(from, to);
}

// Numbers the rows 1, 2, 3 from top to bottom after a move, overwriting numbers typed before it.
// filling_ mutes the cell writes, so the move handler's single Changed stands for them all.
void TfrmChgAcc::Renumber()
{
    filling_ = true;
    for (int r = 0; r < RowCount(); ++r) SetCell(r, colNo, QString::number(r + 1));
    filling_ = false;
}

// Gives the order last loaded or saved; edits still in the grid do not show here.
QList<TAccObj*> TfrmChgAcc::ChgAccList() const
{
    QList<TAccObj*> result;
    for (const TChgAccLine& l : lines_) result << l.Acc;
    return result;
}

// True means saved or nothing to save; false means the user was told why and the file was not
// written.
bool TfrmChgAcc::TrySave()
{
    QList<TChgAccRow> rows;
    for (int r = 0; r < RowCount(); ++r) rows.append({Cell(r, colKind), Cell(r, colCode)});
    if (HasDuplicateShortCodes(rows)) {
        Prompts().ShowMessage(kDuplicate);
        LoadLines();
        return false;
    }
    // Rows in the order the user gave: a typed number moves its row, a
    // dragged row already carries its place.
    struct Row {
        int number;
        int place;
        TAccObj* acc;
        QString code;
    };
    QList<Row> ordered;
    for (int r = 0; r < RowCount(); ++r) {
        bool ok = false;
        const int n = Cell(r, colNo).trimmed().toInt(&ok);
        ordered.append({ok && n > 0 ? n : INT_MAX, r, RowAcc(r), Cell(r, colCode)});
    }
    // Equal numbers keep their screen order. Typing 1 in the third of three rows gives 1, 2, 1, so
    // that row lands second, behind the first; an unreadable number goes last.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Row& a, const Row& b) { return a.number < b.number; });
    QList<TChgAccLine> fresh;
    for (int i = 0; i < ordered.size(); ++i) {
        const Row& row = ordered[i];
        // The number is written afresh from the final position, so gaps and repeats in the typed
        // numbers never reach the file.
        fresh.append(
            {QString::number(i + 1) + u';' + (row.acc ? row.acc->AccNo : QString()) + u';' + row.code, row.acc});
    }
    // With nothing changed, neither the file is written nor the message about logging in again
    // shown.
    if (fresh == lines_) return true;
    QStringList text;
    for (const TChgAccLine& l : fresh) text << l.Line;
    QString error;
    if (!WriteChgAccFile(FChgAccName, text, error)) {
        QelLog(QStringLiteral("frmChgAcc ") + error);
        Prompts().ShowMessage(error);
        return false;
    }
    // Replaced only after the write succeeded; on failure lines_ still holds the earlier state and
    // the grid keeps the user's edits.
    lines_ = fresh;
    // The grid shows the rows as saved, top to bottom.
    filling_ = true;
    // Removing all rows also discards the header's dragged order. FillGrid writes by logical row,
    // so a leftover move would show the saved rows out of order.
    gridChgAccs->setRowCount(0);
    filling_ = false;
    FillGrid();
    Prompts().ShowMessage(kRelogin);
    return true;
}
