#pragma once
// The account order: the user's order of the logged-in accounts in every
// account box, and a short code per account. Kept in "User/" + login ID +
// "_ChgAcc.Txt", one line "number;account number;short code" per account.
// Its panel lives on the settings dialog's page; the settings OK calls
// TrySave. While it exists it is the account loaders' order (OdrViews).
#include "common/InstanceSlot.h"
#include <QList>
#include <QString>
#include <QStringList>
#include "common/widgets/FormBase.h"
#include "shell/orders/OdrViews.h"

class QTableWidget;
class TAccObj;

// One line of the account order and its account.
struct TChgAccLine {
    QString Line;
    TAccObj* Acc = nullptr;
    bool operator==(const TChgAccLine&) const = default;
};

// Field n (1-based) of a line.
QString ChgAccField(const QString& line, int n);
// The file's lines; empty when it is missing or unreadable.
QStringList ReadChgAccFile(const QString& path);
// Writes the lines whole; false (with the reason) when it cannot.
bool WriteChgAccFile(const QString& path, const QStringList& lines, QString& error);
// The lines merged with the accounts (securities first, then derivatives,
// each list in its order): a line gets the account of its account number,
// an account without a line gets a new one at the end, lines of accounts no
// longer there go. Ordered by the line number as a number.
QList<TChgAccLine> MergeChgAccs(const QStringList& fileLines, const QList<TAccObj*>& accounts);
// Ordered by field 1 as a number (lines without one last), then by text.
void SortChgAccLines(QList<TChgAccLine>& lines);
// Whether two rows of the same account kind share a non-blank short code.
struct TChgAccRow {
    QString Kind; // "證券" or "期貨"
    QString Code;
};
bool HasDuplicateShortCodes(const QList<TChgAccRow>& rows);
QString ChgAccKindText(const TAccObj* acc);

class TfrmChgAcc;

QEL_INSTANCE_SLOT("shell", TfrmChgAcc, frmChgAcc)

class TfrmChgAcc : public T_FrmBase, public IChgAccList {
    Q_OBJECT
public:
    // Loads the file of the login (below exeDir, "User/" made when missing)
    // merged with the logged-in accounts, and fills the grid.
    TfrmChgAcc(QWidget* owner, const QString& exeDir, const QString& loginID);
    ~TfrmChgAcc() override;

    // True when the short codes have no duplicate, after saving what changed.
    bool TrySave();
    QList<TAccObj*> ChgAccList() const override;

    const QList<TChgAccLine>& Lines() const { return lines_; }
    const QString& FileName() const { return FChgAccName; }

    QWidget* plChgAcc = nullptr;
    QTableWidget* gridChgAccs = nullptr;
    // The grid rows from the top, as the user sees them.
    int RowCount() const;
    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    // Moves a row (0-based, from the top) and renumbers the order.
    void MoveRow(int from, int to);

signals:
    void Changed();

private:
    void LoadLines();
    void FillGrid();
    void Renumber();
    TAccObj* RowAcc(int row) const;

    QString FChgAccName;
    QList<TChgAccLine> lines_;
    bool filling_ = false;

private:
    // Holds frmChgAcc() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmChgAccSlot(), this)};
};
