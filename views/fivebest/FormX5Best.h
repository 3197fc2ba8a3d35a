#pragma once
// "五檔報價": the five best bid and ask levels and the last price of one
// domestic future or option, with quantity bars. Any number may be open;
// each is in the registry's X5BestForms while it lives, and the quote
// dispatch offers it every changed future or option (UpdateW). Closing
// takes it out of the registry and destroys it. Places no orders. Main
// thread.
#include "common/widgets/FormBase.h"
#include "shell/ShellServices.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TFtr;
class TFtrOpt;
class TOpt;

class TfrmX5Best : public T_FrmBase, public IX5BestForm {
    Q_OBJECT
public:
    explicit TfrmX5Best(QWidget* owner = nullptr);
    ~TfrmX5Best() override;

    TFtrOpt* FtrOpt() const override { return FFtrOpt; }
    // Empties the levels, takes the product, subscribes it and shows it.
    void WriteFtrOpt(TFtrOpt* Value);
    TFtr* Ftr() const;
    TOpt* Opt() const;

    // ---- IX5BestForm --------------------------------------------------------
    // The same future (NewId) or option (Id10) as the window's repaints it.
    void UpdateW(TFtrOpt* aFtrOpt) override;

    void UpdateSalPrice(TFtrOpt* aFtrOpt);
    void UpdateX5BestPrices(TFtrOpt* aFtrOpt);
    // The chooser; on OK its product becomes the window's.
    void btnFtrOptClick();

    int FMaxQty = 0;
    QPushButton* btnFtrOpt = nullptr;
    QLabel* lbSalPrice = nullptr;
    // Row 0 the captions, rows 1 to 5 the levels, best first.
    QTableWidget* gridX5Best = nullptr;

    static constexpr int kMinWidth = 252;
    // The least width that shows the captions, the levels and the product whole
    // in the fonts the present height gives; 252 is too narrow for them.
    int TextWidth() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetCell(int row, int col, const QString& text);
    void ClearLevels();
    void Subscribe();
    // Widens (never narrows) a window too narrow for its texts.
    void FitTexts();

    TFtrOpt* FFtrOpt = nullptr;
};
