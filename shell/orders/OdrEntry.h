#pragma once
// The main window's order hub, apart from the window. Every new order of
// QEL is created here (GoSendOdr and the four creators) and handed to the
// transport; it is the windows' one subscriber of the order events, which
// go on to the windows once the day's reports are replayed; the report streams journal
// their records here; the send steps and the windows ask here whether an
// account may order; the bulk cancel of derivative orders runs here.
//
// The main window owns the one instance (OdrEntry() while it lives). The
// orders' change events reach it through that pointer, so an order that
// outlives it reaches nothing. Main thread only.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include "gateway/reports/AckMatUtil.h"
#include "common/Currency.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/OdrRequest.h"
#include "model/core/Services.h"
#include "model/trading/OrderEvents.h"

class QComboBox;
class TMainState;
class TOdrsGroup;
class TOType;
class TXAccFtrOpt;
class TXMat;
class TXOdr;
class TFtr;
class TOpt;
class TExFtr;

// "無下單線路，委託未送出", listed for an order kept because no switch routes it.
extern const QString kNoRouteText;

// One entry of an account list: the account's number-and-name text and the account.
struct TAccItem {
    QString Text;
    TAccObj* Acc = nullptr;
    bool operator==(const TAccItem&) const = default;
};
using TAccItems = QList<TAccItem>;

class TOdrEntry : public IReplayState {
public:
    // Registers itself as the program's entry and replay state, and
    // subscribes to the order events.
    explicit TOdrEntry(TMainState& state);
    ~TOdrEntry() override;
    TOdrEntry(const TOdrEntry&) = delete;
    TOdrEntry& operator=(const TOdrEntry&) = delete;

    // ---- New orders -----------------------------------------------------------
    // A domestic future or option is split into orders of the product's split
    // size, the full-size ones first. Derivative orders are created with day
    // trade off (DayTrade is only logged). Returns the last order created,
    // or nullptr (missing quote or account, an account of the other kind, or
    // no sequence number).
    TOdrObj* GoSendOdr(const TOdrRequest& r);
    // The creators: each takes a sequence number (none left: nullptr), files
    // the order in the order store, hooks its change event and hands it to
    // the transport as the switches OffLine, PROXY, PROXYF and EnDMA say.
    // An order no switch routes is kept and listed as not sent.
    TOdr* SendNewOdr(TBS aBS, TAcc* aAcc, const QString& aStkId, TOType* aOType, int aQty, Currency aPrice,
                     const QString& aForcePw, TRound aRound, TOdrLimit aOdrLimit, TMktPriceType aMktPriceType,
                     int aForceLevel, TOdrsGroup* aOdrsGroup, bool Flush);
    // The derivative creators take the product and the account from the
    // request (nullptr when either is missing or of another kind); the touch
    // quantity is the request's quantity when TouchQty is set.
    TXOdr* SendNewFtrOdr(const TOdrRequest& r);
    TXOdr* SendNewOptOdr(const TOdrRequest& r);
    TXOdr* SendNewExFtrOdr(const TOdrRequest& r);
    // The fill hook of the transport: it only logs.
    void NewXMat(TXMat* aXMat, TXAccFtrOpt* aXAccFtrOpt, const QString& refrush);

    // ---- Order events ---------------------------------------------------------
    // One order event to the windows: a change or status write refreshes
    // the order (UpdateOdr, UpdateXOdr); a new fill outside a replay goes to
    // the quick-trade windows; a fill with a tag goes to NewXMat. Filings
    // reach the windows through the status write that follows them.
    void OnOrderEvent(const TOrderEvent& e);
    // The change events; nothing before the day's reports are replayed.
    // b1: tell the quick-trade windows too.
    void UpdateOdr(TOdr* Sender, bool b1);
    void UpdateXOdr(TXOdr* Sender, bool b1);
    // Refresh of every quick-trade window; "InitAfterLogin" refreshes in full.
    void ReloadXOdrs(const QString& s1);
    // One record of a report stream: journalled, and counted in the replay
    // window while the replay runs.
    void AddAckMat(TTradeCategory aTradeCategory, const QString& aAckMatStr);
    // The day's journal of a category for the logged-in user.
    QString GetAckMatFileNameShort(TTradeCategory aTradeCategory) const;

    // ---- Account checks -------------------------------------------------------
    // Orders need the account's certificate and e-key password.
    bool CertRequired() const;
    // A parent account (which may not order) while sub-accounts are on.
    bool ParentAccount(const TXAcc* aXAcc) const;
    // The login has no order right (listed as such).
    bool NoOrderRight() const;
    bool ChkCCD(const TStk* aStk, TRound aRound) const;
    // The account hook before an order refuses the account; no hook refuses.
    bool HookRefuses(const TAccObj* Obj) const;

    // ---- Bulk cancel ----------------------------------------------------------
    // Cancels every cancellable accepted order of every derivatives account
    // (or of one), after the confirmation the settings ask for, and shows
    // how many cancels were queued per account holder.
    void XAllDel();
    void XAllDel(TXAcc* aXAcc);

    // ---- Texts and account lists ----------------------------------------------
    QString StkMsg(const TStk* aStk, bool aColor, bool aCr) const;
    // "<font color=" + colour + ">" + astr + "</font>"; the colour defaults
    // to [Params] msgcolor.
    QString AddColor(const QString& astr, const QString& acolor) const;
    void LoadAccs(TAccItems& aSL01) const;
    void LoadXAccs(TAccItems& aSL01) const;
    // Does not clear.
    void LoadAllAccs(TAccItems& items) const;
    // The accounts as combo-box items (the account as item data), the first selected.
    void SetCbxAccs(QComboBox* aCbxAccs) const;

    bool LoadAckMatOK() const override;

    // The report journal, made at login.
    std::unique_ptr<TAckMatThread> AckMatThread;
    // Login ids without order right; the keys of orders a bulk cancel asked for.
    QStringList NoOrderRightList;
    QStringList CancelKeyList;

private:
    TRegistration replayState_;
    TOrderSubscription orderEvents_;

    struct TCancelRun {
        QStringList Names; // account names in first-seen order
        QList<int> Counts;
        int Total = 0;
    };
    // Steps 4 and 5 of the bulk cancel over sorted candidates.
    void CancelCandidates(const QList<QPair<QString, TXOdr*>>& candidates, TCancelRun& run);
    // Whether an account passes the certificate checks; lists why not.
    bool KeyReady(const TXAcc* xacc) const;
    void KeptWithoutRoute(const QString& what, const QString& seqNo) const;
    void FinishXOdr(TXOdr* odr, const TOdrRequest& r, bool mapOpenCode);
    TXOdr* RouteDomestic(TXOdr* odr, const QString& seqNo, const QString& logName);
    bool AllDelCfm() const;
    int AllDelCfm_A() const;

    TMainState& state_;
};

// The main window's entry; nullptr while there is none.
TOdrEntry* OdrEntry();
