// Gateway XML replies: each record loaded as received (code page) or as text,
// into one reader and into a fresh one, then read through every reader
// function; the raw-frame helpers and a request built from the record's words.
#include <QStringList>
#include "tests/fuzz/FuzzWorld.h"
#include "common/WenloXml.h"

namespace {

// Children looked at per level: enough to reach past the first few.
constexpr int kWalk = 8;

// Every reader's answer, in one list.
QStringList Readings(const TWenloXml& x)
{
    const QString att = QStringLiteral("retcode");
    QStringList out = {x.retcode(),      x.retmsg(),        x.reqbranch_id(), x.reqcust_id(),
                       x.reqgate_func(), x.reqrequest_no(), x.retContent()};
    const int n = x.getretchildcount();
    fuzz::Check(n >= 0, "child counts are not negative");
    out << QString::number(n);
    for (int i = -1; i <= qMin(n, kWalk); ++i) {
        const QString name = x.getretchildname(i);
        out << name << x.getretchildvalue(i, att) << QString::number(x.getretchildcount(i))
            << x.getretnamechildvalue(name, att) << QString::number(x.getretnamesubchildcount(name))
            << QString::number(x.getretnamesubchildcount(name, i)) << x.getretnamesubchildname(name, i)
            << x.getretnamesubchildvalue(name, i, att);
        for (int j = -1; j <= qMin(x.getretchildcount(i), kWalk); ++j)
            out << x.getretchildname(i, j) << x.getretchildvalue(i, j, att)
                << x.getretnamesubchildvalue(name, i, j, att);
    }
    return out;
}

void ReadAll(const TWenloXml& x)
{
    using fuzz::Touch;
    Touch(x.xmltext());
    for (const QString& r : Readings(x)) Touch(r);
    if (!x.loaded()) {
        fuzz::Check(x.xmltext().isEmpty() && x.ret().isNull() && x.req().isNull() && x.getretchildcount() == 0,
                    "nothing is left of a reply that did not load");
    }
}

// A reply read in place must read as the parser reads it: the same reply
// with a comment after its declaration goes to the parser.
void SameAsParsed(const TWenloXml& x)
{
    static const QString decls[] = {QStringLiteral("<?xml version='1.0' encoding='big5'?>"),
                                    QStringLiteral("<?xml version=\"1.0\" encoding=\"big5\"?>")};
    const QString& text = x.xmltext();
    if (!x.loaded() || text.size() > 4096) return;
    // Only printable ASCII can be read in place (and is not unframed again).
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return;
    for (const QString& decl : decls) {
        if (!text.startsWith(decl)) continue;
        TWenloXml parsed(x.reqname().isEmpty());
        parsed.setRetname(x.retname());
        parsed.setReqname(x.reqname());
        fuzz::Check(parsed.loadfromstring(decl + QStringLiteral("<!--x-->") + text.mid(decl.size())).isEmpty(),
                    "what is read in place the parser takes too");
        fuzz::Check(Readings(parsed) == Readings(x), "a reply read in place reads as the parsed one");
        fuzz::Check(parsed.ret().attribute(QStringLiteral("retcode")) == x.ret().attribute(QStringLiteral("retcode"))
                        && parsed.req().isNull() == x.req().isNull(),
                    "the nodes asked for are the parsed ones");
        return;
    }
}

void Load(TWenloXml& x, const QByteArray& record, bool asText)
{
    const QString error = asText ? x.loadfromstring(QString::fromUtf8(record)) : x.loadfromstring(record);
    fuzz::Check(error.isEmpty() == x.loaded(), "the load's answer and the reader agree");
    if (!error.isEmpty()) fuzz::Check(error.startsWith(QStringLiteral("XML Format Fail=[")), "a failed load says so");
    ReadAll(x);
    SameAsParsed(x);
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
