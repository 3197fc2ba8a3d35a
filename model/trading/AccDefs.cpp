/*
 * Sets up accounts and the keyed lists that find them, and holds the shared table of order types.
 * The account lists file an account under branch plus account number, while side indexes answer
 * searches that lack the branch. Keys are taken from the account's fields when it is added, so
 * those fields must be filled before and left unchanged afterwards. Where two accounts share an
 * index text, the index keeps the one latest in list order.
 */
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/market/Phonics.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XPosDefs.h"

// ---- TAccObj ----------------------------------------------------------------

void TAccObj::SetName(const QString& name)
{
    // BPM is derived from the name's ANSI bytes, so a name changed without this method would leave
    // it stale.
    FName = name;
    BPM = QString::fromLatin1(GetPhonics(ToAnsi(name)));
}

QString TAccObj::AccNoName() const { return DispStr(AccNo + QLatin1Char('-') + FName); }

// ---- TAcc -------------------------------------------------------------------

TAcc::TAcc()
    : TAccObj(acAcc),
      AccOdrsDisp(std::make_unique<TOdrsDisp>()),
      OkOdrs(std::make_unique<TAccOkOdrs>()),
      QTOkOdrs(std::make_unique<TAccOkOdrs>()),
      AccStks(std::make_unique<TAccStks>()),
      xml601(std::make_unique<TWenloXml>(false))
{
}

TAcc::~TAcc() = default;

void TAcc::ResetOdrAmtLefts()
{
    OdrAmtLeftC = -1;
    OdrAmtLeftBC = -1;
    OdrAmtLeftBS = -1;
}

// ---- TXAcc ------------------------------------------------------------------

TXAcc::TXAcc()
    : TAccObj(acXAcc),
      OkXOdrs(std::make_unique<TXAccOkOdrs>()),
      QTOkXOdrs(std::make_unique<TXAccOkOdrs>()),
      XAccFtrOpts(std::make_unique<TXAccFtrOpts>()),
      XAccDoubles(std::make_unique<TXAccDoubles>())
{
}

TXAcc::~TXAcc()
{
    // The positions first: each lets go of the spread positions that use it.
    XAccFtrOpts.reset();
    XAccDoubles.reset();
}

// AccNo ends with the sub-account: "1234567001" with "001" gives "1234567". The lower bound of 0
// matters because left() returns the whole text for a negative length.
QString TXAcc::GetSuperAcc() const { return AccNo.left(qMax<qsizetype>(0, AccNo.size() - subacct.size())); }

// ---- side indexes -----------------------------------------------------------

namespace {

// Keeps in the index the account a scan from the front would return last:
// in a sorted list the one with the greatest list key, else the latest added.
template <typename Acc, typename List>
void KeepLastInListOrder(QHash<QString, Acc*>& index, const QString& text, Acc* acc, const List& list,
                         const QString& key)
{
    auto it = index.find(text);
    if (it == index.end()) {
        index.insert(text, acc);
        return;
    }
    if (!list.sorted()) {
        it.value() = acc;
        return;
    }
    // The rival's list key is rebuilt from its fields. With keys "0011234567" and "0021234567" the
    // second wins, whichever was added first.
    const QString other = it.value()->BranchID + it.value()->AccNo;
    if (list.compare(key, other) > 0) it.value() = acc;
}

// The leading length marks where the company ends: "12" with "3" gives "2:123", "1" with "23"
// gives "1:123".
QString CompanyAccKey(const QString& companyId, const QString& accNo)
{
    // The two values joined so that no pair of texts can collide.
    return QString::number(companyId.size()) + QLatin1Char(':') + companyId + accNo;
}

} // namespace

// ---- TAccList ---------------------------------------------------------------

TAccList::TAccList(bool sorted) : KeyedList<TAcc>(sorted, Duplicates::Ignore, true) {}

void TAccList::AddAcc(TAcc* acc)
{
    const QString key = acc->BranchID + acc->AccNo;
    const qsizetype before = count();
    add(key, acc);
    // An unchanged count means the list ignored a duplicate key, so these two indexes must keep
    // pointing at the account already filed.
    if (count() != before) {
        KeepLastInListOrder(byCompanyAcc_, CompanyAccKey(acc->CompanyID, acc->AccNo), acc, *this, key);
        KeepLastInListOrder(byAccNo_, acc->AccNo, acc, *this, key);
    }
    AccNo6s.add(acc->AccNo6, acc);
}

TAcc* TAccList::FindAcc(const QString& branch, const QString& accNo) const
{
    // The key is a plain concatenation, so the branch length must be fixed; otherwise "00" with
    // "1123" would match branch "001" with "123".
    if (branch.size() != 3) return nullptr;
    return findObject(branch + accNo);
}

TAcc* TAccList::FindAcc01(const QString& companyId, const QString& accNo) const
{
    return byCompanyAcc_.value(CompanyAccKey(companyId, accNo), nullptr);
}

TAcc* TAccList::FindAccNo7(const QString& accNo) const
{
    if (accNo.size() < 7) return nullptr;
    // Edition 98 compares the whole text; otherwise only the first six characters count, so
    // "1234567" and "1234568" lead to the same search.
    if (IsEdition98()) return byAccNo_.value(accNo, nullptr);
    return FindAccNo6(accNo.left(6));
}

// ---- TXAccList --------------------------------------------------------------

TXAccList::TXAccList(bool sorted) : KeyedList<TXAcc>(sorted, Duplicates::Ignore, true) {}

// True only when the list took the account. After false the caller must not use its pointer unless
// that same object was already listed, since a rejected duplicate is deleted here.
bool TXAccList::AddXAcc(TXAcc* acc)
{
    if (!acc) return false;
    const QString key = acc->BranchID + acc->AccNo;
    const qsizetype before = count();
    const qsizetype at = add(key, acc);
    if (count() != before) {
        KeepLastInListOrder(byAccNo6_, acc->AccNo6, acc, *this, key);
        return true;
    }
    // Nothing else would ever free it; the same account given twice stays.
    if (object(at) != acc) delete acc;
    return false;
}

TXAcc* TXAccList::FindXAcc(const QString& branch, const QString& accNo, const QString& subacct) const
{
    if (branch.size() != 3) return nullptr;
    // AccNo was filed with the sub-account at its end, so appending it here rebuilds the same key.
    return findObject(branch + accNo + subacct);
}

TXAcc* TXAccList::FindAccNo6(const QString& accNo6) const { return byAccNo6_.value(accNo6, nullptr); }

TXAcc* TXAccList::FindAccNo7(const QString& accNo) const
{
    if (accNo.size() < 7) return nullptr;
    return FindAccNo6(accNo.left(6));
}

// ---- TAccObjList ------------------------------------------------------------

TAccObjList::TAccObjList(bool sorted) : KeyedList<TAccObj>(sorted, Duplicates::Ignore, false) {}

void TAccObjList::AddAcc(TAccObj* acc)
{
    // Casting null gives null, so this also turns away a null pointer before it is dereferenced.
    if (!dynamic_cast<TAcc*>(acc) && !dynamic_cast<TXAcc*>(acc)) return;
    add(acc->BranchID + acc->AccNo, acc);
    AccNo6s.add(acc->AccNo6, acc);
}

TAccObj* TAccObjList::FindAcc(const QString& branch, const QString& accNo) const
{
    if (branch.size() != 3) return nullptr;
    return findObject(branch + accNo);
}

// ---- order types ------------------------------------------------------------

int TOType::No() const
{
    bool ok = false;
    const int n = FId.toInt(&ok);
    if (ok) return n;
    // Id "3" gives 3, "A" gives its character code 65 and an empty id gives 0, the same as id "0".
    return FId.isEmpty() ? 0 : FId.at(0).unicode();
}

TOType* TOTypes::AddOType(std::unique_ptr<TOType> type)
{
    // Copied beforehand, because within the call below the move could empty the pointer before the
    // id is read.
    const QString id = type->Id();
    return object(add(id, std::move(type))); // an id already present keeps its type
}

void TOTypes::AddDefaults()
{
    static const struct {
        const char* id;
        const char* caption;
    } defaults[] = {
        {"0", "現股"},
        {"3", "融資"},
        {"4", "融券"},
        {"9", "當沖"},
    };
    for (const auto& d : defaults)
        AddOType(std::make_unique<TOType>(QString::fromUtf8(d.id), true, QString::fromUtf8(d.caption)));
    QelLog(QStringLiteral("OdrTypes Load default"));
}

TOTypes& OTypes()
{
    // Built on the first call, so code running during static initialization can use it too.
    static TOTypes types;
    return types;
}
