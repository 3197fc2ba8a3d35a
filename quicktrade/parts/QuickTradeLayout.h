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
    // ---- The right panel, the product button and the tabs -------------------------------------
    void btnRPanelClick();
    void btnFtrOptClick();
    void btnFtrOptMouseDown(Qt::MouseButton button);
    void Best5PriceChange(TFtrOpt* aFtrOpt);
    // A visible position (as text) to a tab index of ts001, and back.
    int GetTabIndex(const QString& s1) const;
    int GetTabIndex(int i1) const;

    // A row whose sub-panels are placed by the ladder's column boundaries.
    struct TRow {
        QWidget* Panel = nullptr;
        QList<QWidget*> Subs;
    };

    // The rows and panels below exist once the window laid itself out.
    bool Built = false;
    // Made with the window: the client area's button, the footer label under
    // the ladder, the product button and the right panel of the order settings.
    QPushButton* plClient = nullptr;
    QLabel* ll14 = nullptr;
    QPushButton* btnFtrOpt = nullptr;
    QWidget* plRPanel = nullptr;
    // What the right panel holds, in a frame that scrolls it in a window too short for it.
    QWidget* plRBody = nullptr;
    // Column widths a set gives (COLP, COLBL, COLBP, ColSL, ColSP, ColdhAM).
    int FCOLP = 0;
    int FColBL = 0;
    int FColBP = 0;
    int FColSP = 0;
    int FColSL = 0;
    int FColdhAM = 0;
    // A size given by a set, a copy or the multi-choice; else the first
    // product widens the window to what its columns need, once.
    bool sizeGiven = false;
    bool widenedForProduct = false;

    QWidget* pnlLeftMain = nullptr;
    QWidget* plTop = nullptr;
    QWidget* plStkInput = nullptr;
    QLabel* plFtrC = nullptr;
    QWidget* pMFtr = nullptr;
    QPushButton* btnRPanel = nullptr;
    QWidget* plM00 = nullptr;
    QWidget* plM002 = nullptr;
    QWidget* plQtyMain = nullptr;
    QWidget* plQTY = nullptr;
    QWidget* PQty = nullptr;
    QWidget* plQty2 = nullptr;
    QLabel* PQty1 = nullptr;
    QWidget* PAccStkInfo = nullptr;
    QVBoxLayout* above = nullptr;
    QVBoxLayout* below = nullptr;
    QVBoxLayout* leftBox = nullptr;
    TRow P001, P099, P098, P093, P088, P097;
    QWidget* P002 = nullptr;
    QWidget* L_AllDel = nullptr;
    QPushButton* plb02 = nullptr;
    QPushButton* plb03 = nullptr;
    QPushButton* plb04 = nullptr;
    QPushButton* plb05 = nullptr;
    QPushButton* plb06 = nullptr;
    QPushButton* plb32 = nullptr;
    QPushButton* plb33 = nullptr;
    QPushButton* plb34 = nullptr;
    QPushButton* plb35 = nullptr;
    QPushButton* plb36 = nullptr;
    QLabel* plb64 = nullptr;
    QLabel* Ll12 = nullptr;
    QLabel* Ll13 = nullptr;
    QLabel* Ll15 = nullptr;
    QLabel* Ll16 = nullptr;
    QWidget* pl47 = nullptr;
    // The right panel.
    QWidget* plQTList = nullptr;
    QTabBar* ts001 = nullptr;
    QWidget* pFtrType = nullptr;
    QWidget* pMulOrds = nullptr;
    QWidget* pt001 = nullptr;
    QWidget* pt001_1 = nullptr;
    QWidget* pt002 = nullptr;
    QWidget* pt003 = nullptr;
    QWidget* pt011 = nullptr;
    QWidget* pt012 = nullptr;
    QWidget* pt013 = nullptr;
    QWidget* pnl_OCO2 = nullptr;
    QWidget* pnl_LawSync = nullptr;
    QWidget* leftovers = nullptr;
    // Every panel the window's background colour reaches.
    QList<QWidget*> panels;
    QList<QWidget*> aboveRows;
    QList<QWidget*> belowRows;

private:
    // Widens (never narrows) to need, at most the screen's width.
    void WidenTo(int need);
    // The shown columns as their texts and minimums make them; hidden ones 0.
    TColWidths TextColWidths() const;

    TfrmQuickTrade& w_;
};
