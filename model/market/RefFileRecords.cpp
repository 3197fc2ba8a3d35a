/*
 * Turns fixed-column reference lines into records and files them in the instrument lists.
 * ParseRefLine sends a line to the parser of its kind, which appends to TRefRecords, and
 * ApplyRefRecords later picks the apply function by the same kind. P08 lines and foreign family
 * and product lines travel as raw bytes, because their objects are built in the apply, next to the
 * lists that tell known from new. The kinds build on each other: product records go in before P08
 * lines, families before foreign products, and products before foreign prices, or names, ratios
 * and prices find no match.
 */
#include "model/market/RefFileRecords.h"

#include "common/AnsiCodec.h"
#include "model/market/ExCTypes.h"
#include "common/Errors.h"
#include "common/TextUtil.h"

namespace {

// Bytes from..to (1-based, inclusive); what the line holds of them.
QByteArray Cut(const QByteArray& line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// A position past the end reads as a blank, so the marks a shorter line lacks count as not set.
char At(const QByteArray& line, int pos) { return pos >= 1 && pos <= line.size() ? line.at(pos - 1) : ' '; }

// A decimal field; blank counts as 0, anything else that is no number
// makes ok false.
int64_t Number(const QByteArray& field, bool& ok)
{
    const QByteArray t = field.trimmed();
    if (t.isEmpty()) return 0;
    bool good = false;
    const qlonglong v = t.toLongLong(&good);
    // ok is only ever cleared, so one flag can gather several fields and be tested once after the
    // last.
    if (!good) ok = false;
    return good ? v : 0;
}

QString ParseT30(bool otc, const QByteArray& line, TRefRecords& out)
{
    if (line.size() <= 62) return {};
    // Trailing blanks must not turn a short line into a long one, hence the trimmed length.
    const bool isLong = line.trimmed().size() > 70;
    struct Layout {
        int ceil, ref, floor, width, scale, set, w, p, ind, type, m, name, dayTse;
    };
    // Columns are 1-based. The long form holds prices of nine digits in ten-thousandths (scale 1),
    // the short form six digits in hundredths (scale 100): "001255000" and "012550" both give raw
    // 1255000, which is 125.50.
    static constexpr Layout kLong{7, 16, 25, 9, 1, 42, 43, 44, 46, 48, 50, 51, 87};
    static constexpr Layout kShort{7, 13, 19, 6, 100, 33, 34, 35, 37, 39, 41, 42, 78};
    const Layout& l = isLong ? kLong : kShort;
    bool ok = true;
    const int64_t ceil = Number(Cut(line, l.ceil, l.ceil + l.width - 1), ok);
    const int64_t ref = Number(Cut(line, l.ref, l.ref + l.width - 1), ok);
    const int64_t floor = Number(Cut(line, l.floor, l.floor + l.width - 1), ok);
    if (!ok) return QStringLiteral("bad price");
    TStkMasterRec r;
    r.MktType = otc ? smOtc : smTse;
    r.Id = QString::fromLatin1(Cut(line, 1, 6)).trimmed();
    r.CeilPrice = Currency::fromRaw(ceil * l.scale);
    r.RefPrice = Currency::fromRaw(ref * l.scale);
    r.FloorPrice = Currency::fromRaw(floor * l.scale);
    r.SetType = At(line, l.set);
    r.MarkW = QString(QLatin1Char(At(line, l.w)));
    r.MarkP = QString(QLatin1Char(At(line, l.p)));
    r.IndustryId = QString::fromLatin1(Cut(line, l.ind, l.ind + 1));
    r.StkType = QString::fromLatin1(Cut(line, l.type, l.type + 1));
    r.MarkM = At(line, l.m) == '1';
    // The columns count bytes of the code page, where one character can take two, so the field is
    // cut first and decoded after.
    r.Name = XmlDecode(FromAnsi(Cut(line, l.name, l.name + 15)).trimmed());
    // The OTC mark stands one column after the TSE mark, at 88 instead of 87 in the long form;
    // whatever is neither X nor Y becomes mdN.
    const char day = At(line, l.dayTse + (otc ? 1 : 0));
    r.MarkDayTrade = day == 'X' ? mdX : day == 'Y' ? mdY : mdN;
    out.stks.push_back(std::move(r));
    return {};
}

QString ParseP08(const QByteArray& line, const QString& today, TRefRecords& out)
{
    if (line.size() < 160) return {};
    const QString date = QString::fromLatin1(Cut(line, 35, 42));
    // Both texts are yyyymmdd, so comparing them as text compares the dates. A line dated today is
    // kept; a stale one goes to the log and is no error.
    if (date < today) {
        out.log.append(FromAnsi(line) + date + QLatin1Char('<') + today);
        return {};
    }
    out.lines.append(line);
    return {};
}

QString ParseForeignPrice(const QByteArray& line, int lineNo, TRefRecords& out)
{
    const char kind = At(line, 9);
    if (kind != '1' && kind != '2') return {};
    bool ok = true;
    TRefPriceRec r;
    r.line = lineNo;
    r.isFtr = kind == '1';
    r.id = QString::fromLatin1(Cut(line, 10, 18)).trimmed();
    r.yyyymm = QString::fromLatin1(Cut(line, 19, 24)).trimmed();
    r.tenThousandths = Number(Cut(line, 48, 58), ok);
    if (!r.isFtr) {
        // The strike digits are raw ten-thousandths, and an option side other than C counts as a
        // put.
        r.strike = Currency::fromRaw(Number(Cut(line, 25, 35), ok));
        r.cp = At(line, 36) == 'C' ? cpCall : cpPut;
    }
    if (!ok) return QStringLiteral("bad number");
    out.prices.push_back(std::move(r));
    return {};
}

QString ParseCredit(const QByteArray& line, TRefRecords& out)
{
    bool ok = true;
    TRefCreditRec r;
    r.id = QString::fromLatin1(Cut(line, 1, 6)).trimmed();
    // Columns past the end of a short line are blank and read as 0, so such a line still gives a
    // record.
    r.crQty = int(Number(Cut(line, 124, 129), ok));
    r.dbQty = int(Number(Cut(line, 201, 206), ok));
    r.crRatio = int(Number(Cut(line, 18, 21), ok));
    r.dbRatio = int(Number(Cut(line, 23, 26), ok));
    if (!ok) return QStringLiteral("bad number");
    if (!r.id.isEmpty()) out.credits.push_back(std::move(r));
    return {};
}

// ---- Apply -----------------------------------------------------------------------

void ApplyStks(TRefRecords& r, const TRefLists& l)
{
    if (!l.market) return;
    for (const TStkMasterRec& rec : r.stks) {
        // A known stock is updated in place, so pointers to it held elsewhere stay valid; -1
        // searches without regard to the market.
        if (TStk* known = l.market->FindStk(rec.Id, -1)) known->Update(rec);
        else l.market->AddStk(std::make_unique<TStk>(rec));
    }
}

void ApplyP09(TRefRecords& r, const TRefLists& l)
{
    if (!l.p09) return;
    for (auto& rec : r.p09s) {
        const QString key = rec->Id3.trimmed();
        // The first record of an id wins, also within one file. The move below takes the records
        // out of r, so a set can be applied only once.
        if (l.p09->Find(key)) continue;
        l.p09->AddItem(key, std::move(rec));
    }
}

TFtrOptP09* FindP09(const TRefLists& l, const QString& id) { return l.p09 ? l.p09->Find(id.trimmed()) : nullptr; }

void ApplyP08Ftr(TRefRecords& r, const TRefLists& l, QStringList& errs)
{
    if (!l.ftrs || !l.contracts) return;
    for (const QByteArray& line : r.lines) {
        try {
            // The object is built even for a known contract, since the key is derived from it;
            // UpdateP08 then reads the same line and the object is dropped.
            auto f = std::make_unique<TFtr>(line);
            if (TFtr* known = l.ftrs->Find(TFtrList::KeyOf(f.get()))) {
                known->UpdateP08(line);
                continue;
            }
            TFtrOptP09* p09 = FindP09(l, f->NewId3);
            // Second try with F as the third character: "CD1" without a record of its own takes
            // name, stock and contract size from "CDF".
            if (!p09) p09 = FindP09(l, f->NewId3.left(2) + QLatin1Char('F'));
            if (p09) {
                f->SetName(p09->Name);
                f->SetStkId(p09->StkId);
            }
            TFtr* made = f.get();
            // made may be used further only if the list kept this very object; on any other result
            // the contracts must not get the pointer.
            if (l.ftrs->AddFtr(std::move(f)) != made) continue;
            if (TContract* c = l.contracts->AddFtr(made); c && p09) c->ratio = p09->ContractSize;
        } catch (const std::exception& e) {
            errs.append(QString::fromUtf8(e.what()));
        }
    }
}

void ApplyP08Opt(TRefRecords& r, const TRefLists& l, QStringList& errs)
{
    if (!l.opts || !l.contracts) return;
    for (const QByteArray& line : r.lines) {
        try {
            auto o = std::make_unique<TOpt>(line);
            if (TOpt* known = l.opts->Find(o->Id10())) {
                known->UpdateP08(line);
                continue;
            }
            TFtrOptP09* p09 = FindP09(l, o->Id);
            if (p09) {
                o->SetName(p09->Name);
                o->SetStkId(p09->StkId);
            }
            TOpt* made = o.get();
            if (l.opts->AddOpt(std::move(o)) != made) continue;
            if (TContract* c = l.contracts->AddOpt(made); c && p09) c->ratio = p09->ContractSize;
        } catch (const std::exception& e) {
            errs.append(QString::fromUtf8(e.what()));
        }
    }
}

void ApplyForeignFamilies(TRefRecords& r, const TRefLists& l)
{
    if (!l.exContracts) return;
    for (const QByteArray& line : r.lines) {
        auto c = std::make_unique<TContract>(line);
        if (!l.exContracts->FindContract(c->Id)) l.exContracts->AddContract(std::move(c));
    }
}

void ApplyForeignProducts(TRefRecords& r, const TRefLists& l, QStringList& errs)
{
    if (!l.exContracts || !l.exFtrs || !l.exOpts) return;
    for (const QByteArray& line : r.lines) {
        try {
            if (line.startsWith('1')) {
                const QString id = QString::fromLatin1(Cut(line, 2, 10)).trimmed();
                const QString yyyymm = QString::fromLatin1(Cut(line, 11, 16)).trimmed();
                if (l.exFtrs->FindExFtr(id, yyyymm)) continue;
                auto f = std::make_unique<TExFtr>(line);
                // Families are keyed with the product kind in front, so future "ABC" looks for
                // family "1ABC". Without a family the future is still passed on, only without the
                // family's name and type.
                const QString familyId = QLatin1Char('1') + f->Id;
                if (TContract* family = l.exContracts->FindContract(familyId)) {
                    f->SetName(family->Name);
                    if (l.exCTypes)
                        if (const TExCTYPE* t = l.exCTypes->FindExCTYPEById(family->CType)) f->CTypeName = t->Caption();
                }
                l.exContracts->AddExFtr(f.get(), familyId);
                l.exFtrs->AddExFtr(std::move(f));
            } else if (line.startsWith('2')) {
                if (l.exOpts->Find(QString::fromLatin1(Cut(line, 2, 27)))) continue;
                auto o = std::make_unique<TExOpt>(line);
                // The first test spares building an option that is already filed; this one repeats
                // it with the key the object itself made.
                if (l.exOpts->Find(o->Key)) continue;
                l.exContracts->AddExOpt(o.get(), o->Id);
                l.exOpts->AddExOpt(std::move(o));
            }
        } catch (const std::exception& e) {
            errs.append(QString::fromUtf8(e.what()));
        }
    }
}

void ApplyForeignPrices(TRefRecords& r, const TRefLists& l, QStringList& errs)
{
    if (!l.exFtrs || !l.exOpts) return;
    for (const TRefPriceRec& p : r.prices) {
        if (p.isFtr) {
            TExFtr* f = l.exFtrs->FindExFtr(p.id, p.yyyymm);
            if (!f) {
                errs.append(QString::number(p.line) + QStringLiteral(" not ") + p.id + u'-' + p.yyyymm);
                continue;
            }
            // A future that already has a reference price keeps it, whereas an option takes the
            // file's price each time.
            if (f->RefPrice() == Currency()) f->SetRefPrice(ForeignPrice(p.tenThousandths, f->PBase));
        } else {
            TExOpt* o = l.exOpts->FindExOpt(p.id, p.yyyymm, p.strike, p.cp);
            if (!o) {
                errs.append(QString::number(p.line) + QStringLiteral(" not ") + p.id + u'-' + p.yyyymm);
                continue;
            }
            o->SetRefPrice(ForeignPrice(p.tenThousandths, o->PBase));
        }
    }
}

void ApplyCredits(TRefRecords& r, const TRefLists& l)
{
    if (!l.market) return;
    for (const TRefCreditRec& c : r.credits) {
        TStk* s = l.market->FindStk(c.id, -1);
        if (!s) continue;
        // Being listed sets the flag, even with quantities of 0; stocks absent from the file keep
        // what they had.
        s->CanCrDb = true;
        s->CrQty = c.crQty;
        s->DbQty = c.dbQty;
        s->CrRatio = c.crRatio;
        s->DbRatio = c.dbRatio;
    }
}

} // namespace

QString ParseRefLine(TRefFileKind kind, const QByteArray& line, int lineNo, const QString& today, TRefRecords& out)
{
    switch (kind) {
    case TRefFileKind::T30Tse:
    case TRefFileKind::T30Otc: return ParseT30(kind == TRefFileKind::T30Otc, line, out);
    case TRefFileKind::P09:
        if (line.size() < TFtrOptP09::RecordLen) return {};
        try {
            out.p09s.push_back(std::make_unique<TFtrOptP09>(line));
        } catch (const EParseError& e) {
            // Only EParseError becomes an error text; other exceptions pass on to the caller.
            return QString::fromUtf8(e.what());
        }
        return {};
    case TRefFileKind::P08Ftr:
    case TRefFileKind::P08Opt: return ParseP08(line, today, out);
    case TRefFileKind::ForeignFamily:
    case TRefFileKind::ForeignProduct:
        if (!line.trimmed().isEmpty()) out.lines.append(line);
        return {};
    case TRefFileKind::ForeignPrice: return ParseForeignPrice(line, lineNo, out);
    case TRefFileKind::StkCredit: return ParseCredit(line, out);
    }
    return {};
}

TRefLists GlobalRefLists(TP09List* p09, const TExCTYPEs* exCTypes)
{
    TRefLists l;
    l.market = GlobalMarket();
    l.ftrs = FtrList;
    l.opts = OptList;
    l.contracts = Contracts;
    l.exContracts = ExContracts;
    l.exFtrs = ExFtrList;
    l.exOpts = ExOptList;
    l.p09 = p09;
    l.exCTypes = exCTypes;
    return l;
}

QStringList ApplyRefRecords(TRefFileKind kind, TRefRecords& records, const TRefLists& lists)
{
    // kind has to be the one the lines were parsed with; another kind finds empty vectors or lines
    // of a different layout.
    QStringList errs;
    switch (kind) {
    case TRefFileKind::T30Tse:
    case TRefFileKind::T30Otc: ApplyStks(records, lists); break;
    case TRefFileKind::P09: ApplyP09(records, lists); break;
    case TRefFileKind::P08Ftr: ApplyP08Ftr(records, lists, errs); break;
    case TRefFileKind::P08Opt: ApplyP08Opt(records, lists, errs); break;
    case TRefFileKind::ForeignFamily: ApplyForeignFamilies(records, lists); break;
    case TRefFileKind::ForeignProduct: ApplyForeignProducts(records, lists, errs); break;
    case TRefFileKind::ForeignPrice: ApplyForeignPrices(records, lists, errs); break;
    case TRefFileKind::StkCredit: ApplyCredits(records, lists); break;
    }
    return errs;
}

Currency ForeignPrice(int64_t tenThousandths, int pBase)
{
    if (pBase <= 0) return Currency::fromRaw(tenThousandths);
    const int64_t whole = tenThousandths / 10000;
    const int64_t ticks = tenThousandths % 10000;
    // Counting everything in ticks lets surplus ticks carry into whole units. With pBase 32,
    // 1250016 gives 125 * 32 + 16 = 4016 ticks and raw 1250160; 1250040 gives 4040 ticks, which is
    // 126 units and 8 ticks, raw 1260080.
    const int64_t t = ticks + whole * pBase;
    return Currency::fromRaw((t / pBase) * 10000 + (t % pBase) * 10);
}
