// Gateway XML replies: each record loaded as received (code page) or as text,
// into one reader and into a fresh one, then read through every reader
// function; the raw-frame helpers and a request built from the record's words.
#include <QStringList>
#include "tests/fuzz/FuzzWorld.h"
#include "common/WenloXml.h"

namespace {

// Children looked at per level: enough to reach past the first few.
constexpr int kWalk = 8;

void ReadAll(const TWenloXml& x)
{
    using fuzz::Touch;
    const QString att = QStringLiteral("retcode");
    Touch(x.xmltext());
    Touch(x.retcode());
    Touch(x.retmsg());
    Touch(x.reqbranch_id());
    Touch(x.reqcust_id());
    Touch(x.reqgate_func());
    Touch(x.reqrequest_no());
    Touch(x.retContent());
    const int n = x.getretchildcount();
    fuzz::Check(n >= 0, "child counts are not negative");
    for (int i = -1; i <= qMin(n, kWalk); ++i) {
        const QString name = x.getretchildname(i);
        Touch(name);
        Touch(x.getretchildvalue(i, att));
        Touch(x.getretchildcount(i));
        Touch(x.getretnamechildvalue(name, att));
        Touch(x.getretnamesubchildcount(name));
        Touch(x.getretnamesubchildcount(name, i));
        Touch(x.getretnamesubchildname(name, i));
        Touch(x.getretnamesubchildvalue(name, i, att));
        for (int j = -1; j <= qMin(x.getretchildcount(i), kWalk); ++j) {
            Touch(x.getretchildname(i, j));
            Touch(x.getretchildvalue(i, j, att));
            Touch(x.getretnamesubchildvalue(name, i, j, att));
        }
    }
    if (!x.loaded()) {
        fuzz::Check(x.xmltext().isEmpty() && x.ret().isNull() && x.req().isNull() && n == 0,
                    "nothing is left of a reply that did not load");
    }
}

void Load(TWenloXml& x, const QByteArray& record, bool asText)
{
    const QString error = asText ? x.loadfromstring(QString::fromUtf8(record)) : x.loadfromstring(record);
    fuzz::Check(error.isEmpty() == x.loaded(), "the load's answer and the reader agree");
    if (!error.isEmpty()) fuzz::Check(error.startsWith(QStringLiteral("XML Format Fail=[")), "a failed load says so");
    ReadAll(x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWenloXml kept(false); // one reader for every record, as a session keeps it
    int n = 0;
    for (const QByteArray& r : fuzz::Records(data, size)) {
        const bool asText = (n++ % 2) == 1;
        Load(kept, r, asText);
        TWenloXml fresh(true);
        fresh.setRetname(QStringLiteral("ack"));
        Load(fresh, r, !asText);

        const QString text = fuzz::FromWire(r);
        for (const char* name : {"retcode", "ordno", "errcode", "a", "="})
            fuzz::Touch(GetXmlAttr(text, QString::fromLatin1(name)));
        fuzz::Touch(IsXmlFrame(text, QStringLiteral("ack")) ? 1 : 0);

        // A request of the record's words: name first, then name/value pairs.
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        TReq req(words.value(0));
        req.set_sys_code(words.value(1));
        req.set_request_no(words.value(2));
        req.set_branch_id(words.value(3));
        for (qsizetype i = 4; i + 1 < words.size() && i < 40; i += 2) req.addXMLBody(words[i], words[i + 1]);
        const QString xml = req.xmldata();
        fuzz::Check(xml.startsWith(u'<' + req.reqname() + u' ') && xml.endsWith(QStringLiteral("/>")),
                    "a request is one element");
    }
    return 0;
}
