#pragma once
// The layout of a price-ladder window (QuickTradeLayout.cpp builds it,
// QuickTradeLayoutStyle.cpp colours it, QuickTradeLayoutWidths.cpp sizes
// it): the rows and panels stacked around the ladder, the right panel, the
// footer labels and the column widths a set gives. The window holds one and lays it out once
// (Built); it outlives every widget it names. Main thread.
#include <QFont>
#include <QList>
#include <QObject>
#include "quicktrade/ladder/QuickTradeLayoutCalc.h"

class QLabel;
class QPushButton;
class QTabBar;
class QVBoxLayout;
class QWidget;
class TFtrOpt;
class TfrmQuickTrade;

class TQuickTradeLayout : public QObject {
public:
    explicit TQuickTradeLayout(TfrmQuickTrade& window) : w_(window) {}

    // ---- Building and placing ---------------------------------------------------------------
    // The rows and panels around the ladder, once, from the plain arrangement.
    void BuildLayout();
    void PlaceRows();
    void LayoutQtyBars();
    void CentringClick();
    void ApplyButtonImages();
    // ---- Following the settings (QuickTradeLayoutAdjust.cpp) --------------------------------
    // Which rows show and where, tabs, cancel and strategy panels, sum rows.
    void AdjStyle();
    // Fonts, row heights and column widths; cFont overrides the settings' font.
    void AdjFormWidth(const QFont* cFont);
    void AdjMulOrds();
    // The binding bar and market buttons for the window's market; n != 0 reloads the product list.
    void UpdateButtons(int n);
    // ---- Colours, widths and resizing --------------------------------------------------------
    void AdjColW(int aColW, int bColW);
    void AdjColor();
    void AdjButtonColors();
    // The window width the ladder's shown columns need.
    int GetWidth();
    // A shown window with a product, narrower than GetWidth, widens to it
    // (at most its screen's width): columns that come with a strategy or a
    // first product are not cut.
    void WidenToColumns();
    // The least window width that shows the window's own texts whole, in
    // the fonts the settings give: the product caption beside the bar's
    // controls, the ladder's column texts and the row buttons' captions over
    // their columns, the quantity bar's label, the figures strip with its
    // captions; and the right panel when it shows. Sizes the menu gives a
    // new window or the right panel takes may be narrower.
    int TextWidth() const;
    // A shown window narrower than TextWidth widens to it (at most its
    // screen's width); never narrows.
    void WidenToTexts();
    // The width a resize to newWidth may have: never below the narrowest.
    int FormCanResize(int newWidth);
    // Left, top, client width and height; resizing opens.
    void SetWindow(int l, int t, int w, int h);
    // Fonts and widths of the rows and bars after a resize (once logged in).
    void SetWidth();
    void FitColWidths();
    // The account box as wide as its longest account's text needs (at least
    // its usual width, at most the left panel's; past that a smaller font).
    void FitAccountBox();
    // ---- The right panel, the product button and the tabs -------------------------------------
    void btnRPanelClick();
    void btnFtrOptClick();
    void btnFtrOptMouseDown(Qt::MouseButton button);
    // A visible position (as text) to a tab index of ts001, and back.
    int GetTabIndex(const QString& s1) const;
    int GetTabIndex(int i1) const;

    // A row whose sub-panels are placed by the ladder's column boundaries.
    struct TRow {
        QWidget* Panel = nullptr;
        QList<QWidget*> Subs;
    };

    // ---- The widgets ----------------------------------------------------------------------------
    QPushButton* plClient() const { return plClient_; }
    QLabel* ll14() const { return ll14_; }
    QPushButton* btnFtrOpt() const { return btnFtrOpt_; }
    QWidget* plRPanel() const { return plRPanel_; }
    // The rows and panels exist once the window laid itself out.
    bool Built() const { return Built_; }
    // The rows stacked above and below the ladder, from the top.
    const QList<QWidget*>& AboveRows() const { return aboveRows_; }
    const QList<QWidget*>& BelowRows() const { return belowRows_; }
    // Column widths a set gives (COLP, COLBL, COLBP, ColSL, ColSP, ColdhAM).
    void SetSetColumns(int colp, int colBL, int colBP, int colSL, int colSP, int coldhAM);

    // ---- Making the widgets -------------------------------------------------------------------
    // Once, at the window's creation (parent): the client area's button, the
    // footer label under the ladder and the product button.
    void BuildClientWidgets(QWidget* parent);
    // The right panel of the order settings; its controls come after.
    void BuildRightPanel(QWidget* parent);

private:
    // The rows and panels below exist once the window laid itself out.
    bool Built_ = false;
    // Made with the window: the client area's button, the footer label under
    // the ladder, the product button and the right panel of the order settings.
    QPushButton* plClient_ = nullptr;
    QLabel* ll14_ = nullptr;
    QPushButton* btnFtrOpt_ = nullptr;
    QWidget* plRPanel_ = nullptr;
    // What the right panel holds, in a frame that scrolls it in a window too short for it.
    QWidget* plRBody_ = nullptr;
    // Column widths a set gives (COLP, COLBL, COLBP, ColSL, ColSP, ColdhAM).
    int FCOLP_ = 0;
    int FColBL_ = 0;
    int FColBP_ = 0;
    int FColSP_ = 0;
    int FColSL_ = 0;
    int FColdhAM_ = 0;
    // A size given by a set, a copy or the multi-choice; else the first
    // product widens the window to what its columns need, once.
    bool sizeGiven_ = false;
    bool widenedForProduct_ = false;

    QWidget* pnlLeftMain_ = nullptr;
    QWidget* plTop_ = nullptr;
    QWidget* plStkInput_ = nullptr;
    QLabel* plFtrC_ = nullptr;
    QWidget* pMFtr_ = nullptr;
    QPushButton* btnRPanel_ = nullptr;
    QWidget* plM00_ = nullptr;
    QWidget* plM002_ = nullptr;
    QWidget* plQtyMain_ = nullptr;
    QWidget* plQTY_ = nullptr;
    QWidget* PQty_ = nullptr;
    QWidget* plQty2_ = nullptr;
    QLabel* PQty1_ = nullptr;
    QWidget* PAccStkInfo_ = nullptr;
    QVBoxLayout* above_ = nullptr;
    QVBoxLayout* below_ = nullptr;
    QVBoxLayout* leftBox_ = nullptr;
    TRow P001_, P099_, P098_, P093_, P088_, P097_;
    QWidget* P002_ = nullptr;
    QWidget* L_AllDel_ = nullptr;
    QPushButton* plb02_ = nullptr;
    QPushButton* plb03_ = nullptr;
    QPushButton* plb04_ = nullptr;
    QPushButton* plb05_ = nullptr;
    QPushButton* plb06_ = nullptr;
    QPushButton* plb32_ = nullptr;
    QPushButton* plb33_ = nullptr;
    QPushButton* plb34_ = nullptr;
    QPushButton* plb35_ = nullptr;
    QPushButton* plb36_ = nullptr;
    QLabel* plb64_ = nullptr;
    QLabel* Ll12_ = nullptr;
    QLabel* Ll13_ = nullptr;
    QLabel* Ll15_ = nullptr;
    QLabel* Ll16_ = nullptr;
    QWidget* pl47_ = nullptr;
    // The right panel.
    QWidget* plQTList_ = nullptr;
    QWidget* pFtrType_ = nullptr;
    QWidget* pMulOrds_ = nullptr;
    QWidget* pt001_ = nullptr;
    QWidget* pt001_1_ = nullptr;
    QWidget* pt002_ = nullptr;
    QWidget* pt003_ = nullptr;
    QWidget* pt011_ = nullptr;
    QWidget* pt012_ = nullptr;
    QWidget* pt013_ = nullptr;
    QWidget* pnl_OCO2_ = nullptr;
    QWidget* pnl_LawSync_ = nullptr;
    QWidget* leftovers_ = nullptr;
    // Every panel the window's background colour reaches.
    QList<QWidget*> panels_;
    QList<QWidget*> aboveRows_;
    QList<QWidget*> belowRows_;

    // Widens (never narrows) to need, at most the screen's width.
    void WidenTo(int need);
    // The shown columns as their texts and minimums make them; hidden ones 0.
    TColWidths TextColWidths() const;

    TfrmQuickTrade& w_;
};
