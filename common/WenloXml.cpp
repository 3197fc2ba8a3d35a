#include "common/WenloXml.h"

#include <QDomNodeList>
#include <QXmlStreamReader>

#include "common/AnsiCodec.h"

namespace {
constexpr QChar kStx(0x02);
constexpr QChar kEtx(0x03);

QString AttrText(const QString& name, const QString& value)
{
    return name + QStringLiteral("='") + value + QStringLiteral("' ");
}

QDomNode ChildAt(const QDomNode& node, int i)
{
    if (node.isNull() || i < 0) return {};
    const QDomNodeList children = node.childNodes();
    return i < children.count() ? children.at(i) : QDomNode();
}

QString AttrOf(const QDomNode& node, const QString& att)
{
    const QDomElement e = node.toElement();
    return e.isNull() ? QString() : e.attribute(att);
}

int CountOf(const QDomNode& node) { return node.isNull() ? 0 : node.childNodes().count(); }

QString NameOf(const QDomNode& node) { return node.isNull() ? QString() : node.nodeName(); }

// The text between the frame marks: after the first STX, before the first ETX.
QString Unframe(QString text)
{
    const qsizetype stx = text.indexOf(kStx);
    if (stx >= 0) text.remove(0, stx + 1);
    const qsizetype etx = text.indexOf(kEtx);
    if (etx >= 0) text.truncate(etx);
    return text;
}

// Skips from p to just past the first `close`; to the end when there is none.
const QChar* SkipPast(const QChar* p, const QChar* end, QLatin1StringView close)
{
    const qsizetype n = close.size();
    for (; end - p >= n; ++p)
        if (QStringView(p, n) == close) return p + n;
    return end;
}

// The document's size, element depth and attributes per element against the
// bounds. Only counts: what is malformed is left to the parser. Both the DOM
// and the stream reader take time out of proportion to deep nesting or to
// many attributes on one element, so this runs before either sees the text.
bool WithinBounds(const QString& text)
{
    if (text.size() > WenloXmlBounds::MaxChars) return false;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    int depth = 0;
    while (p < end) {
        if (*p != QLatin1Char('<')) {
            ++p;
            continue;
        }
        const QStringView rest(p, end);
        if (rest.startsWith(QLatin1StringView("<!--"))) {
            p = SkipPast(p + 4, end, QLatin1StringView("-->"));
        } else if (rest.startsWith(QLatin1StringView("<![CDATA["))) {
            p = SkipPast(p + 9, end, QLatin1StringView("]]>"));
        } else if (rest.startsWith(QLatin1StringView("<?"))) {
            p = SkipPast(p + 2, end, QLatin1StringView("?>"));
        } else if (rest.startsWith(QLatin1StringView("<!"))) {
            // A declaration; its internal subset in brackets may hold '>'.
            int brackets = 0;
            for (++p; p < end; ++p) {
                if (*p == QLatin1Char('[')) ++brackets;
                else if (*p == QLatin1Char(']')) --brackets;
                else if (*p == QLatin1Char('>') && brackets <= 0) {
                    ++p;
                    break;
                }
            }
        } else if (rest.startsWith(QLatin1StringView("</"))) {
            --depth;
            p = SkipPast(p + 2, end, QLatin1StringView(">"));
        } else {
            // A start tag: one '=' outside the quotes per attribute.
            int attributes = 0;
            QChar quote;
            QChar last;
            for (++p; p < end; ++p) {
                const QChar c = *p;
                if (!quote.isNull()) {
                    if (c == quote) quote = QChar();
                } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    quote = c;
                } else if (c == QLatin1Char('=')) {
                    if (++attributes > WenloXmlBounds::MaxAttributes) return false;
                } else if (c == QLatin1Char('>')) {
                    ++p;
                    break;
                }
                last = c;
            }
            if (last != QLatin1Char('/') && ++depth > WenloXmlBounds::MaxDepth) return false;
        }
    }
    return true;
}

// Parses text into doc as QDomDocument::setContent(text, false) does. Making
// a stream reader costs more than reading a short reply with it, so each
// thread keeps one. clear() keeps the entities a document declared, so a
// text with any declaration ("<!") gets a reader of its own: the kept one
// never learns an entity a later reply could name.
bool ParseInto(QDomDocument& doc, const QString& text)
{
    if (text.contains(QLatin1StringView("<!"))) return doc.setContent(text, false);
    thread_local QXmlStreamReader reader;
    reader.clear();
    reader.addData(text);
    reader.setNamespaceProcessing(false);
    const bool ok = doc.setContent(&reader, false);
    reader.clear();
    return ok;
}

// A reply as the gateway writes it: the usual declaration, then elements
// that hold only attributes and other elements, in plain ASCII with no text,
// entity or character a parser would rewrite. Such a document is built
// straight into doc, as the parser would build it; true only then. For
// anything else (malformed included) it leaves doc alone and says false, and
// the parser decides.
class TPlainReply {
public:
    explicit TPlainReply(const QString& text) : p_(text.constData()), end_(p_ + text.size()) {}

    bool BuildInto(QDomDocument& doc)
    {
        static const QLatin1StringView kDecl[] = {QLatin1StringView("<?xml version='1.0' encoding='big5'?>"),
                                                  QLatin1StringView("<?xml version=\"1.0\" encoding=\"big5\"?>")};
        bool declared = false;
        for (QLatin1StringView d : kDecl)
            if (QStringView(p_, end_).startsWith(d)) {
                p_ += d.size();
                declared = true;
                break;
            }
        if (!declared) return false;
        QDomDocument built;
        built.appendChild(built.createProcessingInstruction(QStringLiteral("xml"),
                                                            QStringLiteral("version='1.0' encoding='big5'")));
        QDomNode parent = built;
        int open = 0;
        bool rootDone = false;
        while (p_ < end_) {
            if (*p_ != QLatin1Char('<') || end_ - p_ < 2) return false;
            if (p_[1] == QLatin1Char('/')) {
                p_ += 2;
                const QStringView name = Name();
                if (name.isEmpty() || open == 0 || name != parent.nodeName() || !Take(QLatin1Char('>'))) return false;
                parent = parent.parentNode();
                if (--open == 0) rootDone = true;
                continue;
            }
            if (rootDone) return false; // a second document element
            ++p_;
            const QStringView name = Name();
            if (name.isEmpty()) return false;
            QDomElement e = built.createElement(name.toString());
            for (;;) {
                const bool spaced = Spaces();
                if (Take(QLatin1Char('>'))) {
                    parent = parent.appendChild(e);
                    ++open;
                    break;
                }
                if (end_ - p_ >= 2 && p_[0] == QLatin1Char('/') && p_[1] == QLatin1Char('>')) {
                    p_ += 2;
                    parent.appendChild(e);
                    if (open == 0) rootDone = true;
                    break;
                }
                if (!spaced) return false;
                const QStringView att = Name();
                if (att.isEmpty() || !Take(QLatin1Char('=')) || p_ == end_) return false;
                const QChar quote = *p_;
                if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) return false;
                const QChar* const from = ++p_;
                while (p_ < end_ && *p_ != quote) {
                    const char16_t c = p_->unicode();
                    if (c < 0x20 || c > 0x7E || c == u'<' || c == u'&') return false;
                    ++p_;
                }
                if (p_ == end_) return false;
                const QString name = att.toString();
                if (e.hasAttribute(name)) return false;
                e.setAttribute(name, QStringView(from, p_).toString());
                ++p_;
            }
        }
        if (!rootDone) return false;
        doc = built;
        return true;
    }

private:
    static bool NameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool NameRest(char16_t c)
    {
        return NameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    }
    QStringView Name()
    {
        const QChar* const from = p_;
        if (p_ == end_ || !NameStart(p_->unicode())) return {};
        while (++p_ < end_ && NameRest(p_->unicode())) {}
        return QStringView(from, p_);
    }
    bool Spaces()
    {
        const QChar* const from = p_;
        while (p_ < end_ && *p_ == QLatin1Char(' ')) ++p_;
        return p_ != from;
    }
    bool Take(QChar c)
    {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    const QChar* p_;
    const QChar* const end_;
};

bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')
           || c == QLatin1Char(':');
}
} // namespace

// ---- TReq -----------------------------------------------------------------

TReq::TReq(const QString& areqname) : Freqname(areqname) {}

void TReq::set_sys_code(const QString& value) { Fsys_code = AttrText(QStringLiteral("sys_code"), value); }
void TReq::set_request_no(const QString& value) { Frequest_no = AttrText(QStringLiteral("request_no"), value); }
void TReq::set_gate_func(const QString& value) { Fgate_func = AttrText(QStringLiteral("gate_func"), value); }
void TReq::set_branch_id(const QString& value) { Fbranch_id = AttrText(QStringLiteral("branch_id"), value); }
void TReq::set_cust_id(const QString& value) { Fcust_id = AttrText(QStringLiteral("cust_id"), value); }
void TReq::set_cust_pass(const QString& value) { Fcust_pass = AttrText(QStringLiteral("cust_pass"), value); }
void TReq::set_sales(const QString& value) { Fsales = AttrText(QStringLiteral("sales"), value); }

void TReq::addXMLBody(const QString& Att, const QString& Value) { FXMLBody += AttrText(Att, Value); }
void TReq::clearXMLBody() { FXMLBody.clear(); }

QString TReq::xmldata() const
{
    return QLatin1Char('<') + Freqname + QLatin1Char(' ') + Fsys_code + Frequest_no + Fgate_func + Fbranch_id + Fcust_id
           + Fcust_pass + Fsales + FXMLBody + QStringLiteral("/>");
}

// ---- TWenloXml ------------------------------------------------------------

TWenloXml::TWenloXml(bool noreq) : Fretname(QStringLiteral("ret")), Freqname(noreq ? QString() : QStringLiteral("req"))
{
}

QString TWenloXml::loadfromstring(const QByteArray& big5) { return loadfromstring(FromAnsi(big5)); }

QString TWenloXml::loadfromstring(const QString& Xmlstr)
{
    QString text = Unframe(Xmlstr);
    const qsizetype prologEnd = text.indexOf(QStringLiteral("?>"));
    if (prologEnd < 0) {
        // A bare reply: give it a document element of its own.
        const QString prolog = text.contains(QLatin1Char('"'))
                                   ? QStringLiteral("<?xml version=\"1.0\" encoding=\"big5\"?><apgw>")
                                   : QStringLiteral("<?xml version='1.0' encoding='big5'?><apgw>");
        text = prolog + text + QStringLiteral("</apgw>");
    } else {
        QString head = text.left(prologEnd + 1).toLower();
        head.replace(QStringLiteral("utf-8"), QStringLiteral("big5"));
        head.replace(QStringLiteral("ms950"), QStringLiteral("big5"));
        text = head + text.mid(prologEnd + 1);
    }

    // Every load starts from nothing: no node of an earlier reply survives.
    xmltype = false;
    FXMLtext.clear();
    Fret = QDomElement();
    Freq = QDomElement();
    xmld = QDomDocument();

    auto fail = [&text] { return QStringLiteral("XML Format Fail=[") + text + QLatin1Char(']'); };
    if (!WithinBounds(text)) return fail();
    // The wire holds code-page text: what the code page cannot carry is lost
    // here as it would be on the wire.
    // Plain ASCII goes through the code page unchanged, and most replies
    // are plain enough to need no parser.
    const bool ascii = IsAscii(text);
    QDomDocument doc;
    if (!ascii || !TPlainReply(text).BuildInto(doc))
        if (!ParseInto(doc, ascii ? text : FromAnsi(ToAnsi(text)))) return fail();

    xmld = doc;
    FXMLtext = text;
    const QDomElement root = xmld.documentElement();
    if (!Freqname.trimmed().isEmpty()) Freq = root.firstChildElement(Freqname.trimmed());
    if (!Fretname.trimmed().isEmpty()) Fret = root.firstChildElement(Fretname.trimmed());
    xmltype = true;
    return {};
}

QString TWenloXml::retContent() const { return Fret.isNull() ? QString() : Fret.text().trimmed(); }

QString TWenloXml::getretvalue(const QString& att) const { return AttrOf(Fret, att); }
QString TWenloXml::getreqvalue(const QString& att) const { return AttrOf(Freq, att); }

QString TWenloXml::getretchildvalue(int i, const QString& att) const { return AttrOf(ChildAt(Fret, i), att); }

QString TWenloXml::getretchildvalue(int i, int j, const QString& att) const
{
    return AttrOf(ChildAt(ChildAt(Fret, i), j), att);
}

QDomElement TWenloXml::named(const QString& conname) const
{
    return Fret.isNull() ? QDomElement() : Fret.firstChildElement(conname);
}

QString TWenloXml::getretnamechildvalue(const QString& conname, const QString& att) const
{
    return AttrOf(named(conname), att);
}

QString TWenloXml::getretchildname(int i) const { return NameOf(ChildAt(Fret, i)); }
QString TWenloXml::getretchildname(int i, int j) const { return NameOf(ChildAt(ChildAt(Fret, i), j)); }
int TWenloXml::getretchildcount() const { return CountOf(Fret); }
int TWenloXml::getretchildcount(int i) const { return CountOf(ChildAt(Fret, i)); }

QString TWenloXml::getretnamesubchildvalue(const QString& conname, int i, const QString& att) const
{
    return AttrOf(ChildAt(named(conname), i), att);
}

QString TWenloXml::getretnamesubchildvalue(const QString& conname, int i, int j, const QString& att) const
{
    return AttrOf(ChildAt(ChildAt(named(conname), i), j), att);
}

int TWenloXml::getretnamesubchildcount(const QString& conname) const { return CountOf(named(conname)); }

int TWenloXml::getretnamesubchildcount(const QString& conname, int i) const
{
    return CountOf(ChildAt(named(conname), i));
}

QString TWenloXml::getretnamesubchildname(const QString& conname, int i) const
{
    return NameOf(ChildAt(named(conname), i));
}

// ---- Raw frames -----------------------------------------------------------

namespace {
// No key text is made: the report path asks for dozens of attributes a frame.
template <typename Name>
QStringView XmlAttr(QStringView xml, Name name)
{
    if (name.isEmpty()) return {};
    // Whole names only: "tsale" must not be found inside "ibtsale".
    qsizetype at = xml.indexOf(name);
    while (at >= 0) {
        const qsizetype eq = at + name.size();
        if (eq < xml.size() && xml.at(eq) == QLatin1Char('=') && (at == 0 || !IsNameChar(xml.at(at - 1)))) break;
        at = xml.indexOf(name, at + 1);
    }
    if (at < 0) return {};
    const qsizetype start = at + name.size() + 2; // skip the opening quote, whatever it is
    if (start > xml.size()) return {};
    const qsizetype end = xml.indexOf(QLatin1Char('\''), start);
    if (end < 0) return {};
    return xml.sliced(start, end - start);
}

// A copy keeps what a view of the frame would say, empty values included.
QString Copied(QStringView value) { return value.isNull() ? QString() : value.toString(); }
} // namespace

QString GetXmlAttr(const QString& xml, const QString& name) { return Copied(XmlAttr(xml, QStringView(name))); }

QString GetXmlAttr(const QString& xml, QLatin1StringView name) { return Copied(XmlAttr(xml, name)); }

QStringView GetXmlAttrView(QStringView xml, QLatin1StringView name) { return XmlAttr(xml, name); }

bool IsXmlFrame(const QString& frame, const QString& name)
{
    if (frame.isEmpty()) return false;
    return frame.contains(kStx + QStringLiteral("<") + name + QLatin1Char(' '))
           && frame.contains(QStringLiteral("/>") + kEtx);
}
