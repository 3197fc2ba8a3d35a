#pragma once
// The product-list editor (dlgQTList, "QuickTrade 商品設定"): five lists of
// the user's own and the recently used products, each a file of product
// ids in the program folder ("QTFtrLst.ini", "_1" to "_4", "_C"), written
// in code page 950. The quick-trade windows show a list as their product
// buttons. Made once at start with the quick-trade area and lives to the
// end. Main thread.
#include <QStringList>
#include <functional>
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"

class QAction;
class QComboBox;
class QMenu;
class QTabBar;
class QTableWidget;
class TQuote;

QEL_INSTANCE_SLOT("quicktrade", TdlgQTList, dlgQTList)

class TdlgQTList : public T_FrmBase {
    Q_OBJECT
public:
    static constexpr int kRows = 20;
    static constexpr int kRecentTab = 5;
    // exeDir: the program folder with its trailing "/". Reads the recent
    // list; it is pruned once the day's product lists are there (PruneRecent).
    explicit TdlgQTList(const QString& exeDir, QWidget* owner = nullptr);
    ~TdlgQTList() override;

    // The list file of an editor tab (0-4 the user's lists, 5 the recent one).
    static QString FileName(int tab);
    QString FilePath(int tab) const { return exeDir_ + FileName(tab); }
    // The lines of a list file as code page 950; empty when it is missing.
    static QStringList ReadList(const QString& path, bool* found = nullptr);
    static void WriteList(const QString& path, const QStringList& lines);

    // SL01..SL05 (0-4) and SLQuote (5).
    QStringList& SL(int tab) { return lists_[tab]; }
    QStringList& SLQuote() { return lists_[kRecentTab]; }

    // A bound product joins the recent list, newest first, at most 20.
    void AddToC(TQuote* aObj);
    // Drops recent entries that name an emerging-market stock or nothing the
    // loaded product lists know; writes the file when one went.
    void PruneRecent();

    // Showing: the user's lists from their files, the grid of the current tab.
    void FormShow();
    // FormShow, then modally; true after 確定.
    bool Execute();
    int CurrentTab() const;
    void ts001Change(int tab);
    // The grid from a list: row i from line i; a line naming nothing stays empty.
    void FillGrid(const QStringList& list);
    // The current tab's list again from the grid's id column, 20 lines.
    void WriteBack();
    // 修改: the product chooser (futures first); the row takes the choice.
    void EditRow(int row);
    // 清除 and the Delete key.
    void ClearRow(int row);
    // 改為近一月 (second false) and 改為近二月.
    void ChangeNearMonth(int row, bool second);
    // Whether the near-month items apply to the row (a future or option).
    bool NearMonthApplies(int row) const;
    // A dragged row.
    void MoveRow(int from, int to);
    // An id typed into the id column: the row refilled, or emptied when it names nothing.
    void IdEdited(int row);
    // 全部刪除, after its question.
    void ClearAllClick();
    // 確定: all six files, the button size, every window's buttons; closes.
    void btnOkClick();
    // Every quick-trade window's product buttons again.
    static void RefreshWindows();

    // The product chooser the edit command opens; by default the chooser
    // window in single choice of futures.
    std::function<bool(TQuote*&)> ChooseProduct;

    QTableWidget* SG01() const { return sg01_; }
    QTabBar* ts001() const { return ts001_; }
    QComboBox* cbFSize() const { return cbFSize_; }
    QMenu* PopupMenu() const { return popup_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillRow(int row, TQuote* q);
    void EmptyRow(int row);
    void SetRowId(int row, const QString& id);
    void ShowPopup(const QPoint& at);

    QString exeDir_;
    QStringList lists_[6];
    QTableWidget* sg01_;
    QTabBar* ts001_;
    QComboBox* cbFSize_;
    QMenu* popup_;
    QAction* near1_ = nullptr;
    QAction* near2_ = nullptr;
    int FCol = 0;
    int FRow = -1;
    int dragFrom_ = -1;
    bool filling_ = false;

private:
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgQTListSlot(), this)};
};
