// Stock acknowledgement records 9800 (code-page bytes, one a line) applied in
// order to one set of books, the account found as the report handler finds
// it; the books are walked afterwards.
#include "tests/fuzz/FuzzWorld.h"
#include "model/market/QELDefs.h"
#include "model/wire/StkOdrReports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StkWorld& world = fuzz::StkWorld::Get();
    QList<QByteArray> records = fuzz::Records(data, size);
    fuzz::ApplySettings(records);
    world.Begin();
    for (const QByteArray& r : records) {
        TAcc* acc = world.FindAcc(RecField(r, 1, 15).trimmed(), ToAccNo7(RecField(r, 16, 20).trimmed()));
        try {
            world.Keep(TOdr::CreateOdr(acc, r));
        } catch (const EOdrParseError&) {
        } catch (const EOdrDupException&) {
        }
    }
    world.End();
    return 0;
}
