#pragma once
// The product chooser "選擇商品", the window of the registry dlgSelFtrOpt:
// a stock by id, name or the phonetic symbols of its name, a domestic
// future or spread from a product-by-month grid, an option from a
// call/put-by-strike grid, a foreign future from a filtered grid. In
// multi-select mode it opens one quick-trade window per ticked product.
// Made after login; grids and look-ups are rebuilt on each showing. Main
// thread.
#include <QHash>
#include <QList>
#include <QStringList>
#include "common/Currency.h"
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"
#include "model/market/QuoteDefs.h"

class QButtonGroup;
class QComboBox;
class QCompleter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableWidget;
class QTimer;
class TFtrOpt;
class TStk;
class TWenloIni;

QEL_INSTANCE_SLOT("quicktrade", TSelFtrOptWindow, SelFtrOptWindow)

class TSelFtrOptWindow : public T_FrmBase {
    Q_OBJECT
public:
    // Builds the type panel from the login's categories and EnFtr2; iniUser
    // takes the height on close (nullptr: not kept).
    explicit TSelFtrOptWindow(TWenloIni* iniUser = nullptr, QWidget* parent = nullptr);
    ~TSelFtrOptWindow() override;

    // ---- Fields and properties --------------------------------------------------
    TQuote* Quote = nullptr;
    // Per TOdrMkt ordinal, its item of the type group; -1 when not offered.
    int ProdTypeIdx[4] = {-1, -1, -1, -1};
    bool isMuitiMode = false;
    int FFtrSelRow = -1;
    Currency TXORedPrice;
    bool En2QT = false;
    // The type of the checked item (omFtr when none); writing checks its
    // item and rebuilds the window.
    TOdrMkt SelProdType() const;
    void SetSelProdType(TOdrMkt aType);
    // Quote when it is a future or option.
    TFtrOpt* FtrOpt() const;

    // ---- Uses ---------------------------------------------------------------------
    // Single choice of the type, modally: true on OK with Quote set.
    bool Choose(TOdrMkt aType, TQuote*& chosen);
    // Multi-select, modally; a stock chosen with 確定 comes back in chosen.
    bool ChooseMulti(TQuote*& chosen);

    // ---- Rebuilding -----------------------------------------------------------------
    // On showing and on every type click.
    void Rebuild();
    void BuildFtrGrid();
    void FillOptProducts();
    void LoadOptGrid(const QString& aProductId);
    void SizeOptGrid();

    // ---- Stock page -------------------------------------------------------------------
    // The symbol of 1..37, empty otherwise.
    static QString BpmSymbol(int n);
    // The code positions that given symbol edits compare: the stock passes
    // when every given position matches.
    static bool BpmMatches(const QString& bpm, const QString& e1, const QString& e2, const QString& e3);
    void edtStkIDChange(const QString& text);
    void edtStkNameChange(const QString& text);
    void SymbolButtonClick(int n);
    void btnReInputClick();
    void ReloadStkList();
    void lbxStksClick(int index);
    void lbxStksDblClick(int index);

    // ---- Grids --------------------------------------------------------------------------
    // The product of a cell of gridFtrs or gridOpts; nullptr for an empty cell.
    TQuote* CellProduct(QTableWidget* grid, int row, int col) const;
    // A button press (single) or a tick (multi) on a cell holding a product.
    void CellClick(QTableWidget* grid, int row, int col);
    void btnMultiDoneClick();
    // The domestic filter edit changed: the other two are emptied.
    void DomesticFilterChange(QLineEdit* sender);
    // With En2QT: the options show their trading-hours group names.
    void ShowFlowGroups();
    // The row label of the futures grid.
    QString RowLabel(int row) const;

    QWidget* plTop() const { return plTop_; }
    QGroupBox* rgType() const { return rgType_; }
    QList<QString> TypeTexts() const;
    QLineEdit* edtStkID() const { return edtStkID_; }
    QLineEdit* edtStkName() const { return edtStkName_; }
    QLineEdit* edt(int i) const { return edts_[i]; }
    QLabel* edtSymbol(int i) const { return symbols_[i]; }
    QListWidget* lbxStks() const { return lbxStks_; }
    QPushButton* btnOk() const { return btnOk_; }
    QPushButton* SymbolButton(int n) const { return symbolButtons_.value(n - 1); }
    QTableWidget* gridFtrs() const { return gridFtrs_; }
    QTableWidget* gridOpts() const { return gridOpts_; }
    QLineEdit* E_001() const { return e001_; }
    QLineEdit* E_002() const { return e002_; }
    QLineEdit* E_003() const { return e003_; }
    QComboBox* cbxExchange() const { return cbxExchange_; }
    QComboBox* cbxExType() const { return cbxExType_; }
    QComboBox* CB_001() const { return cb001_; }
    QWidget* plMulti() const { return plMulti_; }
    QWidget* plDomestic() const { return plDomestic_; }
    QWidget* plForeign() const { return plForeign_; }
    QWidget* plOpts() const { return plOpts_; }
    QPushButton* btnMultiDone() const { return btnMultiDone_; }
    QStackedWidget* PageControl() const { return pages_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildStockPage(QWidget* page);
    void BuildDerivPage(QWidget* page);
    void FillForeignFilters();
    void FillLookups();
    // Puts a product into a cell: button text in single mode, a check box in multi.
    void PutProduct(QTableWidget* grid, int row, int col, TQuote* q, const QString& caption);
    void ClearGrid(QTableWidget* grid, int rows, int cols);
    void ColourFtrRow(int row, bool hot);
    void ColourOptGrid();
    int GridWidth(QTableWidget* grid) const;
    void ChooseStock(TStk* stk);
    void MultiDoneGrid(QTableWidget* grid);

    TWenloIni* iniUser_;
    QWidget* plTop_;
    QGroupBox* rgType_;
    QButtonGroup* typeGroup_;
    QStackedWidget* pages_;
    // Stock page.
    QLineEdit* edtStkID_ = nullptr;
    QLineEdit* edtStkName_ = nullptr;
    QStandardItemModel* idLookup_ = nullptr;
    QStandardItemModel* nameLookup_ = nullptr;
    QCompleter* idCompleter_ = nullptr;
    QCompleter* nameCompleter_ = nullptr;
    QHash<QString, TStk*> byId_;
    QHash<QString, TStk*> byName_;
    QLineEdit* edts_[3] = {};
    QLabel* symbols_[3] = {};
    QList<QPushButton*> symbolButtons_;
    QListWidget* lbxStks_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnReInput_ = nullptr;
    // Derivatives page.
    QTableWidget* gridFtrs_ = nullptr;
    QTableWidget* gridOpts_ = nullptr;
    QWidget* plDomestic_ = nullptr;
    QWidget* plForeign_ = nullptr;
    QWidget* plMulti_ = nullptr;
    QWidget* plOpts_ = nullptr;
    QWidget* plOptTitle_ = nullptr;
    QLineEdit* e001_ = nullptr;
    QLineEdit* e002_ = nullptr;
    QLineEdit* e003_ = nullptr;
    QComboBox* cbxExchange_ = nullptr;
    QComboBox* cbxExType_ = nullptr;
    QComboBox* cb001_ = nullptr;
    QPushButton* btnMultiDone_ = nullptr;
    QTimer* timer_ = nullptr;
    // Row labels of gridFtrs and the middle strike row of gridOpts.
    QStringList rowLabels_;
    int optMidRow_ = -1;
    bool filtering_ = false;
    bool filling_ = false;

private:
    TRegistration instanceSlot_{TRegistration::TryRegister(SelFtrOptWindowSlot(), this)};
};
