// Stock XML acknowledgements 9500 (one "ack" element a line, code page)
// applied in order to one set of books; the books are walked afterwards.
#include "tests/fuzz/FuzzWorld.h"
#include "model/wire/StkOdrReports.h"
#include "common/WenloXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StkWorld& world = fuzz::StkWorld::Get();
    QList<QByteArray> records = fuzz::Records(data, size);
    fuzz::ApplySettings(records);
    world.Begin();
    for (const QByteArray& r : records) {
        TWenloXml xml(false);
        if (!fuzz::LoadReport(xml, r)) continue;
        TAcc* acc =
            world.FindAcc(xml.getretvalue(QStringLiteral("branch_id")), xml.getretvalue(QStringLiteral("cust_id")));
        try {
            world.Keep(TOdr::CreateOdrXML(acc, xml));
        } catch (const EOdrParseError&) {
        } catch (const EOdrDupException&) {
        }
    }
    world.End();
    return 0;
}
