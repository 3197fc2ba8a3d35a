#pragma once
// A short text kept inside its owner: a report's order carries its numbers
// without a heap block of their own, and becomes a QString only when some
// reader asks for one. A longer text, or one handed over as a QString, is
// kept as that QString. Main thread, as its owner.
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>

template <int N>
class TInlineText {
    static_assert(N > 0 && N < 128);

public:
    TInlineText() = default;
    TInlineText(const TInlineText&) = delete;
    TInlineText& operator=(const TInlineText&) = delete;

    // Shares the text given; text over storage that is not its own (raw
    // data, literals) is copied, as that storage may change or go.
    TInlineText& operator=(const QString& text)
    {
        if (text.isNull() || text.data_ptr().isMutable()) {
            len_ = 0;
            text_ = text;
        } else {
            Assign(QStringView(text));
        }
        return *this;
    }
    // A copy of the characters; kept inside when they fit.
    void Assign(QStringView s)
    {
        if (s.isEmpty() || s.size() > N) {
            len_ = 0;
            text_ = s.toString();
            return;
        }
        std::copy(s.utf16(), s.utf16() + s.size(), buf_);
        len_ = int8_t(s.size());
        text_ = QString();
    }
    // Plain ASCII bytes, one character each; kept inside when they fit.
    void AssignLatin1(const char* bytes, qsizetype n)
    {
        if (n <= 0 || n > N) {
            len_ = 0;
            text_ = QString::fromLatin1(bytes, n);
            return;
        }
        for (qsizetype i = 0; i < n; ++i) buf_[i] = char16_t(uint8_t(bytes[i]));
        len_ = int8_t(n);
        text_ = QString();
    }

    // The text as a QString, made on the first call after a write.
    const QString& Get() const
    {
        if (len_ && text_.isNull()) text_ = QString(reinterpret_cast<const QChar*>(buf_), len_);
        return text_;
    }
    // The text without making it.
    QStringView View() const { return len_ ? QStringView(buf_, len_) : QStringView(text_); }

private:
    char16_t buf_[N] = {};
    int8_t len_ = 0;        // characters in buf_; 0: the text is text_
    mutable QString text_;  // the text when len_ is 0, else made from buf_ on demand
};
