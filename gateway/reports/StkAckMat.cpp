/*
 * Applies the stock gateway's reports to the orders in memory: order and change acknowledgements
 * (9800 fixed-width, 9500 XML) and fills (9801 and 9501). A handler finds the account, then the
 * order, by round and acknowledgement number or by the request number it was sent under, updates
 * it and fires its change callback. An accepted order moves from OdrsSent to OdrsOK, a refused one
 * to OdrsFail. A fill that comes before its order is parked in NoOdrMats and tried again once an
 * order is accepted. Fixed-width records are read in place from the frame, so nothing taken from
 * them as a view may outlive the call.
 */
#include "gateway/reports/StkAckMat.h"

#include <QDate>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "model/trading/AccDefs.h"
#include "gateway/reports/AckMatStreams.h"
#include "common/AnsiCodec.h"
#include "common/Errors.h"
#include "model/wire/FieldTexts.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "model/core/Services.h"
#include "common/Sinks.h"
#include "common/LogUtil.h"
#include "model/market/StkDefs.h"
#include "model/wire/StkOdrReports.h"
#include "common/TextUtil.h"
#include "common/WenloXml.h"
#include "model/wire/XOdrReports.h"
#include "model/trading/OrderEvents.h"

namespace {

void Log(const QString& text) { QelLog(text); }

// Runs the order's change callback at once, in the caller's call, so call it after the order's
// fields and books are settled. A null order or an unset callback is passed over.
void Fire(TOdr* odr)
{
    if (odr && odr->OnOdrChange()) odr->OnOdrChange()(odr, TOrderEventKind::Changed);
}

// An order a report made and filed.
void Hook(TOdr* odr)
{
    // There may be no shell; the order is then still published and fired.
    if (IAckMatShell* s = AckMatShell()) s->HookOdr(odr);
    PublishFiling(odr);
    Fire(odr);
}

// Expects trimmed text and compares it as text: blank, or zeros of exactly five, six or eight
// characters. Five and eight are the widths of the 9800 error field, six is what the handlers
// below store on an accepted order. Zeros of another length, such as "0000", count as a refusal.
bool IsSuccess(const QString& code)
{
    return code.isEmpty() || code == QLatin1String("00000") || code == QLatin1String("000000")
           || code == QLatin1String("00000000");
}

// A text under two characters counts as none, and the code stands alone: code 1234 without a text
// gives 錯誤(1234).
QString ErrMsgOf(const QString& code, const QString& text)
{
    return text.size() < 2 ? QStringLiteral("錯誤(") + code + u')'
                           : QStringLiteral("錯誤:") + text + u'(' + code + u')';
}

// No value, rather than 0, for blank or unreadable text, so callers can tell a missing number from
// a real zero.
std::optional<int> Int(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString AckNo5(const QString& field) { return AckNoOfWidth5(field.trimmed()); }

// Up to maxDigits decimal digits and nothing else, as most numbers of the
// records come; anything else is left to the general reader.
std::optional<qlonglong> PlainDigits(QByteArrayView t, qsizetype maxDigits)
{
    if (t.isEmpty() || t.size() > maxDigits) return std::nullopt;
    // maxDigits is what keeps v in range, as there is no overflow check in the loop: the callers
    // pass 9 for an int and 18 for a qlonglong, and the largest numbers of those lengths fit.
    qlonglong v = 0;
    for (char c : t) {
        // A sign ends the quick path too, so "-5" is left to the general reader.
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Fixed-width fields are read in place: plain ASCII as it is, anything else
// through the code page first, so each reads as its text would.
std::optional<int> Int(QByteArrayView field)
{
    if (!IsPlainAscii(field)) return Int(FieldText(field));
    const QByteArrayView t = field.trimmed();
    // Signed numbers and those of ten digits or more go on to toInt, which reports overflow
    // through ok.
    if (const std::optional<qlonglong> d = PlainDigits(t, 9)) return int(*d);
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Works as Int does on a field, with 18 digits as the limit of the quick path; a 19-digit number
// may or may not fit, so toLongLong decides.
std::optional<qlonglong> LongLong(QByteArrayView field)
{
    bool ok = false;
    if (!IsPlainAscii(field)) {
        const qlonglong v = FieldText(field).trimmed().toLongLong(&ok);
        return ok ? std::optional<qlonglong>(v) : std::nullopt;
    }
    const QByteArrayView t = field.trimmed();
    if (const std::optional<qlonglong> d = PlainDigits(t, 18)) return d;
    const qlonglong v = t.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

// A price in hundredths; 0 when it does not read.
Currency Cents(QByteArrayView field)
{
    const std::optional<qlonglong> v = LongLong(field);
    // The raw value of Currency counts ten-thousandths, hence the factor 100: the field 0012350 is
    // 12350 hundredths, raw 1235000, a price of 123.50.
    return v ? Currency::fromRaw(*v * 100) : Currency();
}

// The field's text equals text.
bool FieldIs(QByteArrayView field, QStringView text)
{
    // Padding counts here: a field holding "1" and a blank differs from "1". TrimmedFieldIs is for
    // padded fields.
    if (IsPlainAscii(field)) return QLatin1StringView(field) == text;
    return FieldText(field) == text;
}

// The field's text, trimmed, equals text.
bool TrimmedFieldIs(QByteArrayView field, QStringView text)
{
    if (IsPlainAscii(field)) return QLatin1StringView(field.trimmed()) == text;
    return QStringView(FieldText(field)).trimmed() == text;
}

// The account key of a record as FindAcc joins it: branch and account
// number, trimmed; null when the branch is not three characters.
QString MakeAccKey(const QByteArray& r)
{
    const QString branch = SharedTrimmedFieldText(FieldBytes(r, 1, 15));
    // AccOfRecord tests for this null key and gives up without searching the list.
    if (branch.size() != 3) return QString();
    return branch + ToAccNo7(SharedTrimmedFieldText(FieldBytes(r, 16, 20)));
}

// A record's account comes again and again: the keys made lately are kept
// by the bytes they came from and the settings that shape them, with where
// the account list held the key when it was last looked up.
struct TAccKeySlot {
    // 15 bytes of branch and 20 of account. The slot compares and copies the record's leading 35
    // bytes, so the number must follow the two fields read in MakeAccKey.
    static constexpr qsizetype kBytes = 35; // branch and account fields
    char bytes[kBytes] = {};
    // Real settings run from 0 to 3, so -1 marks an unused slot that cannot match a record.
    int8_t settings = -1;
    QString key;
    qsizetype index = -1;
};

// Finds the slot by hashing the record's leading bytes, and builds the key on a miss. The slots
// are per thread, so no lock is needed, but the reference is good only until a later call on the
// same thread reuses the slot; use it at once.
TAccKeySlot& AccKeySlotOfRecord(const QByteArray& r)
{
    constexpr qsizetype kBytes = TAccKeySlot::kBytes;
    // Too short for the 35-byte compare and copy below. Such a record gets a slot of its own, made
    // anew on each call and not remembered.
    if (r.size() < kBytes) {
        thread_local TAccKeySlot shortSlot;
        shortSlot.key = MakeAccKey(r);
        shortSlot.index = -1;
        return shortSlot;
    }
    // Sets of four, so accounts whose bytes fall in one set do not keep
    // putting each other out.
    struct Ways {
        std::array<TAccKeySlot, 4> way;
        uint8_t next = 0;
    };
    // 64 sets of 4 slots, so up to 256 accounts a thread.
    thread_local std::array<Ways, 64> recent;
    // Part of the match, so a key built under one pair of settings is not handed out after either
    // changes.
    const int8_t settings = int8_t((EnFtrSubacc ? 1 : 0) | (IsEdition98() ? 2 : 0));
    // The four words cover bytes 1 to 32 and the seed is byte 35. Bytes 33 and 34 are not hashed:
    // records differing only there share a set, and the full memcmp below keeps them apart.
    uint64_t words[4];
    std::memcpy(words, r.constData(), sizeof words);
    uint64_t h = uint8_t(r.at(kBytes - 1));
    for (uint64_t w : words) h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    // The shift leaves the top six bits, 0 to 63, which is exactly the number of sets. More sets
    // would need a smaller shift, or the added ones would stay unused.
    Ways& set = recent[(h >> 58) & (recent.size() - 1)];
    for (TAccKeySlot& slot : set.way)
        if (slot.settings == settings && std::memcmp(slot.bytes, r.constData(), kBytes) == 0) return slot;
    // The slots of a set are replaced in turn. next wraps at 256, a multiple of four, so the turn
    // is not broken by the wrap.
    TAccKeySlot& slot = set.way[set.next++ % set.way.size()];
    slot.key = MakeAccKey(r);
    slot.settings = settings;
    // The old position belonged to the key just replaced; -1 makes AccOfRecord search.
    slot.index = -1;
    std::memcpy(slot.bytes, r.constData(), kBytes);
    return slot;
}

// AckNoOfField in this thread's room, for a look-up that keeps nothing of
// it: a plain number is written over the last one instead of a new text.
const QString& AckNoInRoom(QByteArrayView field)
{
    // The next call on this thread overwrites the text, so the returned reference serves one
    // look-up and must not be kept.
    thread_local QString room;
    const QByteArrayView t = field.trimmed();
    // If a copy of the last text is still held elsewhere the buffer is shared, and a new text is
    // assigned instead of writing into it.
    if (!IsPlainAscii(t) || !room.isDetached()) return room = AckNoOfField(field);
    room.resize(5);
    QChar* out = room.data();
    // Cut or padded with blanks to five characters: "123" becomes "123" and two blanks, "1234567"
    // becomes "12345". This has to agree with AckNoOfField, or the look-up misses orders filed
    // under its text.
    for (qsizetype i = 0; i < 5; ++i) out[i] = QLatin1Char(i < t.size() ? t[i] : ' ');
    return room;
}

// Gets the account by way of the remembered key and list position. Null when there is no account
// list or the branch is not three characters; the handlers drop such a record.
TAcc* AccOfRecord(const QByteArray& r)
{
    TAccList* accs = AccList();
    if (!accs) return nullptr;
    TAccKeySlot& slot = AccKeySlotOfRecord(r);
    if (slot.key.isNull()) return nullptr;
    // The list holds each key once: while it still holds this one where it
    // did, that entry is what a search would find.
    const qsizetype i = slot.index;
    // The list may have changed since the position was noted, so both the bound and the key are
    // checked before it is used. The comparison follows the list's own case rule, so the shortcut
    // and indexOf agree on what matches.
    if (i >= 0 && i < accs->count()
        && (accs->caseSensitive() ? accs->key(i) == slot.key : accs->compare(accs->key(i), slot.key) == 0))
        return accs->object(i);
    slot.index = accs->indexOf(slot.key);
    return accs->object(slot.index);
}

// The order-type rules of an acknowledgement: a plain or "A" type takes the
// record's; a day-trade type takes its second type from the record.
bool AdoptType(TOdr* odr, const QString& code)
{
    bool changed = false;
    TOType* t = odr->OType();
    const int no = t ? t->No() : 0;
    if ((no == 0 && code != QLatin1String("0")) || (no == 65 && code != QLatin1String("A"))) {
        QString id, id9;
        if (MapReportOType(code, id, id9)) {
            TOType* nt = OTypes().FindOTypesById(id);
            TOType* nt9 = OTypes().FindOTypesById(id9);
            // Both types must be known before either is set, so the order does not end up with a
            // new first type and an old second one.
            if (nt && nt9) {
                odr->SetOType(nt);
                odr->SetOType9(nt9);
                changed = true;
            }
        }
    }
    // The type is read again because the step above may just have made it a number 9.
    if (odr->OType() && odr->OType()->No() == 9) {
        const QString id9 = code == QLatin1String("7")   ? QStringLiteral("3")
                            : code == QLatin1String("8") ? QStringLiteral("4")
                                                         : QString();
        if (!id9.isEmpty())
            if (TOType* t9 = OTypes().FindOTypesById(id9)) {
                odr->SetOType9(t9);
                changed = true;
            }
        // The holdings are marked for reload whatever the code was, even when the order itself is
        // unchanged.
        if (TAcc* acc = odr->Acc()) acc->NeedReloadHold = true;
    }
    return changed;
}

// The XML acknowledgement's rule: the order takes the reported type
// whenever this program knows it.
bool AdoptTypeXml(TOdr* odr, const QString& code)
{
    QString id, id9;
    if (!MapReportOType(code, id, id9)) return false;
    TOType* t = OTypes().FindOTypesById(id);
    TOType* t9 = OTypes().FindOTypesById(id9);
    // An order that already has the pair reports no change, so a repeated acknowledgement fires
    // nothing on its account.
    if (!t || !t9 || (odr->OType() == t && odr->OType9() == t9)) return false;
    odr->SetOType(t);
    odr->SetOType9(t9);
    if (t->No() == 9)
        if (TAcc* acc = odr->Acc()) acc->NeedReloadHold = true;
    return true;
}

// Price and type are settled first and announced with one Fire. The price is compared before it is
// set, so a report that brings nothing new stays silent.
void ApplyAckRulesXml(TOdr* odr, bool afterHours, Currency price, const QString& typeCode)
{
    bool changed = false;
    if (afterHours && odr->Price() != price) {
        odr->SetPrice(price);
        changed = true;
    }
    if (AdoptTypeXml(odr, typeCode)) changed = true;
    if (changed) Fire(odr);
}

// As the XML variant, but an after-hours price counts as a change even if it is the same, so Fire
// follows each after-hours record.
void ApplyAckRules(TOdr* odr, bool afterHours, Currency price, const QString& typeCode)
{
    bool changed = false;
    if (afterHours) {
        odr->SetPrice(price);
        changed = true;
    }
    if (AdoptType(odr, typeCode)) changed = true;
    if (changed) Fire(odr);
}

// The pair of quantities identifies a change, so a cut from 10 to 6 that is reported again, by a
// repeated frame or in the other format, is recorded once. Mind the order of arguments: FindChg
// takes before and after, TChg takes after first.
void AddChgOnce(TOdr* odr, int before, int after, TDateTime time)
{
    if (odr->Chgs->FindChg(before, after)) return;
    odr->Chgs->AddChg(std::make_unique<TChg>(odr, after, before, time));
    if (odr->OType() && odr->OType()->No() == 9)
        if (TAcc* acc = odr->Acc()) acc->NeedReloadHold = true;
}

// Marks the order refused and files it among the failures, announcing it once: a key already in
// OdrsFail ends the call without a second Failed event. Taking the order out of OdrsSent and
// calling Fire are left to the caller.
void FailOdr(TOdr* odr, const QString& code, const QString& msg)
{
    odr->SetErrCode(code);
    odr->ErrMsg = msg;
    odr->SetStatus(osErr);
    TStkBooks& books = StkBooks();
    // A refused order is in one of the day's books, never both.
    if (TOdr* filed = books.OdrsFail.FindOdr(odr->KeyFail())) {
        if (filed == odr) books.OdrsOK.DelOdr(odr);
        return;
    }
    books.OdrsOK.DelOdr(odr);
    books.OdrsFail.AddOdr(odr);
    PublishOdrEvent(TOrderEventKind::Failed, odr);
}

// "093015" gives 09:30:15. The length is tested as well because "09301" would otherwise read as
// second 1. The exception leaves the caller's handler unless it is caught there.
TDateTime TimeOfDay(const QString& hhnnss)
{
    const std::optional<int> h = Int(hhnnss.mid(0, 2)), n = Int(hhnnss.mid(2, 2)), s = Int(hhnnss.mid(4, 2));
    if (!h || !n || !s || hhnnss.size() < 6) throw EOdrParseError(QStringLiteral("time ") + hhnnss);
    return EncodeTime(*h, *n, *s, 0);
}

// Reads four, two and two characters; a part that is no number throws EOdrParseError, as in
// TimeOfDay.
TDateTime DateOf(const QString& yyyymmdd)
{
    const std::optional<int> y = Int(yyyymmdd.mid(0, 4)), m = Int(yyyymmdd.mid(4, 2)), d = Int(yyyymmdd.mid(6, 2));
    if (!y || !m || !d) throw EOdrParseError(QStringLiteral("date ") + yyyymmdd);
    return EncodeDate(*y, *m, *d);
}

// Drops the first and last byte of the frame. The result is a copy that does not depend on aMsg; a
// frame under two bytes gives an empty body.
QByteArray BodyOf(const QByteArray& aMsg)
{
    if (aMsg.size() < 2) return QByteArray();
    return aMsg.mid(1, aMsg.size() - 2);
}

// BodyOf without its copy: the frame's own bytes, for a handler that keeps
// nothing of the body past its call.
QByteArray BodyInPlace(const QByteArray& aMsg)
{
    if (aMsg.size() < 2) return QByteArray();
    // Not a deep copy: the array, and copies made of it, point into aMsg, which must outlive them
    // unchanged.
    return QByteArray::fromRawData(aMsg.constData() + 1, aMsg.size() - 2);
}

} // namespace

TStkAckMat& StkAckMat()
{
    static TStkAckMat handlers;
    return handlers;
}

// Byte 0 is the frame's leading mark, so byte 1 tells XML from fixed-width. Passing true for Retry
// keeps the handlers from parking the frame again while the list is being worked through; their
// result tells whether the fill is settled.
void TStkAckMat::RetryNoOdrMats()
{
    ApplyHeldBackFills(NoOdrMats, [this](const QByteArray& m) {
        const bool xml = m.size() > 1 && m.at(1) == '<';
        return xml ? ProcOdr9501(m, true) : ProcOdr9801(m, true);
    });
}

// An 'O' record is matched in turn against the account's accepted orders, the orders sent by this
// run and the refused ones; if none settles it, an order is made from the record. Records of other
// kinds report a quantity change, matched first by request number and then by acknowledgement
// number.
void TStkAckMat::ProcOdr9800(const QByteArray& aMsg)
{
    const QByteArray r = BodyInPlace(aMsg);
    auto f = [&r](int pos, int width) { return FieldBytes(r, pos, width); };
    TAcc* acc = AccOfRecord(r);
    // These leave before the first log line, so they leave no trace in the log.
    if (!acc || f(78, 1) != "2") return;
    // Each line of the frame is made where the log keeps it.
    QelLogFrame(QLatin1StringView("9800 Processing "), aMsg);
    const QByteArrayView phase = f(105, 1);
    if (phase.size() != 1 || phase[0] < '1' || phase[0] > '4') {
        Log(QStringLiteral("9800 : 1 exit.."));
        return;
    }
    // '1' to '4' become 0 to 3, so the order of the TRound enumerators matters; the check above
    // keeps the cast in range.
    const TRound round = TRound(phase[0] - '1');
    const bool ed98 = IsEdition98();
    const QByteArrayView errField = f(129, ed98 ? 8 : 5);
    const QChar kind = GetAckKind(aMsg, tcStk);
    TStkBooks& books = StkBooks();

    if (kind == u'O') {
        if (FieldIs(f(58, 2), AP_ID)) {
            const QString seq = FieldText(f(60, 8));
            const QString ackNo = AckNoOfField(f(79, 10));
            const QString errCode = TrimmedFieldText(errField);
            const QString typeCode = FieldText(f(107, 1));
            const Currency price = Cents(f(109, 7));
            TOdr* okOdr = acc->OkOdrs->FindOdr(round, ackNo);
            if (okOdr) {
                // There is no return after an accepted code: the record goes on to the checks
                // below.
                ApplyAckRules(okOdr, round == pAfter, price, typeCode);
                // Refused after its reply accepted it: the refusal holds.
                if (!IsSuccess(errCode) && okOdr->Status() != osErr) {
                    FailOdr(okOdr, errCode, ErrMsgOf(errCode, GwErrText(errCode).trimmed()));
                    Fire(okOdr);
                    Log(QStringLiteral("9800 : 3 exit.."));
                    return;
                }
            }
            if (TOdr* sent = books.OdrsSent.FindOdr(seq)) {
                ApplyAckRules(sent, round == pAfter, price, typeCode);
                if (!IsSuccess(errCode)) {
                    // A refusal is applied here only to an order that has timed out. Otherwise the
                    // order stays in OdrsSent with its status as it was.
                    if (sent->Status() != osTimeout) {
                        Log(QStringLiteral("9800 : 2 exit.."));
                        return;
                    }
                    books.OdrsSent.DelOdr(sent);
                    // A refusal may carry no usable number; a field shorter than five characters
                    // leaves the order's own number alone.
                    if (TrimmedFieldText(f(79, 10)).size() >= 5) sent->SetAckNo(ackNo);
                    FailOdr(sent, errCode, ErrMsgOf(errCode, GwErrText(errCode).trimmed()));
                    Fire(sent);
                    Log(QStringLiteral("9800 : 3 exit.."));
                    return;
                }
                // Parsed before the order leaves OdrsSent: if the date or time throws, the order
                // is still in its book.
                const TDateTime when = DateOf(FieldText(f(44, 8))) + TimeOfDay(FieldText(f(52, 6)));
                books.OdrsSent.DelOdr(sent);
                sent->SetOdrTime(when);
                sent->SetErrCode(QStringLiteral("000000"));
                sent->SetAckNo(ackNo);
                // Set before the retry below, so that nothing a parked fill does to the order is
                // overwritten.
                sent->SetQtyLeft(sent->Qty());
                books.OdrsOK.AddOdr(sent);
                PublishOdrEvent(TOrderEventKind::Filed, sent);
                sent->SetStatus(osOK);
                // Must follow the filing, as a parked fill finds its order by the number just set.
                // Fire comes after it and so shows the order with those fills.
                RetryNoOdrMats();
                Fire(sent);
                Log(QStringLiteral("9800 : 3 exit.."));
                return;
            }
            // Pieced together from the record to equal the KeyFail() of a filed order. A hit means
            // the refusal is already on the books, so no second order is made for it.
            const QString keyFail = acc->BranchID + acc->AccNo + FieldText(f(58, 2)) + seq
                                    + FixWidth(TrimmedFieldText(f(99, 6)), 6) + FieldText(f(106, 1));
            if (books.OdrsFail.FindOdr(keyFail)) {
                Log(QStringLiteral("9800 : 3-5 Fall exit.."));
                return;
            }
        }
        // Placed elsewhere, or an own order this run never sent.
        try {
            TOdr* odr = TOdr::CreateOdr(acc, r);
            Hook(odr);
            // Only an accepted order can take fills, so a refused one does not set off the retry.
            if (odr->Status() == osOK) RetryNoOdrMats();
            QelLogFrame(QLatin1StringView("9800 Processed "), aMsg);
        } catch (const EOdrDupException&) {
            Log(QStringLiteral("9800 : 4 exit.."));
        }
        return;
    }

    const QString errCode = TrimmedFieldText(errField);
    // The error field at 129 is eight characters wide in edition 98 and five otherwise, so the
    // quantities start three characters later there: 138 and 142 against 135 and 139.
    const std::optional<int> before = Int(ed98 ? f(138, 4) : f(135, 4)), after = Int(ed98 ? f(142, 4) : f(139, 4));
    if (FieldIs(f(68, 2), AP_ID) && IsSuccess(errCode) && before && after)
        if (TOdr* odr = books.OdrsChgSent.FindOdr(FieldText(f(70, 8)))) {
            // Read before the order leaves OdrsChgSent, so a bad time leaves the request waiting.
            const TDateTime when = TimeOfDay(FieldText(f(52, 6)));
            books.OdrsChgSent.DelOdr(odr);
            // Only a drop, say from 10 to 6, is recorded as a change. The request is answered
            // either way and is already out of OdrsChgSent.
            if (*after < *before) {
                AddChgOnce(odr, *before, *after, when);
                // The cut also ends a price change in progress: flag, group and new price are
                // cleared together.
                odr->ChangingPrice = false;
                odr->ChgPriceGroup = nullptr;
                odr->NewPrice = Currency();
                Fire(odr);
                Log(QStringLiteral("9800 : 6 exit.."));
            } else {
                Log(QStringLiteral("9800 : 5 exit.."));
            }
            return;
        }
    TOdr* odr = acc->OkOdrs->FindOdr(round, AckNoOfField(f(79, 10)));
    if (!odr) {
        QelLogFrame(QLatin1StringView("9800 Processed "), aMsg);
        return;
    }
    if (!before || !after) {
        Log(QStringLiteral("9800 : 7 exit.."));
        return;
    }
    // Outside pFrac a change must lower the quantity; in pFrac an equal or higher one is recorded
    // as well.
    if (odr->Round() != pFrac && *after >= *before) return;
    // AddChgOnce would skip a known change by itself; the test here also spares the Fire and the
    // log line.
    if (!odr->Chgs->FindChg(*before, *after)) {
        AddChgOnce(odr, *before, *after, TimeOfDay(FieldText(f(52, 6))));
        Fire(odr);
        QelLogFrame(QLatin1StringView("9800 Processed "), aMsg);
    }
}

// True means the frame is settled: applied, already known, or not a fill at all. False means it
// was not applied. Only a fill whose order is not found is parked, and only when Retry is false; a
// record that fails another check is dropped.
bool TStkAckMat::ProcOdr9801(const QByteArray& aMsg, bool Retry)
{
    const QByteArray r = BodyInPlace(aMsg);
    auto f = [&r](int pos, int width) { return FieldBytes(r, pos, width); };
    TAcc* acc = AccOfRecord(r);
    if (!acc) return false;
    QelLogFrame(QLatin1StringView("9801 Processing "), aMsg);
    const QByteArrayView phase = f(54, 1);
    if (phase.size() != 1 || phase[0] < '1' || phase[0] > '4') return false;
    const TRound round = TRound(phase[0] - '1');
    TOdr* odr = acc->OkOdrs->FindOdr(round, AckNoInRoom(f(36, 10)));
    if (!odr) {
        if (!Retry) {
            // The whole frame is kept, marks included, because the retry reads it from the start
            // and looks at its second byte.
            NoOdrMats.append(aMsg);
            QelLogFrame(QLatin1StringView("9801 Add NoOdrMats "), aMsg);
        }
        return false;
    }
    // An acknowledgement number alone is not enough: a fill for another stock must not reach this
    // order.
    if (!TrimmedFieldIs(f(48, 6), QStringView(odr->StkId6()).trimmed())) {
        QelLogFrame(QLatin1StringView("9801 Stkid diff "), aMsg);
        return false;
    }
    const std::optional<int> h = Int(f(57, 2)), n = Int(f(59, 2)), s = Int(f(61, 2)), price = Int(f(63, 7)),
                             qty = Int(f(70, 8));
    const std::optional<qlonglong> amount = LongLong(f(78, 10));
    const QString matNo = TrimmedFieldText(f(88, 8));
    if (!h || !n || !s || !price || !qty || !amount || matNo.isEmpty() || *h > 23 || *n > 59 || *s > 59) {
        QelLogFrame(QLatin1StringView("9801 1check "), aMsg);
        return false;
    }
    // A fill number counts once per order, so a frame that comes again changes nothing.
    if (odr->Mats->FindMat(matNo)) {
        QelLogFrame(QLatin1StringView("9801 2check "), aMsg);
        return true;
    }
    // Regular and after-hours fills count trading units; odd-share and
    // emerging ones count shares.
    TStk* const stk = odr->Stk();
    // With an ExUnit() of 1000 a quantity of 3000 makes 3, while 1500 gives no value. Without a
    // stock entry the unit is 1.
    const std::optional<int> lots =
        StkFillQty(*qty, (odr->Round() == pNormal || odr->Round() == pAfter) && stk ? stk->ExUnit() : 1);
    // No fill is dealt at no price, for no sum, for no shares or for part of
    // a lot: the books stay as they were. Its order is known, so it is not
    // parked.
    if (*price <= 0 || *amount <= 0 || !lots) {
        QelLogFrame(QLatin1StringView("9801 not a fill "), aMsg);
        return true;
    }
    const int q = *lots;
    // Applied all the same (the dealt quantity stops at the order's), but
    // the gateway and the books disagree: worth a line.
    if (qint64(odr->Mats->TotQty()) + q > odr->Qty())
        QelLogFrame(QLatin1StringView("9801 past the order's size "), aMsg);
    try {
        // Amounts come in whole units and prices in hundredths, so they are scaled by 10000 and
        // 100 to reach the raw ten-thousandths.
        auto made = std::make_unique<TMat>(acc, matNo, Currency::fromRaw(*amount * 10000), q,
                                           Currency::fromRaw(qlonglong(*price) * 100), EncodeTime(*h, *n, *s, 0), odr);
        // Taken before ownership moves to Mats. The pointer may be used only if AddMat kept the
        // fill, hence the test of added before publishing.
        TMat* mat = made.get();
        const bool added = odr->Mats->AddMat(std::move(made));
        Fire(odr);
        if (added) PublishMatEvent(mat);
    } catch (const std::exception&) {
        QelLogFrame(QLatin1StringView("9801 3check "), aMsg);
        throw;
    }
    QelLogFrame(QLatin1StringView("9801 Processed "), aMsg);
    return true;
}

// The XML counterpart of ProcOdr9800, with differences to mind: EXT_AP_ID counts as own too,
// orders are also entered in OdrsDisp, a refusal is applied to a sent order whether or not it
// timed out, and an order found among the accepted ones ends the call even on success.
void TStkAckMat::ProcOdr9500(const QByteArray& aMsg)
{
    Log(QStringLiteral("ProcOdr9500 Processing"));
    TWenloXml xml(false);
    xml.setRetname(QStringLiteral("ack"));
    const QString err = xml.loadfromstring(BodyOf(aMsg));
    if (!err.isEmpty()) {
        Log(QStringLiteral("9500 XML Err: ") + err);
        return;
    }
    auto a = [&xml](const char* name) { return xml.getretvalue(QString::fromLatin1(name)); };
    const QString msgText = LogFrameText(aMsg);
    // Edition 3 keeps only today's records, by the machine's own date.
    if (Product_NO == 3 && a("ret_date") != QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))) {
        Log(QStringLiteral("not Today : ") + a("ret_date"));
        return;
    }
    TAccList* accs = AccList();
    const QString branch = a("branch_id").trimmed();
    const QString accNo = ToAccNo7(a("cust_id").trimmed());
    TAcc* acc = accs ? accs->FindAcc(branch, accNo) : nullptr;
    if (!acc) {
        Log(QStringLiteral("not aAcc : ") + branch + u',' + accNo);
        return;
    }
    if (a("ord_type") != QLatin1String("2")) {
        Log(QStringLiteral("過濾預約單 "));
        return;
    }
    const std::optional<int> apcode = Int(a("apcode"));
    if (!apcode || *apcode < 1 || *apcode > 4) {
        Log(QStringLiteral("過濾盤別 ") + a("apcode"));
        return;
    }
    const TRound round = TRound(*apcode - 1);
    Log(QStringLiteral("9500 Processing=[") + msgText + u']');
    const QString errCode = a("errcode").trimmed();
    const QString ackNo = AckNo5(a("ordno"));
    TStkBooks& books = StkBooks();
    // An unset EXT_AP_ID is left out of the comparison, or a blank system code in the record would
    // pass as own.
    auto isOwn = [](const QString& s) { return s == AP_ID || (!EXT_AP_ID.isEmpty() && s == EXT_AP_ID); };

    if (a("act").toUpper() != QLatin1String("O")) {
        const std::optional<int> before = Int(a("bf_qty")), after = Int(a("af_qty"));
        if (isOwn(a("sys_code")) && IsSuccess(errCode) && before && after)
            if (TOdr* odr = books.OdrsChgSent.FindOdr(a("request_no"))) {
                books.OdrsChgSent.DelOdr(odr);
                if (*after < *before) {
                    AddChgOnce(odr, *before, *after, TimeOfDay(a("ret_time")));
                    Fire(odr);
                }
                Log(QStringLiteral("9500 Processed2=[") + msgText + u']');
                return;
            }
        TOdr* odr = acc->OkOdrs->FindOdr(round, ackNo);
        if (!odr) return;
        // Each of the first three cases only logs: unreadable quantities, no drop, and a change
        // already recorded. Unlike 9800, a drop is required in pFrac too.
        if (!before || !after) Log(QStringLiteral("9500 Processed3=[") + msgText + u']');
        else if (*after >= *before) Log(QStringLiteral("9500 Processed4=[") + msgText + u']');
        else if (odr->Chgs->FindChg(*before, *after)) Log(QStringLiteral("9500 Processed5=[") + msgText + u']');
        else {
            AddChgOnce(odr, *before, *after, TimeOfDay(a("ret_time")));
            Fire(odr);
            Log(QStringLiteral("9500 Processed6=[") + msgText + u']');
        }
        return;
    }

    bool priceOk = false;
    // An unreadable price comes out as 0; priceOk keeps it from replacing an after-hours order's
    // price.
    const Currency price = Currency::fromDouble(a("od_price").trimmed().toDouble(&priceOk));
    if (isOwn(a("org_sys_code"))) {
        if (TOdr* okOdr = acc->OkOdrs->FindOdr(round, ackNo)) {
            if (!IsSuccess(errCode) && okOdr->Status() != osErr) {
                FailOdr(okOdr, errCode, ErrMsgOf(errCode, a("errmsg")));
                Log(QStringLiteral("9500 ERR Processed123=[") + msgText + u']');
            }
            // Looked up first so the order is entered once, however many acknowledgements come for
            // it.
            if (!books.OdrsDisp.FindOdr(okOdr)) books.OdrsDisp.AddOdr(okOdr);
            ApplyAckRulesXml(okOdr, round == pAfter && priceOk, price, a("trade").left(1));
            Fire(okOdr);
            Log(QStringLiteral("9500 Processed0=[") + msgText + u']');
            return;
        }
        if (TOdr* sent = books.OdrsSent.FindOdr(a("org_request_no"))) {
            if (!books.OdrsDisp.FindOdr(sent)) books.OdrsDisp.AddOdr(sent);
            ApplyAckRulesXml(sent, round == pAfter && priceOk, price, a("trade").left(1));
            // Out of the sent book before the outcome is looked at: both branches below file the
            // order anew, as refused or as accepted.
            books.OdrsSent.DelOdr(sent);
            if (!IsSuccess(errCode)) {
                if (a("ordno").trimmed().size() >= 5) sent->SetAckNo(ackNo);
                FailOdr(sent, errCode, ErrMsgOf(errCode, a("errmsg")));
                Log(QStringLiteral("9500 ERR Processed=[") + msgText + u']');
            } else {
                sent->SetOdrTime(DateOf(a("ret_date")) + TimeOfDay(a("ret_time")));
                sent->SetErrCode(QStringLiteral("000000"));
                sent->SetAckNo(ackNo);
                sent->SetQtyLeft(sent->Qty());
                books.OdrsOK.AddOdr(sent);
                PublishOdrEvent(TOrderEventKind::Filed, sent);
                sent->SetStatus(osOK);
                RetryNoOdrMats();
            }
            Fire(sent);
            Log(QStringLiteral("9500 Processed1=[") + msgText + u']');
            return;
        }
        // No return here: an own order that this run does not know is made from the record like a
        // foreign one.
        Log(QStringLiteral("9500 Processed5=[") + msgText + u']');
    }
    try {
        TOdr* odr = TOdr::CreateOdrXML(acc, xml);
        if (odr->Status() == osOK) RetryNoOdrMats();
        Hook(odr);
    } catch (const EOdrDupException&) {
        Log(QStringLiteral("9500 External Processed EOdrDupException=[") + msgText + u']');
    }
}

// Gives the same results and parks under the same condition as ProcOdr9801, but takes price and
// amount as decimal texts instead of scaled integers.
bool TStkAckMat::ProcOdr9501(const QByteArray& aMsg, bool Retry)
{
    Log(QStringLiteral("ProcOdr9501 Processing"));
    TWenloXml xml(false);
    xml.setRetname(QStringLiteral("ack"));
    const QString err = xml.loadfromstring(BodyOf(aMsg));
    if (!err.isEmpty()) {
        Log(QStringLiteral("9501 XML Err: ") + err);
        return false;
    }
    auto a = [&xml](const char* name) { return xml.getretvalue(QString::fromLatin1(name)); };
    const QString msgText = LogFrameText(aMsg);
    Log(QStringLiteral("9501 Processing=[") + msgText + u']');
    TAccList* accs = AccList();
    const QString accNo = ToAccNo7(a("cust_id").trimmed());
    TAcc* acc = accs ? accs->FindAcc(a("branch_id").trimmed(), accNo) : nullptr;
    if (!acc) {
        Log(QStringLiteral("9501 Processed2=[") + msgText + u']');
        return false;
    }
    const std::optional<int> apcode = Int(a("apcode"));
    if (!apcode || *apcode < 1 || *apcode > 4) {
        Log(QStringLiteral("9501 Processed3=[") + msgText + u']');
        return false;
    }
    TOdr* odr = acc->OkOdrs->FindOdr(TRound(*apcode - 1), AckNo5(a("ordno")));
    if (!odr) {
        if (!Retry) NoOdrMats.append(aMsg);
        Log(QStringLiteral("9501 Processed4=[") + msgText + u']');
        return false;
    }
    if (odr->StkId6().trimmed() != a("stock_no").trimmed()) return false;
    bool okP = false, okA = false;
    const double price = a("mat_price").trimmed().toDouble(&okP);
    const double amount = a("pay_price").trimmed().toDouble(&okA);
    const std::optional<int> qty = Int(a("mat_qty"));
    const QString matNo = a("mkt_seq_num").trimmed();
    TDateTime when = 0;
    // Caught here, unlike in the acknowledgement handlers, so a bad time only drops this fill.
    try {
        when = TimeOfDay(a("mat_time").trimmed());
    } catch (const EOdrParseError&) {
        return false;
    }
    if (!okP || !okA || !qty || matNo.isEmpty()) return false;
    if (odr->Mats->FindMat(matNo)) return true;
    // Odd-share fills count shares, the others trading units.
    TStk* const stk = odr->Stk();
    const std::optional<int> lots = StkFillQty(*qty, odr->Round() != pFrac && stk ? stk->ExUnit() : 1);
    // As for 9801: the books stay as they were; not parked.
    if (!std::isfinite(price) || !std::isfinite(amount) || price <= 0 || amount <= 0 || !lots) {
        Log(QStringLiteral("9501 not a fill=[") + msgText + u']');
        return true;
    }
    const int q = *lots;
    // Widened before adding so the sum cannot overflow an int. With 8 dealt of 10, a fill of 3 is
    // logged here and still applied.
    if (qint64(odr->Mats->TotQty()) + q > odr->Qty())
        Log(QStringLiteral("9501 past the order's size=[") + msgText + u']');
    // Worth a line but no obstacle: the fill is booked with a unit of 1.
    if (!odr->Stk()) Log(QStringLiteral("not Assigned(aStk)，aStkId=") + a("stock_no"));
    auto made =
        std::make_unique<TMat>(acc, matNo, Currency::fromDouble(amount), q, Currency::fromDouble(price), when, odr);
    TMat* mat = made.get();
    const bool added = odr->Mats->AddMat(std::move(made));
    Fire(odr);
    // mat points to a live fill only if AddMat kept it; Fire runs in either case.
    if (added) PublishMatEvent(mat);
    Log(QStringLiteral("9501 Processed5=[") + msgText + u']');
    return true;
}
