#pragma once
// "委託改價確認": the new price of one order from the order list. The
// caller writes XOdr or Odr, runs it modally and on OK reads Price,
// MktPriceType, OdrLimit and the four string properties. Its decisions are
// the plain functions below; the boxes go through Prompts(). One instance,
// owned by the views module, with the market-price question it opens.
// Main thread.
#include <QString>
#include <functional>
#include "common/Currency.h"
#include "common/widgets/FormBase.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/OdrDefs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFtrOpt;
class TStk;
class TXOdr;
class TdlgConfirmMktPrice;

// The characters the price edit takes at first.
extern const QString kChgPriceChars;       // ".1234567890+"
extern const QString kChgPriceSpreadChars; // ".1234567890-"

// The time-in-force rule: "ROD" with an empty or "+" price becomes "IOC".
QString CheckOdrLimitText(const QString& chosen, const QString& priceText);
// After a change of the price text (already cut to "+" when it held one):
// one "." and one "-" at most, "+" always.
QString ChgPriceValidChars(const QString& priceText);
// Whether the price edit takes the change from before to after: each
// character added must be in the set of the text before it, chars for the
// first, as when typed one key at a time; taking characters away always is.
bool ChgPriceTakes(const QString& before, const QString& after, const QString& chars);
// The OK rule: whether "確定" is enabled for the price text, limitChosen
// being whether a time-in-force item is chosen.
bool ChgPriceOkEnabled(const TOdr* odr, const TXOdr* xodr, bool limitChosen, const QString& priceText);

// The price warning of the settings: the switches and the question.
struct TChgPriceWarning {
    bool Ftr = false; // futures and spreads (OdrWarFtrEnabled01)
    bool Opt = false; // options and foreign futures (OdrWarOptEnabled01)
    // False when the person declines the price.
    std::function<bool(TFtrOpt* product, Currency value, TBS side)> Ask;
};

// What "確定" makes of the price text, once the time-in-force rule ran.
struct TChgPriceAnswer {
    enum TStep { Accept, Refuse, Stay, AskMarket, FirstFiveDays };
    TStep Step = Stay;
    QString Error; // the error box of a refusal
    Currency Price;
    TMktPriceType MktPriceType = mtLimit;
    // The market question: its product, box kind and price text.
    QString MarketName;
    TPriceType MarketType = ptNone;
    QString MarketPrice;
};
TChgPriceAnswer ChgPriceAnswer(const QString& priceText, const TOdr* odr, const TXOdr* xodr,
                               const TChgPriceWarning& warning);

// The product line of the dialog.
QString ChgPriceProductLine(const TOdr* odr, const TXOdr* xodr);

class TdlgConfirmXChgPrice : public T_FrmBase {
    Q_OBJECT
public:
    // mktPrice: the market-price question it opens (not owned).
    explicit TdlgConfirmXChgPrice(TdlgConfirmMktPrice* mktPrice, QWidget* owner = nullptr);

    TXOdr* XOdr() const { return FXOdr; }
    TOdr* Odr() const { return FOdr; }
    // Writing one clears the other.
    void SetXOdr(TXOdr* value);
    void SetOdr(TOdr* value);

    // The first letter of the chosen time in force ("R", "F", "I"), empty
    // without one.
    QString DMA_flag() const;
    QString bs_flag() const { return DMA_flag(); }
    // "L", "M", "R" / "0", "1", "2" for a limit, market and range price.
    QString DMAPriceTypeStr() const;
    QString MktPriceTypeStr() const;

    TStk* aStk = nullptr;
    TFtrOpt* aFtrOpt = nullptr;
    TFtrOpt* aFtropt2 = nullptr;
    Currency Price;
    TOdrLimit OdrLimit = olROD;
    TMktPriceType MktPriceType = mtLimit;
    bool aSpeed = false;
    // The settings' price warning as they are at "確定"; by default dlgConfig's.
    std::function<TChgPriceWarning()> Warning;

    QLabel* lbStkIdName = nullptr;
    QToolButton *btnRef = nullptr, *btnCeil = nullptr, *btnSal = nullptr, *btnFloor = nullptr;
    QLabel *lbSalPrice = nullptr, *lbFloorPrice = nullptr, *lbCeilPrice = nullptr, *lbRefPrice = nullptr;
    QLineEdit* edtPrice = nullptr;
    QLabel* lbEmpty = nullptr;
    QLabel* lbScope = nullptr;
    QLabel* lbCurPrice = nullptr;
    QLabel* lbBS = nullptr;
    QLabel* lb_OdrLimit = nullptr;
    QComboBox* cbxOdrLimit = nullptr;
    QLabel* lbOdrlimit = nullptr;
    QToolButton* btnPriceList = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The characters the price edit takes now.
    const QString& ValidChars() const { return validChars_; }
    void CheckOdrLimit();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillPrices(TQuote* quote);
    void SetValidChars(const QString& chars);
    void PriceChanged(const QString& text);
    void ApplyOkRule();

    TdlgConfirmMktPrice* mktPrice_;
    TXOdr* FXOdr = nullptr;
    TOdr* FOdr = nullptr;
    QString validChars_;
    QString priceText_; // the text the validator's changes start from
    QWidget* limitControls_ = nullptr;
};
