#pragma once
// The gateway's XML side: TReq builds one request element, TWenloXml reads a
// reply (bare elements or a document with its own prolog, Big5 text) without
// ever raising, and two helpers look into raw frames without parsing them.
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One request element: <name sys_code='..' request_no='..' ... body... />.
// Values go in unescaped; callers pass no single quote, "<" or "&".
class TReq {
public:
    explicit TReq(const QString& areqname);

    const QString& reqname() const { return Freqname; }
    void set_reqname(const QString& value) { Freqname = value; }

    // Readers give the whole attribute text ("name='value' "), empty until set.
    const QString& sys_code() const { return Fsys_code; }
    void set_sys_code(const QString& value);
    const QString& request_no() const { return Frequest_no; }
    void set_request_no(const QString& value);
    const QString& gate_func() const { return Fgate_func; }
    void set_gate_func(const QString& value);
    const QString& branch_id() const { return Fbranch_id; }
    void set_branch_id(const QString& value);
    const QString& cust_id() const { return Fcust_id; }
    void set_cust_id(const QString& value);
    const QString& cust_pass() const { return Fcust_pass; }
    void set_cust_pass(const QString& value);
    const QString& sales() const { return Fsales; }
    void set_sales(const QString& value);

    // Appends one attribute after the fixed ones; the same name twice gives two.
    void addXMLBody(const QString& Att, const QString& Value);
    void clearXMLBody();

    // The element text; the fixed attributes always come first, in fixed order.
    QString xmldata() const;

private:
    QString Freqname;
    QString Fsys_code;
    QString Frequest_no;
    QString Fgate_func;
    QString Fbranch_id;
    QString Fcust_id;
    QString Fcust_pass;
    QString Fsales;
    QString FXMLBody;
};

// Bounds on a reply, checked by a scan before the document is built: the
// largest real reply (a whole reference file) is a few MB, flat and shallow.
// Past any of them the reply is refused as a malformed one is.
namespace WenloXmlBounds {
constexpr qsizetype MaxChars = 64 * 1024 * 1024; // text after the prolog is set
constexpr int MaxDepth = 64;                     // elements, the document element included
constexpr int MaxAttributes = 1000;              // on one element
} // namespace WenloXmlBounds

// A plain reply read in place: its elements and attributes as places in the
// reply's text. Element 0 is the document element; the others follow in
// document order.
struct TWenloPlainXml {
    struct Span {
        int at = 0;
        int len = 0;
    };
    struct Node {
        Span name;
        int parent = -1;
        int firstAttr = 0;
        int attrCount = 0;
        int firstKid = 0; // in kids
        int kidCount = 0;
    };
    struct Attr {
        Span name;
        Span value;
    };
    std::vector<Node> nodes;
    std::vector<Attr> attrs;
    std::vector<int> kids;
};

// A parsed gateway reply. Every reader gives "" (or 0 for counts) when nothing
// is loaded or a node, index or attribute is missing. Indexes count from 0;
// children are the child nodes in document order.
class TWenloXml {
public:
    // retname "ret"; reqname "req", or empty with noreq.
    explicit TWenloXml(bool noreq = false);

    const QString& retname() const { return Fretname; }
    void setRetname(const QString& value) { Fretname = value; }
    const QString& reqname() const { return Freqname; }
    void setReqname(const QString& value) { Freqname = value; }

    // "" on success, else "XML Format Fail=[" + normalised text + "]"; a
    // reply past WenloXmlBounds is refused with the same text.
    QString loadfromstring(const QString& Xmlstr);
    // A reply as received, in the code page.
    QString loadfromstring(const QByteArray& big5);
    // Source text (UTF-8), so a literal picks neither of the two above by doubt.
    QString loadfromstring(const char* utf8) { return loadfromstring(QString::fromUtf8(utf8)); }
    // The normalised text of the last successful load, else "".
    QString xmltext() const { return xmltype ? FXMLtext : QString(); }
    bool loaded() const { return xmltype; }

    // Null elements while nothing is loaded or the node is missing.
    QDomElement ret() const
    {
        BuildDom();
        return Fret;
    }
    QDomElement req() const
    {
        BuildDom();
        return Freq;
    }

    QString retcode() const { return getretvalue(QStringLiteral("retcode")); }
    QString retmsg() const { return getretvalue(QStringLiteral("retmsg")); }
    QString reqbranch_id() const { return getreqvalue(QStringLiteral("branch_id")); }
    QString reqcust_id() const { return getreqvalue(QStringLiteral("cust_id")); }
    QString reqgate_func() const { return getreqvalue(QStringLiteral("gate_func")); }
    QString reqrequest_no() const { return getreqvalue(QStringLiteral("request_no")); }
    QString retContent() const;

    QString getretvalue(const QString& att) const;
    QString getreqvalue(const QString& att) const;
    QString getretchildvalue(int i, const QString& att) const;
    QString getretchildvalue(int i, int j, const QString& att) const;
    QString getretnamechildvalue(const QString& conname, const QString& att) const;
    QString getretchildname(int i) const;
    QString getretchildname(int i, int j) const;
    int getretchildcount() const;
    int getretchildcount(int i) const;
    QString getretnamesubchildvalue(const QString& conname, int i, const QString& att) const;
    QString getretnamesubchildvalue(const QString& conname, int i, int j, const QString& att) const;
    int getretnamesubchildcount(const QString& conname) const;
    int getretnamesubchildcount(const QString& conname, int i) const;
    QString getretnamesubchildname(const QString& conname, int i) const;

private:
    QDomElement named(const QString& conname) const;
    // A plain reply's document, made the first time a reader needs its nodes.
    void BuildDom() const;
    // A plain reply's elements by index (-1 for none).
    int PlainKid(int node, int i) const;
    int PlainNamed(int node, const QString& name) const;
    QString PlainAttr(int node, const QString& att) const;
    QString PlainName(int node) const;
    int PlainCount(int node) const;

    mutable QDomDocument xmld;
    bool xmltype = false;
    QString Fretname;
    QString Freqname;
    QString FXMLtext;
    mutable QDomElement Fret;
    mutable QDomElement Freq;
    // Set for a plain reply: then the document waits until a reader asks
    // for a node, and the rest is read from the text.
    std::shared_ptr<const TWenloPlainXml> Fplain;
    int FretAt = -1;
    int FreqAt = -1;
};

// Value of attribute `name` in a raw frame: the first whole attribute of that
// name; the value runs from after the opening quote to the next "'".
// "" when the attribute or the closing quote is missing.
QString GetXmlAttr(const QString& xml, const QString& name);
QString GetXmlAttr(const QString& xml, QLatin1StringView name);
// The same value as a view into the frame, for readers that only compare,
// parse or append it (a report reads dozens of attributes).
QStringView GetXmlAttrView(QStringView xml, QLatin1StringView name);
// True when the frame holds STX "<" name " " and, anywhere, "/>" ETX.
bool IsXmlFrame(const QString& frame, const QString& name);
