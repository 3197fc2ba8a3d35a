// The gateway simulator's day kept in a folder: a restart on the same date
// carries on with the order numbers, the fill numbers, the sequence numbers,
// the working orders and every report stream's lines; a restart on another
// date starts clean.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tools/gwsim/GwSimKeep.h"
#include "tools/gwsim/GwSimOrders.h"
#include "tools/gwsim/GwSimStreams.h"
#include "tools/gwsim/GwSimWire.h"

using namespace gwsim;

namespace {

const std::string kNow = "20261217093015";

// A futures order of qty lots at 16500, limit, request number req.
std::string FtrOrder(const std::string& req, int qty)
{
    char q[8];
    std::snprintf(q, sizeof q, "%04d", qty);
    std::string id = "TXF";
    id.resize(20, ' ');
    Header h;
    h.req = req;
    h.txid = "201";
    h.branch = "9A9";
    h.acc = "0012345";
    const std::string f = FixedFrame(h, "TIMB" + id + "202701" + std::string(12, ' ') + "F" + q + "000165000000"
                                            + "0RO" + std::string(33, ' '));
    return f.substr(1, f.size() - 2);
}

// A cancel of what is left of the order with the acknowledgement number.
std::string FtrCancel(const std::string& req, const std::string& ack)
{
    Header h;
    h.req = req;
    h.txid = "202";
    h.branch = "9A9";
    h.acc = "0012345";
    std::string ackField = ack;
    ackField.resize(10, ' ');
    const std::string f = FixedFrame(h, ackField + "0000" + "0215.0.0.1      ");
    return f.substr(1, f.size() - 2);
}

// What the serve step does with an order: answers it, files its records on
// their streams and keeps the day.
std::string Serve(OrderAnswers& a, const DayKeeper& day, const std::string& payload, long seq = 1)
{
    const std::string answer = a.Answer(payload.substr(48, 3), payload, kNow);
    for (const OrderReport& r : a.TakeReports())
        r.xml ? Reports(r.stream).AppendXml(r.record) : Reports(r.stream).Append(r.kind, r.record);
    std::string error;
    EXPECT_TRUE(day.Save(a, seq, &error)) << error;
    return answer;
}

// The acknowledgement number of a 201 answer.
std::string AckOf(const std::string& frame) { return frame.substr(1 + kHeaderLen, 5); }

void ClearStreams()
{
    for (StreamKind k : {StreamKind::Stk, StreamKind::Ftr, StreamKind::ExFtr}) Reports(k).Restore({});
}

class GwSimKeep : public ::testing::Test {
protected:
    void SetUp() override { ClearStreams(); }
    void TearDown() override { ClearStreams(); }
    QTemporaryDir dir;
    std::string Folder() const { return dir.path().toStdString() + "/run/gwsim"; }
};

} // namespace

TEST_F(GwSimKeep, ARestartOnTheSameDateCarriesOnAndAnotherDateStartsClean)
{
    ASSERT_TRUE(dir.isValid());
    {
        DayKeeper day;
        std::string error;
        ASSERT_TRUE(day.Open(Folder(), "20261217", &error)) << error;
        OrderAnswers a;
        ASSERT_TRUE(a.Parse("201 fill=all\n201 x0\n", &error)) << error;
        day.Restore(a, nullptr);
        EXPECT_EQ(AckOf(Serve(a, day, FtrOrder("00000001", 2), 1001)), "00001");
        EXPECT_EQ(AckOf(Serve(a, day, FtrOrder("00000002", 3), 1001)), "00002"); // stays working
        ASSERT_EQ(Reports(StreamKind::Ftr).LastLine(), 3);
    }
    ClearStreams(); // the process ends

    struct Case {
        const char* date;
        long ftrLines; // what the restarted gateway's futures stream holds
        const char* nextAck;
        long nextSeq;
        long nextLine; // the line the next order's acknowledgement gets
    } const cases[] = {
        {"20261217", 3, "00003", 1001, 4},
        {"20261218", 0, "00001", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        ClearStreams();
        DayKeeper day;
        std::string error;
        ASSERT_TRUE(day.Open(Folder(), c.date, &error)) << error;
        day.RestoreStreams();
        EXPECT_EQ(Reports(StreamKind::Ftr).LastLine(), c.ftrLines);
        OrderAnswers a;
        long seq = 1;
        day.Restore(a, &seq);
        EXPECT_EQ(seq, c.nextSeq);
        const std::string answer = Serve(a, day, FtrOrder("00000003", 1));
        EXPECT_EQ(AckOf(answer), c.nextAck);
        EXPECT_EQ(Reports(StreamKind::Ftr).LastLine(), c.nextLine);
        const std::vector<std::string> frames = Reports(StreamKind::Ftr).FramesAfter(c.nextLine - 1);
        ASSERT_EQ(frames.size(), 1u);
        char number[16];
        std::snprintf(number, sizeof number, "%07ld", c.nextLine);
        EXPECT_EQ(frames[0].substr(1, 7), number);
        if (c.ftrLines == 0) continue;
        // The order left working before the restart can still be cancelled,
        // and its cancel says what was left of it.
        Serve(a, day, FtrCancel("00000004", "00002"));
        const std::string cancel = Reports(StreamKind::Ftr).FramesAfter(c.nextLine).at(0);
        EXPECT_EQ(cancel.substr(8, 3), "ACK");
        EXPECT_EQ(cancel.substr(11 + 58, 5), "00002");
        EXPECT_EQ(cancel.substr(11 + 132, 4), "0003") << "before";
        EXPECT_EQ(cancel.substr(11 + 155, 4), "0000") << "after";
    }
}

TEST_F(GwSimKeep, FramesOfEveryByteComeBackAsTheyWere)
{
    ASSERT_TRUE(dir.isValid());
    const std::string odd("\x02"
                          "0000001ACK a\\b \xA4\xA4\x7F\x01 end\x03");
    Reports(StreamKind::Stk).Restore({odd});
    Reports(StreamKind::ExFtr).AppendXml("<ack kind='MAT' ordno='E 1'/>");
    {
        DayKeeper day;
        std::string error;
        ASSERT_TRUE(day.Open(Folder(), "20261217", &error)) << error;
        OrderAnswers a;
        ASSERT_TRUE(day.Save(a, 7, &error)) << error;
    }
    const std::vector<std::string> stk = Reports(StreamKind::Stk).Frames();
    const std::vector<std::string> exftr = Reports(StreamKind::ExFtr).Frames();
    ClearStreams();
    DayKeeper day;
    std::string error;
    ASSERT_TRUE(day.Open(Folder(), "20261217", &error)) << error;
    day.RestoreStreams();
    EXPECT_EQ(Reports(StreamKind::Stk).Frames(), stk);
    EXPECT_EQ(Reports(StreamKind::ExFtr).Frames(), exftr);
    EXPECT_TRUE(Reports(StreamKind::Ftr).Frames().empty());
}

TEST_F(GwSimKeep, AFolderThatDoesNotReadIsAnErrorNotAnEmptyDay)
{
    ASSERT_TRUE(dir.isValid());
    const std::string folder = Folder();
    DayKeeper first;
    std::string error;
    ASSERT_TRUE(first.Open(folder, "20261217", &error)) << error;
    std::FILE* f = std::fopen((folder + "/day.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("date 20261217\nack x\n", f);
    std::fclose(f);
    DayKeeper day;
    EXPECT_FALSE(day.Open(folder, "20261217", &error));
    EXPECT_NE(error.find("day.txt line 2"), std::string::npos) << error;
}
