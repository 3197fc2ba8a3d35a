// The order list: what its cells show, how pushes and reloads place the
// rows, the quick and column filters, and the window the registrar makes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

#include "common/WenloIni.h"
#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "model/market/ExFtrDefs.h"
#include "model/trading/XMatDefs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/views/XlsxText.h"
#include "tests/support/gateway/ComuTestView.h"
#include "views/orders/FormCutXOrd.h"
#include "views/orders/FormXMats.h"
#include "views/orders/FormXOdrs.h"
#include "shell/settings/DialogConfig.h"
#include "views/ViewsModule.h"
#include "views/orders/XOdrCells.h"
#include "views/orders/XOdrsModel.h"

namespace {

class XOdrsList : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        CreateXOdrBooks();
        CreateStkBooks();
        if (!OTypes().GetOType(0)) OTypes().AddOType(std::make_unique<TOType>("0", true, "現股"));
        exOpt = Keep(std::make_unique<TExOpt>(QByteArray(100, ' ')));
        opt2 = Keep(std::make_unique<TOpt>(QStringLiteral("TXO"), Cur("16600"), cpPut, QStringLiteral("202403")));
        model = std::make_unique<TXOdrsModel>();
        model->DebugOut = [this](const QString& text) { debugLines = text; };
    }
    void TearDown() override
    {
        model.reset();
        OdrWorld::TearDown();
    }

    // A derivatives order on the quote, filed in the display book at the
    // given second of the day.
    TXOdr* X(TQuote* q, int second, TOdrStatus status = osOK, TBS bs = bsBuy)
    {
        std::unique_ptr<TXOdr> made;
        const QString seq = QStringLiteral("%1").arg(++seq_, 8, 10, QLatin1Char('0'));
        if (auto* f = dynamic_cast<TFtr*>(q))
            made =
                TXOdr::CreateNewFtrOdr(QStringLiteral("1"), seq, xacc, bs, f, 2, Cur("17250"), false, mtLimit, olROD);
        else if (auto* o = dynamic_cast<TOpt*>(q))
            made = TXOdr::CreateNewOptOdr(QStringLiteral("1"), seq, xacc, bs, o, 2, Cur("100"), olROD, mtLimit);
        else if (auto* e = dynamic_cast<TExFtr*>(q))
            made = TXOdr::CreateNewExFtrOdr(QStringLiteral("1"), seq, xacc, bs, e, 2, Cur("100"), Currency(), false,
                                            mtLimit, olROD);
        else {
            made = std::make_unique<TXOdr>();
            made->SetXAcc(xacc);
            made->SetQuote(q);
            made->SetBS(bs);
            made->SetXOdrType(xotExO);
        }
        TXOdr* odr = OdrStore().Add(std::move(made));
        odr->SetAckNo(QStringLiteral("A%1").arg(seq_, 4, 10, QLatin1Char('0')));
        odr->SetOdrTime(EncodeDate(2026, 12, 15) + EncodeTime(9, 0, second, 0));
        odr->SetQtyXLeft(2);
        odr->SetStatus(status);
        XOdrBooks().XOdrsDisp.AddXOdr(odr);
        return odr;
    }
    TOdr* S(int second, TBS bs = bsBuy)
    {
        const QString seq = QStringLiteral("%1").arg(++seq_, 8, 10, QLatin1Char('0'));
        TOdr* odr =
            OdrStore().Add(TOdr::CreateNewOdr(seq, acc, QStringLiteral("2330"), OTypes().GetOType(0), pNormal, bs, 1,
                                              Cur("500"), QString(), 0, olROD, mtLimit, nullptr, QString(), QString()));
        odr->SetAckNo(QStringLiteral("S%1").arg(seq_, 4, 10, QLatin1Char('0')));
        odr->SetOdrTime(EncodeDate(2026, 12, 15) + EncodeTime(9, 0, second, 0));
        odr->SetQtyLeft(1);
        odr->SetStatus(osOK);
        StkBooks().OdrsDisp.AddOdr(odr);
        return odr;
    }
    QString Cell(int row, TXOdrColItem kind) const { return model->CellText(row, model->ColumnOf(kind)); }
    QList<TOdrObj*> Rows() const
    {
        QList<TOdrObj*> rows;
        for (int r = 0; r < model->rowCount(); ++r) rows << model->RowObj(r);
        return rows;
    }

    TExOpt* exOpt = nullptr;
    TOpt* opt2 = nullptr;
    std::unique_ptr<TXOdrsModel> model;
    QString debugLines;
    int seq_ = 0;
};

TEST(XOdrCols, TheTwentySevenColumnsInKindOrderWithTheirCaptionsAndFilters)
{
    const auto& recs = XOdrColRecs();
    for (int i = 0; i < kXOdrColCount; ++i) EXPECT_EQ(int(recs[size_t(i)].Id), i);
    EXPECT_EQ(QString::fromUtf16(XOdrColRec(xocMsg).Caption), QStringLiteral("    委  託  狀  態    "));
    EXPECT_EQ(QString::fromUtf16(XOdrColRec(xocXname).Caption), QStringLiteral("商 品 名 稱"));
    EXPECT_STREQ(XOdrColRec(xocBPrice).sId, "xocBPrice");
    QList<int> filterable;
    for (const TXOdrColRec& r : recs)
        if (r.CanFilter) filterable << int(r.Id);
    EXPECT_EQ(filterable,
              (QList<int>{xocAcc, xocX, xocXname, xocYYYYMM, xocCP, xocSkPrice, xocBS, xocLimit, xocSource, xocMsg}));
    EXPECT_EQ(XOdrCellAlignment(xocBS), Qt::AlignTop | Qt::AlignHCenter);
    EXPECT_EQ(XOdrCellAlignment(xocPrice), Qt::AlignTop | Qt::AlignLeft);
}

TEST_F(XOdrsList, StatusTextsOfTheStatusColumn)
{
    struct Case {
        TOdrStatus status;
        int dealt, left;
        const char* err;
        QString want;
    };
    // clang-format off
    const Case cases[] = {
        {osNew,        0, 2, "",       QStringLiteral("委託送出，等待回報中")},
        {osOK,         1, 1, "",       QStringLiteral("部分成交")},
        {osOK,         0, 2, "",       QString()},
        {osOK,         2, 0, "",       QString()},
        {osTimeout,    0, 2, "",       QStringLiteral("委託送出，後台回報逾時，狀態不明")},
        {osErr,        0, 0, "E10 額度不足", QStringLiteral("E10 額度不足")},
        {osErrCanForce,0, 0, "E20",    QStringLiteral("E20")},
        {osCanceling,  0, 2, "",       QStringLiteral("取消中")},
        {osChanging,   0, 2, "",       QStringLiteral("改量中")},
        {osAllDealed,  2, 0, "",       QStringLiteral("已成交")},
        {osCanceled,   0, 0, "",       QStringLiteral("已取消")},
        {osCanceled,   0, 0, "使用者取消", QStringLiteral("已取消-使用者取消")},
        {osChgPricing, 0, 2, "",       QStringLiteral("改價成功")},
    };
    // clang-format on
    TXOdr* o = X(ftr, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        o->SetQtyDealed(c.dealt);
        o->SetQtyXLeft(c.left);
        o->ErrMsg = QString::fromUtf8(c.err);
        o->SetStatus(c.status);
        EXPECT_EQ(XOdrCellText(*o, xocMsg), c.want);
    }
}

TEST_F(XOdrsList, PricesShowAsTheShortestDecimalBesideAForeignPriceInItsOwnFormat)
{
    TXOdr* whole = X(ftr, 1);
    TXOdr* half = X(ftr, 2);
    half->SetPrice(Cur("17250.5"));
    EXPECT_EQ(XOdrCellText(*whole, xocPrice), QStringLiteral("17250"));
    EXPECT_EQ(XOdrCellText(*half, xocPrice), QStringLiteral("17250.5"));

    // A product quoted in 32nds: 112 and 5/32 is held as 112.005.
    exFtr->PBase = 32;
    exFtr->TKPNT = Cur("0.001");
    TXOdr* foreign = X(exFtr, 3);
    foreign->SetPrice(Cur("112.005"));
    EXPECT_EQ(XOdrCellText(*foreign, xocPrice), exFtr->GetPriceByPtr(0, Cur("112.005")));
    EXPECT_NE(XOdrCellText(*foreign, xocPrice), QStringLiteral("112.005"));

    TXOdr* market = X(ftr, 4);
    market->SetMktPriceType(mtMktPrice);
    EXPECT_EQ(XOdrCellText(*market, xocPrice), QStringLiteral("市價"));
    market->SetMktPriceType(mtScope);
    EXPECT_EQ(XOdrCellText(*market, xocPrice), QStringLiteral("範圍市價"));
    market->SetMktPriceType(mtLossLimit);
    EXPECT_EQ(XOdrCellText(*market, xocPrice), QString());
}

TEST_F(XOdrsList, ATwoLegOptionOrderShowsBothSidesOnADoubleHeightRow)
{
    TXOdr* o = OdrStore().Add(TXOdr::CreateNewOpt2Odr(QStringLiteral("00000099"), xacc, QStringLiteral("TXO2"), bsBuy,
                                                      bsBuy, bsSell, opt, opt2, 1, Cur("50"), olROD, mtLimit));
    o->SetStatus(osOK);
    XOdrBooks().XOdrsDisp.AddXOdr(o);
    TXOdr* plain = X(ftr, 1);
    model->ReloadGridXOdrs(false);
    const int row = model->RowOf(o);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(row, xocBS), QStringLiteral("買\r\n賣"));
    EXPECT_TRUE(model->DoubleHeight(row));
    EXPECT_FALSE(model->DoubleHeight(model->RowOf(plain)));
    // Drawn on two lines.
    EXPECT_EQ(model->data(model->index(row, model->ColumnOf(xocBS))).toString(), QStringLiteral("買\n賣"));
}

TEST_F(XOdrsList, CellColoursFollowSideStatusAndTheCancelDelay)
{
    TXOdr* buy = X(ftr, 1, osOK, bsBuy);
    TXOdr* sell = X(ftr, 2, osOK, bsSell);
    const TDateTime now = EncodeDate(2026, 12, 15) + EncodeTime(9, 1, 0, 0);
    using namespace xodrcolor;
    EXPECT_EQ(GridXOdrsGetCellColor(*buy, buy, xocBS, QStringLiteral("買"), now), (TXOdrCellStyle{Red, true, 0}));
    EXPECT_EQ(GridXOdrsGetCellColor(*sell, sell, xocBS, QStringLiteral("賣"), now), (TXOdrCellStyle{Blue, true, 0}));
    EXPECT_EQ(GridXOdrsGetCellColor(*buy, buy, xocPrice, QString(), now).Color, Red);
    EXPECT_EQ(GridXOdrsGetCellColor(*sell, sell, xocPrice, QString(), now).Color, Blue);
    EXPECT_EQ(GridXOdrsGetCellColor(*buy, buy, xocMsg, QString(), now).Color, Black);
    EXPECT_EQ(GridXOdrsGetCellColor(*buy, buy, xocOP1, QString(), now).PointSize, 8);
    buy->SetStatus(osAllDealed);
    EXPECT_EQ(GridXOdrsGetCellColor(*buy, buy, xocMsg, QString(), now).Color, Grey);
    EXPECT_EQ(GridXOdrsGetCellColor(*buy, buy, xocPrice, QString(), now).Color, Grey);
    // Inside the cancel delay every data cell is grey.
    const int savedDelay = QTDTime;
    QTDTime = 5;
    sell->CancelSent(now - 3 / 86400.0);
    EXPECT_EQ(GridXOdrsGetCellColor(*sell, sell, xocBS, QStringLiteral("賣"), now).Color, Grey);
    sell->CancelSent(now - 10 / 86400.0);
    EXPECT_EQ(GridXOdrsGetCellColor(*sell, sell, xocBS, QStringLiteral("賣"), now).Color, Blue);
    QTDTime = savedDelay;
}

TEST_F(XOdrsList, AReloadListsSecuritiesThenDerivativesNewestFirstAndKeepsTheSelection)
{
    TXOdr* x1 = X(ftr, 1);
    TOdr* s1 = S(2);
    TXOdr* x2 = X(opt, 3);
    TOdr* s2 = S(4);
    model->ReloadGridXOdrs(false);
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{s2, s1, x2, x1}));
    EXPECT_EQ(debugLines, QStringLiteral("GridXOdrs 1 = TOdr\nGridXOdrs 2 = TOdr\nGridXOdrs 3 = TXOdr\n"
                                         "GridXOdrs 4 = TXOdr"));

    QItemSelectionModel selection(model.get());
    model->SetSelectionModel(&selection);
    selection.select(model->index(model->RowOf(x2), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    TXOdr* x3 = X(ftr, 5);
    model->ReloadGridXOdrs(true);
    EXPECT_EQ(Rows().first(), s2);
    EXPECT_EQ(Rows().indexOf(x3), 2);
    EXPECT_EQ(model->SelectedOrders(), QList<TOdrObj*>{x2});
    model->ReloadGridXOdrs(false);
    EXPECT_TRUE(model->SelectedOrders().isEmpty());
}

TEST_F(XOdrsList, AnOrderOutsideTheWorkingClassComesInOnTopAndGoesOutWithItsStatus)
{
    model->Quick.Status = TXOdrsStatusClass::Working;
    TXOdr* shown = X(ftr, 1);
    model->ReloadGridXOdrs(false);
    TXOdr* o = X(ftr, 2, osNew);
    model->UpdateXOdr(o);
    EXPECT_EQ(Rows(), QList<TOdrObj*>{shown});
    o->SetStatus(osOK);
    model->UpdateXOdr(o);
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{o, shown}));
    o->SetQtyDealed(1);
    o->SetQtyXLeft(1);
    model->UpdateXOdr(o);
    EXPECT_EQ(Cell(0, xocMsg), QStringLiteral("部分成交"));
    EXPECT_EQ(Cell(0, xocDeal), QStringLiteral("1"));
    o->SetStatus(osAllDealed);
    model->UpdateXOdr(o);
    EXPECT_EQ(Rows(), QList<TOdrObj*>{shown});
    EXPECT_EQ(model->RowOf(o), -1);
}

TEST_F(XOdrsList, APushDuringAChangeLandsAfterIt)
{
    TXOdr* first = X(ftr, 1);
    TXOdr* second = X(ftr, 2);
    QList<bool> busyWhenCalled;
    bool once = false;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(), [&] {
        busyWhenCalled << model->Busy();
        if (once) return;
        once = true;
        // A listener that pushes while the first row goes in.
        model->UpdateXOdr(second);
        EXPECT_EQ(model->rowCount(), 1) << "applied inside the change";
    });
    model->UpdateXOdr(first);
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{second, first}));
    EXPECT_EQ(busyWhenCalled, (QList<bool>{true, true}));
    EXPECT_FALSE(model->Busy());
}

TEST_F(XOdrsList, InsertTopRowFilesTheDisplayBookAndRemoveToTakesTheRowOut)
{
    TXOdr* a = X(ftr, 1);
    model->ReloadGridXOdrs(false);
    auto made = std::make_unique<TXOdr>();
    made->SetXAcc(xacc);
    made->SetQuote(exFtr);
    made->SetXOdrType(xotExF);
    TXOdr* b = OdrStore().Add(std::move(made));
    model->InsertTopRow(b);
    EXPECT_EQ(XOdrBooks().XOdrsDisp.FindXOdr(b), b);
    EXPECT_TRUE(bool(b->OnXOdrChange()));
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{b, a}));
    // The XML reports' move: the top row stays, another comes out.
    EXPECT_FALSE(model->RemoveRow(b));
    EXPECT_TRUE(model->RemoveRow(a));
    EXPECT_FALSE(model->RemoveTo(a));
    EXPECT_EQ(Rows(), QList<TOdrObj*>{b});
    // A 9000 report's order goes in only past the column filters.
    model->Col(model->ColumnOf(xocMsg))->FilterStr = QStringLiteral("已成交");
    TXOdr* c = X(ftr, 3);
    EXPECT_FALSE(model->InsertTopXOdr(c));
    c->SetStatus(osAllDealed);
    EXPECT_TRUE(model->InsertTopXOdr(c));
    EXPECT_EQ(model->RowOf(c), 0);
}

TEST_F(XOdrsList, QuickFiltersHideByAccountStatusSideMarketAndSession)
{
    TXAcc* other = NewXAcc("0009999", QStringLiteral("林"));
    struct Case {
        const char* name;
        std::function<void(TXOdrsQuickFilter&)> set;
        std::function<TXOdr*()> make;
        bool hidden;
    };
    const Case cases[] = {
        {"all shows", [](auto&) {}, [&] { return X(ftr, 1); }, false},
        {"another account", [&](auto& f) { f.Acc = other; }, [&] { return X(ftr, 1); }, true},
        {"its account", [&](auto& f) { f.Acc = xacc; }, [&] { return X(ftr, 1); }, false},
        {"未成 hides new", [](auto& f) { f.Status = TXOdrsStatusClass::Working; }, [&] { return X(ftr, 1, osNew); },
         true},
        {"未成 keeps T10", [](auto& f) { f.Status = TXOdrsStatusClass::Working; },
         [&] {
             TXOdr* o = X(ftr, 1, osNew);
             o->SetErrCode(QStringLiteral("T10"));
             return o;
         },
         false},
        {"成交 hides working", [](auto& f) { f.Status = TXOdrsStatusClass::Dealt; }, [&] { return X(ftr, 1); }, true},
        {"成交 keeps partly dealt", [](auto& f) { f.Status = TXOdrsStatusClass::Dealt; },
         [&] {
             TXOdr* o = X(ftr, 1);
             o->SetQtyDealed(1);
             return o;
         },
         false},
        {"委託 hides new", [](auto& f) { f.Status = TXOdrsStatusClass::Accepted; }, [&] { return X(ftr, 1, osNew); },
         true},
        {"錯誤 keeps time-out", [](auto& f) { f.Status = TXOdrsStatusClass::Error; },
         [&] { return X(ftr, 1, osTimeout); }, false},
        {"錯誤 hides accepted", [](auto& f) { f.Status = TXOdrsStatusClass::Error; }, [&] { return X(ftr, 1); }, true},
        {"買 off hides a buy", [](auto& f) { f.Buy = false; }, [&] { return X(ftr, 1, osOK, bsBuy); }, true},
        {"買 off keeps a sell", [](auto& f) { f.Buy = false; }, [&] { return X(ftr, 1, osOK, bsSell); }, false},
        {"期貨 off hides a future", [](auto& f) { f.Ftr = false; }, [&] { return X(ftr, 1); }, true},
        {"選擇權 off hides an option", [](auto& f) { f.Opt = false; }, [&] { return X(opt, 1); }, true},
        {"外期 off hides a foreign future", [](auto& f) { f.ExFtr = false; }, [&] { return X(exFtr, 1); }, true},
        {"外期 off keeps a foreign option", [](auto& f) { f.ExFtr = false; }, [&] { return X(exOpt, 1); }, false},
        {"every market off keeps a foreign option", [](auto& f) { f.Ftr = f.Opt = f.ExFtr = false; },
         [&] { return X(exOpt, 1); }, false},
        {"一般 off hides a day order", [](auto& f) { f.Normal = false; }, [&] { return X(ftr, 1); }, true},
        {"一般 off keeps an after-hours order", [](auto& f) { f.Normal = false; },
         [&] {
             TXOdr* o = X(ftr, 1);
             o->SetDNTrading(QStringLiteral("P"));
             return o;
         },
         false},
        {"盤後 off hides an after-hours order", [](auto& f) { f.After = false; },
         [&] {
             TXOdr* o = X(ftr, 1);
             o->SetDNTrading(QStringLiteral("P"));
             return o;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXOdrsQuickFilter f;
        c.set(f);
        TXOdr* o = c.make();
        EXPECT_EQ(chkXOdr(f, *o), c.hidden);
    }
    // Securities orders: the securities box and the side.
    TOdr* s = S(1);
    TXOdrsQuickFilter f;
    EXPECT_FALSE(chkOdr(f, *s));
    f.Stk = false;
    EXPECT_TRUE(chkOdr(f, *s));
    f = {};
    f.Ftr = f.Opt = f.ExFtr = false;
    EXPECT_FALSE(chkOdr(f, *s));
    f.Acc = xacc;
    EXPECT_TRUE(chkOdr(f, *s));
}

TEST_F(XOdrsList, ColumnFiltersCompareTheirValueForBothKinds)
{
    TXOdr* x = X(ftr, 1);
    TXOdr* o = X(opt, 2, osOK, bsSell);
    TOdr* s = S(3);
    struct Case {
        TXOdrColItem col;
        QString value;
        bool x, o, s;
    };
    // clang-format off
    const Case cases[] = {
        {xocAcc,     QStringLiteral("0005678"),  true,  true,  false},
        {xocAcc,     QStringLiteral("0001234"),  false, false, true},
        {xocAcc,     QStringLiteral("000567"),   true,  true,  true},   // not 7 characters: no filter
        {xocX,       XOdrCellText(*x, xocX),     true,  false, false},
        {xocX,       QStringLiteral("2330"),     false, false, true},
        {xocYYYYMM,  QStringLiteral("202403"),   true,  true,  false},
        {xocCP,      QStringLiteral("C"),        false, true,  false},
        {xocSkPrice, opt->SPriceStr(),           false, true,  false},
        {xocBS,      QStringLiteral("買"),       true,  false, true},
        {xocBS,      QStringLiteral("賣"),       false, true,  false},
        {xocLimit,   x->OdrLimit_Str(),          true,  true,  false},
        {xocMsg,     QStringLiteral("部分成交"), false, false, false},
        {xocMsg,     QStringLiteral("已成交"),   false, false, false},
        {xocPrice,   QStringLiteral("1"),        true,  true,  true},   // takes no filter
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::fromUtf8(XOdrColRec(c.col).sId) + u' ' + c.value).toStdString());
        model->ClearColumnFilters();
        model->Col(model->ColumnOf(c.col))->FilterStr = c.value;
        model->Filtered = false;
        EXPECT_EQ(model->getXCandisplay(x), c.x);
        EXPECT_EQ(model->getXCandisplay(o), c.o);
        EXPECT_EQ(model->getCandisplay(s), c.s);
        EXPECT_EQ(model->Filtered, XOdrColRec(c.col).CanFilter);
    }
    // The status class of a partly dealt order, and a value taken from a cell.
    x->SetQtyDealed(1);
    model->ClearColumnFilters();
    model->Col(model->ColumnOf(xocMsg))->FilterStr = QStringLiteral("部分成交");
    EXPECT_TRUE(model->getXCandisplay(x));
    model->ClearColumnFilters();
    SourceNames().Add(QStringLiteral("A1"), QStringLiteral("網路"));
    x->SetSource(QStringLiteral("A1"));
    model->Col(model->ColumnOf(xocSource))->FilterStr = XOdrCellText(*x, xocSource);
    EXPECT_EQ(XOdrCellText(*x, xocSource), QStringLiteral("A1(網路)"));
    EXPECT_TRUE(model->getXCandisplay(x)) << "a filter taken from a cell keeps its row";
    SourceNames().Clear();
}

TEST_F(XOdrsList, AHeaderSortHappensOnceAndLaterPushesStillLandOnTop)
{
    TXOdr* a = X(ftr, 1);
    TXOdr* b = X(ftr, 2);
    TXOdr* c = X(ftr, 3);
    a->SetQty(30);
    b->SetQty(4);
    c->SetQty(100);
    model->ReloadGridXOdrs(false);
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{c, b, a}));
    model->sort(model->ColumnOf(xocQty), Qt::AscendingOrder); // as numbers: 4, 30, 100
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{b, a, c}));
    model->sort(model->ColumnOf(xocAckNo), Qt::DescendingOrder);
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{c, b, a}));
    TXOdr* d = X(ftr, 4);
    model->UpdateXOdr(d);
    EXPECT_EQ(Rows(), (QList<TOdrObj*>{d, c, b, a}));
    EXPECT_EQ(model->CellText(3, 0), QStringLiteral("4"));
}

// ---- The window -------------------------------------------------------------------------

class XOdrsWindow : public XOdrsList {
protected:
    void TearDown() override
    {
        form.reset();
        XOdrsList::TearDown();
    }
    void Make()
    {
        form = std::make_unique<TfrmXOdrs>(nullptr, nullptr);
        form->show();
    }
    std::unique_ptr<TfrmXOdrs> form;
};

TEST_F(XOdrsWindow, AnEmptyListHasOnlyItsHeaderAndNothingToAct)
{
    Make();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("委託成交回報"));
    EXPECT_EQ(form->model.rowCount(), 0);
    EXPECT_EQ(form->model.columnCount(), 28);
    for (QAction* a : {form->actF4, form->actF5, form->actF8, form->actF11}) EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(OdrViews().XOdrs, static_cast<IXOdrsView*>(form.get()));
    EXPECT_TRUE(form->FShowing());
    EXPECT_EQ(form->cbxAccs->itemText(0), QStringLiteral("全部帳戶"));
    EXPECT_EQ(form->AccObj(), nullptr);
}

TEST_F(XOdrsWindow, TheButtonColumnsAreNamedByTheirButtonsAndEveryCaptionFits)
{
    Make();
    const std::pair<TXOdrColItem, const char*> buttons[] = {{xocOP1, "刪"}, {xocOP2, "減"}, {xocOP3, "價"}};
    for (const auto& [kind, caption] : buttons) {
        const int c = form->model.ColumnOf(kind);
        ASSERT_GT(c, 0);
        EXPECT_EQ(form->model.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(caption));
        EXPECT_FALSE(form->model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
    }
    // The default layout as it opens: no caption cut.
    const QHeaderView* header = form->GridXOdrs->horizontalHeader();
    for (int c = 1; c < form->model.columnCount(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0) continue;
        const QVariant font = form->model.headerData(c, Qt::Horizontal, Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : header->font());
        const QString text = form->model.headerData(c, Qt::Horizontal).toString().trimmed();
        EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(text)) << text.toStdString();
    }
}

// The list opens before the day's first order, its columns sized to their
// captions; the sample's account and products then arrive and show whole.
TEST_F(XOdrsWindow, TheAccountAndProductColumnsShowTheSampleTextsWhole)
{
    xacc->SetName(QStringLiteral("Demo Futures"));
    Make();
    ASSERT_EQ(form->model.rowCount(), 0);
    auto shown = [&](TXOdrColItem kind, const QString& text) {
        const int c = form->model.ColumnOf(kind);
        const QHeaderView* header = form->GridXOdrs->horizontalHeader();
        const QFontMetrics metrics(form->GridXOdrs->font());
        return header->sectionSize(c) >= metrics.horizontalAdvance(text);
    };
    const QString account = xacc->AccNoName();
    TFtr* cdf = Keep(std::make_unique<TFtr>(QStringLiteral("CDFL6"), QStringLiteral("202612")));
    for (TQuote* q : std::initializer_list<TQuote*>{ftr, cdf}) {
        TXOdr* odr = X(q, 1);
        form->UpdateXOdr(odr);
        const int row = form->model.RowOf(odr);
        ASSERT_GE(row, 0);
        EXPECT_EQ(form->model.CellText(row, form->model.ColumnOf(xocAcc)), account);
        const QString product = form->model.CellText(row, form->model.ColumnOf(xocX));
        EXPECT_TRUE(shown(xocAcc, account)) << account.toStdString();
        EXPECT_TRUE(shown(xocX, product)) << product.toStdString();
    }
}

TEST_F(XOdrsWindow, TheSelectionEnablesTheActionsAndTheAccountBoxChoosesAndFilters)
{
    TXOdr* a = X(ftr, 1);
    TOdr* s = S(2);
    EnStk = true; // both kinds of account in the box
    Make();
    ASSERT_EQ(form->model.rowCount(), 2);
    form->GridXOdrs->selectRow(form->model.RowOf(a));
    EXPECT_EQ(form->SelectedXOdr(), a);
    EXPECT_EQ(form->SelectedOdr(), nullptr);
    EXPECT_TRUE(form->actF3->isEnabled());
    EXPECT_EQ(form->actF4->isEnabled(), a->CanCancel());
    form->GridXOdrs->selectAll();
    EXPECT_EQ(form->SelectedXOdr(), nullptr);
    EXPECT_FALSE(form->actF3->isEnabled());

    form->SetXAcc(xacc);
    EXPECT_EQ(form->XAcc(), xacc);
    EXPECT_EQ(form->Acc(), nullptr);
    EXPECT_EQ(form->model.rowCount(), 1);
    form->SetAcc(nullptr);
    EXPECT_EQ(form->XAcc(), xacc) << "nullptr is ignored";
    form->SetAcc(acc);
    ASSERT_EQ(form->model.rowCount(), 1);
    EXPECT_EQ(form->model.RowObj(0), s);
}

TEST_F(XOdrsWindow, AQuickFilterClickDropsEveryColumnFilterAndReloads)
{
    X(ftr, 1);
    TXOdr* sold = X(ftr, 2, osOK, bsSell);
    Make();
    form->model.Col(form->model.ColumnOf(xocBS))->FilterStr = QStringLiteral("賣");
    form->ReloadGridXOdrs(false);
    EXPECT_EQ(form->model.rowCount(), 1);
    EXPECT_EQ(form->model.RowObj(0), sold);
    EXPECT_TRUE(form->actF11->isEnabled());
    form->cb301->click();
    form->cb301->click();
    EXPECT_TRUE(form->model.Col(form->model.ColumnOf(xocBS))->FilterStr.isEmpty());
    EXPECT_EQ(form->model.rowCount(), 2);
    EXPECT_FALSE(form->actF11->isEnabled());
    form->rb101->click(); // "成交": nothing dealt yet
    EXPECT_EQ(form->model.rowCount(), 0);
}

TEST_F(XOdrsWindow, TheRegistrarMakesTheListOnceAndGivesItsPosition)
{
    TViewsModule views(*state);
    EXPECT_EQ(views.PosWindow(QStringLiteral("frmXOdrs"), false), nullptr);
    views.ShowXOdrs();
    QWidget* made = views.PosWindow(QStringLiteral("frmXOdrs"), false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(OdrViews().XOdrs, dynamic_cast<IXOdrsView*>(made));
    made->close();
    EXPECT_FALSE(made->isVisible());
    views.ShowXOdrs();
    EXPECT_EQ(views.PosWindow(QStringLiteral("frmXOdrs"), false), made);
    EXPECT_TRUE(made->isVisible());
}

// ---- Column layout, menus, zoom, export, fills ---------------------------------------------

class XOdrsLayout : public XOdrsList {
protected:
    void SetUp() override
    {
        XOdrsList::SetUp();
        savedProductNo_ = Product_NO;
        savedDemo_ = IsDemo;
        Product_NO = 3;
        OpenInis();
    }
    void TearDown() override
    {
        form.reset();
        fills.reset();
        config.reset();
        user.reset();
        Product_NO = savedProductNo_;
        IsDemo = savedDemo_;
        XOdrsList::TearDown();
    }
    // The settings files as a new start of the program reads them.
    void OpenInis()
    {
        config = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        user = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
    }
    void Make()
    {
        form = std::make_unique<TfrmXOdrs>(nullptr, user.get(), config.get());
        form->show();
    }
    // Closes the window and the program, then starts both again.
    void Restart()
    {
        form->close();
        form.reset();
        user->SaveToFile();
        OpenInis();
        Make();
    }
    void WriteConfig(const QByteArray& text)
    {
        QFile f(folder_.Path(QStringLiteral("config.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        OpenInis();
    }
    // The grid's columns in display order, and their stored keys.
    QList<int> Shown() const
    {
        QList<int> kinds;
        const QHeaderView* h = form->GridXOdrs->horizontalHeader();
        for (int v = 1; v < h->count(); ++v) kinds << int(form->model.Col(h->logicalIndex(v))->ColType());
        return kinds;
    }
    QStringList Stored() const
    {
        QStringList keys;
        TWenloIni(folder_.Path(QStringLiteral("config.ini"))).ReadSection(QStringLiteral("GridXOdrs"), &keys);
        return keys;
    }
    int Width(TXOdrColItem kind) const { return form->GridXOdrs->columnWidth(form->model.ColumnOf(kind)); }
    static QList<int> AllKinds()
    {
        QList<int> kinds;
        for (int k = 0; k < kXOdrColCount; ++k) kinds << k;
        return kinds;
    }
    QStringList MenuTexts() const
    {
        QStringList texts;
        for (QAction* a : form->pmFilter->actions())
            if (a->isVisible()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    QAction* MenuItem(const QString& text) const
    {
        for (QAction* a : form->pmFilter->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    QList<TOdrObj*> FormRows() const
    {
        QList<TOdrObj*> rows;
        for (int r = 0; r < form->model.rowCount(); ++r) rows << form->model.RowObj(r);
        return rows;
    }
    void OpenMenu(TXOdrColItem kind)
    {
        form->GridXOdrsMouseDown(Qt::RightButton, form->model.ColumnOf(kind), QPoint(10, 10));
        form->pmFilter->hide();
    }

    std::unique_ptr<TWenloIni> config, user;
    std::unique_ptr<TfrmXOdrs> form;
    std::unique_ptr<TfrmXMats> fills;
    int savedProductNo_ = 0;
    bool savedDemo_ = false;
};

TEST_F(XOdrsLayout, TheStoredSectionGivesTheColumnsTheirOrderAndWidths)
{
    struct Case {
        const char* name;
        QByteArray section;
        QList<int> kinds;
        QList<int> widths; // empty: sized to content
    };
    const Case cases[] = {
        {"keys in another order", "[GridXOdrs]\nxocMsg=80\nxocAcc=50\nxocX=60\n", {xocMsg, xocAcc, xocX}, {80, 50, 60}},
        {"a foreign key, an unknown column and bad widths",
         "[GridXOdrs]\nWidth=3\nxocBS=abc\nxocNope=5\nxocQty=\nxocLeft=44\n",
         {xocBS, xocQty, xocLeft},
         {37, 37, 44}},
        {"only foreign keys", "[GridXOdrs]\nC0=30\n", AllKinds(), {}},
        {"no section", "", AllKinds(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.section);
        Make();
        EXPECT_EQ(Shown(), c.kinds);
        for (qsizetype i = 0; i < c.widths.size(); ++i) EXPECT_EQ(Width(TXOdrColItem(c.kinds[i])), c.widths[i]) << i;
        for (TXOdrColItem kind : {xocAcc, xocOP1, xocBS, xocMsg})
            EXPECT_EQ(form->model.XOdrCols[kind] != nullptr, c.kinds.contains(int(kind)));
        form.reset();
    }
}

TEST_F(XOdrsLayout, AColumnMovedByMouseKeepsItsPlaceAfterARestart)
{
    Make();
    ASSERT_EQ(Shown(), AllKinds());
    QHeaderView* h = form->GridXOdrs->horizontalHeader();
    DefaultSink().clear();
    h->moveSection(h->visualIndex(form->model.ColumnOf(xocMsg)), 1);
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TfrmXOdrs.GridXOdrsColumnMove")));
    h->moveSection(1, 0); // the row numbers stay first
    EXPECT_EQ(h->logicalIndex(0), 0);
    h->resizeSection(form->model.ColumnOf(xocQty), 77);
    QList<int> moved = AllKinds();
    moved.removeOne(xocMsg);
    moved.prepend(xocMsg);
    EXPECT_EQ(Shown(), moved);
    EXPECT_NE(Stored().constFirst(), QStringLiteral("xocMsg")) << "a move alone stores nothing";
    Restart();
    EXPECT_EQ(Stored().constFirst(), QStringLiteral("xocMsg"));
    EXPECT_EQ(Shown(), moved);
    EXPECT_EQ(Width(xocQty), 77);
    EXPECT_FALSE(user->ReadBool(QStringLiteral("FormXOdrs"), QStringLiteral("Show"), true));
}

TEST_F(XOdrsLayout, HideInsertAndResetRewriteTheSection)
{
    X(ftr, 1);
    Make();
    form->model.Col(form->model.ColumnOf(xocBS))->FilterStr = QStringLiteral("買");
    form->HideColumn(form->model.ColumnOf(xocCP));
    EXPECT_FALSE(Stored().contains(QStringLiteral("xocCP")));
    EXPECT_EQ(Stored().size(), kXOdrColCount - 1);
    EXPECT_EQ(form->model.XOdrCols[xocCP], nullptr);
    EXPECT_TRUE(form->model.Col(form->model.ColumnOf(xocBS))->FilterStr.isEmpty()) << "hiding drops every filter";
    EXPECT_EQ(form->model.rowCount(), 1);

    form->InsertColumn(form->model.ColumnOf(xocBS), xocCP);
    const QStringList keys = Stored();
    ASSERT_EQ(keys.size(), kXOdrColCount);
    EXPECT_EQ(keys.indexOf(QStringLiteral("xocCP")) + 1, keys.indexOf(QStringLiteral("xocBS")));
    EXPECT_EQ(Width(xocCP), QFontMetrics(form->GridXOdrs->font()).horizontalAdvance(QStringLiteral("999.99")) + 4);

    form->HideColumn(form->model.ColumnOf(xocAcc));
    form->HideColumn(form->model.ColumnOf(xocLimit));
    form->GridXOdrs->horizontalHeader()->moveSection(5, 9);
    form->ResetGridXOdrs();
    QStringList all;
    for (const TXOdrColRec& r : XOdrColRecs()) all << QString::fromLatin1(r.sId);
    EXPECT_EQ(Stored(), all);
    EXPECT_EQ(Shown(), AllKinds());
}

TEST_F(XOdrsLayout, AutoSizePadsAndGivesTheFixedWidths)
{
    struct Case {
        int productNo;
        bool hideAcc, accChosen;
        bool accZero, basePriceZero;
    };
    const Case cases[] = {
        {3, false, false, false, false},
        {0, false, false, false, true},
        {3, true, false, false, false}, // "隱藏" without an account chosen
        {3, true, true, true, false},
    };
    X(ftr, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productNo * 100 + c.hideAcc * 10 + c.accChosen);
        Product_NO = c.productNo;
        Make();
        if (c.accChosen) form->SetXAcc(xacc);
        if (form->cb003->isChecked() != c.hideAcc) form->cb003->click(); // sizes and stores
        form->btnAutoSize->click();
        EXPECT_EQ(Width(xocAcc) == 0, c.accZero);
        EXPECT_EQ(Width(xocBPrice) == 0, c.basePriceZero);
        for (TXOdrColItem kind : {xocOP1, xocOP2, xocOP3}) EXPECT_EQ(Width(kind), 22);
        const int padded = Width(xocQty);
        form->GridXOdrs->resizeColumnToContents(form->model.ColumnOf(xocQty));
        EXPECT_EQ(padded, Width(xocQty) + 10);
        EXPECT_EQ(config->ReadInteger(QStringLiteral("GridXOdrs"), QStringLiteral("xocBPrice"), -1), Width(xocBPrice));
        EXPECT_EQ(user->ReadBool(QStringLiteral("FormXOdrs"), QStringLiteral("cb003"), false), c.hideAcc);
        form.reset();
    }
}

TEST_F(XOdrsLayout, ZoomStopsAtEightButStillWritesTheRowHeight)
{
    TFont small;
    small.Size = 9;
    user->WriteFont(QStringLiteral("FormXOdrs"), QStringLiteral("Font"), small);
    Make();
    EXPECT_EQ(form->GridXOdrs->font().pointSize(), 9);
    struct Step {
        QToolButton* button;
        int size;
    };
    for (const Step& s : {Step{form->btnZoomIn, 8}, Step{form->btnZoomIn, 8}, Step{form->btmZoomOut, 9}}) {
        user->WriteInteger(QStringLiteral("FormXOdrs"), QStringLiteral("RowHeight"), 0);
        s.button->click();
        const QFont f = form->GridXOdrs->font();
        EXPECT_EQ(f.pointSize(), s.size);
        const int rowHeight = QFontMetrics(f).height() + 8;
        EXPECT_EQ(user->ReadInteger(QStringLiteral("FormXOdrs"), QStringLiteral("RowHeight"), 0), rowHeight);
        EXPECT_EQ(form->GridXOdrs->verticalHeader()->defaultSectionSize(), rowHeight);
        EXPECT_EQ(user->ReadFont(QStringLiteral("FormXOdrs"), QStringLiteral("Font"), std::nullopt)->Size, s.size);
    }
    // A new window takes the stored zoom.
    const int rowHeight = form->GridXOdrs->verticalHeader()->defaultSectionSize();
    form.reset();
    Make();
    EXPECT_EQ(form->GridXOdrs->font().pointSize(), 9);
    EXPECT_EQ(form->GridXOdrs->verticalHeader()->defaultSectionSize(), rowHeight);
}

TEST_F(XOdrsLayout, TheColumnMenuOffersWhatTheColumnTakes)
{
    TXOdr* call = X(opt, 1);
    TXOdr* put = X(opt2, 2);
    Make();
    struct Case {
        TXOdrColItem kind;
        QStringList texts;
    };
    const QString hide = QStringLiteral("隱藏欄位(&H)"), reset = QStringLiteral("恢復預設(&R)");
    const QString all = QStringLiteral("顯示全部");
    // clang-format off
    const Case cases[] = {
        {xocOP1,    {reset}},
        {xocOP3,    {reset}},
        {xocPrice,  {hide, reset}},
        {xocYYYYMM, {hide, reset}},
        {xocAcc,    {hide, reset, all, "-"}},
        {xocCP,     {hide, reset, all, "-", "C", "P", " "}},
        {xocMsg,    {hide, reset, all, "-", QStringLiteral("已成交"), QStringLiteral("部分成交"),
                     QStringLiteral("已取消"), QStringLiteral("錯誤單")}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(XOdrColRec(c.kind).sId);
        OpenMenu(c.kind);
        EXPECT_EQ(MenuTexts(), c.texts);
        EXPECT_EQ(form->pmFilterTag, form->model.ColumnOf(c.kind));
        EXPECT_FALSE(form->miInsertCol->menuAction()->isVisible()) << "every kind has its column";
    }
    // The insert items are exactly the kinds without a column.
    form->HideColumn(form->model.ColumnOf(xocXname));
    form->HideColumn(form->model.ColumnOf(xocOdrDate));
    OpenMenu(xocQty);
    QList<int> offered;
    for (QAction* a : form->miInsertCol->actions()) offered << a->data().toInt();
    EXPECT_EQ(offered, (QList<int>{xocXname, xocOdrDate}));
    EXPECT_TRUE(form->miInsertCol->menuAction()->isVisible());
    form->miInsertCol->actions().constFirst()->trigger();
    EXPECT_EQ(form->model.ColumnOf(xocXname) + 1, form->model.ColumnOf(xocQty));

    // A value item filters, "顯示全部" clears.
    OpenMenu(xocCP);
    MenuItem(QStringLiteral("P"))->trigger();
    EXPECT_EQ(FormRows(), (QList<TOdrObj*>{put}));
    OpenMenu(xocCP);
    EXPECT_TRUE(MenuItem(QStringLiteral("P"))->isChecked());
    EXPECT_FALSE(MenuItem(all)->isChecked());
    MenuItem(all)->trigger();
    EXPECT_EQ(FormRows(), (QList<TOdrObj*>{put, call}));
    // A left press opens nothing.
    DefaultSink().clear();
    form->GridXOdrsMouseDown(Qt::LeftButton, form->model.ColumnOf(xocCP), QPoint());
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TfrmXOdrs.GridXOdrsMouseDown end")));
}

TEST_F(XOdrsLayout, ADoubleClickTogglesTheColumnFilterAndKeepsItsRow)
{
    auto* near = Keep(std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202404")));
    TXOdr* spread = OdrStore().Add(TXOdr::CreateNewFtr2Odr(
        QString(), QString(), QString(), QStringLiteral("00000090"), QStringLiteral("B0001"), QStringLiteral("1"), xacc,
        QStringLiteral("FITX"), bsBuy, ftr, near, 1, Cur("10"), olROD, false, mtLimit));
    spread->SetStatus(osOK);
    XOdrBooks().XOdrsDisp.AddXOdr(spread);
    TXOdr* dealt = X(ftr, 1, osAllDealed);
    X(ftr, 2, osOK);
    S(3);
    Make();
    ASSERT_EQ(form->model.rowCount(), 4);
    struct Case {
        TOdrObj* odr;
        TXOdrColItem kind;
        QList<TOdrObj*> kept;
    };
    for (const Case& c : {Case{spread, xocX, {spread}}, Case{dealt, xocMsg, {dealt}}}) {
        SCOPED_TRACE(XOdrColRec(c.kind).sId);
        const int column = form->model.ColumnOf(c.kind);
        form->GridXOdrsDblClickCell(form->model.RowOf(c.odr), column);
        EXPECT_EQ(FormRows(), c.kept);
        EXPECT_TRUE(form->actF11->isEnabled());
        form->GridXOdrsDblClickCell(form->model.RowOf(c.odr), column);
        EXPECT_EQ(form->model.rowCount(), 4) << "the second double click clears it";
    }
}

TEST_F(XOdrsLayout, AnE48StatusCellAsksForTheErrorDetailOnce)
{
    TXOdr* failed = X(ftr, 1, osErr);
    failed->SetErrCode(QStringLiteral("E48"));
    TXOdr* other = X(ftr, 2, osErr);
    other->SetErrCode(QStringLiteral("E10"));
    Make();
    QList<TXOdr*> asked;
    form->Get308 = [&asked](TXOdr* o) { asked << o; };
    form->GridXOdrsDblClickCell(form->model.RowOf(failed), form->model.ColumnOf(xocMsg));
    form->GridXOdrsDblClickCell(form->model.RowOf(failed), form->model.ColumnOf(xocMsg));
    form->GridXOdrsDblClickCell(form->model.RowOf(failed), form->model.ColumnOf(xocQty));
    form->GridXOdrsDblClickCell(form->model.RowOf(other), form->model.ColumnOf(xocMsg));
    EXPECT_EQ(asked, (QList<TXOdr*>{failed, failed}));
    EXPECT_TRUE(prompts.messages.isEmpty()) << "the demo boxes only in demo mode";
}

TEST_F(XOdrsLayout, ADoubleClickOnAnE48OrderQueuesNothingAndSaysSo)
{
    TfrmComu comu;
    comu.Settings.PROXY = true;
    TXOdr* failed = X(ftr, 1, osErr);
    failed->SetErrCode(QStringLiteral("E48"));
    failed->SetAckNo(QStringLiteral("A0001"));
    failed->ErrMsg = QStringLiteral("錯誤(E48)");
    ASSERT_EQ(frmComu(), &comu);
    ASSERT_EQ(ErrorSinkSlot().Get(), &DefaultSink());
    Make(); // the window asks the gateway link itself
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QModelIndex cell = form->model.index(form->model.RowOf(failed), form->model.ColumnOf(xocMsg));
    form->GridXOdrs->scrollTo(cell);
    ASSERT_TRUE(cell.isValid());
    const QPoint at = form->GridXOdrs->visualRect(cell).center();
    ASSERT_TRUE(form->GridXOdrs->viewport()->rect().contains(at)) << at.x() << "," << at.y();
    // A person's double click: a click, then the second press.
    QTest::mouseClick(form->GridXOdrs->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->GridXOdrs->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(TComuTestView(comu).SendQueue().isEmpty()) << "an entry that sends nothing";
    EXPECT_EQ(DefaultSink().errors(),
              QStringList{QStringLiteral("無法查詢委託錯誤明細 (308)\r\n  委託書號 : A0001\r\n  錯誤代號 : E48\r\n"
                                         "  錯誤訊息 : 錯誤(E48)")});
}

TEST_F(XOdrsLayout, TheExportHoldsTheGridsVisibleTextUnderXlsx)
{
    TXOdr* two = OdrStore().Add(TXOdr::CreateNewOpt2Odr(QStringLiteral("00000099"), xacc, QStringLiteral("TXO2"), bsBuy,
                                                        bsBuy, bsSell, opt, opt2, 1, Cur("50"), olROD, mtLimit));
    two->SetStatus(osOK);
    XOdrBooks().XOdrsDisp.AddXOdr(two);
    X(ftr, 1);
    S(2);
    Make();
    form->SetXAcc(xacc);
    form->cb003->click(); // the account column sized 0 is not exported
    ASSERT_EQ(Width(xocAcc), 0);
    struct Case {
        QString typed, saved;
    };
    for (const Case& c : {Case{"day.xls", "day.xlsx"}, Case{"week", "week.xlsx"}, Case{"m.XLSX", "m.XLSX"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(form->ExportGridXOdrs(folder_.Path(c.typed)));
        EXPECT_TRUE(QFile::exists(folder_.Path(c.saved)));
        if (c.typed != c.saved) {
            EXPECT_FALSE(QFile::exists(folder_.Path(c.typed)));
        }
        const QList<QStringList> rows = XlsxRows(folder_.Path(c.saved));
        EXPECT_EQ(rows, GridRows(*form->GridXOdrs));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_FALSE(rows[0].contains(QStringLiteral("帳戶")));
        EXPECT_TRUE(rows[1].contains(QStringLiteral("買\n賣"))) << "the two-leg order, placed first";
    }
    EXPECT_FALSE(form->ExportGridXOdrs(folder_.Path(QStringLiteral("none/x.xlsx"))));
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST_F(XOdrsLayout, TheFillsWindowFollowsTheSelectionWithItsFillsByTime)
{
    fills = std::make_unique<TfrmXMats>(nullptr);
    EXPECT_EQ(fills->windowTitle(), QStringLiteral("期權成交明細"));
    TXOdr* o = X(ftr, 1);
    o->SetQty(6);
    o->SetQtyXLeft(6);
    const TDateTime day = EncodeDate(2026, 12, 15);
    struct Fill {
        int h, m, s;
        const char* price;
        int qty;
    };
    // clang-format off
    const Fill made[] = {{9, 5, 0, "17251", 2}, {9, 1, 30, "17250.5", 1}, {10, 0, 0, "17252", 3}};
    // clang-format on
    int seq = 0;
    for (const Fill& f : made)
        o->XMats->AddXMat(std::make_unique<TXMat>(xacc, o, day + EncodeTime(f.h, f.m, f.s, 0), bsBuy, Cur(f.price),
                                                  f.qty, QString::number(++seq)));
    X(ftr, 2);
    Make();
    form->GridXOdrs->selectRow(form->model.RowOf(o));
    EXPECT_EQ(fills->XOdr(), o);
    EXPECT_EQ(fills->lbXOdr->text(),
              QStringLiteral("[") + o->AckNo() + QStringLiteral("] ") + o->Id() + u' ' + o->YYYYMM());
    QList<QStringList> rows;
    for (int r = 0; r < fills->GridXMats->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < 3; ++c) row << fills->GridXMats->item(r, c)->text();
        rows << row;
    }
    EXPECT_EQ(rows, (QList<QStringList>{
                        {"17250.5", "1", "09:01:30"}, {"17251", "2", "09:05:00"}, {"17252", "3", "10:00:00"}}));
    EXPECT_EQ(fills->lbAvgPrice->text(), QString::asprintf("%.4f", o->XMats->AvgPrice().toDouble()));
    EXPECT_EQ(fills->lbAvgPrice->text(), QStringLiteral("17251.4167"));

    form->GridXOdrs->selectAll();
    EXPECT_EQ(fills->XOdr(), nullptr);
    EXPECT_EQ(fills->GridXMats->rowCount(), 0);
    // "明細 F2" shows and hides it.
    EXPECT_FALSE(fills->isVisible());
    form->actF2->trigger();
    EXPECT_TRUE(fills->isVisible());
    EXPECT_TRUE(form->btnF2->isChecked());
    form->actF2->trigger();
    EXPECT_FALSE(fills->isVisible());
    EXPECT_FALSE(form->btnF2->isChecked());
}

TEST_F(XOdrsLayout, TheSettingsDialogReachesTheListThroughTheRegistrar)
{
    TViewsModule views(*state);
    IConfigNeighbours* n = ConfigNeighbours();
    ASSERT_EQ(n, static_cast<IConfigNeighbours*>(&views));
    EXPECT_FALSE(n->OdrConfirm());
    DefaultSink().clear();
    n->InitGridXOdrs(); // no list yet
    EXPECT_FALSE(DefaultSink().lines().contains(QStringLiteral("TfrmXOdrs.InitGridXOdrs")));
    views.ShowXOdrs();
    DefaultSink().clear();
    n->InitGridXOdrs();
    EXPECT_TRUE(DefaultSink().lines().contains(QStringLiteral("TfrmXOdrs.InitGridXOdrs")));
    views.CreateLoginForms(nullptr);
    const std::unique_ptr<TfrmCutXOrd> cut(frmCutXOrd());
    ASSERT_NE(frmXMats(), nullptr);
    delete frmXMats();
    EXPECT_EQ(frmXMats(), nullptr);
}

} // namespace
