#include "common/WenloXml.h"

#include <QDomNodeList>

#include "common/AnsiCodec.h"

namespace {
constexpr QChar kStx(0x02);
constexpr QChar kEtx(0x03);

QString AttrText(const QString& name, const QString& value)
{
    QString text;
    text.reserve(name.size() + value.size() + 4);
    text.append(name).append(QLatin1StringView("='")).append(value).append(QLatin1StringView("' "));
    return text;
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

// Parses text into doc. Each parse has a reader of its own: a reader kept
// between replies keeps parts of its state past clear(), and a reply read
// after others could read past the end of a buffer.
bool ParseInto(QDomDocument& doc, const QString& text) { return doc.setContent(text, false); }

// A reply as the gateway writes it: the usual declaration, then elements
// that hold only attributes and other elements, in plain ASCII with no text,
// entity or character a parser would rewrite. Such a reply is read into
// places in its text, with no document built; anything else (malformed
// included) gives nothing, and the parser decides.
class TPlainReader {
public:
    explicit TPlainReader(const QString& text) : begin_(text.constData()), p_(begin_), end_(p_ + text.size()) {}

    std::shared_ptr<const TWenloPlainXml> Read()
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
        if (!declared) return nullptr;
        auto doc = std::make_shared<TWenloPlainXml>();
        std::vector<TWenloPlainXml::Node>& nodes = doc->nodes;
        std::vector<TWenloPlainXml::Attr>& attrs = doc->attrs;
        int open = -1; // the element whose content is being read
        bool rootDone = false;
        while (p_ < end_) {
            if (*p_ != QLatin1Char('<') || end_ - p_ < 2) return nullptr;
            if (p_[1] == QLatin1Char('/')) {
                p_ += 2;
                const TWenloPlainXml::Span name = Name();
                if (name.len == 0 || open < 0 || View(name) != View(nodes[size_t(open)].name)
                    || !Take(QLatin1Char('>')))
                    return nullptr;
                open = nodes[size_t(open)].parent;
                if (open < 0) rootDone = true;
                continue;
            }
            if (rootDone) return nullptr; // a second document element
            ++p_;
            TWenloPlainXml::Node node;
            node.name = Name();
            if (node.name.len == 0) return nullptr;
            node.parent = open;
            node.firstAttr = int(attrs.size());
            const int self = int(nodes.size());
            for (;;) {
                const bool spaced = Spaces();
                if (Take(QLatin1Char('>'))) {
                    open = self;
                    break;
                }
                if (end_ - p_ >= 2 && p_[0] == QLatin1Char('/') && p_[1] == QLatin1Char('>')) {
                    p_ += 2;
                    if (open < 0) rootDone = true;
                    break;
                }
                if (!spaced) return nullptr;
                TWenloPlainXml::Attr attr;
                attr.name = Name();
                if (attr.name.len == 0 || !Take(QLatin1Char('=')) || p_ == end_) return nullptr;
                const QChar quote = *p_;
                if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) return nullptr;
                const QChar* const from = ++p_;
                while (p_ < end_ && *p_ != quote) {
                    const char16_t c = p_->unicode();
                    if (c < 0x20 || c > 0x7E || c == u'<' || c == u'&') return nullptr;
                    ++p_;
                }
                if (p_ == end_) return nullptr;
                attr.value = {int(from - begin_), int(p_ - from)};
                ++p_;
                // The same name twice makes the document malformed.
                for (size_t i = size_t(node.firstAttr); i < attrs.size(); ++i)
                    if (View(attrs[i].name) == View(attr.name)) return nullptr;
                attrs.push_back(attr);
            }
            node.attrCount = int(attrs.size()) - node.firstAttr;
            nodes.push_back(node);
        }
        if (!rootDone) return nullptr;
        // Each element's children, in document order, side by side.
        std::vector<int> count(nodes.size(), 0);
        for (const TWenloPlainXml::Node& n : nodes)
            if (n.parent >= 0) ++count[size_t(n.parent)];
        int at = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].firstKid = at;
            at += count[i];
            count[i] = nodes[i].firstKid;
        }
        doc->kids.resize(size_t(at));
        for (size_t i = 0; i < nodes.size(); ++i)
            if (const int parent = nodes[i].parent; parent >= 0) {
                doc->kids[size_t(count[size_t(parent)]++)] = int(i);
                ++nodes[size_t(parent)].kidCount;
            }
        return doc;
    }

private:
    static bool NameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
    static bool NameRest(char16_t c) { return NameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }
    QStringView View(TWenloPlainXml::Span s) const { return QStringView(begin_ + s.at, s.len); }
    TWenloPlainXml::Span Name()
    {
        const QChar* const from = p_;
        if (p_ == end_ || !NameStart(p_->unicode())) return {};
        while (++p_ < end_ && NameRest(p_->unicode())) {}
        return {int(from - begin_), int(p_ - from)};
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

    const QChar* const begin_;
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

void TReq::addXMLBody(const QString& Att, const QString& Value)
{
    if (FXMLBody.isEmpty()) FXMLBody.reserve(256); // an order's body is a few hundred characters
    FXMLBody.append(Att).append(QLatin1StringView("='")).append(Value).append(QLatin1StringView("' "));
}
void TReq::clearXMLBody() { FXMLBody.clear(); }

QString TReq::xmldata() const
{
    // Sized once: an order's request runs to several hundred characters.
    const QString* const parts[] = {&Fsys_code,  &Frequest_no, &Fgate_func, &Fbranch_id,
                                    &Fcust_id,   &Fcust_pass,  &Fsales,     &FXMLBody};
    qsizetype size = Freqname.size() + 4;
    for (const QString* p : parts) size += p->size();
    QString out;
    out.reserve(size);
    out.append(QLatin1Char('<')).append(Freqname).append(QLatin1Char(' '));
    for (const QString* p : parts) out.append(*p);
    out.append(QLatin1StringView("/>"));
    return out;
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
    Fplain.reset();
    FretAt = FreqAt = -1;

    auto fail = [&text] { return QStringLiteral("XML Format Fail=[") + text + QLatin1Char(']'); };
    if (!WithinBounds(text)) return fail();
    // Plain ASCII goes through the code page unchanged, and most replies are
    // plain enough to be read in place, with no document built unless asked.
    const bool ascii = IsAscii(text);
    if (ascii) Fplain = TPlainReader(text).Read();
    if (Fplain) {
        FXMLtext = text;
        if (!Freqname.trimmed().isEmpty()) FreqAt = PlainNamed(0, Freqname.trimmed());
        if (!Fretname.trimmed().isEmpty()) FretAt = PlainNamed(0, Fretname.trimmed());
        xmltype = true;
        return {};
    }
    // The wire holds code-page text: what the code page cannot carry is lost
    // here as it would be on the wire.
    QDomDocument doc;
    if (!ParseInto(doc, ascii ? text : FromAnsi(ToAnsi(text)))) return fail();

    xmld = doc;
    FXMLtext = text;
    const QDomElement root = xmld.documentElement();
    if (!Freqname.trimmed().isEmpty()) Freq = root.firstChildElement(Freqname.trimmed());
    if (!Fretname.trimmed().isEmpty()) Fret = root.firstChildElement(Fretname.trimmed());
    xmltype = true;
    return {};
}

void TWenloXml::BuildDom() const
{
    if (!Fplain || !xmld.isNull()) return;
    // The text read as plain is well formed: the parser takes it as it is.
    QDomDocument doc;
    if (!ParseInto(doc, FXMLtext)) return;
    xmld = doc;
    const QDomElement root = xmld.documentElement();
    if (FreqAt >= 0) Freq = root.firstChildElement(PlainName(FreqAt));
    if (FretAt >= 0) Fret = root.firstChildElement(PlainName(FretAt));
}

int TWenloXml::PlainNamed(int node, const QString& name) const
{
    if (node < 0) return -1;
    // No name takes the first element, as the document's look-up does.
    if (name.isEmpty()) return PlainKid(node, 0);
    const TWenloPlainXml::Node& n = Fplain->nodes[size_t(node)];
    for (int i = 0; i < n.kidCount; ++i) {
        const int kid = Fplain->kids[size_t(n.firstKid + i)];
        const TWenloPlainXml::Span s = Fplain->nodes[size_t(kid)].name;
        if (QStringView(FXMLtext).sliced(s.at, s.len) == name) return kid;
    }
    return -1;
}

int TWenloXml::PlainKid(int node, int i) const
{
    if (node < 0 || i < 0) return -1;
    const TWenloPlainXml::Node& n = Fplain->nodes[size_t(node)];
    return i < n.kidCount ? Fplain->kids[size_t(n.firstKid + i)] : -1;
}

QString TWenloXml::PlainAttr(int node, const QString& att) const
{
    if (node < 0) return {};
    const TWenloPlainXml::Node& n = Fplain->nodes[size_t(node)];
    const QStringView text(FXMLtext);
    for (int i = 0; i < n.attrCount; ++i) {
        const TWenloPlainXml::Attr& a = Fplain->attrs[size_t(n.firstAttr + i)];
        if (text.sliced(a.name.at, a.name.len) == att) return text.sliced(a.value.at, a.value.len).toString();
    }
    return {};
}

QString TWenloXml::PlainName(int node) const
{
    if (node < 0) return {};
    const TWenloPlainXml::Span s = Fplain->nodes[size_t(node)].name;
    return FXMLtext.mid(s.at, s.len);
}

int TWenloXml::PlainCount(int node) const { return node < 0 ? 0 : Fplain->nodes[size_t(node)].kidCount; }

// A plain reply holds no text: its elements' text is empty.
QString TWenloXml::retContent() const
{
    if (Fplain) return {};
    return Fret.isNull() ? QString() : Fret.text().trimmed();
}

QString TWenloXml::getretvalue(const QString& att) const
{
    return Fplain ? PlainAttr(FretAt, att) : AttrOf(Fret, att);
}

QString TWenloXml::getreqvalue(const QString& att) const
{
    return Fplain ? PlainAttr(FreqAt, att) : AttrOf(Freq, att);
}

QString TWenloXml::getretchildvalue(int i, const QString& att) const
{
    return Fplain ? PlainAttr(PlainKid(FretAt, i), att) : AttrOf(ChildAt(Fret, i), att);
}

QString TWenloXml::getretchildvalue(int i, int j, const QString& att) const
{
    return Fplain ? PlainAttr(PlainKid(PlainKid(FretAt, i), j), att) : AttrOf(ChildAt(ChildAt(Fret, i), j), att);
}

QDomElement TWenloXml::named(const QString& conname) const
{
    return Fret.isNull() ? QDomElement() : Fret.firstChildElement(conname);
}

QString TWenloXml::getretnamechildvalue(const QString& conname, const QString& att) const
{
    return Fplain ? PlainAttr(PlainNamed(FretAt, conname), att) : AttrOf(named(conname), att);
}

QString TWenloXml::getretchildname(int i) const
{
    return Fplain ? PlainName(PlainKid(FretAt, i)) : NameOf(ChildAt(Fret, i));
}

QString TWenloXml::getretchildname(int i, int j) const
{
    return Fplain ? PlainName(PlainKid(PlainKid(FretAt, i), j)) : NameOf(ChildAt(ChildAt(Fret, i), j));
}

int TWenloXml::getretchildcount() const { return Fplain ? PlainCount(FretAt) : CountOf(Fret); }

int TWenloXml::getretchildcount(int i) const
{
    return Fplain ? PlainCount(PlainKid(FretAt, i)) : CountOf(ChildAt(Fret, i));
}

QString TWenloXml::getretnamesubchildvalue(const QString& conname, int i, const QString& att) const
{
    return Fplain ? PlainAttr(PlainKid(PlainNamed(FretAt, conname), i), att) : AttrOf(ChildAt(named(conname), i), att);
}

QString TWenloXml::getretnamesubchildvalue(const QString& conname, int i, int j, const QString& att) const
{
    return Fplain ? PlainAttr(PlainKid(PlainKid(PlainNamed(FretAt, conname), i), j), att)
                  : AttrOf(ChildAt(ChildAt(named(conname), i), j), att);
}

int TWenloXml::getretnamesubchildcount(const QString& conname) const
{
    return Fplain ? PlainCount(PlainNamed(FretAt, conname)) : CountOf(named(conname));
}

int TWenloXml::getretnamesubchildcount(const QString& conname, int i) const
{
    return Fplain ? PlainCount(PlainKid(PlainNamed(FretAt, conname), i)) : CountOf(ChildAt(named(conname), i));
}

QString TWenloXml::getretnamesubchildname(const QString& conname, int i) const
{
    return Fplain ? PlainName(PlainKid(PlainNamed(FretAt, conname), i)) : NameOf(ChildAt(named(conname), i));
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
