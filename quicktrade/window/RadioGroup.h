#pragma once
// A titled group of radio buttons read by index, as the window's order
// settings are: items in order, at most one checked, an object per item.
#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <QVariant>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    int Count() const { return int(buttons_.size()); }
    // -1 when nothing is checked.
    int ItemIndex() const;
    // Out of range unchecks every item.
    void SetItemIndex(int index);
    void Clear();
    void Add(const QString& text, const QVariant& data = QVariant());
    QString Text(int index) const;
    QVariant Data(int index) const;

signals:
    // The person checked an item.
    void Clicked(int index);

private:
    QVBoxLayout* layout_;
    QButtonGroup* group_;
    QList<QRadioButton*> buttons_;
    QList<QVariant> data_;
};
