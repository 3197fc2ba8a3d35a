// Quote-order reports 9902 (code-page bytes, one a line) applied in order to
// one set of books; the books and positions are walked afterwards.
#include "tests/fuzz/FuzzWorld.h"
#include "model/wire/XOdrReports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::XWorld& world = fuzz::XWorld::Get();
    QList<QByteArray> records = fuzz::Records(data, size);
    fuzz::ApplySettings(records);
    world.Begin();
    for (const QByteArray& r : records) {
        const TFixedRec rec(r);
        TXAcc* acc = world.AccFor(rec.Trim(1, 15), rec.Trim(16, 20));
        try {
            world.Keep(CreateMOdr(acc, r));
        } catch (const EOdrParseError&) {
        } catch (const EXOdrDupException&) {
        } catch (const EParseError&) {
        }
    }
    world.End();
    return 0;
}
