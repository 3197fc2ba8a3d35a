// The quote board: framing, the replies it ignores, the pending futures
// replies, the requests each link writes to a scripted quote server on
// 127.0.0.1, and how stock and futures replies change the instruments.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include "common/AnsiCodec.h"
#include "common/WenloIni.h"
#include "common/Registration.h"
#include "common/Sinks.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/board/QuoteBoard.h"
#include "marketdata/MarketDataModule.h"
#include "marketdata/dispatch/Qinterface.h"
#include "model/market/RefFileLists.h"
#include "shell/login/AfterLogin.h"
#include "shell/settings/SiteSettings.h"
#include "tests/marketdata/MarketDataTestKit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace mdkit;

bool Logged(TQface& face, const QString& start)
{
    const QStringList lines = FeedLog(face);
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
}

// A quote server that keeps what it received and sends what the test says.
class TScriptedServer {
public:
    TScriptedServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                peer_ = s;
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { got += s->readAll(); });
            }
        });
    }
    int Port() const { return server_.serverPort(); }
    void Send(const QByteArray& bytes)
    {
        peer_->write(bytes);
        peer_->flush();
    }
    void Drop() { peer_->abort(); }

    QByteArray got;
    int connections = 0;

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
};

// A futures or stock reply with the given fields set ("||" between fields,
// numbered as the servers number them: futures from 1, stocks from 0).
QString FtrReply(const QString& kind, const QString& id, const QMap<int, QString>& fields = {})
{
    QStringList f(50, QStringLiteral("0"));
    f[0] = QStringLiteral("\x02") + kind;
    f[43] = id;
    for (auto it = fields.begin(); it != fields.end(); ++it) f[it.key() - 1] = it.value();
    return f.join(QStringLiteral("||")) + QStringLiteral("\x03");
}

QString StkReply(const QString& id, int nFields, const QMap<int, QString>& fields = {})
{
    QStringList f(nFields, QStringLiteral("0"));
    f[0] = QStringLiteral("\x02"
                          "A1");
    f[1] = id;
    for (auto it = fields.begin(); it != fields.end(); ++it) f[it.key()] = it.value();
    return f.join(QStringLiteral("||")) + QStringLiteral("\x03");
}

TEST(QuoteFraming, FramesAreCutOnBytesAndGarbageDropped)
{
    // clang-format off
    const struct {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> frames;
        QByteArray left;
    } cases[] = {
        {"two frames in one read", {"\x02" "a\x03\x02" "b\x03"}, {"\x02" "a\x03", "\x02" "b\x03"}, ""},
        {"bytes before STX", {"xyz\x02" "a\x03"}, {"\x02" "a\x03"}, ""},
        {"stray ETX before STX", {"\x03\x02" "a\x03"}, {"\x02" "a\x03"}, ""},
        {"split over two reads", {"\x02" "ab", "c\x03"}, {"\x02" "abc\x03"}, ""},
        {"no STX at all", {"garbage"}, {}, ""},
        {"unfinished frame kept", {"\x02" "a\x03\x02" "bc"}, {"\x02" "a\x03"}, "\x02" "bc"},
    };
    // clang-format on
    for (const auto& c : cases) {
        QByteArray buf;
        QList<QByteArray> frames;
        for (const QByteArray& r : c.reads) {
            buf += r;
            EXPECT_FALSE(CutQuoteFrames(buf, [&](QByteArrayView f) { frames << f.toByteArray(); })) << c.name;
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(buf, c.left) << c.name;
    }
}

TEST(QuoteFraming, AnEndlessFrameIsBounded)
{
    QByteArray buf = "\x02" + QByteArray(kQuoteFrameLimit, 'x');
    int frames = 0;
    EXPECT_TRUE(CutQuoteFrames(buf, [&](QByteArrayView) { ++frames; }));
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(buf.isEmpty());
    // What follows is framed as usual.
    buf = "\x02"
          "a\x03";
    EXPECT_FALSE(CutQuoteFrames(buf, [&](QByteArrayView) { ++frames; }));
    EXPECT_EQ(frames, 1);
}

TEST(QuoteFraming, OkHelloAndErrorsAreNoQuotes)
{
    // clang-format off
    const struct {
        const char* frame;
        bool quote;
    } cases[] = {
        {"\x02OK\x03", false},       {"\x02 HELLO \x03", false}, {"\x02" "A1||ERROR||x\x03", false},
        {"\x02" "ERRORS\x03", false}, {"\x02OKAY\x03", true},     {"\x02" "A1||2330||\x03", true},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(IsQuoteReply(QString::fromLatin1(c.frame)), c.quote) << c.frame;
}

TEST(OCXList, KeepsTheNewestReplyPerProductInFirstArrivalOrder)
{
    TOCXList list;
    list.AddFtrOpt(FtrReply(QStringLiteral("A1"), QStringLiteral("TXFA6"), {{42, QStringLiteral("1")}}));
    list.AddFtrOpt(FtrReply(QStringLiteral("OCX"), QStringLiteral("MXFA6")));
    list.AddFtrOpt(FtrReply(QStringLiteral("QMK"), QStringLiteral("TXFA6")));
    list.AddFtrOpt(FtrReply(QStringLiteral("A1"), QStringLiteral("TXFA6"), {{42, QStringLiteral("2")}}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindFtrOpt(QStringLiteral("TXFA6")), 0);
    EXPECT_EQ(list.FindFtrOpt(QStringLiteral("MXFA6")), 1);
    EXPECT_EQ(list.FindFtrOpt(QStringLiteral("XXX")), -1);
    EXPECT_EQ(FtrReplyFields(list.DelFtrOpt(0))[41], QStringLiteral("2"));
    EXPECT_EQ(list.FindFtrOpt(QStringLiteral("MXFA6")), 0);
    EXPECT_TRUE(list.DelFtrOpt(5).isEmpty());
    EXPECT_FALSE(list.DelFtrOpt(0).isEmpty());
    EXPECT_EQ(list.Count(), 0);
}

class QuoteBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        PLAV = false;
        logdetail = false;
        face = std::make_unique<TQface>(folder.Path());
        cq = std::make_unique<TfrmCQMod>(*face);
        SetGlobalMarket(&market);
        CreateFtrOptLists();
        CreateRefFileLists();
        globals = std::make_unique<TWenloIni>(folder.Path() + QStringLiteral("QELGlobals.ini"));
        qel = std::make_unique<TWenloIni>(folder.Path() + QStringLiteral("QEL.ini"));
        // The multicast receivers on free ports, so boards of parallel runs never meet.
        globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), 0);
        globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), 0);
    }
    void TearDown() override
    {
        board.reset();
        // The dispatch stops before the instruments it may still hand on go.
        cq.reset();
        face.reset();
        FreeRefFileLists();
        FreeFtrOptLists();
        SetGlobalMarket(nullptr);
    }
    void Link(const char* key, int port)
    {
        globals->WriteString(QStringLiteral("Quotations"), QString::fromLatin1(key) + QStringLiteral("IP"),
                             QStringLiteral("127.0.0.1"));
        globals->WriteInteger(QStringLiteral("Quotations"), QString::fromLatin1(key) + QStringLiteral("Port"), port);
    }
    void Open() { board = std::make_unique<TFrmQuotations>(*globals, *qel); }
    bool WaitLog(const QString& start)
    {
        return WaitUntil([&] { return Logged(*face, start); });
    }

    TFolder folder;
    TMarket market;
    std::unique_ptr<TQface> face;
    std::unique_ptr<TfrmCQMod> cq;
    std::unique_ptr<TWenloIni> globals, qel;
    std::unique_ptr<TFrmQuotations> board;
};

// Every stock link writes its stock's request; a stock of the other kind at
// the head of the shared queue holds nothing up, even with no emerging link.
TEST_F(QuoteBoardTest, StockLinksRequestTheirOwnKind)
{
    auto* a = market.AddStk(MakeStk(QStringLiteral("2330")));
    auto* b = market.AddStk(MakeStk(QStringLiteral("2454")));
    TStk* e = RefFileLists()->AddEStk(MakeStk(QStringLiteral("1260")));
    e->IsEstk = true;
    for (bool ocx : {false, true}) {
        TScriptedServer stk;
        Link("SktQuote", stk.Port());
        globals->WriteBool(QStringLiteral("Quotations"), QStringLiteral("EnOCX"), ocx);
        Open();
        face->AddStk(e, QStringLiteral("4"));
        face->AddStk(a, QStringLiteral("4"));
        face->AddStk(b, QStringLiteral("4"));
        QByteArray want = "\x02INIT||N||\x03\x02"
                          "A1||2330||\x03";
        if (ocx) want += "\x02OCX||2330||\x03";
        want += "\x02INIT||N||\x03\x02"
                "A1||2454||\x03";
        if (ocx) want += "\x02OCX||2454||\x03";
        EXPECT_TRUE(WaitUntil([&] { return stk.got.size() >= want.size(); })) << ocx;
        EXPECT_EQ(stk.got, want) << ocx;
        // The emerging stock waits for its own link.
        EXPECT_EQ(face->PLAVQueue.count(), 1);
        board.reset();
        face->PLAVQueue.clear();
    }
    TScriptedServer estk;
    Link("ESktQuote", estk.Port());
    Open();
    face->AddStk(e, QStringLiteral("4"));
    const QByteArray want = "\x02INIT||N||\x03\x02"
                            "A1||1260||\x03";
    // Written is not yet received: the wait is for the server's bytes.
    EXPECT_TRUE(WaitUntil([&] { return estk.got.size() >= want.size(); }));
    EXPECT_EQ(estk.got, want);
    EXPECT_EQ(face->PLAVQueue.count(), 0);
}

// The futures requests of each mode; the prefix of the combined form goes
// once per connection, and the futures connect rebuilds the queues.
TEST_F(QuoteBoardTest, FuturesRequestsOfEachMode)
{
    // Not the index future, which the connect's uptquery asks for itself.
    TFtr* txf = FtrList->AddFtr(MakeFtr("EXF", QStringLiteral("202712")));
    TFtr* mxf = FtrList->AddFtr(MakeFtr("MXF", QStringLiteral("202712")));
    const QByteArray pre = "\x02INIT||N||\x03\x02"
                           "COMPRESS||N||\x03";
    const QByteArray qmk = "\x02QMK||Y\x03";
    auto a1 = [](const QByteArray& id) {
        return "\x02"
               "A1||"
               + id + "||\x03";
    };
    auto ocx = [](const QByteArray& id) { return "\x02OCX||" + id + "||\x03"; };
    auto mkt = [](const QByteArray& id) {
        return "\x02"
               "A3||"
               + id + "||\x03\x02MKT||" + id + "||\x03";
    };
    // A future is asked for by its long id and month.
    const QByteArray t = (txf->Id + txf->YYYYMM).toLatin1();
    const QByteArray m = (mxf->Id + mxf->YYYYMM).toLatin1();
    ASSERT_EQ(t, QByteArray("FITE202712"));
    const struct {
        bool enOCX, enQMK, enMKT;
        QByteArray want;
    } cases[] = {
        {false, false, true, pre + a1(t) + pre + a1(m)},
        {false, true, true, pre + a1(t) + qmk + pre + a1(m) + qmk},
        {true, false, false, pre + a1(t) + ocx(t) + a1(m) + ocx(m)},
        {true, true, true, pre + qmk + a1(t) + ocx(t) + mkt(t) + a1(m) + ocx(m) + mkt(m)},
    };
    for (const auto& c : cases) {
        TScriptedServer ftr;
        Link("FtrQuote", ftr.Port());
        globals->WriteBool(QStringLiteral("Quotations"), QStringLiteral("EnOCX"), c.enOCX);
        globals->WriteBool(QStringLiteral("Quotations"), QStringLiteral("EnQMK"), c.enQMK);
        globals->WriteBool(QStringLiteral("Quotations"), QStringLiteral("EnMKT"), c.enMKT);
        // The connect empties the queues: products are queued after it.
        const qsizetype before = FeedLog(*face).filter(QStringLiteral("FtrQuote Socket Connnected 127.0.0.1:")).size();
        Open();
        ASSERT_TRUE(WaitUntil([&] {
            return FeedLog(*face).filter(QStringLiteral("FtrQuote Socket Connnected 127.0.0.1:")).size() > before;
        }));
        EXPECT_TRUE(Logged(*face, QStringLiteral("FrmCQMod ClearAll Start")));
        EXPECT_TRUE(Logged(*face, QStringLiteral("TfrmPLAV.uptquery start")));
        board->AddFtrOpt(txf);
        board->AddFtrOpt(mxf);
        EXPECT_TRUE(WaitUntil([&] { return ftr.got.size() >= c.want.size(); }));
        EXPECT_EQ(ftr.got, c.want) << c.enOCX << c.enQMK << c.enMKT;
        if (c.enOCX) {
            // A new connection: the prefix again, once.
            ftr.got.clear();
            ftr.Drop();
            ASSERT_TRUE(WaitUntil([&] {
                return FeedLog(*face).filter(QStringLiteral("FtrQuote Socket Connnected 127.0.0.1:")).size()
                       > before + 1;
            }));
            EXPECT_EQ(ftr.connections, 2);
            board->AddFtrOpt(txf);
            QByteArray again =
                pre + (c.enQMK ? qmk : QByteArray()) + a1(t) + ocx(t) + (c.enMKT ? mkt(t) : QByteArray());
            EXPECT_TRUE(WaitUntil([&] { return ftr.got.size() >= again.size(); }));
            EXPECT_EQ(ftr.got, again);
        }
        board.reset();
    }
}

// Replies through the socket: ignored frames, a short stock reply, and the
// fields a good one writes.
TEST_F(QuoteBoardTest, StockRepliesChangeTheStock)
{
    TStk* stk = market.AddStk(MakeStk(QStringLiteral("2330")));
    TScriptedServer server;
    Link("SktQuote", server.Port());
    Open();
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote Socket Connnected")));
    EXPECT_TRUE(market.DateTimeRcvd);
    const QString good = StkReply(QStringLiteral("2330"), 45,
                                  {{10, "101"},
                                   {11, "105"},
                                   {12, "99.5"},
                                   {13, "103"},
                                   {15, "1200"},
                                   {18, "3"},
                                   {20, "7"},
                                   {21, "8"},
                                   {23, "102.5"},
                                   {24, "11"},
                                   {25, "102"},
                                   {26, "12"},
                                   {33, "103.5"},
                                   {34, "21"},
                                   {35, "104"},
                                   {36, "22"}});
    QByteArray bytes = "junk\x03\x02OK\x03\x02HELLO\x03\x02"
                       "A1||ERROR\x03"
                       + ToAnsi(StkReply(QStringLiteral("2330"), 44));
    const QByteArray g = ToAnsi(good);
    bytes += g.left(20);
    // No dispatch from here on: a step would hand the queued stock on before
    // the check below could see it waiting.
    cq.reset();
    server.Send(bytes);
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote Ack 格式錯誤:")));
    server.Send(g.mid(20));
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote ID:2330 SalPrice:103")));
    EXPECT_EQ(stk->SalPrice(), Currency(103));
    EXPECT_EQ(stk->OpenPrice(), Currency(101));
    EXPECT_EQ(stk->LowPrice(), Currency::fromDouble(99.5));
    EXPECT_EQ(stk->TradeShares(), 1200);
    EXPECT_EQ(stk->BidTradeShares(), 7);
    EXPECT_EQ(stk->AskTradeShares(), 8);
    EXPECT_EQ(stk->BidPrice(), Currency::fromDouble(102.5));
    EXPECT_EQ(stk->BuyShares(), 11);
    EXPECT_EQ(stk->GetBidPrices(1), Currency(102));
    EXPECT_EQ(stk->GetBuyVols(1), 12);
    EXPECT_EQ(stk->AskPrice(), Currency::fromDouble(103.5));
    EXPECT_EQ(stk->SellShares(), 21);
    EXPECT_EQ(stk->GetSellVols(1), 22);
    EXPECT_TRUE(face->PLAVQ.Waiting(stk));
    EXPECT_GE(face->PLAVList.indexOf(QStringLiteral("2330")), 0);
    // Without the detail switch the replies are counted, not logged.
    const QStringList log = FeedLog(*face);
    EXPECT_TRUE(log.filter(QStringLiteral("SktQuote Read")).isEmpty()) << log.join(u'\n').toStdString();
    server.Drop();
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote Read count = 2")));
}

// With the detail switch every reply is logged whole.
TEST_F(QuoteBoardTest, TheDetailSwitchLogsEveryStockReply)
{
    market.AddStk(MakeStk(QStringLiteral("2330")));
    globals->WriteString(QStringLiteral("Params"), QStringLiteral("logdetail"), QStringLiteral("1"));
    TScriptedServer server;
    Link("SktQuote", server.Port());
    Open();
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote Socket Connnected")));
    server.Send("\x02OK\x03\x02HELLO\x03\x02"
                "A1||ERROR\x03"
                + ToAnsi(StkReply(QStringLiteral("2330"), 45, {{13, "103"}})));
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote ID:2330 SalPrice:103")));
    const QStringList log = FeedLog(*face);
    EXPECT_EQ(log.filter(QStringLiteral("SktQuote Read=[")).size(), 1) << "the error and the answers are no replies";
    EXPECT_GE(log.filter(QStringLiteral("SktQuoteRead start")).size(), 1);
    EXPECT_FALSE(log.join(u'\n').contains(QStringLiteral("OK]")));
}

// A frame that never ends is dropped at its bound with a line; the link
// frames what follows.
TEST_F(QuoteBoardTest, AnEndlessFrameIsDroppedAtItsBound)
{
    market.AddStk(MakeStk(QStringLiteral("2330")));
    TScriptedServer server;
    Link("SktQuote", server.Port());
    Open();
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote Socket Connnected")));
    server.Send("\x02" + QByteArray(kQuoteFrameLimit + 10, 'x'));
    ASSERT_TRUE(WaitLog(QStringLiteral("SktQuote Frame Too Long, Dropped")));
    server.Send(ToAnsi(StkReply(QStringLiteral("2330"), 45, {{13, "88"}})));
    EXPECT_TRUE(WaitLog(QStringLiteral("SktQuote ID:2330 SalPrice:88")));
}

// A socket that refuses the first write.
class TRefusingBoard : public TFrmQuotations {
public:
    using TFrmQuotations::TFrmQuotations;
    int refusals = 1;

protected:
    qint64 WriteBytes(TLink& link, const QByteArray& bytes) override
    {
        if (refusals > 0) {
            --refusals;
            return -1;
        }
        return TFrmQuotations::WriteBytes(link, bytes);
    }
};

// A request the socket refused stays at the head of its queue and goes on a
// later tick.
TEST_F(QuoteBoardTest, ARefusedRequestStaysQueued)
{
    TStk* a = market.AddStk(MakeStk(QStringLiteral("2330")));
    TScriptedServer server;
    Link("SktQuote", server.Port());
    board = std::make_unique<TRefusingBoard>(*globals, *qel);
    face->AddStk(a, QStringLiteral("4"));
    const QByteArray want = "\x02INIT||N||\x03\x02"
                            "A1||2330||\x03";
    ASSERT_TRUE(WaitUntil([&] { return server.got.size() >= want.size(); }));
    EXPECT_EQ(server.got, want);
    EXPECT_TRUE(Logged(*face, QStringLiteral("SktQuote Send Error: Msg1 Len = %1 Sent Len = -1").arg(want.size())));
    EXPECT_EQ(face->PLAVQueue.count(), 0);
}

// Two replies for one product before a step: only the second is applied.
TEST_F(QuoteBoardTest, PendingFuturesRepliesAreCoalesced)
{
    TFtr* txf = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202712")));
    TScriptedServer server;
    Link("FtrQuote", server.Port());
    Open();
    ASSERT_TRUE(WaitLog(QStringLiteral("FtrQuote Socket Connnected")));
    const QString id = txf->NewId;
    server.Send(ToAnsi(FtrReply(QStringLiteral("A1"), id, {{42, "17000"}, {17, "5"}})
                       + FtrReply(QStringLiteral("A1"), id, {{42, "17001"}, {17, "6"}, {47, "2"}})));
    ASSERT_TRUE(WaitLog(QStringLiteral("uptFtrOpt[") + id));
    EXPECT_EQ(txf->SalPrice(), Currency(17001));
    EXPECT_EQ(txf->TradeShares(), 6);
    EXPECT_EQ(txf->Locator, 2);
    EXPECT_EQ(FeedLog(*face).filter(QStringLiteral("uptFtrOpt[")).size(), 1);
    EXPECT_TRUE(face->PLAVFtrList.Find(id));
}

// Bad data from the quote server never shows as a figure: the reply is not
// applied, the last good price stays, and the error list says why, once.
TEST_F(QuoteBoardTest, ABadReplyKeepsTheLastPriceAndTellsTheErrorList)
{
    struct Case {
        const char* name;
        QString id; // empty: the listed future
        QMap<int, QString> fields;
        QString listed;
    };
    const Case cases[] = {
        {"a negative last price", {}, {{42, "-17000"}}, QStringLiteral("FtrQuote 行情價量不合理，未套用: -17000")},
        {"an unreadable last price", {}, {{42, "17x00"}}, QStringLiteral("FtrQuote 行情欄位無法辨識，未套用: 17x00")},
        {"a product the day does not list", QStringLiteral("ZZF99"), {{42, "100"}},
         QStringLiteral("FtrQuote 行情商品不在商品檔，未套用: ZZF99")},
    };
    TFtr* txf = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202712")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink errors;
        TRegistration errReg(ErrorSinkSlot(), &errors);
        TScriptedServer server;
        Link("FtrQuote", server.Port());
        Open();
        ASSERT_TRUE(WaitUntil([&] { return server.connections > 0; }));
        server.Send(ToAnsi(FtrReply(QStringLiteral("A1"), txf->NewId, {{42, "17000"}, {17, "5"}})));
        ASSERT_TRUE(WaitUntil([&] { return txf->SalPrice() == Currency(17000) && txf->TradeShares() == 5; }));
        server.Send(ToAnsi(FtrReply(QStringLiteral("A1"), c.id.isEmpty() ? txf->NewId : c.id, c.fields)));
        ASSERT_TRUE(WaitUntil([&] { return !errors.errors().isEmpty(); })) << FeedLog(*face).join(u'\n').toStdString();
        EXPECT_EQ(txf->SalPrice(), Currency(17000));
        EXPECT_EQ(errors.errors(), QStringList{c.listed});
        // The link goes on: a good reply behind it is applied.
        server.Send(ToAnsi(FtrReply(QStringLiteral("A1"), txf->NewId, {{42, "17005"}, {17, "6"}})));
        ASSERT_TRUE(WaitUntil([&] { return txf->TradeShares() == 6; })) << FeedLog(*face).join(u'\n').toStdString();
        EXPECT_EQ(txf->SalPrice(), Currency(17005));
        board.reset();
        txf->SetTradeShares(0);
    }
}

// A hostile server floods the futures link with large replies for products
// the day does not list: none is kept (one line says so), and a reply of a
// listed product behind them is applied.
TEST_F(QuoteBoardTest, RepliesForUnknownProductsAreNotKept)
{
    TFtr* txf = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202712")));
    TScriptedServer server;
    Link("FtrQuote", server.Port());
    Open();
    ASSERT_TRUE(WaitLog(QStringLiteral("FtrQuote Socket Connnected")));
    const QString pad(20000, u'9');
    for (int burst = 0; burst < 4; ++burst) {
        QString replies;
        for (int i = 0; i < 250; ++i)
            replies += FtrReply(QStringLiteral("A1"), QStringLiteral("ZZ%1").arg(burst * 250 + i), {{45, pad}});
        server.Send(ToAnsi(replies));
    }
    server.Send(ToAnsi(FtrReply(QStringLiteral("A1"), txf->NewId, {{42, "17000"}, {17, "5"}})));
    ASSERT_TRUE(WaitLog(QStringLiteral("uptFtrOpt[") + txf->NewId)) << FeedLog(*face).join(u'\n').toStdString();
    EXPECT_EQ(txf->SalPrice(), Currency(17000));
    const QStringList log = FeedLog(*face);
    EXPECT_EQ(log.filter(QStringLiteral("FtrQuote unknown product, reply dropped:ZZ0")).size(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("FtrQuote ID Not Find")).isEmpty()) << "nothing unknown was kept";
    EXPECT_EQ(board->OCXFtrList.Count(), 0);
}

// The pending replies are bounded in characters: a new product's reply past
// the bound is not kept; a product's newer reply still replaces its own.
TEST(OCXList, ThePendingRepliesAreBounded)
{
    TOCXList list;
    const QString pad(1024 * 1024, u'9');
    int kept = 0;
    for (int i = 0; i < 40; ++i)
        kept += list.AddFtrOpt(FtrReply(QStringLiteral("A1"), QStringLiteral("P%1").arg(i), {{45, pad}})) ? 1 : 0;
    EXPECT_LT(kept, 40);
    EXPECT_EQ(list.Count(), kept);
    EXPECT_TRUE(list.AddFtrOpt(FtrReply(QStringLiteral("A1"), QStringLiteral("P0"), {{45, pad}})));
    EXPECT_EQ(list.Count(), kept);
    list.DelFtrOpt(0);
    EXPECT_TRUE(list.AddFtrOpt(FtrReply(QStringLiteral("A1"), QStringLiteral("P39"), {{42, "1"}})));
}

// A spread reply whose legs are not subscribed queues legs and spread; once
// the legs are, it is applied with the near leg's locator.
TEST_F(QuoteBoardTest, SpreadRepliesWaitForTheirLegs)
{
    TFtr* near = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202711")));
    TFtr* far = FtrList->AddFtr(MakeFtr("TXF", QStringLiteral("202712")));
    Open();
    const QString id = near->NewId + u'/' + far->NewId.mid(3);
    const QString reply = FtrReply(QStringLiteral("A1"), id, {{42, "-150"}, {21, "-200"}});
    board->ProcFtrQuote(reply);
    EXPECT_TRUE(face->PLAVFtrQueue.Find(near->NewId));
    EXPECT_FALSE(face->PLAVFtrList.Find(id));
    near->Locator = 2;
    face->PLAVFtrList.AddFtrOpt(near->NewId, near);
    face->PLAVFtrList.AddFtrOpt(far->NewId, far);
    board->ProcFtrQuote(reply);
    TFtrOpt* spread = face->PLAVFtrList.Find(id);
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->Locator, 2);
    EXPECT_EQ(spread->SalPrice(), Currency::fromDouble(-1.5));
    EXPECT_EQ(spread->BidPrice(), Currency(-2));
}

// Ten seconds without a connection: the link gives up and tries again.
TEST_F(QuoteBoardTest, AHangingConnectIsRetried)
{
    // A port on a non-routable address: the connect neither succeeds nor fails.
    globals->WriteString(QStringLiteral("Quotations"), QStringLiteral("FtrQuoteIP"), QStringLiteral("10.255.255.1"));
    globals->WriteInteger(QStringLiteral("Quotations"), QStringLiteral("FtrQuotePort"), 5901);
    Open();
    ASSERT_TRUE(
        WaitUntil([&] { return FeedLog(*face).filter(QStringLiteral("FtrQuote Connecting...")).size() >= 2; }, 120000));
    const QStringList log = FeedLog(*face);
    if (log.filter(QStringLiteral("Socket Error")).isEmpty()) {
        EXPECT_FALSE(log.filter(QStringLiteral("FtrQuote Connect Timeout (10 secs) ...")).isEmpty());
    }
}

// The board against the quote simulator with each of its faults: the
// listed-stock and futures links still frame, skip and apply what they
// should, and come back after a drop or a refusal.
TEST_F(QuoteBoardTest, TheLinksSurviveTheSimulatorsFaults)
{
    // The month and the next: the nearest TXF, which the futures connect asks
    // for itself, is one of them whatever the day.
    const QDate today = QDateTime::currentDateTimeUtc().addSecs(8 * 3600).date();
    QList<TFtr*> txf;
    for (int k = 0; k < 2; ++k)
        txf << FtrList->AddFtr(MakeFtr("TXF", today.addMonths(k).toString(QStringLiteral("yyyyMM"))));
    TStk* stk = market.AddStk(MakeStk(QStringLiteral("2330")));
    QByteArray quotes = "quote STK 2330 13=612.5\n";
    for (TFtr* f : txf) quotes += "quote FTR " + (f->Id + f->YYYYMM).toLatin1() + " 42=17123\n";
    const struct {
        const char* name;
        const char* script;
        bool stockApplied;
        QStringList lines; // each in the feed log
    } cases[] = {
        {"split", "fault STK split\nfault FTR split\n", true, {}},
        {"merge", "fault STK merge\nfault FTR merge\n", true, {}},
        {"garbage", "fault STK garbage\nfault FTR garbage\n", true, {}},
        {"stray ETX", "fault STK etx\nfault FTR etx\n", true, {}},
        {"OK, HELLO, ERROR", "fault STK ok\nfault STK hello\nfault STK error\nfault FTR error\n", true, {}},
        {"short", "fault STK short\n", false, {QStringLiteral("SktQuote Ack 格式錯誤:")}},
        {"endless",
         "fault STK endless 1\nfault FTR endless 1\n",
         true,
         {QStringLiteral("SktQuote Frame Too Long"), QStringLiteral("FtrQuote Frame Too Long")}},
        {"drop", "fault FTR drop 1\n", true, {QStringLiteral("FtrQuote Disconnect...")}},
        {"refuse", "refuse FTR 1500\n", true, {QStringLiteral("FtrQuote Socket Error Code")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFolder simFolder;
        const QString script = simFolder.Path() + QStringLiteral("script.txt");
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(quotes + c.script);
        }
        QProcess sim;
        DieWithTest(sim);
        sim.start(QStringLiteral(QEL_QUOTESIM),
                  {QStringLiteral("--stk"), QStringLiteral("0"), QStringLiteral("--ftr"), QStringLiteral("0"), script});
        QByteArray simOut;
        ASSERT_TRUE(WaitUntil(
            [&] {
                simOut += sim.readAllStandardOutput();
                return simOut.contains("READY") || sim.state() == QProcess::NotRunning;
            },
            kPeerStartMs));
        const auto port = [&](const char* link) {
            return QRegularExpression(QStringLiteral("PORT %1 (\\d+)").arg(QLatin1String(link)))
                .match(QString::fromLatin1(simOut))
                .captured(1)
                .toInt();
        };
        ASSERT_TRUE(port("STK") > 0 && port("FTR") > 0) << simOut.constData();
        Link("SktQuote", port("STK"));
        Link("FtrQuote", port("FTR"));
        const qsizetype logBefore = FeedLog(*face).size();
        auto newLog = [&] { return FeedLog(*face).mid(logBefore); };
        auto hasLine = [&](const QString& start) {
            const QStringList log = newLog();
            return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(start); });
        };
        Open();
        // The futures connect empties the queues: the stock is asked for after it.
        ASSERT_TRUE(WaitUntil([&] { return hasLine(QStringLiteral("FtrQuote Socket Connnected")); }));
        face->AddStk(stk, QStringLiteral("4"));
        const QString applied = QStringLiteral("uptFtrOpt[");
        EXPECT_TRUE(WaitUntil([&] { return hasLine(applied); })) << newLog().join(u'\n').toStdString();
        const QString stockLine = QStringLiteral("SktQuote ID:2330 SalPrice:612.5");
        if (c.stockApplied) {
            EXPECT_TRUE(WaitUntil([&] { return hasLine(stockLine); })) << newLog().join(u'\n').toStdString();
        }
        for (const QString& line : c.lines) EXPECT_TRUE(WaitUntil([&] { return hasLine(line); })) << line.toStdString();
        const QStringList log = newLog();
        if (!c.stockApplied) {
            EXPECT_FALSE(hasLine(QStringLiteral("SktQuote ID:"))) << log.join(u'\n').toStdString();
        }
        // Nothing of the faults' frames was taken for a quote.
        EXPECT_TRUE(log.filter(QStringLiteral("OK]")).isEmpty());
        EXPECT_TRUE(log.filter(QStringLiteral("HELLO]")).isEmpty());
        EXPECT_TRUE(log.filter(QStringLiteral("ERROR")).isEmpty());
        EXPECT_TRUE(log.filter(QStringLiteral("garbage")).isEmpty());
        const bool txfApplied = std::any_of(txf.begin(), txf.end(), [&](TFtr* f) {
            return hasLine(applied + f->NewId + QStringLiteral("] :")) && f->SalPrice() == Currency(17123);
        });
        EXPECT_TRUE(txfApplied) << log.join(u'\n').toStdString();
        if (c.stockApplied) {
            EXPECT_EQ(stk->SalPrice(), Currency::fromDouble(612.5));
        }
        board.reset();
        sim.terminate();
        sim.waitForFinished(10000);
        stk->SetSalPrice(Currency(0));
        for (TFtr* f : txf) f->SetSalPrice(Currency(0));
        face->PLAVList.clear();
        face->PLAVQueue.clear();
        face->PLAVFtrList.Clear();
        face->PLAVFtrQueue.Clear();
    }
}

// Login makes the board once; it answers for the quote board while it lives.
TEST(QuoteBoardModule, LoginMakesTheBoardOnce)
{
    ASSERT_TRUE(EnsureTestApp());
    TFolder folder;
    TWenloIni globals(folder.Path() + QStringLiteral("QELGlobals.ini"));
    TWenloIni qel(folder.Path() + QStringLiteral("QEL.ini"));
    globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("sport"), 0);
    globals.WriteInteger(QStringLiteral("Quotations"), QStringLiteral("fport"), 0);
    {
        TMarketDataModule module(folder.Path());
        EXPECT_FALSE(module.QuoteBoardExists());
        module.CreateQuoteBoard(globals, qel);
        EXPECT_TRUE(module.QuoteBoardExists());
        TFrmQuotations* first = frmQuotations();
        ASSERT_TRUE(first);
        EXPECT_EQ(MarketDataServices().QuoteBoard.Get(), static_cast<IQuoteBoardSource*>(first));
        module.CreateQuoteBoard(globals, qel);
        EXPECT_EQ(frmQuotations(), first);
    }
    EXPECT_EQ(frmQuotations(), nullptr);
    EXPECT_EQ(MarketDataServices().QuoteBoard.Get(), nullptr);
}

} // namespace
