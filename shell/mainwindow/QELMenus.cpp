/*
 * Builds menus from a JSON text and copies them. MenuJson composes the text from the product
 * number and the market flags; ProcMenu parses it with an order-keeping reader and lets TBuilder
 * turn it into TQELMenuItem actions; CopyMenuItems rebuilds such items in another menu. An entry's
 * text is "name,code", and both parts stay on the item, so copying needs no JSON. A click on any
 * item calls the TMenuClick given when it was made. Each item owns its submenu, so deleting an
 * item also deletes everything below it.
 */
#include "shell/mainwindow/QELMenus.h"

#include <QMenu>
#include <vector>
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "common/TextUtil.h"

// ---- Items -----------------------------------------------------------------

TQELMenuItem::TQELMenuItem(const QString& aName, const QString& aCode, QObject* parent)
    : QAction(parent),
      MIName(aName),
      MICode(aCode)
{
    if (aName == u"-") setSeparator(true);
    else setText(DispStr(aName));
}

TQELMenuItem::~TQELMenuItem() = default;

// Creates the submenu at the first call and returns the same one afterwards. It takes its title
// from the item's text at that moment. QAction::setMenu does not take ownership, so sub_ must keep
// the menu alive.
QMenu* TQELMenuItem::EnsureSubMenu()
{
    if (!sub_) {
        sub_ = std::make_unique<QMenu>();
        sub_->setTitle(text());
        setMenu(sub_.get());
    }
    return sub_.get();
}

QList<TQELMenuItem*> TQELMenuItem::Items() const { return sub_ ? MenuItems(sub_.get()) : QList<TQELMenuItem*>(); }

// Keeps the menu's order and leaves out actions that are not TQELMenuItem.
QList<TQELMenuItem*> MenuItems(const QMenu* menu)
{
    QList<TQELMenuItem*> items;
    for (QAction* a : menu->actions())
        if (auto* item = qobject_cast<TQELMenuItem*>(a)) items.append(item);
    return items;
}

namespace {

// The target menu becomes the item's parent and so deletes it. The click handler keeps its own
// copy of onClick, so the caller's builder may be gone by the time of a click. Separators get no
// object name.
TQELMenuItem* NewItem(QMenu* target, const QString& name, const QString& code, const QString& prefix,
                      const TMenuClick& onClick)
{
    auto* item = new TQELMenuItem(name, code, target);
    if (name != u"-") item->setObjectName(prefix + code);
    QObject::connect(item, &QAction::triggered, item, [item, onClick] {
        if (onClick) onClick(item);
    });
    target->addAction(item);
    return item;
}

// ---- The menu text ---------------------------------------------------------

QString Quoted(const QString& s) { return u'"' + s + u'"'; }

QString Array(const QStringList& elements) { return u'[' + elements.join(u',') + u']'; }

// Gives a bare member such as "A":["x","y"]; the caller supplies the braces around it.
QString Group(const QString& name, const QStringList& elements) { return Quoted(name) + u':' + Array(elements); }

// A product number without a case gives an empty list. Its group then still becomes an entry, but
// one without a submenu, since no child asks for one.
QStringList FirstGroupItems()
{
    QStringList items;
    switch (Product_NO) {
    case 0: items << Quoted("期權閃電,frmQuickTrade") << Quoted("多選閃電,MuitiQT"); break;
    case 3: items << Quoted("閃電下單,frmQuickTrade_stk"); break;
    case 4:
        if (EnStk) items << Quoted("證券閃電,frmQuickTrade_stk");
        if (EnFtr) items << Quoted("期權閃電,frmQuickTrade");
        items << Quoted("多選閃電,MuitiQT");
        break;
    default: break;
    }
    return items;
}

// Each entry depends on its market flag, its web address or both: the foreign web query needs
// EnForeign and a non-empty EXQryurl, the domestic one only its address.
QStringList AccountItems()
{
    QStringList items{Quoted("委託成交回報,frmXOdrs")};
    if (EnStk) items << Quoted("證券庫存,frmHolds");
    if (EnFtr) items << Quoted("內期未平倉,frmRTXHolds");
    // The other derivatives windows that have an action of their own.
    if (EnFtr) items << Quoted("內期未平倉查詢,frmXHolds") << Quoted("保證金查詢,frmXPL") << Quoted("五檔報價,frmX5Best");
    if (!XQryurl.isEmpty()) items << Quoted("內期帳務沖銷,frmWeb_XQry");
    if (EnForeign) items << Quoted("外期未平倉,frmXExHolds");
    if (EnForeign && !EXQryurl.isEmpty()) items << Quoted("外期帳務沖銷,frmWeb_EXQry");
    if (!ERadarurl.isEmpty()) items << Quoted("E雷達,frmWeb_ERadar");
    return items;
}

// ---- An ordered JSON reader --------------------------------------------------
// The library's JSON object sorts its keys; the menu needs them in order.

// A member is a struct of its own: a std::pair of the value inside the value
// would need the value complete, which not every compiler lets pass.
struct TJsonMember;

// The kind tells which field is filled: text, items or members. Members are a list and not a map,
// so keys keep their order and a repeated key stays as a second entry.
struct TJsonValue {
    enum Kind { Other, String, Array, Object } kind = Other;
    QString text;
    std::vector<TJsonValue> items;
    std::vector<TJsonMember> members;
};

struct TJsonMember {
    QString key;
    TJsonValue value;
};

// A recursive-descent reader with one cursor, at_. Each method leaves it just behind what it has
// consumed. Errors throw EParseError with the offset, so a caller never gets a half-read value.
class TJsonReader {
public:
    explicit TJsonReader(const QString& text) : s_(text) {}

    TJsonValue Document()
    {
        TJsonValue v = Value(0);
        Space();
        if (at_ != s_.size()) Fail(QStringLiteral("garbage after the value"));
        return v;
    }

private:
    // Bounds the recursion of Value: the root is depth 0, a value at depth 64 is still read and
    // one at 65 fails.
    static constexpr int MaxDepth = 64;

    [[noreturn]] void Fail(const QString& what) const
    {
        throw EParseError(what + QStringLiteral(" at offset ") + QString::number(at_));
    }
    void Space()
    {
        while (at_ < s_.size() && (s_[at_] == u' ' || s_[at_] == u'\t' || s_[at_] == u'\r' || s_[at_] == u'\n')) ++at_;
    }
    // Skips white space but does not consume the character it returns. It throws at the end of the
    // text, so a caller may use the result without a check of its own.
    QChar Peek()
    {
        Space();
        if (at_ >= s_.size()) Fail(QStringLiteral("unexpected end"));
        return s_[at_];
    }
    void Expect(QChar c)
    {
        if (Peek() != c) Fail(QStringLiteral("'%1' expected").arg(c));
        ++at_;
    }

    // Chooses by the first character. For {"A":["x"]} the object is read at depth 0, the array at
    // 1 and the string at 2.
    TJsonValue Value(int depth)
    {
        if (depth > MaxDepth) Fail(QStringLiteral("nested too deep"));
        const QChar c = Peek();
        TJsonValue v;
        if (c == u'{') {
            v.kind = TJsonValue::Object;
            ++at_;
            // The empty object is handled here because the loop demands a key each time round; for
            // the same reason a comma before the closing brace fails with "key expected".
            if (Peek() == u'}') {
                ++at_;
                return v;
            }
            for (;;) {
                // Needed before String, which skips its first character without looking at it.
                if (Peek() != u'"') Fail(QStringLiteral("key expected"));
                QString key = String();
                Expect(u':');
                v.members.push_back(TJsonMember{std::move(key), Value(depth + 1)});
                if (Peek() == u',') {
                    ++at_;
                    continue;
                }
                Expect(u'}');
                return v;
            }
        }
        if (c == u'[') {
            v.kind = TJsonValue::Array;
            ++at_;
            if (Peek() == u']') {
                ++at_;
                return v;
            }
            for (;;) {
                v.items.push_back(Value(depth + 1));
                if (Peek() == u',') {
                    ++at_;
                    continue;
                }
                Expect(u']');
                return v;
            }
        }
        if (c == u'"') {
            v.kind = TJsonValue::String;
            v.text = String();
            return v;
        }
        // Numbers, true, false, null: read over; the menu has no use for them.
        const qsizetype start = at_;
        // The token is not checked as a number or word. An empty one is refused below, so a stray
        // character such as a comma cannot pass as a value.
        while (at_ < s_.size() && (s_[at_].isLetterOrNumber() || s_[at_] == u'-' || s_[at_] == u'+' || s_[at_] == u'.'))
            ++at_;
        if (at_ == start) Fail(QStringLiteral("value expected"));
        return v;
    }

    // Called with the cursor on the opening quote; returns the text with its escapes resolved and
    // the cursor behind the closing quote.
    QString String()
    {
        ++at_; // the opening quote
        QString out;
        while (at_ < s_.size()) {
            const QChar c = s_[at_++];
            if (c == u'"') return out;
            if (c != u'\\') {
                out += c;
                continue;
            }
            // A backslash as the last character ends up as an unterminated string.
            if (at_ >= s_.size()) break;
            const QChar e = s_[at_++];
            switch (e.unicode()) {
            case u'"': out += u'"'; break;
            case u'\\': out += u'\\'; break;
            case u'/': out += u'/'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'n': out += u'\n'; break;
            case u'r': out += u'\r'; break;
            case u't': out += u'\t'; break;
            case u'u': {
                bool ok = false;
                const uint code = s_.mid(at_, 4).toUInt(&ok, 16);
                // The length test is needed as well: with only "41" left, mid returns two digits
                // that convert without error.
                if (!ok || at_ + 4 > s_.size()) Fail(QStringLiteral("bad \\u escape"));
                // Each escape yields one UTF-16 unit, so a surrogate pair written as two escapes
                // joins up in the string.
                out += QChar(char16_t(code));
                at_ += 4;
                break;
            }
            default: Fail(QStringLiteral("bad escape"));
            }
        }
        Fail(QStringLiteral("unterminated string"));
    }

    QString s_;
    qsizetype at_ = 0;
};

// ---- Building -------------------------------------------------------------------

struct TBuilder {
    QMenu* top;
    TMenuClick onClick;

    // A null parent means the top menu. The first child added to an item gives that item its
    // submenu. The code becomes the object name, as "Mi_About" for the code "About".
    TQELMenuItem* AddMenuItem(TQELMenuItem* parent, const QString& text)
    {
        const QString name = GetField(QStringLiteral(","), text, 1);
        const QString code = GetField(QStringLiteral(","), text, 2);
        QMenu* target = parent ? parent->EnsureSubMenu() : top;
        return NewItem(target, text == u"-" ? text : name, code, QStringLiteral("Mi_"), onClick);
    }

    // An array adds no level of its own: its elements go under the same parent. An object's key
    // becomes an item, and its value is decoded below that item. So {"A":["B,b",{"C":["D,d"]}]}
    // gives A with the entries B and C, and D under C.
    void DecodeMenuJson(TQELMenuItem* parent, const TJsonValue& value)
    {
        switch (value.kind) {
        case TJsonValue::Array:
            for (const TJsonValue& v : value.items) DecodeMenuJson(parent, v);
            break;
        case TJsonValue::Object:
            for (const auto& [key, v] : value.members) DecodeMenuJson(AddMenuItem(parent, key), v);
            break;
        case TJsonValue::String: AddMenuItem(parent, value.text); break;
        case TJsonValue::Other: break;
        }
    }
};

void CopyInto(const QList<TQELMenuItem*>& items, QMenu* target, const QString& prefix, const TMenuClick& onClick)
{
    for (const TQELMenuItem* item : items) {
        TQELMenuItem* copy = NewItem(target, item->MIName, item->MICode, prefix, onClick);
        const QList<TQELMenuItem*> children = item->Items();
        // Asked only when there are children, as EnsureSubMenu would otherwise attach an empty
        // submenu to a plain entry.
        if (!children.isEmpty()) CopyInto(children, copy->EnsureSubMenu(), prefix, onClick);
    }
}

} // namespace

// The order of the groups here is the order of the menu, from the order entries to the help group.
QString MenuJson()
{
    QStringList groups;
    groups << Group(Product_NO == 0 ? QStringLiteral("期權下單") : QStringLiteral("閃電下單"), FirstGroupItems());
    groups << Group(QStringLiteral("帳務查詢"), AccountItems());
    // Wrapped in braces because it stands as an element of the window group's array, where a bare
    // member would not be valid JSON.
    const QString positions =
        u'{'
        + Group(QStringLiteral("載入閃電位置"), {Quoted("預設,QuickTrades"), Quoted("自訂一,QuickTrades01"),
                                                 Quoted("自訂二,QuickTrades02"), Quoted("自訂三,QuickTrades03")})
        + u'}';
    groups << Group(QStringLiteral("視窗"), {Quoted("閃電控制,frmAllQTControl"), Quoted("閃電自動排列,QTAlign"),
                                             Quoted("閃電全隱藏,AllQTMin"), Quoted("閃電全顯示,AllQTRE"), positions});
    groups << Group(QStringLiteral("選項"), {Quoted("閃電設定,QTSetting"), Quoted("其他設定,Setting")});
    QStringList help{Quoted("關於QEL,About")};
    if (IsDemo2)
        help << u'{'
                    + Group(QStringLiteral("測試"),
                            {Quoted("AAA,AAA"), Quoted("BBB,BBB"),
                             u'{' + Group(QStringLiteral("CCC"), {Quoted("C1,C1"), Quoted("C2,C2"), Quoted("C3,C3")})
                                 + u'}'})
                    + u'}';
    help << Quoted("-") << Quoted("結束,Exit");
    groups << Group(QStringLiteral("說明"), help);
    return QStringLiteral("{\"MenuItem\":{") + groups.join(u',') + QStringLiteral("}}");
}

// Replaces the whole content of the menu. Pointers to its earlier items are invalid afterwards, so
// it must not be called from the click of one of those items.
void ProcMenu(QMenu* menu, const QString& json, const TMenuClick& onClick)
{
    QelLog(QStringLiteral("ProcMenu ") + json);
    TJsonValue root;
    try {
        root = TJsonReader(json).Document();
    } catch (const EParseError& e) {
        // Root is still empty here, so after a parse error the old entries are removed and none
        // are added.
        QelLog(QStringLiteral("JSon 解析錯誤 Msg = ") + e.text());
    }
    // The list returned by actions() is a copy, so deleting an action, which also takes it out of
    // the menu, does not disturb the loop.
    for (QAction* a : menu->actions()) delete a;
    menu->clear();
    QelLog(QStringLiteral("DecodeMenuJson Start"));
    TBuilder builder{menu, onClick};
    // Other top-level keys are ignored. The null parent puts the groups directly into the menu.
    for (const auto& [key, value] : root.members)
        if (key == u"MenuItem") builder.DecodeMenuJson(nullptr, value);
    QelLog(QStringLiteral("DecodeMenuJson End"));
}

// Appends to what the target already holds and leaves the source items as they are. The copies
// have their own submenus, their object names start with the given prefix, and onClick receives
// the copy that was clicked.
void CopyMenuItems(const QList<TQELMenuItem*>& items, QMenu* target, const QString& prefix, const TMenuClick& onClick)
{
    CopyInto(items, target, prefix, onClick);
}
