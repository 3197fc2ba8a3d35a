#pragma once
// "市價委託確認": the market-price question the change-price dialog asks.
// Filled by that dialog only (lbStkName, PriceType, stPrice); Yes or
// Cancel. One instance, owned by the views module. Main thread.
#include "common/widgets/FormBase.h"
#include "model/market/QuoteDefs.h"

class QLabel;
class QPushButton;

class TdlgConfirmMktPrice : public T_FrmBase {
    Q_OBJECT
public:
    // The modal result of "確定".
    static constexpr int Yes = 6;

    explicit TdlgConfirmMktPrice(QWidget* owner = nullptr);

    TPriceType PriceType() const { return FPriceType; }
    // Floor, even and ceiling paint the price box and the side question;
    // other values are only stored.
    void SetPriceType(TPriceType value);

    QLabel* lbStkName = nullptr;
    QLabel* stPrice = nullptr;
    QLabel* lbBS = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPriceType FPriceType = ptNone;
};
