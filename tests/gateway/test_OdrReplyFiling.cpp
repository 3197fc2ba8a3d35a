// The new-order replies file the order where the reply puts it and only
// then take it out of the sent book: a filing that raises keeps the order
// in the sent book and lists the failure. A filing that works is announced
// as an order event.
#include "tests/support/gateway/ComuTestKit.h"
#include "common/Header.h"
#include "model/trading/OdrStore.h"
#include "model/trading/OrderEvents.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "tests/support/model/test_StkReqEnv.h"

using namespace comutest;

namespace {
// Builds a fixed-format reply: header text first, then the raw body, all wrapped by Frame. The
// body length is taken from the byte array, so it counts bytes, not characters, and must be set
// before the header is turned into text.
QByteArray Reply(const QString& txid, const QString& reqNo, const QString& ret, const QByteArray& body)
{
    THeader h;
    h.setReqNo(reqNo);
    h.setTxId(txid);
    h.setRetCode(ret);
    h.setBodyLen(int(body.size()));
    return Frame(ToAnsi(h.Data()) + body);
}

// Builds the same kind of reply in XML. The attributes in retAttrs go into the ret element as they
// stand, so the caller must pass them already quoted and well formed.
QByteArray XmlReply(const char* func, const QString& reqNo, const QString& retAttrs)
{
    return Frame(ToAnsi(QStringLiteral("<?xml version='1.0' encoding='big5'?><apgw><req gate_func='") + func
                        + "' request_no='" + reqNo + "'/><ret " + retAttrs + "/></apgw>"));
}

const QString kSeq = QStringLiteral("00000071");
const QString kAck = QStringLiteral("A1234");
// Nine blanks, a ten-byte field with the acknowledgement number padded on both sides, then
// fourteen digits of date and time: 33 bytes. It carries the same number and time as the XML
// acceptance below, so both forms should end alike.
const QByteArray kFixedAccepted = QByteArray(9, ' ') + "  A1234   " + "20240305093015";
const QString kXmlAccepted = QStringLiteral("retcode='000000' ordno='A1234' ord_date='20240305' ord_time='093015' "
                                            "orddate='20240305' ordtime='093015'");
const QString kXmlRefused = QStringLiteral("retcode='000123' retmsg='NO'");

enum class TBook { OK, Fail };

} // namespace

// Runs one reply handler at a time on freshly made books and notes which order events follow. The
// subscription writes to heard, so it is declared after that list and goes away before it.
class OdrReplyFiling : public ComuTest {
protected:
    void SetUp() override
    {
        ComuTest::SetUp();
        sink.clear();
    }
    void TearDown() override
    {
        // The subscription ends before the books are rebuilt. This body runs before the members
        // are destroyed, so the new derivative books are in place while the orders in kept still
        // exist.
        events.Reset();
        CreateXOdrBooks(); // nothing points at this test's orders any more
        ComuTest::TearDown();
    }
    // Each call uses the same sequence number on purpose: a second order made here collides with
    // the first when both are filed in one book.
    TOdr* NewOdr()
    {
        return OdrStore().Add(TOdr::CreateNewOdr(kSeq, acc, "2330", OTypes().FindOTypesById("0"), pNormal, bsBuy, 5,
                                                 Currency(100), QString(), 0, olROD, mtLimit, nullptr, QString(),
                                                 QString()));
    }
    // The vector owns the order and the caller gets a plain pointer. It stays valid when the
    // vector grows, because only the unique_ptr moves, not the order itself.
    TXOdr* NewXOdr()
    {
        auto o = std::make_unique<TXOdr>();
        o->SetOdrSeqNo(kSeq);
        o->SetQty(3);
        kept.push_back(std::move(o));
        return kept.back().get();
    }
    StkEnv env;
    TAcc* acc = env.NewAcc("9A9", "0012345");
    TfrmComu comu;
    std::vector<std::unique_ptr<TXOdr>> kept;
    QList<TOrderEventKind> heard;
    TOrderSubscription events = OrderEvents().Subscribe("test", [this](const TOrderEvent& e) {
        if (e.Kind == TOrderEventKind::Filed || e.Kind == TOrderEventKind::Failed) heard << e.Kind;
    });
};

// Each reply once with the book it files in free, once with an order filed
// there already under the same key, so the filing raises.
TEST_F(OdrReplyFiling, AFilingThatRaisesKeepsTheOrderSent)
{
    struct Case {
        const char* name;
        bool derivative;
        TBook book;
        std::function<void(TfrmComu&)> reply;
    };
    // The book column names where the reply should file the order. The derivative rows are both
    // refusals, which is why the derivative branch below looks at the fail book alone.
    const Case cases[] = {
        {"101 accepted", false, TBook::OK,
         [](TfrmComu& c) { c.Proc101(Reply("101", kSeq, "000000", kFixedAccepted)); }},
        {"101 refused", false, TBook::Fail, [](TfrmComu& c) { c.Proc101(Reply("101", kSeq, "000123", "NO")); }},
        {"501 accepted", false, TBook::OK, [](TfrmComu& c) { c.Proc501(XmlReply("501", kSeq, kXmlAccepted)); }},
        {"501 refused", false, TBook::Fail, [](TfrmComu& c) { c.Proc501(XmlReply("501", kSeq, kXmlRefused)); }},
        {"201 refused", true, TBook::Fail, [](TfrmComu& c) { c.Proc201(Reply("201", kSeq, "000123", "NO")); }},
        {"851 refused", true, TBook::Fail, [](TfrmComu& c) { c.Proc851(XmlReply("851", kSeq, kXmlRefused)); }},
    };
    for (const Case& c : cases) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (taken ? ", key taken" : ", key free"));
            sink.clear();
            heard.clear();
            // Books are made anew for each run. An order filed by an earlier run under the same
            // number would otherwise make the "key free" run raise as well.
            CreateStkBooks();
            CreateXOdrBooks();
            // The account's own book outlives the books made afresh here.
            acc = env.NewAcc("9A9", "0012345");
            bool inSent = false, inBook = false;
            if (!c.derivative) {
                TStkBooks& books = StkBooks();
                TOdr* o = NewOdr();
                books.OdrsSent.AddOdr(o);
                if (taken) {
                    TOdr* twin = NewOdr();
                    // The twin gets no reply, so its acknowledgement number is set by hand. The
                    // order under test takes A1234 from the accepting reply and then meets the
                    // twin under that number; for refusals the shared sequence number is already
                    // enough.
                    twin->SetAckNo(kAck);
                    if (c.book == TBook::OK) books.OdrsOK.AddOdr(twin);
                    else books.OdrsFail.AddOdr(twin);
                }
                c.reply(comu);
                inSent = books.OdrsSent.Contains(o);
                inBook = c.book == TBook::OK ? books.OdrsOK.Contains(o) : books.OdrsFail.Contains(o);
            } else {
                TXOdrBooks& books = XOdrBooks();
                TXOdr* o = NewXOdr();
                books.XOdrsSent.AddXOdr(o);
                if (taken) books.XOdrsFail.AddXOdr(NewXOdr());
                c.reply(comu);
                inSent = books.XOdrsSent.FindXOdr(o);
                inBook = books.XOdrsFail.Contains(o);
            }
            // For "101 accepted" with the key free, the order is out of the sent book and in the
            // accepted one. With the key taken it is the reverse, and the twin in the target book
            // must not be counted as this order.
            EXPECT_EQ(inSent, taken) << "the order stays where it was when its filing fails";
            EXPECT_EQ(inBook, !taken);
            const QStringList errors = sink.errors();
            // A plain refusal can list an error of its own, so an error alone proves nothing. Only
            // the filing prefix counts, and it must be on the first error; the reason behind it is
            // left open.
            const bool listed = !errors.isEmpty() && errors.first().startsWith(QStringLiteral("委託歸檔失敗!! 原因: "));
            EXPECT_EQ(listed, taken) << errors.join(u'\n').toStdString();
            EXPECT_EQ(LogHas(QStringLiteral(" filing failed ") + kSeq), taken);
            const QList<TOrderEventKind> announced{c.book == TBook::OK ? TOrderEventKind::Filed
                                                                       : TOrderEventKind::Failed};
            // Two empty lists are not compared: Qt hands memcmp their null data.
            if (taken) {
                EXPECT_TRUE(heard.isEmpty());
            } else {
                EXPECT_EQ(heard, announced);
            }
        }
    }
}
