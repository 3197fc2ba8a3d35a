/*
 * Checks both directions of a small XML message exchange: TReq renders a request as one
 * self-closing element, and TWenloXml loads a reply and hands out its parts. A load strips the
 * frame, settles the prolog, wraps a bare body in apgw and then looks up a request and a result
 * element, which the index and name readers work from. loadfromstring answers with an empty string
 * on success and an error text otherwise, so the tests assert on it before reading. The same
 * object is loaded repeatedly in several tests, because no state may pass from one reply to the
 * next. GetXmlAttr and IsXmlFrame work on raw text without a loaded document.
 */
#include <gtest/gtest.h>
#include <QFile>
#include "common/WenloXml.h"

namespace {
// Returns the raw bytes, so decoding is left to the loader under test. A failed open is only an
// EXPECT: the test goes on with an empty array, and the name in the message tells which fixture
// was missing.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(QEL_TEST_DATA "/xml/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}
} // namespace

TEST(TReq, FixedAttributesComeFirstInFixedOrder)
{
    TReq r(QStringLiteral("req"));
    // An attribute that was never set is left out altogether, and the space before the slash stays
    // even with no attributes.
    EXPECT_EQ(r.xmldata(), "<req />");
    r.addXMLBody(QStringLiteral("qtype"), QStringLiteral("1"));
    // The setters run here in the reverse of the expected output, and the body attribute was added
    // before them. A renderer that followed call order would give qtype first and sys_code last.
    r.set_gate_func(QStringLiteral("519"));
    r.set_request_no(QStringLiteral("99999999"));
    r.set_sys_code(QStringLiteral("QK"));
    EXPECT_EQ(r.xmldata(), "<req sys_code='QK' request_no='99999999' gate_func='519' qtype='1' />");
    // The getter returns the rendered attribute with its trailing space, not the bare value QK.
    // That space is what separates it from the next attribute.
    EXPECT_EQ(r.sys_code(), "sys_code='QK' ");
}

TEST(TReq, RewritesReplaceBodyAppendsAndClears)
{
    TReq r(QStringLiteral("a"));
    r.set_sales(QStringLiteral("x"));
    // Setting a null string replaces x but keeps the attribute, which is written as sales=''. Once
    // set, an attribute differs from one that was never set, even when it is empty.
    r.set_sales(QString());
    r.set_cust_pass(QStringLiteral("p"));
    r.set_cust_id(QStringLiteral("c"));
    r.set_branch_id(QStringLiteral("b"));
    r.addXMLBody(QStringLiteral("k"), QStringLiteral("1"));
    // addXMLBody does not look for an earlier entry of the same name, so k is written twice in the
    // order added. Only the fixed setters replace.
    r.addXMLBody(QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_EQ(r.xmldata(), "<a branch_id='b' cust_id='c' cust_pass='p' sales='' k='1' k='2' />");
    // Drops the two k entries but keeps the fixed attributes, so a request object can be reused
    // under another element name with a new body.
    r.clearXMLBody();
    r.set_reqname(QStringLiteral("q"));
    EXPECT_EQ(r.xmldata(), "<q branch_id='b' cust_id='c' cust_pass='p' sales='' />");
}

TEST(TWenloXml, NothingLoadedReadsEmpty)
{
    TWenloXml x;
    EXPECT_TRUE(x.ret().isNull());
    EXPECT_TRUE(x.req().isNull());
    EXPECT_EQ(x.retcode(), "");
    EXPECT_EQ(x.getretchildcount(), 0);
    EXPECT_EQ(x.getretchildname(0), "");
    EXPECT_EQ(x.xmltext(), "");
}

TEST(TWenloXml, FramedBareBig5Reply)
{
    TWenloXml x;
    // A bare reply has no prolog or document element of its own. The loader supplies both, which
    // the next two checks see at the start and the end of the text.
    ASSERT_EQ(x.loadfromstring(Fixture("reply_bare.big5")), "");
    EXPECT_TRUE(x.xmltext().startsWith("<?xml version='1.0' encoding='big5'?><apgw><req "));
    EXPECT_TRUE(x.xmltext().endsWith("</ret></apgw>"));
    EXPECT_EQ(x.reqbranch_id(), "9A95");
    EXPECT_EQ(x.reqcust_id(), "0123456");
    EXPECT_EQ(x.reqgate_func(), "519");
    EXPECT_EQ(x.reqrequest_no(), "99999999");
    EXPECT_EQ(x.retcode(), "0000");
    EXPECT_EQ(x.retmsg(), QString::fromUtf8("查詢成功"));
    // Children of the result element are counted from 0. Child 1 is an acc with two children of
    // its own, and the two-index readers take the child first and the grandchild second.
    EXPECT_EQ(x.getretchildcount(), 3);
    EXPECT_EQ(x.getretchildname(1), "acc");
    EXPECT_EQ(x.getretchildvalue(0, QStringLiteral("name")), QString::fromUtf8("王小明"));
    EXPECT_EQ(x.getretchildvalue(3, QStringLiteral("name")), ""); // index == count
    EXPECT_EQ(x.getretchildvalue(0, QStringLiteral("none")), "");
    EXPECT_EQ(x.getretchildcount(1), 2);
    EXPECT_EQ(x.getretchildname(1, 0), "sub");
    EXPECT_EQ(x.getretchildvalue(1, 1, QStringLiteral("v")), QString::fromUtf8("乙"));
    // Lookup by name takes the first child with that name. Child 1 is an acc with two children,
    // yet the count for acc below is 0, because child 0 is an acc too and comes first.
    EXPECT_EQ(x.getretnamechildvalue(QStringLiteral("sum"), QStringLiteral("total")), "2");
    EXPECT_EQ(x.getretnamechildvalue(QStringLiteral("nosuch"), QStringLiteral("total")), "");
    EXPECT_EQ(x.getretnamesubchildcount(QStringLiteral("acc")), 0); // first acc has none
    EXPECT_EQ(x.getretnamesubchildcount(QStringLiteral("sum")), 0);
    EXPECT_EQ(x.getretnamesubchildvalue(QStringLiteral("acc"), 0, QStringLiteral("v")), "");
}

TEST(TWenloXml, NamedSubChildrenOfFirstMatch)
{
    TWenloXml x;
    ASSERT_EQ(x.loadfromstring(QStringLiteral(
                  "<ret><list><row a='1'><c b='x'/></row><row a='2'/></list><list><row a='9'/></list></ret>")),
              "");
    // The two list elements are not merged: the count is 2 for the first one, not 3. With a
    // further index, as in the next check, it is the children of that row that are counted, here
    // the single c.
    EXPECT_EQ(x.getretnamesubchildcount(QStringLiteral("list")), 2);
    EXPECT_EQ(x.getretnamesubchildcount(QStringLiteral("list"), 0), 1);
    EXPECT_EQ(x.getretnamesubchildname(QStringLiteral("list"), 1), "row");
    EXPECT_EQ(x.getretnamesubchildvalue(QStringLiteral("list"), 1, QStringLiteral("a")), "2");
    EXPECT_EQ(x.getretnamesubchildvalue(QStringLiteral("list"), 0, 0, QStringLiteral("b")), "x");
    // Row 0 has one child, so child index 1 lies just past the end and reads as empty rather than
    // failing.
    EXPECT_EQ(x.getretnamesubchildvalue(QStringLiteral("list"), 0, 1, QStringLiteral("b")), "");
    EXPECT_TRUE(x.req().isNull());
}

TEST(TWenloXml, DoubleQuotedBareReplyGetsDoubleQuotedProlog)
{
    TWenloXml x;
    ASSERT_EQ(x.loadfromstring(Fixture("reply_bare_dq.big5")), "");
    // The prolog that is added takes over the quote character used in the reply. Compare the
    // single quotes expected for the other bare fixture.
    EXPECT_TRUE(x.xmltext().startsWith("<?xml version=\"1.0\" encoding=\"big5\"?><apgw>"));
    EXPECT_EQ(x.retmsg(), QString::fromUtf8("登入成功"));
    EXPECT_EQ(x.retContent(), QString::fromUtf8("歡迎"));
    EXPECT_EQ(x.reqgate_func(), "077");
}

TEST(TWenloXml, OwnPrologIsRewrittenAndRootKept)
{
    TWenloXml x;
    ASSERT_EQ(x.loadfromstring(Fixture("reply_prolog_utf8.big5")), "");
    // A reply with its own prolog keeps its document element and gets no apgw around it. Whatever
    // encoding the prolog named, the kept text says big5, since it has been decoded already.
    EXPECT_TRUE(x.xmltext().startsWith("<?xml version=\"1.0\" encoding=\"big5\"?><root>"));
    EXPECT_FALSE(x.xmltext().contains("apgw"));
    EXPECT_EQ(x.retcode(), "0001");
    EXPECT_EQ(x.retmsg(), QString::fromUtf8("帳號錯誤"));
    EXPECT_EQ(x.getretchildvalue(0, QStringLiteral("id")), "A");

    // ms950 becomes big5 as well; only the prolog is lower-cased.
    ASSERT_EQ(x.loadfromstring(QStringLiteral("<?XML VERSION='1.0' ENCODING='MS950'?><R><ret Code='X'/></R>")), "");
    EXPECT_TRUE(x.xmltext().startsWith("<?xml version='1.0' encoding='big5'?><R>"));
    // Element and attribute names keep their case, so the lookup has to ask for Code exactly as
    // the reply spells it.
    EXPECT_EQ(x.getretvalue(QStringLiteral("Code")), "X");
}

TEST(TWenloXml, MalformedReplyReportsAndUnloads)
{
    TWenloXml x;
    // A good reply goes in first, so that any value surviving the failed load below would show up
    // in the checks for emptiness.
    ASSERT_EQ(x.loadfromstring(Fixture("reply_bare.big5")), "");
    const QString result = x.loadfromstring(Fixture("reply_malformed.big5"));
    // The error quotes the text after the prolog and apgw were added, not the input as it arrived.
    // The acc element is left open, which is what makes the reply malformed.
    EXPECT_EQ(result, QString::fromUtf8("XML Format Fail=[<?xml version='1.0' encoding='big5'?><apgw>"
                                        "<ret retcode='0000'><acc name='王'></ret></apgw>]"));
    EXPECT_EQ(x.retcode(), "");
    EXPECT_EQ(x.reqgate_func(), "");
    EXPECT_EQ(x.getretchildcount(), 0);
    EXPECT_EQ(x.xmltext(), "");
    EXPECT_FALSE(x.loaded());
}

TEST(TWenloXml, EveryLoadResetsBothNodes)
{
    // A reply without a req (or with the name cleared) must not keep the
    // request of an earlier reply.
    TWenloXml x;
    ASSERT_EQ(x.loadfromstring(Fixture("reply_bare.big5")), "");
    ASSERT_EQ(x.reqgate_func(), "519");
    ASSERT_EQ(x.loadfromstring(QStringLiteral("<ret retcode='1'/>")), "");
    EXPECT_TRUE(x.req().isNull());
    EXPECT_EQ(x.reqgate_func(), "");

    // With the request name cleared no request element is looked up, although this fixture carries
    // one. The result element is found as before.
    x.setReqname(QString());
    ASSERT_EQ(x.loadfromstring(Fixture("reply_bare.big5")), "");
    EXPECT_TRUE(x.req().isNull());
    EXPECT_EQ(x.retcode(), "0000");

    // Constructed with true, the reader starts with an empty request name. The result readers then
    // work on whichever element setRetname names, here root.
    TWenloXml noreq(true);
    noreq.setRetname(QStringLiteral("root"));
    EXPECT_EQ(noreq.reqname(), "");
    ASSERT_EQ(noreq.loadfromstring(QStringLiteral("<root n='1'/>")), "");
    EXPECT_EQ(noreq.getretvalue(QStringLiteral("n")), "1");
}

TEST(TWenloXml, EntityOfAnEarlierReplyIsNotKnownToALaterOne)
{
    // Readers are reused between loads; what one reply declares must not
    // make a later reply that only names it load.
    TWenloXml x;
    ASSERT_EQ(x.loadfromstring(QStringLiteral("<?xml version='1.0'?><!DOCTYPE apgw [<!ENTITY e 'declared'>]>"
                                              "<apgw><ret v='&e;'/></apgw>")),
              "");
    EXPECT_EQ(x.getretvalue(QStringLiteral("v")), "declared");
    // Two rounds alternate a refused load with a good one, so neither the early declaration nor a
    // failure in between may affect what follows. &amp; needs no declaration, as XML predefines
    // it.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(x.loadfromstring(QStringLiteral("<?xml version='1.0'?><apgw><ret v='&e;'/></apgw>")).isEmpty());
        EXPECT_FALSE(x.loaded());
        ASSERT_EQ(x.loadfromstring(QStringLiteral("<?xml version='1.0'?><apgw><ret v='&amp;1'/></apgw>")), "");
        EXPECT_EQ(x.getretvalue(QStringLiteral("v")), "&1");
    }
}

TEST(TWenloXml, PlainReplyReadsAsTheParsedOne)
{
    // A comment after the declaration leaves the reply to the parser; the
    // same reply without it must read the same in every reader.
    const QStringList bodies = {
        QStringLiteral("<apgw><req gate_func='851' request_no='00000003'/><ret retcode='000000' retmsg='' "
                       "ordno='0000A' orddate='20261216' ordtime='125500' open_code=''/></apgw>"),
        QStringLiteral("<apgw><ret  a=\"x'y\" b='1>2'><acc n='1'><sub v='a'/><sub v='b'/></acc><x/><acc n='2'/>"
                       "</ret><req gate_func='9'></req></apgw>"),
        QStringLiteral("<apgw><ret/><ret retcode='2'/></apgw>"),
    };
    const QString decl = QStringLiteral("<?xml version='1.0' encoding='big5'?>");
    // The bodies cover what a quick reader could get wrong: an apostrophe inside double quotes, a
    // > inside a value, doubled spaces, ret ahead of req, and two ret elements of which the empty
    // first one counts.
    for (const QString& body : bodies) {
        TWenloXml plain, parsed;
        // Only this copy is framed by 0x02 and 0x03. The xmltext check below expects exactly the
        // declaration and the body, so both frame characters must be gone.
        ASSERT_EQ(plain.loadfromstring(QChar(0x02) + decl + body + QChar(0x03)), "") << body.toStdString();
        ASSERT_EQ(parsed.loadfromstring(decl + QStringLiteral("<!--x-->") + body), "") << body.toStdString();
        EXPECT_EQ(plain.xmltext(), decl + body);
        EXPECT_EQ(plain.reqgate_func(), parsed.reqgate_func());
        EXPECT_EQ(plain.retContent(), parsed.retContent());
        for (const char* att : {"retcode", "retmsg", "ordno", "a", "b", "n", "none"}) {
            const QString a = QString::fromLatin1(att);
            EXPECT_EQ(plain.getretvalue(a), parsed.getretvalue(a)) << body.toStdString() << att;
            EXPECT_EQ(plain.getretnamechildvalue(QStringLiteral("acc"), a),
                      parsed.getretnamechildvalue(QStringLiteral("acc"), a));
            // The index runs from -1 to 3 to step off both ends. The second body has three
            // children, so 3 equals the count there, and its first acc has two sub elements, so j
            // = 2 does the same one level down.
            for (int i = -1; i < 4; ++i) {
                EXPECT_EQ(plain.getretchildvalue(i, a), parsed.getretchildvalue(i, a));
                for (int j = -1; j < 3; ++j) EXPECT_EQ(plain.getretchildvalue(i, j, a), parsed.getretchildvalue(i, j, a));
            }
        }
        EXPECT_EQ(plain.getretchildcount(), parsed.getretchildcount());
        EXPECT_EQ(plain.getretnamesubchildcount(QStringLiteral("acc")),
                  parsed.getretnamesubchildcount(QStringLiteral("acc")));
        // No name is the first element.
        EXPECT_EQ(plain.getretnamesubchildcount(QString()), parsed.getretnamesubchildcount(QString()));
        EXPECT_EQ(plain.getretnamesubchildname(QString(), 0), parsed.getretnamesubchildname(QString(), 0));
        for (int i = -1; i < 4; ++i) {
            EXPECT_EQ(plain.getretchildname(i), parsed.getretchildname(i));
            EXPECT_EQ(plain.getretchildcount(i), parsed.getretchildcount(i));
            EXPECT_EQ(plain.getretnamesubchildname(QStringLiteral("acc"), i),
                      parsed.getretnamesubchildname(QStringLiteral("acc"), i));
            EXPECT_EQ(plain.getretnamesubchildcount(QStringLiteral("acc"), i),
                      parsed.getretnamesubchildcount(QStringLiteral("acc"), i));
            EXPECT_EQ(plain.getretnamesubchildvalue(QStringLiteral("acc"), i, QStringLiteral("v")),
                      parsed.getretnamesubchildvalue(QStringLiteral("acc"), i, QStringLiteral("v")));
            for (int j = -1; j < 3; ++j) EXPECT_EQ(plain.getretchildname(i, j), parsed.getretchildname(i, j));
        }
        // The document is there for those who ask for its nodes.
        EXPECT_EQ(plain.ret().isNull(), parsed.ret().isNull());
        EXPECT_EQ(plain.ret().attribute(QStringLiteral("retcode")), parsed.ret().attribute(QStringLiteral("retcode")));
        EXPECT_EQ(plain.req().attribute(QStringLiteral("gate_func")),
                  parsed.req().attribute(QStringLiteral("gate_func")));
    }
    // What is not well formed is refused as the parser refuses it.
    for (const char* bad : {"<apgw><ret a='1' a='2'/></apgw>", "<apgw><ret></apgw></ret>", "<apgw/><apgw/>",
                            "<apgw><ret a='1/></apgw>", "<apgw><ret a='<'/></apgw>"}) {
        // The inputs are, in order, a repeated attribute, crossed end tags, two document elements,
        // a value without a closing quote and a raw < inside a value. XML forbids each of them.
        TWenloXml x;
        EXPECT_FALSE(x.loadfromstring(decl + QString::fromLatin1(bad)).isEmpty()) << bad;
        EXPECT_FALSE(x.loaded());
    }
}

TEST(GetXmlAttr, Table)
{
    struct Row {
        const char* xml;
        const char* name;
        const char* want;
    };
    // A match needs the whole name: a letter, an underscore or a colon before it makes it part of
    // a longer one, as in ibtsale, af_qty and x:a. A value ends at the next single quote, so a="x'
    // gives x.
    const Row rows[] = {
        {"<ack ibtsale='9' tsale='5' />", "tsale", "5"}, // whole names only
        {"<ack ibtsale='9' />", "tsale", ""},
        {"<ack tsale='5' />", "tsale", "5"},
        {"tsale='5'", "tsale", "5"},        // at the very start
        {"<ack a=\"x' b='y' />", "a", "x"}, // opening quote skipped whatever it is
        {"<ack a='x />", "a", ""},          // no closing quote
        {"<ack a=", "a", ""},
        {"<ack b='1' />", "a", ""},
        {"<ack a='' />", "a", ""},
        {"<ack x:a='1' a='2'/>", "a", "2"},
        {"<ack A='1' a='2'/>", "a", "2"},                       // case-sensitive
        {"<ack okind='6' kind='MAT' act='O'/>", "kind", "MAT"}, // not inside okind
        {"<ack okind='6' act='O'/>", "kind", ""},
        {"<ack leavesqty='3' qty='5'/>", "qty", "5"}, // not inside leavesqty
        {"<ack leavesqty='3'/>", "qty", ""},
        {"<ack af_qty='1' bf_qty='4'/>", "qty", ""},
        {"<ack qtyx='1' qty='2'/>", "qty", "2"}, // a longer name first
        {"<ack qty qty='2'/>", "qty", "2"},
    };
    // An absent attribute, an empty one and an unterminated one all give an empty string, so a
    // caller cannot tell them apart. Both overloads of the name argument run through the same
    // table.
    for (const Row& r : rows) {
        EXPECT_EQ(GetXmlAttr(QString::fromUtf8(r.xml), QString::fromUtf8(r.name)), QString::fromUtf8(r.want)) << r.xml;
        EXPECT_EQ(GetXmlAttr(QString::fromUtf8(r.xml), QLatin1StringView(r.name)), QString::fromUtf8(r.want)) << r.xml;
    }
}

TEST(IsXmlFrame, Table)
{
    struct Row {
        const char* frame;
        const char* name;
        bool want;
    };
    // The accepted rows start with 0x02, carry the whole name and end with "/>", 0x03 and a
    // newline. The two ackend rows hold the same frame and differ only in the name asked for, so a
    // shared prefix is not enough.
    const Row rows[] = {
        {"\x02<ack a='1' />\x03\n", "ack", true},
        {"\x02<ackend a='1' />\x03\n", "ack", false},
        {"\x02<ackend a='1' />\x03\n", "ackend", true},
        {"\x02<hello a='1' >\x03", "hello", false},
        {"<ack a='1' />\x03", "ack", false},
        {"", "ack", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsXmlFrame(QString::fromUtf8(r.frame), QString::fromUtf8(r.name)), r.want) << r.frame;
}

TEST(TWenloXml, LiteralTextLoads)
{
    TWenloXml x;
    // The argument is a plain char literal, whose bytes are UTF-8, while the byte fixtures are
    // Big5. Decoding it like those would garble the message.
    ASSERT_EQ(x.loadfromstring("<ret retmsg='成功'/>"), "");
    EXPECT_EQ(x.retmsg(), QString::fromUtf8("成功"));
}

namespace {
// What the loader puts before a bare reply that uses single quotes or none. It counts towards the
// size bound and reappears in the error text, so the helpers and checks below need its exact
// length.
const QString kBareProlog = QStringLiteral("<?xml version='1.0' encoding='big5'?><apgw>");

// `levels` elements nested inside <ret> (the document element and <ret> come on top).
QString Nested(int levels)
{
    // Nested(2) gives ret with two nested a elements, four levels deep once apgw is counted.
    // MaxDepth - 2 therefore lands exactly on the bound and MaxDepth - 1 goes one past it.
    return QStringLiteral("<ret retcode='0'>") + QStringLiteral("<a>").repeated(levels)
           + QStringLiteral("</a>").repeated(levels) + QStringLiteral("</ret>");
}

QString WithAttributes(int count)
{
    QString body = QStringLiteral("<ret");
    // The number is both name and value, as in a0='0' a1='1', since arg replaces both markers.
    // Distinct names matter: a repeated one would be refused as malformed and hide the bound being
    // tested.
    for (int i = 0; i < count; ++i) body += QStringLiteral(" a%1='%1'").arg(i);
    return body + QStringLiteral("/>");
}

// One character past `chars` once the document element is around it.
QString FlatPast(qsizetype chars)
{
    // The 7 is the length of </apgw>. The prolog is 43 characters, so for chars = 100 the body is
    // 51 and the total 43 + 51 + 7 = 101. The tag overwrites six of the spaces, which leaves the
    // length unchanged.
    QString body(chars + 1 - kBareProlog.size() - 7, QLatin1Char(' '));
    body.replace(0, 6, QStringLiteral("<ret/>"));
    return body;
}

// As many attributes as allowed, with "=", "/" and ">" in their values, and
// as deep as allowed below.
QString QuotedMarkup()
{
    const int levels = WenloXmlBounds::MaxDepth - 2;
    QString body = QStringLiteral("<ret");
    // Attribute 0 becomes a0="=0/>". A count based on bare = or > characters would see twice the
    // attributes and far too many tags, and refuse a reply that is within the bounds.
    for (int i = 0; i < WenloXmlBounds::MaxAttributes; ++i) body += QStringLiteral(" a%1=\"=%1/>\"").arg(i);
    return body + QStringLiteral(">") + QStringLiteral("<a>").repeated(levels) + QStringLiteral("</a>").repeated(levels)
           + QStringLiteral("</ret>");
}
} // namespace

// Hostile sizes would keep the parser busy for many seconds without the bounds.
TEST(TWenloXml, ReplyPastTheBoundsIsRefusedAsMalformed)
{
    using namespace WenloXmlBounds;
    const struct Row {
        const char* what;
        QString body;
    } rows[] = {
        {"deep nesting", Nested(100000)},
        {"one level too deep", Nested(MaxDepth - 1)},
        {"many attributes", WithAttributes(100000)},
        {"one attribute too many", WithAttributes(MaxAttributes + 1)},
        {"too large", FlatPast(MaxChars)},
    };
    for (const Row& r : rows) {
        TWenloXml x;
        // A good load first, so the last two checks prove that the refusal also discards the
        // earlier document.
        ASSERT_EQ(x.loadfromstring(QStringLiteral("<ret retcode='1'/>")), "");
        const QString result = x.loadfromstring(r.body);
        // Compared in parts: the large row is not copied once more.
        const QString head = QStringLiteral("XML Format Fail=[") + kBareProlog;
        const QString tail = QStringLiteral("</apgw>]");
        // The size check, together with the start, the end and the middle below, amounts to full
        // equality. The message quotes the whole reply uncut, and only its first 80 characters are
        // printed on failure.
        EXPECT_EQ(result.size(), head.size() + r.body.size() + tail.size()) << r.what;
        EXPECT_TRUE(result.startsWith(head) && result.endsWith(tail)
                    && QStringView(result).mid(head.size(), r.body.size()) == r.body)
            << r.what << ": " << result.left(80).toStdString();
        EXPECT_FALSE(x.loaded()) << r.what;
        EXPECT_EQ(x.retcode(), "") << r.what;
    }
}

TEST(TWenloXml, ReplyAtTheBoundsLoads)
{
    using namespace WenloXmlBounds;
    const struct Row {
        const char* what;
        QString body;
        QString probe; // attribute of <ret> read back
        QString want;
    } rows[] = {
        {"deepest", Nested(MaxDepth - 2), "retcode", "0"},
        {"most attributes", WithAttributes(MaxAttributes), "a999", "999"},
        // Markup inside values, comments and text sections counts for nothing.
        {"quoted markup", QuotedMarkup(), "a999", "=999/>"},
        {"comment and text section",
         QStringLiteral("<ret k='1'><!--") + QStringLiteral("<a>").repeated(MaxDepth) + QStringLiteral("--><![CDATA[")
             + QStringLiteral("<a b='1' c='2'>").repeated(MaxAttributes) + QStringLiteral("]]></ret>"),
         "k", "1"},
    };
    // Each row sits on a bound or hides markup where it must not count. The last one puts MaxDepth
    // opening tags in a comment and twice MaxAttributes attributes in a CDATA section, yet has a
    // single real element inside apgw.
    for (const Row& r : rows) {
        TWenloXml x;
        EXPECT_EQ(x.loadfromstring(r.body), "") << r.what;
        EXPECT_EQ(x.getretvalue(r.probe), r.want) << r.what;
    }
}

TEST(TWenloXml, LargeFlatReplyLoads)
{
    // Each row is 89 characters long, so 60000 of them give about 5.34 million. They hold 360000
    // attributes in total, more than the 100000 refused on one element, so the attribute bound
    // must apply per element and not per reply.
    constexpr int kRows = 60000;
    QString body = QStringLiteral("<ret retcode='0000'>");
    for (int i = 0; i < kRows; ++i)
        body += QStringLiteral("<stk id='%1' name='Stock %1' ref='12.50' ceil='13.75' floor='11.25' unit='1000'/>")
                    .arg(i, 6, 10, QLatin1Char('0'));
    body += QStringLiteral("</ret>");
    // Guards the test itself: if the row text were shortened, the reply would no longer be large
    // enough to mean anything.
    ASSERT_GT(body.size(), 5'000'000);
    TWenloXml x;
    ASSERT_EQ(x.loadfromstring(body), "");
    EXPECT_EQ(x.getretchildcount(), kRows);
    // Ids are padded to six digits, so the last row reads 059999. Reading it shows that nothing
    // was dropped at the far end.
    EXPECT_EQ(x.getretchildvalue(kRows - 1, QStringLiteral("id")), "059999");
}
