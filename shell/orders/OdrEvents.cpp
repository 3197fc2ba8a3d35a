// Order events, the report hand-over, account checks, the bulk cancel, the
// stock status text and the account lists.
#include "shell/orders/OdrEntry.h"

#include <QComboBox>
#include <exception>
#include <map>
#include "model/trading/AccDefs.h"
#include "model/trading/AccountGate.h"
#include "common/Clock.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/login/FormAckMatInit.h"
#include "model/market/FtrDefs.h"
#include "model/trading/HoldDefs.h"
#include "shell/mainwindow/MainState.h"
#include "shell/orders/OdrTransport.h"
#include "shell/orders/OdrViews.h"
#include "model/core/ProgramState.h"
#include "shell/mainwindow/Prompts.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "model/market/StkDefs.h"
#include "common/WenloIni.h"
#include "model/trading/XOdrBooks.h"
#include "model/wire/XOdrReq.h"

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kConfirmTitle = QStringLiteral("確認");

// Runs one window's step; a window that fails does not stop the others.
template <typename Fn>
void EachQuickTradeWindow(const char* what, Fn&& fn)
{
    // Without a registry there are no windows to serve, and the step is skipped silently.
    IQuickTradeRegistry* registry = OdrViews().QuickTrade;
    if (!registry) return;
    for (IQuickTradeWindow* w : registry->QuickTradeForms()) {
        if (!w) continue;
        try {
            fn(w);
        } catch (const std::exception& e) {
            QelLog(QString::fromLatin1(what) + QStringLiteral(" quick-trade window: ") + QString::fromUtf8(e.what()));
        }
    }
}

// Candidate order of the bulk cancel: the list sorts its keys without
// regard to letter case and keeps the first order under a key.
struct CaseBlindLess {
    bool operator()(const QString& a, const QString& b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};
using TCandidates = std::map<QString, TXOdr*, CaseBlindLess>;

void AddCandidates(const TXAcc* xacc, TCandidates& candidates)
{
    if (!xacc || !xacc->OkXOdrs) return;
    for (qsizetype i = 0; i < xacc->OkXOdrs->Count(); ++i) {
        TXOdr* odr = xacc->OkXOdrs->GetXOdr(i);
        // The key is the sequence number followed by the acknowledgement number. emplace does not
        // overwrite, so of two orders whose keys differ only in letter case, the one met first
        // stays.
        if (odr) candidates.emplace(odr->OdrSeqNo() + odr->AckNo(), odr);
    }
}

// Keeps the sorted order of the map in a list that CancelCandidates can walk by index from the
// end.
QList<QPair<QString, TXOdr*>> ToList(const TCandidates& candidates)
{
    QList<QPair<QString, TXOdr*>> list;
    list.reserve(qsizetype(candidates.size()));
    for (const auto& [key, odr] : candidates) list.append({key, odr});
    return list;
}

bool IsForeign(const TXOdr* odr) { return odr->XOdrType() == xotExF || odr->XOdrType() == xotExO; }

} // namespace

// ---- Order events -----------------------------------------------------------------

void TOdrEntry::OnOrderEvent(const TOrderEvent& e)
{
    switch (e.Kind) {
    case TOrderEventKind::StatusChanged:
    case TOrderEventKind::Changed:
        // An event may carry a stock order, a derivative order or both; each goes its own way.
        if (e.Odr) UpdateOdr(e.Odr, true);
        if (e.XOdr) UpdateXOdr(e.XOdr, true);
        break;
    case TOrderEventKind::Filled:
        if (e.StkMat && e.NewFill && !e.FromReplay) {
            // A stock fill: the OCO pair and the spreading only (stop-loss and
            // take-profit follow derivatives fills).
            bool taken = false;
            // Once a window has taken the fill, the short circuit skips the call on the rest. A
            // window that throws leaves taken as it was, so the next one is still asked.
            EachQuickTradeWindow("CheckMat", [&](IQuickTradeWindow* w) { taken = taken || w->CheckMat(e.StkMat); });
        }
        // What follows is for derivative fills only; a stock fill alone ends here.
        if (!e.Mat) break;
        if (e.NewFill && !e.FromReplay) {
            // The first window that takes the fill for its own working orders ends the offer.
            bool taken = false;
            EachQuickTradeWindow("CheckMat", [&](IQuickTradeWindow* w) { taken = taken || w->CheckMat(e.Mat); });
            // Stop-loss and take-profit get the fill whether or not a window took it above.
            if (IQuickTradeRegistry* reg = OdrViews().QuickTrade) {
                reg->UpDateStopLoss(e.Mat);
                reg->UpDateTakeProfit(e.Mat);
            }
        }
        // This stands outside the new-fill test, so replayed and repeated fills with a refresh
        // text are passed on as well.
        if (!e.Refresh.isEmpty()) NewXMat(e.Mat, e.Pos, e.Refresh);
        break;
    case TOrderEventKind::Filed:
    case TOrderEventKind::Failed: break;
    }
}

void TOdrEntry::UpdateOdr(TOdr* Sender, bool b1)
{
    // Until the day's reports are replayed nothing is refreshed, which spares the windows a call
    // for each replayed record.
    if (!Sender || !LoadAckMatOK()) return;
    QelLog(QStringLiteral("UpdateOdr.1 : ") + Sender->AckNo() + u',' + QString::number(Sender->QtyLeft()) + u','
           + QString::number(Sender->QtyDealed()) + u',' + QString::number(Sender->QtyCanceled()));
    if (IXOdrsView* list = OdrViews().XOdrs) list->UpdateOdr(Sender);
    if (b1) EachQuickTradeWindow("UpdateOdr", [Sender](IQuickTradeWindow* w) { w->OdrChange(Sender); });
    TAcc* acc = Sender->Acc();
    // The account's holding of the same stock is refreshed along with the order. Without an
    // account, a holdings list or a row for that stock, only the log line below is written.
    TAccStk* accStk = acc && acc->AccStks ? acc->AccStks->FindStk(Sender->StkId()) : nullptr;
    if (accStk) {
        accStk->Dirty = true;
        accStk->Update();
    } else {
        QelLog(QStringLiteral("UpdateOdr not Assigned(aAccStk)"));
    }
    QelLog(QStringLiteral("UpdateOdr.2 : ") + Sender->AckNo());
}

void TOdrEntry::UpdateXOdr(TXOdr* Sender, bool b1)
{
    if (!Sender || !LoadAckMatOK()) return;
    QelLog(QStringLiteral("UpdateXOdr.1 : ") + Sender->AckNo() + u',' + QString::number(Sender->QtyXLeft()) + u','
           + QString::number(Sender->QtyDealed()) + u',' + QString::number(Sender->QtyCanceled()));
    if (b1) EachQuickTradeWindow("UpdateXOdr", [Sender](IQuickTradeWindow* w) { w->XOdrChange(Sender); });
    if (IXOdrsView* list = OdrViews().XOdrs) list->UpdateXOdr(Sender);
    // The foreign holdings view follows foreign futures only; an xotExO order does not reach it.
    if (Sender->XOdrType() == xotExF)
        if (IXExHoldsView* holds = OdrViews().XExHolds) holds->UpdateXOdr(Sender);
    QelLog(QStringLiteral("UpdateXOdr.2 : ") + Sender->AckNo());
}

void TOdrEntry::ReloadXOdrs(const QString& s1)
{
    const bool full = s1 == QLatin1String("InitAfterLogin");
    // Each window gets the same sequence, with its changes between the two SetResizeOpen calls; a
    // new step belongs between them too. The volumes are updated in both modes, the buttons, style
    // and width only after login.
    EachQuickTradeWindow("ReloadXOdrs", [&](IQuickTradeWindow* w) {
        w->SetResizeOpen(false);
        if (full) {
            w->UpdateButtons(0);
            w->AdjStyle();
            w->AdjMulOrds();
            w->AdjFormWidth();
        }
        w->UpdateAccVols(s1);
        w->UpdateXAccVols(s1);
        w->SetResizeOpen(true);
    });
}

void TOdrEntry::AddAckMat(TTradeCategory aTradeCategory, const QString& aAckMatStr)
{
    // The journal gets the record whether or not a replay is running; only the counting below
    // depends on it.
    if (AckMatThread) AckMatThread->Add(aTradeCategory, aAckMatStr);
    else QelLog(QStringLiteral("AddAckMat without journal ") + TradeCategoryTag(aTradeCategory));
    if (LoadAckMatOK() || !frmAckMatInit()) return;
    // A reference into the window's own counters, so the increment is kept there for the next
    // record of this category.
    int& count = frmAckMatInit()->AckMatMissCnt[aTradeCategory];
    ++count;
    frmAckMatInit()->DispAckMatMsg(aTradeCategory, QStringLiteral("回補回報筆數 ") + QString::number(count));
    frmAckMatInit()->AckMatMissTime[aTradeCategory] = NowUtc8();
}

QString TOdrEntry::GetAckMatFileNameShort(TTradeCategory aTradeCategory) const
{
    return GetAckMatFileName(state_.AckDir, LoginIdentityBranchID(), LoginIdentityID(), aTradeCategory);
}

// ---- Account checks ---------------------------------------------------------------

bool TOdrEntry::CertRequired() const
{
    // With sub-accounts on, the transport alone decides and External, IsDemo and EnDMA are not
    // looked at. Without a transport the certificate is required.
    if (EnFtrSubacc) {
        const IOdrTransport* t = OdrTransport();
        return !(t && t->EnFtrNoKey());
    }
    return External && !IsDemo && !EnDMA;
}

bool TOdrEntry::ParentAccount(const TXAcc* aXAcc) const
{
    return aXAcc && EnFtrSubacc && aXAcc->trader.isEmpty() && aXAcc->subacct.isEmpty() && aXAcc->groups.isEmpty();
}

bool TOdrEntry::NoOrderRight() const
{
    // A true result has already listed the refusal for the user, so callers simply return. The
    // login id is compared without regard to letter case.
    if (!NoOrderRightList.contains(LoginIdentityID(), Qt::CaseInsensitive)) return false;
    AddErrKind(QStringLiteral("E"), kNoOrderRightText);
    return true;
}

bool TOdrEntry::ChkCCD(const TStk*, TRound) const { return false; }
bool TOdrEntry::HookRefuses(const TAccObj*) const { return false; }

bool TOdrEntry::KeyReady(const TXAcc* xacc) const
{
    // When no certificate is needed the account passes unchecked and nothing is listed.
    if (!CertRequired()) return true;
    const TGateRefusal r = CertRefusal(xacc, AccText(xacc), TGatePurpose::Order);
    if (r.Refused) AddErrKind(r.Kind, r.Text);
    return !r.Refused;
}

// ---- Bulk cancel --------------------------------------------------------------------

bool TOdrEntry::AllDelCfm() const
{
    // Without a configuration file or entry the question is asked, so a bulk cancel does not start
    // unconfirmed by default.
    return state_.iniConfig ? state_.iniConfig->ReadBool(kConfig, QStringLiteral("AllDelCfm"), true) : true;
}

int TOdrEntry::AllDelCfm_A() const
{
    // XAllDel shows its result only for -1, which is also the value without a file or entry; any
    // other number leaves the result to the log.
    return state_.iniConfig ? state_.iniConfig->ReadInteger(kConfig, QStringLiteral("AllDelCfm_A"), -1) : -1;
}

// Goes from the last key to the first, drops orders that cannot or need not be cancelled, and
// queues one cancel for each of the rest on the route the switches give. The tally in run counts
// queued cancels, not confirmed ones.
void TOdrEntry::CancelCandidates(const QList<QPair<QString, TXOdr*>>& candidates, TCancelRun& run)
{
    TXOdrBooks& books = XOdrBooks();
    // The same split as in RouteDomestic, except that the XML route here also takes foreign
    // orders. With xml false, PROXY decides between the two change queues and no route.
    const bool xml = EnDMA || (PROXY && PROXYF);
    for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
        const QString& key = candidates.at(i).first;
        TXOdr* odr = candidates.at(i).second;
        if (!odr->CanCancel()) continue;
        // A cancel or change already waiting is not asked for twice.
        if (books.XOdrsChg.FindXOdr(odr)) continue;
        if (IsForeign(odr) && books.ExXOdrsChg.FindXOdr(odr)) continue;
        // The XML queue is searched only when that route is in use; XOdrsSent below is searched on
        // every route.
        if (xml && books.XOdrsNewSend.FindXOdr(odr)) continue;
        if (books.XOdrsSent.FindXOdr(odr)) continue;
        // Domestic orders of an earlier session stay. The product's session
        // is its session group's code, which an order keeps converted. A
        // foreign order keeps the work date of its market, not ours.
        if (!IsForeign(odr)) {
            const TFtrOpt* product = odr->FtrOpt();
            // Only a product date later than the order's keeps the order back. With equal dates
            // the session decides: it must match too, or the order stays.
            if (GetNewSettleDate(product) > odr->SettleDate()) continue;
            if (ApCodeToDNTrading(GetNewDNTrading(product)) != odr->DNTrading()) continue;
        }

        // Noted before a number is drawn or a route chosen, so the list holds the orders a cancel
        // was asked for, including those that were then not queued.
        CancelKeyList.append(key);
        const QString seqNo = GetNextOdrSeqNo();
        // With no number left the later orders could not get one either, so the run ends. Cancels
        // queued so far stay in the tally.
        if (seqNo.isEmpty()) break;
        bool queued = true;
        if (xml) {
            // Built like a new order's record in RouteDomestic, but with "4" in place of "0" and
            // with no quantity or price.
            auto send = std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("4"), odr, 0, Currency(), QString(),
                                                       QString(), false, QString());
            QelLog(QStringLiteral("刪單:") + GetSendXML(*send));
            books.XOdrsNewSend.AddSend(std::move(send));
            RunSendStep(TOdrSendStep::XmlOrder);
            if (!PROXY) StartGwOrderWatch();
        } else if (PROXY) {
            const QString cancelQty = QStringLiteral("0000");
            if (IsForeign(odr)) {
                books.ExXOdrsChg.AddXOdr(odr, seqNo, cancelQty);
                RunSendStep(TOdrSendStep::ExXOdr852);
            } else {
                books.XOdrsChg.AddXOdr(odr, seqNo, cancelQty);
                RunSendStep(TOdrSendStep::XOdr202);
            }
        } else {
            // No route: nothing went out, so nothing is counted.
            queued = false;
            QelLog(QStringLiteral("XAllDel no route ") + key);
        }
        if (!queued) continue;
        // One tally per holder: accounts of one name add up.
        const QString name = odr->AccObj() ? odr->AccObj()->Name().trimmed() : QString();
        // Names and Counts run in parallel, one index for both. Two accounts of one holder with 2
        // and 3 cancels make a single entry of 5. Orders without an account gather under an empty
        // name.
        const qsizetype at = run.Names.indexOf(name);
        if (at < 0) {
            run.Names.append(name);
            run.Counts.append(1);
        } else {
            ++run.Counts[at];
        }
        ++run.Total;
    }
}

void TOdrEntry::XAllDel()
{
    if (NoOrderRight()) return;
    if (AllDelCfm() && !Prompts().Confirm(kConfirmTitle, QStringLiteral("是否全部商品刪單?"))) return;
    // One map serves all accounts, so a key that turns up under two of them is cancelled once.
    TCandidates candidates;
    if (TXAccList* list = XAccList())
        for (qsizetype i = 0; i < list->count(); ++i) {
            TXAcc* xacc = list->GetXAcc(i);
            // KeyReady lists its own reason for each account it turns down; the other accounts
            // still go ahead.
            if (xacc && KeyReady(xacc)) AddCandidates(xacc, candidates);
        }
    TCancelRun run;
    CancelCandidates(ToList(candidates), run);
    QStringList lines;
    for (qsizetype i = 0; i < run.Names.size(); ++i)
        lines << QStringLiteral("刪除 ") + run.Names.at(i) + QStringLiteral(" : ") + QString::number(run.Counts.at(i));
    // An empty tally still gives one line, so the user sees that the run ended without a cancel.
    if (lines.isEmpty()) lines << QStringLiteral("刪除 0 筆");
    for (const QString& l : lines) QelLog(l);
    if (AllDelCfm_A() == -1) Prompts().ShowMessage(lines.join(u'\n'));
}

void TOdrEntry::XAllDel(TXAcc* aXAcc)
{
    if (!aXAcc || NoOrderRight()) return;
    // Here the certificate is checked before the question, so the user is not asked to confirm a
    // cancel that would then be refused.
    if (!KeyReady(aXAcc)) return;
    if (AllDelCfm()
        && !Prompts().Confirm(kConfirmTitle,
                              aXAcc->AccNo + u'(' + aXAcc->Name() + u')' + QStringLiteral(" : 是否全部商品刪單?")))
        return;
    TCandidates candidates;
    AddCandidates(aXAcc, candidates);
    TCancelRun run;
    CancelCandidates(ToList(candidates), run);
    // One account has one holder, so the total is enough and the names in run are not used.
    const QString summary = QStringLiteral("刪除 ") + QString::number(run.Total) + QStringLiteral("筆");
    QelLog(summary);
    if (AllDelCfm_A() == -1) Prompts().ShowMessage(summary);
}

// ---- Texts ----------------------------------------------------------------------------

QString TOdrEntry::AddColor(const QString& astr, const QString& acolor) const
{
    QString colour = acolor;
    // A given colour wins; the setting is read only for an empty one, with #FF0000 when the file
    // or the entry is missing.
    if (colour.isEmpty())
        colour = state_.iniQELGlobals ? state_.iniQELGlobals->ReadString(
                     QStringLiteral("Params"), QStringLiteral("msgcolor"), QStringLiteral("#FF0000"))
                                      : QStringLiteral("#FF0000");
    return QStringLiteral("<font color=") + colour + u'>' + astr + QStringLiteral("</font>");
}

// Builds the status line left to right: credit, last buy-back day, settlement type, alarms,
// adjusted ratios and quotas, note, day trading, index membership. A null stock gives an empty
// text.
QString TOdrEntry::StkMsg(const TStk* aStk, bool aColor, bool aCr) const
{
    if (!aStk) return {};
    auto coloured = [&](const QString& text, const QString& colour) { return aColor ? AddColor(text, colour) : text; };
    // For other product numbers, or without aCr, the credit figures are left out, but the texts
    // for stopped credit still appear.
    const bool creditShown = aCr && (Product_NO == 0 || Product_NO == 3 || Product_NO == 4);
    // One side of the credit text: "資"/"融資 " with the margin figures, "券"/"融券 " with the short ones.
    auto credit = [&](const QString& shortWord, const QString& word, int ratio, int quota) {
        if (!creditShown) return QString();
        // Product 4 tells the ratio in tenths: 60 becomes 6成, followed by the quota in brackets.
        if (Product_NO == 4)
            return shortWord + (Currency(ratio) / 10).toString() + QStringLiteral("成(") + QString::number(quota)
                   + QStringLiteral(") ");
        // A ratio of 60 with a quota of 500 reads 60% 總配額 500單位; the quota 999999 stands for no
        // limit and reads 無限.
        return word + QString::number(ratio) + QStringLiteral("% ")
               + (quota == 999999 ? QStringLiteral("無限 ")
                                  : QStringLiteral("總配額 ") + QString::number(quota) + QStringLiteral("單位 "));
    };

    QString s;
    if (aStk->CanCrDb) {
        // A stop replaces the figures of its own side only, so the margin side may be stopped
        // while the short side still shows its ratio and quota.
        s += aStk->CrStop ? QStringLiteral("停資 ")
                          : credit(QStringLiteral("資"), QStringLiteral("融資 "), aStk->CrRatio, aStk->CrQty);
        s += u' ';
        s += aStk->DbStop ? QStringLiteral("停券 ")
                          : credit(QStringLiteral("券"), QStringLiteral("融券 "), aStk->DbRatio, aStk->DbQty);
        s += aStk->MarkM ? QStringLiteral("平盤下可空 ")
                         : coloured(QStringLiteral("平盤下不可空 "), QStringLiteral("#800080"));
        // One stopped side is enough to rule out day trading on credit.
        if (aStk->CrStop || aStk->DbStop) s += QStringLiteral("不可當沖 ");
    } else {
        s = QStringLiteral("停止信用交易 ");
    }
    // The empty colour makes AddColor take the one from the settings.
    if (!aStk->LastBackDay.isEmpty()) s += coloured(aStk->LastBackDay, QString());
    if (aStk->SetType == '1' || aStk->SetType == '2') s += QStringLiteral("全額交割股 ");
    else if (aStk->SetType == '3') s += QStringLiteral("管理股票 ");
    // Only the first alarm that applies is told, the exchange's before the broker's and that
    // before the borrowing one.
    if (aStk->IsTseAlarm) s += QStringLiteral("交易所警示股 ");
    else if (aStk->IsSelfAlarm) s += QStringLiteral("證券商警示股 ");
    else if (aStk->IsBLAlarm) s += QStringLiteral("標借警示股 ");
    // Exchange marks come with the exchange's margin file, broker marks with the broker's.
    if (aStk->deratio) s += QStringLiteral("交易所調整成數 ");
    if (aStk->CrD) s += QStringLiteral("交易所限資配額 ");
    if (aStk->DbD) s += QStringLiteral("交易所限券配額 ");
    if (aStk->dnper) s += QStringLiteral("證券商調整成數 ");
    // CrD alone puts out both this text and the exchange's quota text above, while incr gives only
    // this one. DbD and indb work the same way on the next line.
    if (aStk->incr || aStk->CrD) s += QStringLiteral("98戶限資配額 ");
    if (aStk->indb || aStk->DbD) s += QStringLiteral("98戶限券配額 ");
    const QString note = aStk->ftropt.trimmed();
    if (!note.isEmpty()) s += coloured(note, QString()) + u' ';
    static const char16_t* const dayTrade[] = {u"[僅能先買後賣]", u"[不可現股當沖]", u"[可現股當沖]"};
    // MarkDayTrade is the index into the three texts and must be 0, 1 or 2: 0 allows only buying
    // first, 1 no day trade, 2 both ways.
    s += coloured(QString::fromUtf16(dayTrade[aStk->MarkDayTrade]), QStringLiteral("#008000")) + u' ';
    s += aStk->isT45 ? coloured(QStringLiteral("成份股"), QStringLiteral("#ff0000")) + u' '
                     : QStringLiteral("非成份股 ");
    return s;
}

// ---- Account lists ------------------------------------------------------------------

void TOdrEntry::LoadAccs(TAccItems& aSL01) const
{
    aSL01.clear();
    // When the account editor exists its list is the whole answer, in its order and even if empty;
    // the global list is not used as well. The list mixes both kinds, hence the test of AccType.
    if (IChgAccList* editor = OdrViews().ChgAcc) {
        for (TAccObj* a : editor->ChgAccList())
            if (a && a->AccType == acAcc) aSL01.append({a->AccNoName(), a});
        return;
    }
    if (TAccList* list = AccList())
        for (qsizetype i = 0; i < list->count(); ++i)
            if (TAcc* a = list->GetAcc(i)) aSL01.append({a->AccNoName(), a});
}

void TOdrEntry::LoadXAccs(TAccItems& aSL01) const
{
    aSL01.clear();
    if (IChgAccList* editor = OdrViews().ChgAcc) {
        for (TAccObj* a : editor->ChgAccList())
            if (a && a->AccType == acXAcc) aSL01.append({a->AccNoName(), a});
        return;
    }
    if (TXAccList* list = XAccList())
        for (qsizetype i = 0; i < list->count(); ++i)
            if (TXAcc* a = list->GetXAcc(i)) aSL01.append({a->AccNoName(), a});
}

void TOdrEntry::LoadAllAccs(TAccItems& items) const
{
    // The editor's list is taken as it stands, both kinds mixed. Without it the stock accounts
    // come first and the derivative accounts after them.
    if (IChgAccList* editor = OdrViews().ChgAcc) {
        for (TAccObj* a : editor->ChgAccList())
            if (a) items.append({a->AccNoName(), a});
        return;
    }
    if (TAccList* list = AccList())
        for (qsizetype i = 0; i < list->count(); ++i)
            if (TAcc* a = list->GetAcc(i)) items.append({a->AccNoName(), a});
    if (TXAccList* list = XAccList())
        for (qsizetype i = 0; i < list->count(); ++i)
            if (TXAcc* a = list->GetXAcc(i)) items.append({a->AccNoName(), a});
}

void TOdrEntry::SetCbxAccs(QComboBox* aCbxAccs) const
{
    if (!aCbxAccs) return;
    // LoadAllAccs appends without clearing, so it needs a list that starts empty.
    TAccItems items;
    // With stocks switched off, only the derivative accounts are offered.
    if (EnStk) LoadAllAccs(items);
    else LoadXAccs(items);
    // Filled afresh each time, so a second call lists every account once.
    aCbxAccs->clear();
    // Each item holds the bare address of its account as a quintptr. A reader has to convert it
    // back the same way, and the account must live as long as the item is used.
    for (const TAccItem& item : items)
        aCbxAccs->addItem(item.Text, QVariant::fromValue(reinterpret_cast<quintptr>(item.Acc)));
    if (aCbxAccs->count() > 0) aCbxAccs->setCurrentIndex(0);
}
