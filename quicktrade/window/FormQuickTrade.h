#pragma once
// The price-ladder window (TfrmQuickTrade): the widgets over the window's
// core, made of parts it holds: the ladder grid (LadderView), the account
// and product bar, the order controls, the layout, the own-order columns,
// the cancel-all retries, the hover frames, the drag and the touch logic.
// The summary grid SG01 sits above the ladder, the centring switch below.
// Main thread.
#include <QWidget>
#include <functional>
#include <memory>
#include "quicktrade/settings/HotKeys.h"
#include "quicktrade/ladder/QuickTradeCore.h"
#include "quicktrade/parts/LadderView.h"
#include "quicktrade/parts/QuickTradeAccountPanel.h"
#include "quicktrade/parts/QuickTradeDrag.h"
#include "quicktrade/parts/QuickTradeLayout.h"
#include "quicktrade/parts/QuickTradeOrderControls.h"
#include "shell/orders/OdrViews.h"

class QLabel;
class QBoxLayout;
class TOType;
class QPushButton;
class QTimer;

class TWenloIni;
class TdlgSelFtrOpt;
struct TQTSetSection;
class TQuickTradeVols;
class TCancelAllRetries;
class THoverFrames;
struct TTouchRules;
struct TTouchWindow;
enum class TGatePurpose : uint8_t;
enum class TOrdSource : int;
struct TOdrRequest;

class TfrmQuickTrade : public QWidget, public IQuickTradeWindow, private IQuickTradeDragHost {
    Q_OBJECT
public:
    // What the rest of the program asks of a window; the window's handlers
    // and commands are private.
    // The caption "閃電下單", always on top, made for the market (QTOdrMkt).
    explicit TfrmQuickTrade(TOdrMkt market, QWidget* parent = nullptr);
    ~TfrmQuickTrade() override;
    // The ladder's state to read; what others change goes through the window.
    const TQuickTradeCore& Core() const { return core_; }
    // The product bound (the core's Quote and FtrOpt writers).
    void WriteQuote(TQuote* aQuote) { core_.WriteQuote(aQuote); }
    void WriteFtrOpt(TFtrOpt* aFtrOpt) { core_.WriteFtrOpt(aFtrOpt); }
    // After the settings changed: the best prices again, the error button
    // by the settings, the profit and loss anew.
    void SettingsChanged();
    // The window's ladder joins the registry's quote fan-out.
    void JoinRegistry(TdlgSelFtrOpt& registry);
    // The "Demo" button shown (a developer's switch of the registry).
    void ShowDemoButton();
    // Whether the one-second timer runs.
    bool SecTimerActive() const;
    // One run of the one-second timer (QuickTradeTimers.cpp).
    void SecTimerTimer();
    // ---- Account and product --------------------------------------------------------
    // The XAcc writer: the account selected and bound.
    void SetXAcc(TXAcc* aXAcc);
    // ---- Binding, product look-up, months, copy and top display --------------------
    // QTOdrMkt's writer: the mode, its account combo and its order groups.
    void WriteQTOdrMkt(TOdrMkt aMarket);
    TOdrMkt ReadQTOdrMkt() const { return core_.QTOdrMkt(); }
    // ---- IQuickTradeWindow ---------------------------------------------------------
    void OdrChange(TOdr* aOdr) override;
    void XOdrChange(TXOdr* aXOdr) override;
    // Attaches the resize handling (the narrowest width, columns fitted on
    // each resize) and applies one resize; false detaches it.
    void SetResizeOpen(bool open) override;
    // n != 0: the product buttons are reloaded too.
    void UpdateButtons(int n) override;
    void AdjStyle() override;
    void AdjMulOrds() override;
    void AdjFormWidth() override { AdjFormWidth(nullptr); }
    void UpdateAccVols(const QString& aident) override;
    void UpdateXAccVols(const QString& aident) override;
    int CancelAllXTouch(TBS aBS, bool chkHandle) override { return core_.CancelAllXTouch(aBS, chkHandle); }
    // ---- Own orders (orders/QuickTradeVols) ---------------------------------------------
    // The own-order columns' redraw period of the settings (0: only on order events).
    void SetOwnOrderPeriod(int ms);
    // ---- The account's figures (TQuickTradeAccountPanel) ----------------------------------
    void UpdateXPL(TXAcc* aXAcc, bool chg) { acct_.UpdateXPL(aXAcc, chg); }
    void UpdateExXPL(TXAcc* aXAcc, bool chg) { acct_.UpdateExXPL(aXAcc, chg); }
    // ---- Window timers (QuickTradeTimers.cpp) -------------------------------------------
    // The status refresh the registry's one-second timer runs.
    void UpdateCanUseTimerTimer();
    // The summary grid's cells as its delegate paints them.
    static Qt::Alignment SG01GetAlignment(int col, int row);
    TCellColors SG01GetCellColor(int col, int row) const;
    // ---- Product buttons (QuickTradeProductButtons.cpp) ----------------------------------
    // B_00..B_19 from the list of the tab: a list file, empty ("選1".."選5")
    // or the account's open positions ("庫", "庫2").
    void LoadQTList(int tabIndex);
    int CurrentTab() const;
    // ---- Window sets (FormQuickTradeSets.cpp) -------------------------------------------
    // This window as section `section` of a set file.
    void WriteSetSection(TWenloIni& ini, const QString& section);
    // The first pass of opening a set: quantities, widths, panels and the
    // strategy's ticks; step(letter) after each part, for the log.
    void ApplySetControls(const TQTSetSection& s, const std::function<void(const char*)>& step);
    // The end of the first pass, once the window is registered.
    void SetRestored();
    // The second pass: the product by the section's market and ids; a
    // product not found leaves the window empty. The caller shows it.
    void BindSetProduct(const TQTSetSection& s);
    // The third pass: account, order settings, strategy and placement.
    void ApplySetAccountAndPlace(const TQTSetSection& s);
    // Closed by the program (a set being opened): the window's own touches
    // are disabled and reported without a question.
    void CloseByProgram();
    // ---- Touch firing, trailing stop and fills (QuickTradeFiring.cpp,
    // QuickTradeFills.cpp) ---------------------------------------------------------------------
    // A new futures or stock fill: the OCO pair, then the special multi-order follow-up.
    bool CheckMat(TXMat* aXMat) override;
    bool CheckMat(TMat* aMat) override;
    // The stop-loss and take-profit touches of a fill of this window's order.
    bool UpdateStopLoss(TXMat* aXMat);
    bool UpdateTakeProfit(TXMat* aXMat);
    // ---- Layout, style, widths and resizing (TQuickTradeLayout) ----------------------------
    // The window's widths again; cFont: the font to take, else the configured one.
    void AdjFormWidth(const QFont* cFont);
    // Its width: the least that shows the window's own texts whole.
    QSize sizeHint() const override;

signals:
    // The window closed: it has left the registry.
    void Closed(TfrmQuickTrade* form);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The widgets are the window's own; tests look at them through this view
    // (tests/support/quicktrade/QuickTradeTestView.h).
    friend class TQuickTradeTestView;
    // The parts act on the window as its own code.
    friend class TQuickTradeAccountPanel;
    friend class TQuickTradeLayout;
    // The window's handlers, commands and steps: called by its own code,
    // its parts and the tests (through the test view), not by the program.
    // "設定": the settings dialog for this window, its account and product
    // (QuickTradeSetup.cpp).
    void selFtrOptClick();
    // Colours, fonts and the rows' heights again from the settings.
    void ApplyStyle();
    // ---- Account and product --------------------------------------------------------
    // The account combo refilled for the market, the first account bound.
    void SetcbxAccs(TOdrMkt aMarket);
    // The Acc writer: the account selected and bound.
    void SetAcc(TAcc* aAcc);
    // The person picked the combo's item: the window's own touches of the
    // account it leaves are disabled once chkTouch agrees; a refusal keeps
    // the old account.
    void cbxAccsChange(int index);
    // Product entry by the look-up edit's text.
    void edtStkIdChange(const QString& text);
    // The guard before touches would be cleared: true to go on.
    bool chkTouch();
    // The margin query ("查"), locked for the ten seconds of tmr_XPL.
    void btnXPLClick();
    // ---- Binding, product look-up, months, copy and top display --------------------
    // rg_OType refilled from the default order types; GetOType reads it for a stock.
    void LoadOdrTypes();
    TOType* GetOType(TQuote* aQuote, TBS aBS) const;
    // A limit order of the window's product and account under its GUID, of
    // the order type the side takes; callers set what else differs.
    TOdrRequest WindowOrder(TBS side, int qty, Currency price, const QString& openCode) const;
    void edtStkIdEnter();
    void edtStkIdMouseUp();
    // A line of the look-up list was chosen: the related nearest future is bound.
    void edtStkIdLookupIndexSelect(int index);
    // cbxMFtr refilled with the product's listed months, the bound one selected.
    void LoadMFtr(TQuote* aQuote);
    // The month of the combo's item in this year, else next year; none unbinds.
    void cbxMFtrChange(int index);
    // A new window with this one's market, product, account and order settings.
    TfrmQuickTrade* btnCopyClick();
    // The registry's btnTopQTTag flipped and saved; every window's button follows.
    void btnTopQTClick();
    void ShowTopQTState();
    static void ShowAllTopQTState();
    void cbxOdrLimitCloseUp() { SetQTYFocus(); }
    // The stock account's holdings query, unless one is running.
    void GetHold();
    // ---- Touch columns ---------------------------------------------------------------
    // Columns 1 and 11 redrawn when the window shows that account and product.
    void UpdateAccTouch(TAcc* aAcc, TStk* aStk);
    void UpdateXAccTouch(TXAcc* aXAcc, TFtrOpt* aFtrOpt);
    // Empties two columns' texts from the first rung row on; their objects too with clearObj.
    static void ClearAllNormal(TCellGrid& grid, int aCol, int bCol, bool clearObj);
    // ---- Order settings ----------------------------------------------------------------
    int GetTouchIndex() const override;
    // ---- Own orders (orders/QuickTradeVols) ---------------------------------------------
    // The error button again by the settings.
    void ShowbtnErr();
    // ---- Cancellation (QuickTradeCancel.cpp), pre-order checks (QuickTradePreOrderChecks.cpp)
    // Cancels the account's own orders of the side at exactly that price.
    void CancelOdrs(TBS aBS, Currency aPrice);
    void CancelXOdrs(TBS aBS, Currency aPrice);
    // Cancels every own order of the side.
    void CancelAllOdrs(TBS aBS);
    // True while something of the side is still pending (a change waiting,
    // or any derivatives order awaiting its reply). aChktime has no effect.
    bool CancelAllXOdrs(TBS aBS, bool aChktime);
    // Before an order leaves: quantity, account checks and the confirmation.
    bool ChkCanOrder(TBS aBS, const QString& aPrice, bool isTouch);
    QString GetAccNoText() const;
    // The cancel buttons' one handler.
    void pl01Click(QPushButton* sender);
    // ---- Order placement (QuickTradeOrders.cpp) -----------------------------------------
    // A click on a ladder row: an order, with the spreading.
    void QTClick(Currency aPrice, bool isTocuh, int aCol, int aRow, TBS aBS, const QString& aOpenCode,
                 TOdrLimit aOdrLmt);
    // aMkt: at the market ("市價"), else within the price range ("市範").
    void SendMktPriceOdr(bool aMkt, TBS aBS);
    void btnMktPriceBuyClick(QPushButton* sender);
    void btnMktPriceSellClick(QPushButton* sender);
    // The price-input buttons: an order at EPrc, or with 觸價買/觸價賣 a touch there.
    void plb43Click(QPushButton* sender);
    // ---- The account's figures (TQuickTradeAccountPanel) ----------------------------------
    void UpdateCanUse() { acct_.UpdateCanUse(); }
    void UpdateXCanUse() { acct_.UpdateXCanUse(); }
    void UpdateDer() { acct_.UpdateDer(); }
    // Accepted orders whose cancel delay has run out become cancellable again.
    void UpDateDelTime();
    // ---- Window timers (QuickTradeTimers.cpp) -------------------------------------------
    void SG01DblClick();
    void PnlXPL01_0_TextClick();
    // ---- Hotkeys and keys (QuickTradeHotkeyCmds.cpp) -------------------------------------
    // One command on this window, logged first.
    void ExecHotKeyFunc(TFuncID aFuncID);
    // A key went down or up in sender (a control, or this window for the
    // key-up every control's key also gives the window); key is the
    // virtual-key number.
    void FormKeyDown(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift);
    void FormKeyUp(QObject* sender, uint16_t key, Qt::KeyboardModifiers shift);
    // The quantity digit of a number key: "0".."9", keypad 97..105 "1".."9", else "0".
    static QString NumKeyToChar(uint16_t key);
    // A limit order Better ticks through the base price; the position of the
    // panel closed ("2") Better ticks through the last price.
    void BetterOdr(TBS aBS);
    void CoverOdr();
    // ---- Quantity box and buttons (QuickTradeQty.cpp) --------------------------------------
    void btnQty1Click(QPushButton* sender);
    // A right press: the menu pmQty under the button, which it remembers.
    void btnQty1MouseDown(QPushButton* sender);
    // A menu item's tag becomes the remembered button's caption; 0 empties it.
    void N101Click(int tag);
    void Others1Click();
    void btnQty6Click();
    void btnQtyCClick();
    void edtQtyClick();
    // sender nullptr: the digit in edtQty's "tag" was typed by a number key.
    void edtQtyChange(QObject* sender);
    // The quantity cut to the derivatives' per-order limit; the message, empty when none.
    QString ChkQtyLimit(QObject* sender);
    // The box's maximum (isLimitQty: MaxQty) applied; never negative.
    void ResetEdtQty();
    // ---- Window buttons (QuickTradeButtons.cpp) --------------------------------------------
    // "組合": the one-key combination request of the derivatives account.
    void B_001Click();
    // "All 全刪" by the configuration's SAllDel.
    void btnAllDelClick();
    // The person picked a strategy of rgLaw.
    void btnTouchClick();
    // The one way the strategy changes: rgLaw takes index and the switch
    // is let through when the window's touches may go (chkTouch); a refused
    // one is undone by timer1. A copy, "同步" and a window set come here too.
    void SetStrategy(int index);
    // A refused strategy switch undone.
    void Timer1Timer();
    // "同步": every other window takes this one's strategy settings.
    void btn_LawSyncClick();
    // clicked: the person flipped it; else only re-applied.
    void btnUpPanelClick(bool clicked);
    void sedtMulPriceLevelsChange();
    void sedtMulPriceLevelsCloseUp() { SetQTYFocus(); }
    void sedtMulQtyCloseUp() { SetQTYFocus(); }
    // ---- Product buttons (QuickTradeProductButtons.cpp) ----------------------------------
    void ts001Change(int tabIndex);
    // A product button: its product bound, switching the window's market when needed.
    void B_01Click(int index);
    // The button of the bound product in red (with ChgQTColor).
    void MarkCurrentInQTList();
    // 商品設定: the product-list editor.
    void B_EditClick();
    // ---- Mouse commands, drag and hover (QuickTradeMouse.cpp, QuickTradeDrag.cpp,
    // QuickTradeHover.cpp) --------------------------------------------------------------------
    // A press on the ladder (sender gridX, or nullptr when called without
    // one) or on a footer label (Ll12, Ll13, Ll15, Ll16); pos in the
    // sender. dbl: the double-click event Qt gives after the second press
    // of a double click, which has already run that press's mouse hotkey.
    void gridXMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos,
                        bool dbl = false);
    static bool gridXCanEditCell(int row, int col);
    void gridXMouseMove(QPoint pos);
    void gridXMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    // The hint of a cell; empty for none.
    QString gridXGridHint(int row, int col) const;
    // How many times a touch would chase its price: "n 次".
    static QString GetldTick(Currency aRange, Currency aDprice, Currency aMaxdPrice, Currency aBetterPrice,
                             const QString& aBs);
    void Ll14MouseEnter();
    void Ll14MouseExit();
    void Ll14Click();
    // ---- Touch firing, trailing stop and fills (QuickTradeFiring.cpp,
    // QuickTradeFills.cpp) ---------------------------------------------------------------------
    // After the ladder half of a refresh: this window's reached touches fire
    // (buy pass, then sell pass), then the trailing stop.
    void TriggerPass();
    // "移停": the window's stop-loss touches follow a favourable last price.
    void StopLossMove();
    bool CheckOCO(TXMat* aXMat);
    bool SendMOSPOrders(TXMat* aXMat);
    // ---- The window's own steps ------------------------------------------------------
    // The window's parts: the account and product bar with the figures
    // strip, the order controls, and the layout (parts/QuickTradeLayout*.cpp;
    // the window's own layout methods are FormQuickTradeLayout.cpp).
    // Held by value: they name widgets until the base widget is gone.
    TQuickTradeAccountPanel acct_;
    TQuickTradeOrderControls ctl_;
    TQuickTradeLayout lay_;
    class THooks;
    void ScrollTo(int row);
    // A new last price: the shown price cells whose colours it changed.
    void RepaintPriceColors();
    void ApplyCentring(bool on);
    void RepaintRow(int row);
    void ShowAccount();
    void FormShow();
    void FormClose();
    // Binds the account of the combo's item; the old account's touches go first.
    void BindAccount(int index);
    // The binding controls joining the bar, and the right panel of the order
    // settings beside the ladder, hidden at creation (QuickTradeBinding.cpp).
    QWidget* BuildOrderControls(QBoxLayout* bar);
    // The look-up list from the futures list's texts, once.
    void FillStkIdLookup();
    // The controls the binding writes, from the core's texts.
    void ShowBinding();
    void SetQTYFocus();
    // Columns 1 and 11 from the product's touches of this window and account.
    void DrawTouchCols(TQuote* aQuote, bool addUp);
    void ShowWaitingOCOLeg();
    // After an account change: the touch column and the holdings query.
    void AccountBound();
    std::unique_ptr<TQuickTradeVols> vols_;


    TQuickTradeCore core_;
    std::unique_ptr<THooks> hooks_;
    TLadderDelegate delegate_;
    TLadderView* gridX_;
    QTableView* sg01_;
    QPushButton* btnQTDemo_ = nullptr;
    QTimer* secTimer_ = nullptr;
    int lineRow_ = 0;
    bool scrolling_ = false;
    bool filling_ = false;
    // Cancellation (QuickTradeCancel.cpp).
    void InitCancelButtons(QBoxLayout* layout);
    // The account gate's cancel checks, its refusal listed.
    bool AccountMayCancel(TAccObj* acc) const override;
    // The account's touches of the side on the product, every window's; both: stock and derivatives forms.
    void CancelAllTouches(TBS aBS, bool both);
    // The cancel-all retries of a derivatives window (orders/CancelAllRetries).
    std::unique_ptr<TCancelAllRetries> retries_;
    // Order placement (QuickTradeOrders.cpp).
    void InitOrderButtons(QBoxLayout* layout);
    Currency RowPriceOf(int row) const override;
    // The price warning of the product's kind: false when declined.
    bool PriceWarningOk(Currency price, TBS aBS);
    TOdrObj* SendClickOdr(TBS aBS, int qty, Currency price, const QString& aOpenCode, TOdrLimit aOdrLmt,
                          TOrdSource source);
    // The own-order cell of the row counts the sent quantity at once (QTUpdate, or held columns).
    void ShowSentQty(int row, TBS aBS, int qty);
    QString ClickLogText(TBS aBS, const QString& qtyText, int row, const QString& aOpenCode) const;
    // Touch entry (QuickTradeTouchEntry.cpp).
    void QTClickTouch(Currency aPrice, int aRow, TBS aBS, const QString& aOpenCode, TOdrLimit aOdrLmt);
    // True when a touch was made or added to.
    bool PriceTouchClick(TBS aBS, Currency price);
    QString TouchProductId() const;
    QString TouchCaption() const;
    void RefreshOwnTouchCols() override;

    // The stock cancels at a price, or of the whole side without one; caller names them in the log.
    void CancelStkOdrs(TBS aBS, const Currency* aPrice, const QString& caller);
    bool KeepInFront();

    // Hotkeys, keys, quantity and window buttons.
    class TKeyRelay;
    // Goes first when the window does: closing the base widget hides the
    // children, whose events would reach a half-destroyed window.
    QObject* keyRelay_ = nullptr;
    void InitQtyControls(QBoxLayout* layout);
    // The commands of every registered window: this one when it is not registered.
    QList<TfrmQuickTrade*> AllWindows();
    // Orders (stock) or derivatives orders of one side, touches of one side.
    void CancelSideOdrs(TBS aBS);
    // The checks of ChkCanOrder without the confirmation; checkQty the quantity too.
    bool ChkCanOrderQuiet(bool checkQty);
    void SetQtyText(const QString& text);
    void GoRow(int row);
    // The touch column again after this window's touches were disabled.
    void ShowOwnTouches();
    void InitSetupButton(QBoxLayout* bar);
    // Product buttons.
    void InitProductButtons();
    bool closingByProgram_ = false;

    // Mouse, drag and hover.
    class TMouseRelay;
    void InitMouse();
    // Footer labels made after the window may come by: their presses are taken at showing too.
    void WatchFooterLabels();
    // Alt drags the working orders or touches of one row to another (QuickTradeDrag).
    std::unique_ptr<TQuickTradeDrag> drag_;
    // The touches of the row disabled with their partners, every window told.
    void DisableRowTouches(TBS aBS, Currency aPrice);
    void ScrollAllInView();
    void EnMQTFocus();
    // The frames following the mouse (HoverFrames).
    std::unique_ptr<THoverFrames> hover_;
    QObject* mouseRelay_ = nullptr;
    // The touch logic's objects, made on first use (QuickTradeFiring.cpp).
    struct TTouchParts;
    struct TTouchPartsDeleter {
        void operator()(TTouchParts* p) const;
    };
    std::unique_ptr<TTouchParts, TTouchPartsDeleter> touch_;
    TTouchParts& Touch();
    // What the order settings say about touches, and whose the touches are:
    // read once per call into the touch logic.
    TTouchRules TouchRules() const;
    TTouchWindow TouchWindow() const;
    // Every registered window's touch columns (this one too), each on its own.
    void RefreshAllTouchCols();
    // The account checks of the purpose, its refusal listed; true to go on.
    bool PassAccountGate(TAccObj* acc, TGatePurpose purpose) const;
};
