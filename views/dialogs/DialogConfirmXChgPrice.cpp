/*
 * Takes a new price for one order, either a securities order (SetOdr) or a derivatives order
 * (SetXOdr), never both. Typing passes the character validator, then PriceChanged updates the
 * allowed characters and the confirm button. On confirm, ChgPriceAnswer decides without touching
 * the dialog whether to accept, refuse or ask about a market price, and btnOkClick carries that
 * out. An empty price means market and "+" means range market. The order must be set before the
 * dialog is shown, and the result fields are meant to be read after it is accepted.
 */
#include "views/dialogs/DialogConfirmXChgPrice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XOdrDefs.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/settings/DialogConfig.h"
#include "views/dialogs/DialogConfirmMktPrice.h"

// The set a newly given order starts with; PriceChanged replaces it as the text changes.
const QString kChgPriceChars = QStringLiteral(".1234567890+");
// The starting set for spreads and two-leg options, whose price may be negative: a minus is
// allowed and "+" is not.
const QString kChgPriceSpreadChars = QStringLiteral(".1234567890-");

namespace {

const QString kPlus = QStringLiteral("+");
const QString kOutOfLimits = QStringLiteral("輸入價位超過漲跌幅!!");
const QString kOffStep = QStringLiteral("輸入價格非正確檔位!!");
const QString kFirstFiveDays = QStringLiteral("首五日掛牌股票不得以市價委託!");
const QStringList kOdrLimits = {QStringLiteral("ROD"), QStringLiteral("FOK"), QStringLiteral("IOC")};

// The price text as a number × 10000, rounded; false when it reads as none.
bool ReadPrice(const QString& text, Currency& value)
{
    bool ok = false;
    // A lone "." or "-" is no number and fails here. "12.5" succeeds and is held as 125000.
    const double d = text.toDouble(&ok);
    if (!ok) return false;
    value = Currency::fromDouble(d);
    return true;
}

bool IsTwoLegOption(const TXOdr* xodr) { return xodr && xodr->XOdrType() == xotO2; }

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
QColor FromTColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

void Paint(QLabel* label, const TPriceColorPair& colours)
{
    // Without this the label would ignore the background colour set below.
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, FromTColor(colours.Fore));
    pal.setColor(QPalette::Window, FromTColor(colours.Back));
    label->setPalette(pal);
}

void PaintSide(QLabel* label, TBS bs)
{
    label->setText(DispStr(bs == bsSell ? QStringLiteral("賣出") : QStringLiteral("買進")));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, bs == bsSell ? QColor(Qt::blue) : QColor(Qt::red));
    label->setPalette(pal);
}

// Takes what is typed or pasted when ChgPriceTakes allows it: the set
// decides each new character, not the text already there.
class TCharsValidator : public QValidator {
public:
    TCharsValidator(const QString& before, const QString& chars, QObject* parent)
        : QValidator(parent), before_(before), chars_(chars)
    {
    }
    State validate(QString& input, int&) const override
    {
        // Never answers Intermediate: an edit is either taken whole or undone by the line edit, so
        // half-typed prices such as "-" have to count as acceptable here. ChgPriceOkEnabled
        // rejects them later.
        return ChgPriceTakes(before_, input, chars_) ? Acceptable : Invalid;
    }

private:
    // References, not copies: each check sees the text and the set the dialog holds at that
    // moment. Both strings have to outlive any editing of the field.
    const QString& before_;
    const QString& chars_;
};

// The limit and step checks of a derivatives price.
TChgPriceAnswer DerivativeLimit(Currency value, const TXOdr& xodr, const TChgPriceWarning& warning)
{
    TChgPriceAnswer a;
    TFtrOpt* product = xodr.FtrOpt();
    // A TExFtr is grouped with the options, so warning.Opt and not warning.Ftr decides whether its
    // price is asked about.
    const bool option = dynamic_cast<TOpt*>(product) || dynamic_cast<TExFtr*>(product);
    const bool future = dynamic_cast<TFtr*>(product);
    // The question is put only when the order as it stands is a limit order; the type being
    // changed to plays no part. A "no" returns the answer as constructed, without a price.
    if (((future && warning.Ftr) || (option && warning.Opt)) && xodr.MktPriceType() == mtLimit && warning.Ask
        && !warning.Ask(product, value, xodr.BS()))
        return a;
    a.Price = value;
    a.Step = TChgPriceAnswer::Accept;
    // Accepted unchecked: there is no product to compare with, or the price belongs to two legs
    // and one product's limits and steps do not apply.
    if (IsTwoLegOption(&xodr) || !product || xodr.Opt2()) return a;
    // Both limits are themselves allowed: with floor 95 and ceiling 105, 95 and 105 go on to the
    // step check and 94 is refused. Testing limits first gives an outside price this message and
    // not the step one.
    if (value < product->FloorPrice() || value > product->CeilPrice()) {
        a.Step = TChgPriceAnswer::Refuse;
        a.Error = kOutOfLimits;
    } else {
        // Called before the list is searched. A price within the limits but absent from the list,
        // such as 100.5 between steps 100 and 101, is refused.
        product->CheckPriceL();
        if (product->PriceList.IndexOf(value) < 0) {
            a.Step = TChgPriceAnswer::Refuse;
            a.Error = kOffStep;
        }
    }
    return a;
}

TChgPriceAnswer StockMarket(const TOdr& odr)
{
    TChgPriceAnswer a;
    const TStk* stk = odr.Stk();
    if (!stk) return a;
    // Checked before any price is chosen, so such a stock never reaches the market question.
    if (stk->IsFirst5Days()) {
        a.Step = TChgPriceAnswer::FirstFiveDays;
        a.Error = kFirstFiveDays;
        return a;
    }
    a.Step = TChgPriceAnswer::AskMarket;
    // The securities answer carries the order's own price type; the derivatives one below always
    // sets mtMktPrice.
    a.MktPriceType = odr.MktPriceType();
    a.MarketName = stk->Id6Name;
    // An order without a type counts as 0 and so falls to the floor price when selling.
    const int type = odr.OType() ? odr.OType()->No() : 0;
    // Market is expressed as the furthest price allowed. With reference 100, floor 90 and ceiling
    // 110, a buy gets 110, a sell of type 2, 4 or 9 without MarkM gets 100, and other sells get
    // 90.
    if (odr.BS() == bsBuy) {
        a.MarketType = ptCeil;
        a.Price = stk->CeilPrice();
    } else if ((type == 2 || type == 4 || type == 9) && !stk->MarkM) {
        // These sells may not go below the reference price.
        a.MarketType = ptEven;
        a.Price = stk->RefPrice();
    } else {
        a.MarketType = ptFloor;
        a.Price = stk->FloorPrice();
    }
    a.MarketPrice = a.Price.toString();
    return a;
}

TChgPriceAnswer DerivativeMarket(const TXOdr& xodr)
{
    TChgPriceAnswer a;
    // Set before the product is looked at: without one the question is still asked, under the
    // order's Id and with no price filled in.
    a.Step = TChgPriceAnswer::AskMarket;
    a.MktPriceType = mtMktPrice;
    const TFtrOpt* product = xodr.FtrOpt();
    a.MarketName = product && product->Contract() ? product->Contract()->Name : xodr.Id();
    if (!product) return a;
    a.MarketType = xodr.BS() == bsSell ? ptFloor : ptCeil;
    a.Price = xodr.BS() == bsSell ? product->FloorPrice() : product->CeilPrice();
    a.MarketPrice = a.Price.toString();
    return a;
}

} // namespace

QString CheckOdrLimitText(const QString& chosen, const QString& priceText)
{
    // Both market forms rule out ROD: "ROD" with "" or "+" becomes "IOC", while "ROD" with "100"
    // stays. FOK and IOC are returned unchanged.
    if (chosen == u"ROD" && (priceText.isEmpty() || priceText == kPlus)) return QStringLiteral("IOC");
    return chosen;
}

QString ChgPriceValidChars(const QString& priceText)
{
    // The point and the minus may each occur once: "12.5" still allows "-" but no second ".". "+"
    // stays allowed at any time because PriceChanged reduces the text to it. The place of the
    // minus is not checked, so "1-" can be typed but does not read as a price.
    QString chars = priceText.contains(u'.') ? QStringLiteral("1234567890+") : QStringLiteral("1234567890.+");
    if (!priceText.contains(u'-')) chars += u'-';
    return chars;
}

bool ChgPriceTakes(const QString& before, const QString& after, const QString& chars)
{
    // Finds the inserted part as what lies between the common beginning and the common end. From
    // "12" to "12.5" the head is 2, the tail 0 and the added text ".5".
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before.at(head) == after.at(head)) ++head;
    // Stops short of the head so that repeated characters are not counted twice: "11" to "111" has
    // head 2, tail 0 and one added "1". A pure deletion adds nothing and is always taken.
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head
           && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    const QString added = after.mid(head, after.size() - head - tail);
    // As typed one key at a time: each key against the set the text so far leaves.
    QString text = before.left(head) + before.right(tail);
    // Only the first added character is held to the given set. Pasting "3.4" over "12.5" works
    // because the point is judged against "3", while pasting ".5." fails at its second point.
    QString allowed = chars;
    for (qsizetype i = 0; i < added.size(); ++i) {
        if (!allowed.contains(added.at(i))) return false;
        text.insert(head + i, added.at(i));
        allowed = ChgPriceValidChars(text);
    }
    return true;
}

bool ChgPriceOkEnabled(const TOdr* odr, const TXOdr* xodr, bool limitChosen, const QString& priceText)
{
    // A derivatives order also needs a chosen limit condition; a securities order has none and
    // only has to exist.
    bool enabled = xodr ? limitChosen : odr != nullptr;
    // Empty and "+" are the market forms, which a two-leg option cannot use.
    if (priceText.isEmpty() || priceText == kPlus) return IsTwoLegOption(xodr) ? false : enabled;
    Currency value;
    if (!ReadPrice(priceText, value)) return false;
    // Zero and negative prices are left to spreads and two-leg options: "-5" keeps the button on
    // for xotF2 and turns it off for xotF. Securities prices are not tested here, as
    // ChgPriceAnswer compares them with the floor.
    if (xodr && xodr->XOdrType() != xotF2 && !IsTwoLegOption(xodr) && value <= Currency()) enabled = false;
    return enabled;
}

TChgPriceAnswer ChgPriceAnswer(const QString& priceText, const TOdr* odr, const TXOdr* xodr,
                               const TChgPriceWarning& warning)
{
    TChgPriceAnswer a;
    // Needs no number, so it is accepted before any limit or step check, and Price is left as
    // constructed.
    if (priceText == kPlus) {
        a.Step = TChgPriceAnswer::Accept;
        a.MktPriceType = mtScope;
        return a;
    }
    if (priceText.isEmpty()) {
        // The derivatives order is looked at first, here and for a typed price.
        if (xodr) return DerivativeMarket(*xodr);
        if (odr) return StockMarket(*odr);
        return a;
    }
    Currency value;
    // Unreadable text returns the answer as constructed, without an error message.
    if (!ReadPrice(priceText, value)) return a;
    if (xodr) {
        a = DerivativeLimit(value, *xodr, warning);
    } else if (odr && odr->Stk()) {
        // Securities prices get no step check.
        const TStk* stk = odr->Stk();
        a.Price = value;
        // The floor and the ceiling themselves are accepted.
        a.Step =
            value < stk->FloorPrice() || value > stk->CeilPrice() ? TChgPriceAnswer::Refuse : TChgPriceAnswer::Accept;
        if (a.Step == TChgPriceAnswer::Refuse) a.Error = kOutOfLimits;
    }
    // Set for refusals too; btnOkClick takes the type over only when it accepts or asks.
    a.MktPriceType = mtLimit;
    return a;
}

// A securities order wins if both are given, and with neither the line is empty. A spread shows
// both legs' MY joined by "/", or just the order's Id when a leg is missing. xotF adds the YYYYMM,
// and xotO adds YYYYMM, CP_Str and SPriceStr, each after a "-".
QString ChgPriceProductLine(const TOdr* odr, const TXOdr* xodr)
{
    if (odr) return odr->Stk() ? odr->Stk()->IdName : QString();
    if (!xodr) return {};
    if (const TExFtr* ex = xodr->ExFtr()) return ex->IdYYYYMM + ex->Name();
    QString line = xodr->Id();
    if (xodr->XOdrType() == xotF2)
        if (const TFtr* spread = xodr->Ftr(); spread && spread->FtrA && spread->FtrB)
            line = spread->Id + spread->FtrA->MY() + u'/' + spread->FtrB->MY();
    if (xodr->XOdrType() == xotF || xodr->XOdrType() == xotO) line += u'-' + xodr->YYYYMM();
    if (xodr->XOdrType() == xotO) line += u'-' + xodr->CP_Str() + u'-' + xodr->SPriceStr();
    return line;
}

TdlgConfirmXChgPrice::TdlgConfirmXChgPrice(TdlgConfirmMktPrice* mktPrice, QWidget* owner)
    : T_FrmBase(owner),
      mktPrice_(mktPrice),
      validChars_(kChgPriceChars)
{
    setObjectName(QStringLiteral("dlgConfirmXChgPrice"));
    setWindowTitle(QStringLiteral("委託改價確認"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    resize(359, 203);
    // A function and not stored values, so the settings are read at each confirm. With no settings
    // dialog the default warning is returned.
    Warning = [this] {
        TChgPriceWarning w;
        if (!dlgConfig()) return w;
        w.Ftr = dlgConfig()->OdrWarFtrEnabled01();
        w.Opt = dlgConfig()->OdrWarOptEnabled01();
        w.Ask = [this](TFtrOpt* product, Currency value, TBS side) {
            QString msg;
            // True lets the price through, also when the settings dialog has gone by then. The
            // side is passed as 0 for buy and 1 for sell, and the text placed in msg is not used.
            return !dlgConfig() || dlgConfig()->IsOdrFtrWarTick(this, product, msg, value, side == bsBuy ? 0 : 1);
        };
        return w;
    };

    lbStkIdName = new QLabel(this);
    auto button = [this](const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };
    btnRef = button(QStringLiteral("平盤"), QStringLiteral("平盤價"));
    btnCeil = button(QStringLiteral("漲停"), QStringLiteral("漲停價"));
    btnSal = button(QStringLiteral("現價"), QStringLiteral("現價"));
    btnFloor = button(QStringLiteral("跌停"), QStringLiteral("跌停價"));
    lbRefPrice = new QLabel(this);
    lbCeilPrice = new QLabel(this);
    lbSalPrice = new QLabel(this);
    lbFloorPrice = new QLabel(this);
    auto* plPrices = new QGridLayout;
    const std::pair<QToolButton*, QLabel*> prices[] = {
        {btnRef, lbRefPrice}, {btnCeil, lbCeilPrice}, {btnSal, lbSalPrice}, {btnFloor, lbFloorPrice}};
    int column = 0;
    for (const auto& [b, l] : prices) {
        plPrices->addWidget(b, 0, column);
        plPrices->addWidget(l, 1, column++);
        // Copies the label's text at the time of the click. A blank label therefore empties the
        // field, which means market price.
        connect(b, &QToolButton::clicked, this, [this, l = l] { edtPrice->setText(l->text()); });
    }

    edtPrice = new QLineEdit(this);
    edtPrice->setToolTip(QStringLiteral("委託價格 (空白表示市價)|委託價格 (空白表示市價)"));
    // Sign and point count too: "-1234.5" is already the full seven.
    edtPrice->setMaxLength(7);
    edtPrice->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Hands over the two members themselves, so PriceChanged and SetValidChars steer the validator
    // by assigning to them.
    edtPrice->setValidator(new TCharsValidator(priceText_, validChars_, edtPrice));
    lbEmpty = new QLabel(QStringLiteral("(空白為市價)"), this);
    lbScope = new QLabel(QStringLiteral("('+'為一定範圍市價)"), this);
    lbCurPrice = new QLabel(this);
    lbBS = new QLabel(this);
    limitControls_ = new QWidget(this);
    auto* limits = new QHBoxLayout(limitControls_);
    limits->setContentsMargins(0, 0, 0, 0);
    lb_OdrLimit = new QLabel(QStringLiteral("委託條件"), limitControls_);
    cbxOdrLimit = new QComboBox(limitControls_);
    cbxOdrLimit->addItems(kOdrLimits);
    cbxOdrLimit->setToolTip(QStringLiteral("0 現股 3 融資 4 融券 9 當沖"));
    lbOdrlimit = new QLabel(limitControls_);
    for (QWidget* w : std::initializer_list<QWidget*>{lb_OdrLimit, cbxOdrLimit, lbOdrlimit}) limits->addWidget(w);
    btnPriceList = button(QStringLiteral("..."), QStringLiteral("列出委託商品的價位"));
    btnOk = new QPushButton(QStringLiteral("確定"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);

    connect(edtPrice, &QLineEdit::textChanged, this, &TdlgConfirmXChgPrice::PriceChanged);
    connect(cbxOdrLimit, &QComboBox::currentIndexChanged, this, [this] { ApplyOkRule(); });
    connect(btnOk, &QPushButton::clicked, this, &TdlgConfirmXChgPrice::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the point under the price edit is worked out: no list is shown.
    connect(btnPriceList, &QToolButton::clicked, this,
            [this] { (void)edtPrice->mapToGlobal(QPoint(0, edtPrice->height())); });
    // The filter gives Enter and Down their own meaning in these two fields, ahead of the default
    // button.
    edtPrice->installEventFilter(this);
    cbxOdrLimit->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbStkIdName);
    layout->addLayout(plPrices);
    auto* entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("請輸入新委託價"), this));
    entry->addWidget(edtPrice);
    entry->addWidget(btnPriceList);
    entry->addWidget(lbEmpty);
    entry->addWidget(lbScope);
    layout->addLayout(entry);
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel(QStringLiteral("原委託價"), this));
    current->addWidget(lbCurPrice);
    current->addWidget(lbBS);
    current->addWidget(limitControls_);
    layout->addLayout(current);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    FormCreate();
}

void TdlgConfirmXChgPrice::SetValidChars(const QString& chars) { validChars_ = chars; }

void TdlgConfirmXChgPrice::SetOdr(TOdr* value)
{
    // Setting one kind of order clears everything kept for the other; the OK rule, the answer and
    // showEvent tell the kinds apart by which pointer is set. A null value leaves the dialog
    // blank.
    FOdr = value;
    FXOdr = nullptr;
    aFtrOpt = nullptr;
    aFtropt2 = nullptr;
    lbEmpty->show();
    lbScope->show();
    SetValidChars(kChgPriceChars);
    aStk = value ? value->Stk() : nullptr;
    lbStkIdName->setText(DispStr(ChgPriceProductLine(value, nullptr)));
    lbCurPrice->setText(value ? value->Price().toString() : QString());
    limitControls_->hide();
    FillPrices(aStk);
}

void TdlgConfirmXChgPrice::SetXOdr(TXOdr* value)
{
    FXOdr = value;
    FOdr = nullptr;
    aStk = nullptr;
    aFtrOpt = nullptr;
    aFtropt2 = nullptr;
    lbEmpty->show();
    lbScope->show();
    SetValidChars(kChgPriceChars);
    if (value) {
        aFtrOpt = value->FtrOpt();
        if (value->XOdrType() == xotF2) SetValidChars(kChgPriceSpreadChars);
        if (IsTwoLegOption(value)) {
            aFtropt2 = value->Opt2();
            SetValidChars(kChgPriceSpreadChars);
            // The hints for blank and "+" go away because neither market form is allowed for two
            // legs. Both setters show them again first, since the dialog is reused.
            lbEmpty->hide();
            lbScope->hide();
        }
    }
    lbStkIdName->setText(DispStr(ChgPriceProductLine(nullptr, value)));
    lbCurPrice->setText(value ? value->Price().toString() : QString());
    limitControls_->show();
    lbOdrlimit->setText(value ? value->OdrLimit_Str() : QString());
    {
        // Loading the order's own limit is not a user's choice, so the OK rule must not run on it.
        // A limit that is not in the list gives index -1, nothing chosen.
        const QSignalBlocker quiet(cbxOdrLimit);
        cbxOdrLimit->setCurrentIndex(value ? cbxOdrLimit->findText(value->OdrLimit_Str()) : -1);
    }
    // No single quote describes two legs, so the four reference prices stay blank.
    FillPrices(IsTwoLegOption(value) ? nullptr : aFtrOpt);
}

void TdlgConfirmXChgPrice::FillPrices(TQuote* quote)
{
    // Cleared before the null check, so no earlier order's prices remain.
    for (QLabel* l : {lbSalPrice, lbFloorPrice, lbCeilPrice, lbRefPrice}) l->clear();
    const TPriceColors& colours = PriceColors();
    Paint(lbRefPrice, colours.Ref);
    Paint(lbCeilPrice, colours.Ceil);
    Paint(lbFloorPrice, colours.Floor);
    if (!quote) return;
    lbRefPrice->setText(quote->RefPriceStr());
    lbCeilPrice->setText(quote->CeilPriceStr());
    lbFloorPrice->setText(quote->FloorPriceStr());
    lbSalPrice->setText(quote->SalPriceStr());
    TPriceColorPair last;
    // The last price has no fixed colour: the quote works out the pair from the price itself.
    quote->GetPriceColor(quote->SalPrice(), last.Fore, last.Back, false);
    Paint(lbSalPrice, last);
}

void TdlgConfirmXChgPrice::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    Price = Currency();
    // Emits textChanged only if text was left from the previous run, so PriceChanged cannot be
    // relied on to set the button; the derivatives branch below does it directly.
    edtPrice->clear();
    edtPrice->setFocus();
    if (FXOdr) {
        OdrLimit = FXOdr->OdrLimit();
        PaintSide(lbBS, FXOdr->BS());
        // The empty field means market price, which is ready to confirm except for a two-leg
        // option.
        btnOk->setEnabled(!IsTwoLegOption(FXOdr));
    } else if (FOdr) {
        PaintSide(lbBS, FOdr->BS());
    }
}

void TdlgConfirmXChgPrice::PriceChanged(const QString& text)
{
    // Stored after the validator has run, so the next edit is compared with this text.
    priceText_ = text;
    if (text.contains(kPlus) && text != kPlus) {
        // Re-enters with the text cut to "+".
        edtPrice->setText(kPlus);
        // The nested call has already handled "+". Going on with the old text, such as "12+",
        // would replace its character set with the wrong one.
        return;
    }
    // Only "+" corrects the limit at once. An empty field waits for Enter, the move to the limit
    // box or confirm, so clearing the price to retype it leaves ROD alone.
    if (text == kPlus) CheckOdrLimit();
    SetValidChars(ChgPriceValidChars(text));
    ApplyOkRule();
}

void TdlgConfirmXChgPrice::ApplyOkRule()
{
    btnOk->setEnabled(ChgPriceOkEnabled(FOdr, FXOdr, cbxOdrLimit->currentIndex() >= 0, edtPrice->text()));
}

void TdlgConfirmXChgPrice::CheckOdrLimit()
{
    const QString chosen = cbxOdrLimit->currentText();
    const QString now = CheckOdrLimitText(chosen, edtPrice->text());
    // A changed index signals ApplyOkRule; an unchanged text causes no signal.
    if (now != chosen) cbxOdrLimit->setCurrentIndex(cbxOdrLimit->findText(now));
}

QString TdlgConfirmXChgPrice::DMA_flag() const
{
    return cbxOdrLimit->currentIndex() >= 0 ? cbxOdrLimit->currentText().left(1) : QString();
}

QString TdlgConfirmXChgPrice::DMAPriceTypeStr() const
{
    switch (MktPriceType) {
    case mtLimit: return QStringLiteral("L");
    case mtMktPrice: return QStringLiteral("M");
    // This "R" is the range market type, not the "R" that DMA_flag gives for ROD.
    case mtScope: return QStringLiteral("R");
    default: return {};
    }
}

QString TdlgConfirmXChgPrice::MktPriceTypeStr() const
{
    // The same three types as digits; any other type gives an empty string here as well.
    switch (MktPriceType) {
    case mtLimit: return QStringLiteral("0");
    case mtMktPrice: return QStringLiteral("1");
    case mtScope: return QStringLiteral("2");
    default: return {};
    }
}

void TdlgConfirmXChgPrice::btnOkClick()
{
    // Has to come before the limit is read: an empty price with ROD is sent as IOC.
    CheckOdrLimit();
    const QString limit = cbxOdrLimit->currentText();
    // With no match, OdrLimit keeps the value it had, which showEvent took from a derivatives
    // order.
    if (limit == u"ROD") OdrLimit = olROD;
    else if (limit == u"IOC") OdrLimit = olIOC;
    else if (limit == u"FOK") OdrLimit = olFOK;

    const TChgPriceAnswer a = ChgPriceAnswer(edtPrice->text(), FOdr, FXOdr, Warning ? Warning() : TChgPriceWarning());
    switch (a.Step) {
    case TChgPriceAnswer::Stay: return;
    case TChgPriceAnswer::Refuse:
    case TChgPriceAnswer::FirstFiveDays:
        // The dialog stays open with the typed text, ready for correction.
        Prompts().ShowMessage(a.Error);
        edtPrice->setFocus();
        return;
    case TChgPriceAnswer::Accept:
        MktPriceType = a.MktPriceType;
        Price = a.Price;
        accept();
        return;
    case TChgPriceAnswer::AskMarket: break;
    }
    // Set before the question, so they hold the market values even if it is declined. The dialog
    // then stays open and a later confirm that accepts or asks overwrites them.
    MktPriceType = a.MktPriceType;
    Price = a.Price;
    // Without the question dialog a market price cannot be confirmed, and this one stays open.
    if (!mktPrice_) return;
    mktPrice_->lbStkName->setText(DispStr(a.MarketName));
    mktPrice_->SetPriceType(a.MarketType);
    mktPrice_->stPrice->setText(a.MarketPrice);
    if (mktPrice_->exec() != TdlgConfirmMktPrice::Yes) {
        edtPrice->setFocus();
        return;
    }
    if (FOdr) QelLog(QStringLiteral("dlgConfirmMktPrice.Newprice=") + edtPrice->text());
    accept();
}

bool TdlgConfirmXChgPrice::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == edtPrice && enter) {
            CheckOdrLimit();
            // Enter moves on from the price to the limit box, and a second Enter there confirms.
            // Returning true keeps the first one from pressing the default button.
            cbxOdrLimit->setFocus();
            return true;
        }
        if (watched == edtPrice && key == Qt::Key_Down) {
            btnPriceList->click();
            return true;
        }
        if (watched == cbxOdrLimit && enter) {
            // With the button disabled, Enter leads back to the price.
            if (btnOk->isEnabled()) btnOk->click();
            else edtPrice->setFocus();
            return true;
        }
    }
    // Covers arriving by mouse or Tab, where the Enter branch did not run. The event is passed on,
    // as the box still needs its focus.
    if (event->type() == QEvent::FocusIn && watched == cbxOdrLimit) CheckOdrLimit();
    return T_FrmBase::eventFilter(watched, event);
}
