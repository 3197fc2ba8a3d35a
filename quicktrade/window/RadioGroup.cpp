/*
 * Keeps a titled column of radio buttons addressed by index. A button's id in group_ equals its
 * place in buttons_, and data_ grows and empties with it, so checkedId() is the item's index and
 * one bounds check serves both lists.
 */
#include "quicktrade/window/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent),
      layout_(new QVBoxLayout(this)),
      group_(new QButtonGroup(this))
{
    layout_->setContentsMargins(4, 2, 4, 2);
    layout_->setSpacing(0);
    // idClicked comes from a click, not from setChecked(), so SetItemIndex changes the choice
    // without emitting Clicked.
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
    for (const QString& item : items) Add(item);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < Count()) {
        buttons_[index]->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
}

void TRadioGroup::Clear()
{
    for (QRadioButton* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
    data_.clear();
}

void TRadioGroup::Add(const QString& text, const QVariant& data)
{
    auto* b = new QRadioButton(text, this);
    // The id is taken before the append: the third button gets id 2, its index in buttons_.
    group_->addButton(b, Count());
    layout_->addWidget(b);
    buttons_.append(b);
    data_.append(data);
}

QString TRadioGroup::Text(int index) const
{
    return index >= 0 && index < Count() ? buttons_[index]->text() : QString();
}

QVariant TRadioGroup::Data(int index) const { return index >= 0 && index < Count() ? data_[index] : QVariant(); }
