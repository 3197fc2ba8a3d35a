// The gateway header: a received frame's first 62 characters read field by
// field, and every writer given slices of the record.
#include "tests/fuzz/FuzzWorld.h"
#include "common/Header.h"

#include <iterator>

namespace {

using Setter = void (THeader::*)(const QString&);
using Getter = QString (THeader::*)() const;

struct Field {
    Setter set;
    Getter get;
    int width;
    bool padded; // shorter values are padded with blanks
};

const Field kFields[] = {
    {&THeader::setApId, &THeader::ApId, 2, false},
    {&THeader::setReqNo, &THeader::ReqNo, 8, true},
    {&THeader::setBranchId, &THeader::BranchId, 3, false},
    {&THeader::setAccNo, &THeader::AccNo, 15, true},
    {&THeader::setPW, &THeader::PW, 20, true},
    {&THeader::setTxId, &THeader::TxId, 3, false},
    {&THeader::setRetCode, &THeader::RetCode, 6, false},
};

void ReadAll(const THeader& h)
{
    fuzz::Check(h.Data().size() == THeader::Length, "a header keeps its width");
    for (const Field& f : kFields) fuzz::Touch((h.*f.get)());
    try {
        fuzz::Touch(h.BodyLen());
    } catch (const EHeaderError&) {
        // not a number, or signed: the documented answer
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const QByteArray& r : fuzz::Records(data, size)) {
        const QString text = fuzz::FromWire(r);
        THeader h;
        try {
            h.setData(text.left(THeader::Length));
        } catch (const EHeaderError&) {
            fuzz::Check(text.size() < THeader::Length, "a header of 62 characters is taken");
        }
        ReadAll(h);

        // Each writer with a slice of the record: a wrong width raises and
        // changes nothing, a right one reads back. One field a record gets
        // a wrong width (one short or one long, as its length picks): a
        // raise costs far more than a read, and one is enough to check.
        qsizetype at = 0;
        const size_t wrong = r.size() % std::size(kFields);
        const int off = r.size() / std::size(kFields) % 2 ? 1 : -1;
        for (size_t i = 0; i < std::size(kFields); ++i) {
            const Field& f = kFields[i];
            const QString slice = text.mid(at, f.width + (i == wrong ? off : 0));
            at += f.width;
            const QString before = h.Data();
            try {
                (h.*f.set)(slice);
                const QString expected = f.padded ? slice.leftJustified(f.width, u' ') : slice;
                fuzz::Check((h.*f.get)() == expected, "a written field reads back");
            } catch (const EHeaderError&) {
                fuzz::Check(h.Data() == before, "a refused write leaves the header alone");
            }
            fuzz::Check(h.Data().size() == THeader::Length, "a header keeps its width");
        }
        const int len = int(r.size() * 397 % 120000);
        const QString before = h.Data();
        try {
            h.setBodyLen(len);
            fuzz::Check(h.BodyLen() == len, "a written body length reads back");
        } catch (const EHeaderError&) {
            fuzz::Check(h.Data() == before, "a refused body length leaves the header alone");
        }
        ReadAll(h);
    }
    return 0;
}
