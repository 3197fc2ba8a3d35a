/*
 * Puts the order world into a known product set-up and offers helpers that list instruments in it.
 * SetUp saves six global switches and gives them fixed values, and TearDown puts them back, so no
 * test leaks its settings into the next. The helpers pass each object to its global list and
 * return the list's pointer; futures and options are then also filed in Contracts.
 */
#pragma once
// What the chooser, product-button and product-list tests share: the
// order world with the login's categories saved and restored, and futures,
// options and stocks filed where the look-ups find them.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTableWidget>
#include <tuple>
#include "model/core/QELGlobals.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/StkDefs.h"
#include "quicktrade/products/DialogSelFtrOptView.h"
#include "shell/settings/SiteSettings.h"
#include "tests/support/TestMoney.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"

namespace pwkit {

class ProductWorld : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        // The order must match the std::tie in TearDown. All six are bool, so a swapped pair would
        // compile and restore the wrong switches.
        savedCats_ = {EnStk, EnFtr, EnFtr2, EnForeign, ChgQTColor, IsDemo2};
        EnStk = true;
        EnFtr = true;
        EnFtr2 = true;
        EnForeign = false;
        ChgQTColor = false;
        IsDemo2 = false;
    }
    void TearDown() override
    {
        // Mirrors SetUp: the switches were saved after the base set-up, so they go back before the
        // base is torn down.
        std::tie(EnStk, EnFtr, EnFtr2, EnForeign, ChgQTColor, IsDemo2) = savedCats_;
        OdrWorld::TearDown();
    }

    // A listed future of the short code and month, filed in its family.
    static TFtr* AddFtr(const char* code, const QString& yyyymm, const QString& name = QStringLiteral("期貨"))
    {
        const QString code3 = QString::fromLatin1(code);
        auto f = std::make_unique<TFtr>(NewId3ToId(code3).trimmed(), yyyymm);
        f->NewId3 = code3;
        f->NewId = code3 + f->MY();
        f->IdYYYYMM = NewId3ToId(code3) + yyyymm;
        // Drops the century: "202601" gives "2601".
        f->YYMM = yyyymm.mid(2, 4);
        f->SetName(name);
        f->SetRefPrice(Currency(100));
        TFtr* kept = FtrList->AddFtr(std::move(f));
        // The name goes to the contract as well as the future, so when two futures share a
        // contract the later name stands. Nothing is named when AddFtr returns null.
        if (TContract* c = Contracts->AddFtr(kept)) c->Name = name;
        return kept;
    }
    static TOpt* AddOpt(const char* code, int strike, TCP cp, const QString& yyyymm)
    {
        TOpt* o = OptList->AddOpt(
            std::make_unique<TOpt>(QString::fromLatin1(code), Currency(strike), cp, yyyymm));
        o->YYMM = yyyymm.mid(2, 4);
        if (TContract* c = Contracts->AddOpt(o)) c->Name = QStringLiteral("臺選");
        return o;
    }
    static TStk* AddStk(const QString& id, const QString& name, const QString& bpm = QString(), bool warrant = false)
    {
        TStkMasterRec rec;
        // Pads short ids with blanks to six characters, so "2330" is listed as "2330" plus two
        // blanks; longer ids stay whole.
        rec.Id = id.leftJustified(6, u' ');
        rec.Name = name;
        rec.RefPrice = Currency(50);
        // The limits lie 10% either side of the reference price of 50.
        rec.CeilPrice = Currency(55);
        rec.FloorPrice = Currency(45);
        TStk* s = GlobalMarket()->AddStk(std::make_unique<TStk>(rec));
        // Without a bpm the stock keeps the value it was constructed with.
        if (!bpm.isEmpty()) s->BPM = bpm;
        if (warrant) s->LevelType = ltWarrant;
        return s;
    }

private:
    std::tuple<bool, bool, bool, bool, bool, bool> savedCats_;
};

} // namespace pwkit
