#pragma once
// An edit that paints part of its text as asterisks (the login ID shows
// its middle characters hidden); the text itself stays as typed.
#include <QLineEdit>

class TZVPassWordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TZVPassWordEdit(QWidget* parent = nullptr);

    // The text as painted: from the 1-based position P, up to N characters
    // become asterisks; N of 0 shows the text unchanged.
    static QString MaskedText(const QString& text, int P, int N);
    QString MaskedText() const { return MaskedText(text(), FPWMarkerPos, FPWMarkerLen); }

    int PWMarkerPos() const { return FPWMarkerPos; }
    int PWMarkerLen() const { return FPWMarkerLen; }
    void SetPWMarkerPos(int value);
    void SetPWMarkerLen(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FPWMarkerPos = 0;
    int FPWMarkerLen = 0;
};

// The form's control class.
class TZVPWEdit : public TZVPassWordEdit {
    Q_OBJECT
public:
    using TZVPassWordEdit::TZVPassWordEdit;
};
