#include "quicktrade/touch/TouchBook.h"

#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchPriceIndex.h"

namespace {

uint64_t changes = 0;

} // namespace

uint64_t TTouchBook::Changes() { return changes; }

bool TTouchBook::OfWindow(const TTouch* t, int32_t handle) { return t && t->FHandle == handle; }

bool TTouchBook::OfAccount(const TTouch* t, const TAccObj* acc) { return t && t->FAccObj == acc; }

bool TTouchBook::Mine(const TTouch* t, const TAccObj* acc, int32_t handle)
{
    return OfWindow(t, handle) && OfAccount(t, acc);
}

bool TTouchBook::Armed(const TTouch* t) { return t && t->Enabled && t->QTY > 0; }

const std::vector<qsizetype>& TTouchBook::Reached(TTouchPriceIndex& index, Currency lo, Currency hi) const
{
    return index.Reached(list_, lo, hi);
}

QString TTouchBook::FreeKey(const QString& key, const TTouch* self) const
{
    QString free = key;
    for (int n = 2;; ++n) {
        const TTouch* held = list_.findObject(free);
        if (!held || held == self) return free;
        free = key + u'_' + QString::number(n);
    }
}

TTouch* TTouchBook::Add(const QString& key, std::unique_ptr<TTouch> touch)
{
    ++changes;
    return list_.object(list_.add(key, std::move(touch)));
}

TTouch* TTouchBook::AddApart(const QString& key, std::unique_ptr<TTouch> touch)
{
    return Add(FreeKey(key, nullptr), std::move(touch));
}

void TTouchBook::Reprice(TTouch* touch, Currency price)
{
    if (!touch || touch->DPrice == price) return;
    touch->DPrice = price;
    ++changes;
}

void TTouchBook::Rekey(TTouch* touch, const QString& key)
{
    const qsizetype at = list_.indexOfObject(touch);
    if (at < 0) return;
    list_.setKey(at, FreeKey(key, touch));
    ++changes;
}

void TTouchBook::SetEnabled(TTouch* touch, bool enabled)
{
    if (!touch || touch->Enabled == enabled) return;
    touch->Enabled = enabled;
    ++changes;
}
