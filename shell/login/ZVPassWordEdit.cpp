/*
 * A line edit that paints part of its text as asterisks while text() keeps the real characters.
 * The mask is a start position and a length, and changing either repaints.
 */
#include "shell/login/ZVPassWordEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

TZVPassWordEdit::TZVPassWordEdit(QWidget* parent) : QLineEdit(parent) {}

QString TZVPassWordEdit::MaskedText(const QString& text, int P, int N)
{
    const qsizetype L = text.size();
    // P counts from 1. With P = 4 and N = 3, "ABCDEFGH" becomes "ABC***GH", "ABCDE" becomes
    // "ABC**", and "ABC" stays unchanged.
    if (N <= 0 || P < 1 || L < P) return text;
    const QString head = text.left(P - 1);
    if (L < P + N) return head + QString(L - P + 1, QLatin1Char('*'));
    return head + QString(N, QLatin1Char('*')) + text.mid(P - 1 + N);
}

void TZVPassWordEdit::SetPWMarkerPos(int value)
{
    FPWMarkerPos = value;
    update();
}

void TZVPassWordEdit::SetPWMarkerLen(int value)
{
    FPWMarkerLen = value;
    update();
}

void TZVPassWordEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // With no mask length the normal painting stands.
    if (FPWMarkerLen <= 0) return;
    // Over the normal painting: the hidden characters must never show, not
    // even for a moment while the text changes.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    QPainter p(this);
    p.fillRect(area, palette().color(QPalette::Base));
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(area.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, MaskedText());
}
