// Foreign-futures XML reports 9000 (one "ack" element a line, code page)
// applied in order to one set of books; the books and positions are walked
// afterwards.
#include "tests/fuzz/FuzzWorld.h"
#include "common/WenloXml.h"
#include "model/wire/XOdrReports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::XWorld& world = fuzz::XWorld::Get();
    QList<QByteArray> records = fuzz::Records(data, size);
    fuzz::ApplySettings(records);
    world.Begin();
    for (const QByteArray& r : records) {
        TWenloXml xml(true);
        if (!fuzz::LoadReport(xml, r)) continue;
        TXAcc* acc =
            world.AccFor(xml.getretvalue(QStringLiteral("branch_id")), xml.getretvalue(QStringLiteral("cust_id")));
        try {
            world.Keep(CreateExXOdrXML(acc, xml));
        } catch (const EOdrParseError&) {
        } catch (const EXOdrDupException&) {
        } catch (const EParseError&) {
        }
    }
    world.End();
    return 0;
}
