// The domestic position query window: the 219 lines cut by their bytes in
// both layouts, the rows and the merged rows they make, and the window the
// views registrar makes: its account, query, demo lines, views, widths,
// export, link and the buttons that do nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "model/market/Contracts.h"
#include "model/market/FtrIds.h"
#include "model/market/QELDefs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/positions/FormXHolds.h"
#include "views/ViewsModule.h"
#include "views/ViewsServices.h"

namespace {

// One 219 line of the layout; k = 4 widens the profit field (edition 98).
struct TLine {
    QString ack = QStringLiteral("A0001");
    QString date = QStringLiteral("20240304");
    qint64 price = 170000000;
    char side = 'B';
    QString id = QStringLiteral("TXF");
    QString month = QStringLiteral("202403");
    qint64 strike = 0;
    char kind = 'F';
    QString qty = QStringLiteral("2");
    qint64 pl = 123456789;
    qint64 call = 170500000;
    qint64 value = 68200000000;
    char delisted = 'N';
    QString cur = QStringLiteral("NTD");
    QString tail = QStringLiteral("21234"); // day-trade flag and quantity

    QString Text(int k = 0) const
    {
        auto num = [](qint64 n, int w) { return QString::number(n).rightJustified(w); };
        return QStringLiteral("   ") + ack.leftJustified(8) + date.leftJustified(8) + num(price, 12) + QChar(side)
               + id.leftJustified(20) + month.leftJustified(6) + num(strike, 12) + QChar(kind) + qty.rightJustified(4)
               + num(pl, 12 + k) + num(call, 12) + num(value, 12) + QChar(delisted) + cur.leftJustified(3) + tail;
    }
};

class TRecordingOpener : public IWebOpener {
public:
    bool Open(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};

class XHolds : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        savedProduct_ = Product_NO;
        savedSubacc_ = EnFtrSubacc;
        savedDemo_ = IsDemo;
        logReg_ = TRegistration(LogSinkSlot(), &log);
        auto f = std::make_unique<TFtr>(QStringLiteral("FITX"), QStringLiteral("202403"));
        f->IdYYYYMM = NewId3ToId(QStringLiteral("TXF")) + QStringLiteral("202403");
        txf = FtrList->AddFtr(std::move(f));
        Contracts->AddFtr(txf)->Name = QStringLiteral("臺指");
        txo = OptList->AddOpt(
            std::make_unique<TOpt>(QStringLiteral("TXO"), Cur("16500"), cpCall, QStringLiteral("202403")));
        Contracts->AddOpt(txo)->Name = QStringLiteral("臺選");
        txoPut = OptList->AddOpt(
            std::make_unique<TOpt>(QStringLiteral("TXO"), Cur("16500"), cpPut, QStringLiteral("202403")));
    }
    void TearDown() override
    {
        Product_NO = savedProduct_;
        EnFtrSubacc = savedSubacc_;
        IsDemo = savedDemo_;
        logReg_.Reset();
        OdrWorld::TearDown();
    }
    QStringList Row(const TXHoldsTable& t, int r, std::initializer_list<int> cols) const
    {
        QStringList out;
        for (int c : cols) out << t.CellText(r, c);
        return out;
    }
    // The window as the registrar makes it, with its ini files.
    std::unique_ptr<TViewsModule> Registrar()
    {
        state->iniUser = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("User.ini")));
        state->iniConfig = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("config.ini")));
        state->iniQELGlobals = std::make_unique<TWenloIni>(folder_.Path(QStringLiteral("QELGlobals.ini")));
        state->iniQELGlobals->WriteString(QStringLiteral("Params"), QStringLiteral("StkFtrAdjurl"),
                                          QStringLiteral("https://exchange.example/adjust"));
        return std::make_unique<TViewsModule>(*state);
    }

    RecordingSink log;
    TFtr* txf = nullptr;
    TOpt* txo = nullptr;
    TOpt* txoPut = nullptr;

private:
    int savedProduct_ = 0;
    bool savedSubacc_ = false, savedDemo_ = false;
    TRegistration logReg_;
};

TEST_F(XHolds, LinesAreCutByTheirBytesInBothLayouts)
{
    const std::initializer_list<int> figures = {xcPrice, xcCallPrice, xcQty, xcValue, xcPL, xcDelisted, xcCur};
    const QStringList shown = {"17000", "17050", "2", "6,820,000", "12,346", "N", "NTD"};
    struct Case {
        const char* name;
        int product;
        int k;    // layout the line is written in
        int size; // bytes the line is cut to (0: as written)
        bool shown;
        QStringList dayTrade; // 當沖, 當沖留倉
    };
    const Case cases[] = {
        {"120 bytes: the day-trade fields", 1, 0, 0, true, {"Y", "1234"}},
        {"119 bytes: none", 1, 0, 119, true, {"", ""}},
        {"115 bytes: none", 1, 0, 115, true, {"", ""}},
        {"114 bytes: skipped", 1, 0, 114, false, {}},
        // The wider profit field moves the later fields by 4; the day-trade ones stay.
        {"edition 98", 98, 4, 0, true, {"N", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Product_NO = c.product;
        QString text = TLine{}.Text(c.k);
        if (c.size) text.truncate(c.size);
        TXHoldsModel m;
        m.Reload({text}, IsEdition98(), nullptr);
        ASSERT_EQ(m.Detail.rowCount(), 1);
        if (!c.shown) {
            EXPECT_EQ(m.Detail.Row(0).Inst, nullptr) << "only the empty row";
            EXPECT_EQ(m.Sum.rowCount(), 0);
            continue;
        }
        EXPECT_EQ(m.Detail.Row(0).Inst, txf);
        EXPECT_EQ(Row(m.Detail, 0, figures), shown);
        EXPECT_EQ(Row(m.Detail, 0, {xcDayTrade, xcDayQty}), c.dayTrade);
        EXPECT_EQ(Row(m.Detail, 0, {xcNo, xcDate, xcAckNo, xcBS, xcClose}),
                  (QStringList{"1", "20240304", "A0001", "B", "平倉"}));
    }
    // A field past the end is read as far as it goes.
    TXHoldsModel m;
    m.Reload({TLine{}.Text(4).left(118)}, true, nullptr);
    EXPECT_EQ(Row(m.Detail, 0, {xcDelisted, xcCur, xcDayTrade}), (QStringList{"N", "NT", ""}));
}

TEST_F(XHolds, InstrumentsByLongIdOrRawStrikeAndTheMissingLogged)
{
    TLine byCode;
    TLine byLongId;
    byLongId.id = QStringLiteral("FITX");
    TLine call;
    call.id = QStringLiteral("TXO");
    call.kind = 'C';
    call.strike = 165000000;
    TLine put = call;
    put.kind = 'P';
    TLine unknown;
    unknown.id = QStringLiteral("ZZF");
    TLine noQty;
    noQty.qty = QStringLiteral("0");
    TLine badQty;
    badQty.qty = QStringLiteral("x");
    TLine wrongStrike = call;
    wrongStrike.strike = 16500; // the strike itself, not x 10000

    TXHoldsModel m;
    QStringList missing;
    m.Reload({byCode.Text(), noQty.Text(), unknown.Text(), byLongId.Text(), badQty.Text(), call.Text(), put.Text(),
              wrongStrike.Text()},
             false, &missing);
    ASSERT_EQ(m.Detail.rowCount(), 4);
    const QList<TFtrOpt*> found = {m.Detail.Row(0).Inst, m.Detail.Row(1).Inst, m.Detail.Row(2).Inst,
                                   m.Detail.Row(3).Inst};
    EXPECT_EQ(found, (QList<TFtrOpt*>{txf, txf, txo, txoPut}));
    EXPECT_EQ(m.Detail.CellText(0, xcName), QStringLiteral("FITX 202403       臺指"));
    EXPECT_EQ(m.Detail.CellText(2, xcName), QStringLiteral("TXO-202403-16500-C 臺選")) << "never cut";
    EXPECT_EQ(m.Detail.CellText(3, xcName), QStringLiteral("TXO-202403-16500-P ")) << "no family, no name";
    EXPECT_EQ(Row(m.Detail, 3, {xcNo}), QStringList{"4"});
    EXPECT_EQ(missing, (QStringList{QStringLiteral("不存在T30V : ") + unknown.Text(),
                                    QStringLiteral("不存在T30V : ") + wrongStrike.Text()}));
}

TEST_F(XHolds, TheMergedRowsSumPerInstrument)
{
    TLine buy;
    buy.id = QStringLiteral("TXO");
    buy.kind = 'C';
    buy.strike = 165000000;
    buy.qty = QStringLiteral("3");
    buy.price = 1000000;
    buy.pl = 15000000;
    buy.value = 30000000;
    buy.delisted = 'Y';
    TLine sell = buy;
    sell.side = 'S';
    sell.qty = QStringLiteral("1");
    sell.price = 1100000;
    sell.pl = -5000000;
    sell.value = 12345678;
    sell.delisted = 'N';
    TLine future; // 2 lots, long
    TLine shortFuture;
    shortFuture.side = 'S';
    shortFuture.qty = QStringLiteral("5");
    shortFuture.tail.clear(); // no day-trade fields: 0

    TXHoldsModel m;
    m.Reload({buy.Text(), future.Text(), sell.Text(), shortFuture.Text()}, false, nullptr);
    ASSERT_EQ(m.Sum.rowCount(), 2);
    const std::initializer_list<int> cols = {scNo,    scName,  scBS,     scAvg,      scQty,
                                             scPL,    scValue, scDayQty, scDelisted, scClose};
    EXPECT_EQ(Row(m.Sum, 0, cols), (QStringList{"1", "TXO-202403-16500-C 臺選", "B", "102.50", "2", "1,000", "4,235",
                                                "2,468", "Y", "平倉"}));
    EXPECT_EQ(Row(m.Sum, 1, cols), (QStringList{"2", "FITX 202403       臺指", "S", "17000.00", "3", "24,692",
                                                "13,640,000", "1,234", "N", "平倉"}));
    EXPECT_EQ(m.Sum.Row(0).Inst, txo);

    // A reply with nothing usable leaves one empty row and no merged row.
    m.Reload({QStringLiteral("too short")}, false, nullptr);
    EXPECT_EQ(m.Detail.rowCount(), 1);
    EXPECT_EQ(m.Sum.rowCount(), 0);
    m.Clear();
    EXPECT_EQ(m.Detail.rowCount(), 0);
}

TEST_F(XHolds, CellsColourAndAlignAsTheGridsDo)
{
    TLine sold;
    sold.side = 'S';
    sold.delisted = 'Y';
    TXHoldsModel m;
    m.Reload({TLine{}.Text(), sold.Text()}, false, nullptr);
    auto at = [](const TXHoldsTable& t, int r, int c, int role) { return t.index(r, c).data(role); };
    EXPECT_EQ(at(m.Detail, 0, xcName, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(at(m.Detail, 1, xcName, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_FALSE(at(m.Detail, 0, xcName, Qt::BackgroundRole).isValid());
    EXPECT_TRUE(at(m.Detail, 1, xcName, Qt::BackgroundRole).isValid()) << "delisted greyed";
    EXPECT_FALSE(at(m.Detail, 1, xcClose, Qt::BackgroundRole).isValid()) << "the button column keeps its look";
    EXPECT_EQ(at(m.Detail, 0, xcClose, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(at(m.Detail, 0, xcClose, TXHoldsTable::ButtonRole).toString(), QStringLiteral("平倉"));

    const std::pair<int, Qt::Alignment> detail[] = {
        {xcName, Qt::AlignLeft}, {xcPrice, Qt::AlignRight}, {xcPL, Qt::AlignRight},     {xcDayQty, Qt::AlignRight},
        {xcDate, Qt::AlignHCenter}, {xcCur, Qt::AlignHCenter}, {xcDayTrade, Qt::AlignHCenter}};
    for (const auto& [c, h] : detail)
        EXPECT_EQ(at(m.Detail, 0, c, Qt::TextAlignmentRole).toInt(), int(h | Qt::AlignTop)) << c;
    const std::pair<int, Qt::Alignment> sum[] = {{scNo, Qt::AlignRight},
                                                 {scName, Qt::AlignLeft},
                                                 {scBS, Qt::AlignHCenter},
                                                 {scDelisted, Qt::AlignHCenter},
                                                 {scDayQty, Qt::AlignRight}};
    for (const auto& [c, h] : sum) EXPECT_EQ(at(m.Sum, 0, c, Qt::TextAlignmentRole).toInt(), int(h | Qt::AlignTop)) << c;
    EXPECT_EQ(m.Detail.headerData(xcDayQty, Qt::Horizontal).toString(), QStringLiteral("當沖留倉"));
    EXPECT_EQ(m.Sum.headerData(scValue, Qt::Horizontal).toString(), QStringLiteral("市值"));
}

TEST_F(XHolds, DemoLinesAreOptionsOfTheListInTheLayout)
{
    for (int product : {1, 98}) {
        Product_NO = product;
        int calls = 0;
        const QStringList lines = DemoXHoldLines(IsEdition98(), [&](int n) { return ++calls % n; });
        ASSERT_GE(lines.size(), 1);
        ASSERT_LE(lines.size(), 200);
        TXHoldsModel m;
        QStringList missing;
        m.Reload(lines, IsEdition98(), &missing);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
        ASSERT_EQ(m.Detail.rowCount(), lines.size());
        for (int r = 0; r < m.Detail.rowCount(); ++r) {
            EXPECT_TRUE(m.Detail.Row(r).Inst == txo || m.Detail.Row(r).Inst == txoPut);
            EXPECT_EQ(m.Detail.CellText(r, xcCur), QStringLiteral("NTD"));
            if (product == 1) {
                EXPECT_EQ(Row(m.Detail, r, {xcDayTrade, xcDayQty}), (QStringList{"Y", "1234"}));
            }
        }
    }
}

TEST_F(XHolds, TheWindowAsTheRegistrarMakesIt)
{
    auto views = Registrar();
    EXPECT_EQ(views->PosWindow(QStringLiteral("frmXHolds"), false), nullptr);
    auto* w = dynamic_cast<TfrmXHolds*>(views->PosWindow(QStringLiteral("frmXHolds"), true));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(frmXHolds(), w);
    EXPECT_EQ(OdrViews().XHolds, static_cast<IXHoldsView*>(w));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("內期未平倉查詢"));
    EXPECT_EQ(w->XAcc(), xacc) << "the first account chosen";
    EXPECT_TRUE(w->btn219->isEnabled());
    EXPECT_FALSE(w->btnGreeks->isVisible());

    // The fill handling marks it; a query clears the mark and both grids and asks the gateway.
    OdrViews().XHolds->SetNeedUpdate();
    EXPECT_TRUE(w->NeedUpdate());
    QList<TXAcc*> asked;
    w->GetXHold = [&](TXAcc* a) { asked << a; };
    const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 4) + EncodeTime(10, 11, 12, 0));
    w->ReloadGridXHolds({TLine{}.Text()});
    EXPECT_EQ(w->lbUpdateTime->text(), QStringLiteral("10:11:12"));
    w->btn219->click();
    EXPECT_FALSE(w->NeedUpdate());
    EXPECT_EQ(asked, QList<TXAcc*>{xacc});
    EXPECT_EQ(w->model.Detail.rowCount(), 0);
    EXPECT_TRUE(w->lbUpdateTime->text().isEmpty());

    // Hidden columns: the day-trade three always, the valuation three with futures sub-accounts.
    w->ReloadGridXHolds({TLine{}.Text()});
    for (int c : {xcDelisted, xcDayTrade, xcDayQty}) EXPECT_EQ(w->GridXHolds->columnWidth(c), 0) << c;
    for (int c : {xcCallPrice, xcValue, xcPL, xcClose}) EXPECT_GT(w->GridXHolds->columnWidth(c), 0) << c;
    for (int c : {scDayQty, scDelisted}) EXPECT_EQ(w->SG01->columnWidth(c), 0) << c;
    EnFtrSubacc = true;
    w->btnAutoSize->click();
    for (int c : {xcCallPrice, xcValue, xcPL, xcDayQty}) EXPECT_EQ(w->GridXHolds->columnWidth(c), 0) << c;
    EXPECT_GT(w->SG01->columnWidth(scDayQty), 0) << "欄寬 sizes the merged grid's columns too";

    // The user's resizing is stored when the mouse lets go; the window's own is not.
    EXPECT_EQ(state->iniConfig->ReadInteger(QStringLiteral("GXHOLD"), QStringLiteral("C2"), -1), -1);
    w->GridXHolds->horizontalHeader()->resizeSection(xcAckNo, 123);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w->GridXHolds->horizontalHeader()->viewport(), &release);
    EXPECT_EQ(state->iniConfig->ReadInteger(QStringLiteral("GXHOLD"), QStringLiteral("C2"), 0), 123);
    EXPECT_EQ(state->iniConfig->ReadInteger(QStringLiteral("GXHOLD"), QStringLiteral("C12"), -1), 0);

    // "同商品併單" shows the merged grid.
    EXPECT_EQ(w->NB->currentWidget(), w->GridXHolds);
    w->CB_001->setCurrentIndex(1);
    EXPECT_EQ(w->NB->currentWidget(), w->SG01);

    // Pressing 平倉 in either grid changes nothing and sends nothing.
    const QString before = w->model.Detail.CellText(0, xcQty);
    w->GridXHolds->clicked(w->model.Detail.index(0, xcClose));
    w->SG01->clicked(w->model.Sum.index(0, scClose));
    w->btnGreeks->click();
    EXPECT_EQ(w->model.Detail.rowCount(), 1);
    EXPECT_EQ(w->model.Detail.CellText(0, xcQty), before);
    EXPECT_EQ(asked.size(), 1);

    // Closing toggles Show each time and keeps the placement.
    w->close();
    EXPECT_TRUE(state->iniUser->ReadBool(QStringLiteral("FormXHolds"), QStringLiteral("Show"), false));
    EXPECT_EQ(state->iniUser->ReadInteger(QStringLiteral("FormXHolds"), QStringLiteral("Width"), 0), w->width());
    w->btnNewForm->click();
    EXPECT_FALSE(state->iniUser->ReadBool(QStringLiteral("FormXHolds"), QStringLiteral("Show"), true));
    EXPECT_EQ(views->PosWindow(QStringLiteral("frmXHolds"), false), w) << "only hidden";
}

TEST_F(XHolds, AnAccountChangeClearsAndQueriesAndNoAccountNoRows)
{
    TXAcc* other = NewXAcc("0005679", QStringLiteral("林小華"));
    TfrmXHolds w(nullptr, nullptr);
    QList<TXAcc*> asked;
    w.GetXHold = [&](TXAcc* a) { asked << a; };
    ASSERT_EQ(w.cbxAccs->count(), 2);
    TXAcc* first = w.XAcc();
    ASSERT_TRUE(first == xacc || first == other);
    TXAcc* second = first == xacc ? other : xacc;
    w.ReloadGridXHolds({TLine{}.Text()});
    ASSERT_EQ(w.model.Detail.rowCount(), 1);

    // Choosing in the box queries the new account.
    w.cbxAccs->setCurrentIndex(w.cbxAccs->currentIndex() == 0 ? 1 : 0);
    EXPECT_EQ(w.XAcc(), second);
    EXPECT_EQ(asked, QList<TXAcc*>{second});
    EXPECT_EQ(w.model.Detail.rowCount(), 0);

    // WriteXAcc selects and clears without a query; the same account changes nothing.
    w.ReloadGridXHolds({TLine{}.Text()});
    w.WriteXAcc(second);
    EXPECT_EQ(w.model.Detail.rowCount(), 1);
    w.WriteXAcc(first);
    EXPECT_EQ(w.XAcc(), first);
    EXPECT_EQ(w.model.Detail.rowCount(), 0);
    EXPECT_EQ(asked.size(), 1);

    // No account: nothing loads and the query button is off.
    w.cbxAccs->setCurrentIndex(-1);
    EXPECT_FALSE(w.btn219->isEnabled());
    w.ReloadGridXHolds({TLine{}.Text()});
    EXPECT_EQ(w.model.Detail.rowCount(), 0);
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(XHolds, DemoQueryLoadsSampleLinesWithoutTheGateway)
{
    IsDemo = true;
    TfrmXHolds w(nullptr, nullptr);
    QList<TXAcc*> asked;
    w.GetXHold = [&](TXAcc* a) { asked << a; };
    w.Random = [](int n) { return n - 1; };
    w.btn219Click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(w.model.Detail.rowCount(), 200);
    EXPECT_EQ(w.model.Detail.Row(0).Inst, txoPut);
    EXPECT_FALSE(w.lbUpdateTime->text().isEmpty());
}

TEST_F(XHolds, ExportWritesTheRowsAsCsvWithAByteOrderMark)
{
    TfrmXHolds w(nullptr, nullptr);
    TLine big;
    big.value = 123456789012;
    w.ReloadGridXHolds({big.Text()});
    const QString typed = folder_.Path(QStringLiteral("positions"));
    QTimer::singleShot(0, &w, [&w, typed] {
        w.SaveDialog1->selectFile(typed);
        static_cast<QDialog*>(w.SaveDialog1)->accept();
    });
    w.btnSave->click();
    QFile f(typed + QStringLiteral(".csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral(",成交日期,委託單號,BS,商品,幣別,成交價,即時價,留倉口數,現值,浮動損益,下市,"
                                             "當沖,當沖留倉,平倉"));
    EXPECT_EQ(lines.value(1), QStringLiteral("1,20240304,A0001,B,FITX 202403       臺指,NTD,17000,17050,2,"
                                             "\"12,345,679\",\"12,346\",N,Y,1234,"));
    EXPECT_FALSE(f.permissions().testAnyFlags(QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(XHolds, TheExchangeLinkInEditionZeroOnly)
{
    TRecordingOpener opener;
    const TRegistration openerReg(ViewsServices().WebOpener, &opener);
    for (int product : {0, 1}) {
        SCOPED_TRACE(product);
        Product_NO = product;
        TfrmXHolds w(nullptr, nullptr, nullptr, QStringLiteral("https://exchange.example/adjust"));
        w.show();
        EXPECT_EQ(w.pl001->isVisible(), product == 0);
    }
    Product_NO = 0;
    TfrmXHolds w(nullptr, nullptr, nullptr, QStringLiteral("https://exchange.example/adjust"));
    w.pl001->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("https://exchange.example/adjust")});
    TfrmXHolds none(nullptr, nullptr);
    none.show();
    EXPECT_FALSE(none.pl001->isVisible()) << "no address, no link";
}

TEST_F(XHolds, SortingRenumbersTheRows)
{
    TfrmXHolds w(nullptr, nullptr);
    TLine a, b;
    a.ack = QStringLiteral("B2");
    a.qty = QStringLiteral("10");
    b.ack = QStringLiteral("A1");
    b.qty = QStringLiteral("9");
    w.ReloadGridXHolds({a.Text(), b.Text()});
    w.GridXHolds->horizontalHeader()->sectionClicked(xcQty);
    EXPECT_EQ(Row(w.model.Detail, 0, {xcNo, xcAckNo}), (QStringList{"1", "A1"})) << "9 before 10: as numbers";
    w.GridXHolds->horizontalHeader()->sectionClicked(xcQty);
    EXPECT_EQ(Row(w.model.Detail, 0, {xcNo, xcAckNo}), (QStringList{"1", "B2"}));
}

} // namespace
