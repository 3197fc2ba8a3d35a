// Futures and options lines of P08 (code page, one a line) loaded into fresh
// lists: a line with "C" or "P" at byte 26 is an option, any other a future;
// an instrument already listed under its key is updated from the line, as a
// reload does. The families and lists are walked afterwards.
#include <memory>
#include <set>
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

void ReadQuote(const TFtrOpt* q)
{
    using fuzz::Touch;
    Touch(q->FullID());
    Touch(q->YYYYMM);
    Touch(q->YYMM);
    Touch({q->CeilPrice().raw(), q->FloorPrice().raw(), q->RefPrice().raw()});
    if (q->FlowGroup) Touch(q->FlowGroup->DNTrading());
}

// The key the futures list files a future under.
QString ListKey(const TFtr* f) { return TFtrList::KeyOf(f); }

void LoadFuture(const QByteArray& line)
{
    auto f = std::make_unique<TFtr>(line);
    if (TFtr* known = FtrList->Find(ListKey(f.get()))) {
        known->UpdateP08(line);
        return;
    }
    TFtr* made = f.get();
    if (FtrList->AddFtr(std::move(f)) == made) Contracts->AddFtr(made);
}

void LoadOption(const QByteArray& line)
{
    auto o = std::make_unique<TOpt>(line);
    // The list's key: a second option under it would be refused.
    if (TOpt* known = OptList->Find(o->Id10())) {
        known->UpdateP08(line);
        return;
    }
    TOpt* made = o.get();
    if (OptList->AddOpt(std::move(o)) == made) Contracts->AddOpt(made);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::DomesticLists lists;
    for (const QByteArray& r : fuzz::Records(data, size)) {
        const char cp = r.size() >= P08::CallPut.pos ? r.at(P08::CallPut.pos - 1) : ' ';
        try {
            if (cp == 'C' || cp == 'P') LoadOption(r);
            else LoadFuture(r);
        } catch (const EParseError&) {
            // a price field that is not a number: the line is skipped
        }
    }
    FtrList->ForEach([](TFtr* f) {
        ReadQuote(f);
        fuzz::Touch(f->NewId);
        fuzz::Touch(f->IdYYYYMM);
        fuzz::Check(FtrList->Find(ListKey(f)) != nullptr, "a listed future is found by its key");
        fuzz::Check(f->Contract() && Contracts->FindContract(f->Id) == f->Contract(), "a future has its family");
    });
    std::set<const TOpt*> listed;
    OptList->ForEach([&listed](TOpt* o) {
        listed.insert(o);
        ReadQuote(o);
        fuzz::Touch(o->Id10());
        fuzz::Touch(o->SPrice().raw());
        fuzz::Check(o->Contract() && Contracts->FindContract(o->Id) == o->Contract(), "an option has its family");
    });
    for (int i = 0; i < Contracts->Count(); ++i) {
        const TContract* c = Contracts->GetContract(i);
        fuzz::Touch(c->Id);
        for (int j = 0; j < c->Count(); ++j) {
            const TOpt* o = c->GetOpt(j);
            ReadQuote(o);
            // By object: an update may take a new strike locator, which
            // changes Id10 but not the key the option was filed under.
            fuzz::Check(listed.count(o) == 1, "a family's option is listed");
        }
    }
    return 0;
}
