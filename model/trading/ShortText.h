#pragma once
// A text of an order that takes few values over a day (codes, dates, sources,
// session letters, instrument ids). The order holds a pointer to one copy of
// the text that every order with that text shares, so it pays 8 bytes for
// it. The shared copies last for the run and their number is bounded; past
// the bound a text is kept by the field itself. Any thread.
#include <QString>
#include <cstdint>

class TShortText {
public:
    TShortText() = default;
    ~TShortText() { Release(); }
    TShortText(const TShortText&) = delete;
    TShortText& operator=(const TShortText&) = delete;

    TShortText& operator=(const QString& text)
    {
        Assign(text);
        return *this;
    }
    // Back to the null text.
    void clear() { Release(); }
    // A null text until something is written.
    const QString& Get() const { return v_ ? *reinterpret_cast<const QString*>(v_ & ~uintptr_t(1)) : Null(); }
    operator const QString&() const { return Get(); }

    // Shared copies made so far, and their bound.
    static int SharedCount();
    static constexpr int kMaxShared = 4096;

private:
    void Assign(const QString& text);
    void Release();
    static const QString& Null();

    uintptr_t v_ = 0; // a shared copy, or with the low bit set the field's own
};
