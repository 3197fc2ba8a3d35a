/*
 * Supplies the parts order requests are built from: login ids read through a registered identity,
 * prices as digits or split texts, and frames between the 0x02 and 0x03 control bytes.
 */
#include "XOdrReq.h"
#include "AnsiCodec.h"
#include "Header.h"

namespace {
ILoginIdentity*& IdentitySlot()
{
    static ILoginIdentity* identity = nullptr;
    return identity;
}
} // namespace

void SetLoginIdentity(ILoginIdentity* identity) { IdentitySlot() = identity; }
QString LoginIdentityID() { return IdentitySlot() ? IdentitySlot()->LoginID() : QString(); }
QString LoginIdentityAgentID() { return IdentitySlot() ? IdentitySlot()->AgentID() : QString(); }

QByteArray PriceSign(Currency price) { return price.raw() < 0 ? QByteArrayLiteral("-") : QByteArrayLiteral("0"); }

QByteArray ImpliedPrice(Currency price, int width)
{
    const int64_t raw = price.raw();
    // Adding one before negating keeps the lowest 64-bit value from overflowing. The sign is lost
    // here, so callers need PriceSign to carry it.
    const uint64_t a = raw < 0 ? uint64_t(-(raw + 1)) + 1 : uint64_t(raw);
    return QByteArray::number(qulonglong(a)).rightJustified(width, '0');
}

TSplitPrice SplitPrice(Currency price, int pbase)
{
    const QString text = price.toString();
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole == QLatin1String("-0")) whole = QStringLiteral("0");
    while (decimals.size() < 3) decimals += u'0';
    // The padding to three decimals sets the fraction count: 112.01 becomes "010" and gives 10,
    // where a bare "01" would give 1.
    return TSplitPrice{whole, QString::number(decimals.toLongLong()), QString::number(pbase)};
}

QByteArray FixedFrame(const THeader& header, const QByteArray& body)
{
    QByteArray frame;
    frame.reserve(1 + THeader::Length + body.size() + 2);
    frame += '\x02';
    frame += ToAnsi(header.Data());
    frame += body;
    frame += '\x03';
    frame += '\n';
    return frame;
}

QString XmlFrame(const QString& element)
{
    return QChar(0x02) + element + QChar(0x03) + QChar(u'\n');
}
