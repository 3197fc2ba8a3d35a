// The web views: the addresses they build, the risk view's key, and what
// the windows open in the browser (recorded here, no network).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <array>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include "common/Clock.h"
#include "common/Header.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/web/FormWebViews.h"
#include "views/ViewsServices.h"

namespace {

// Stands in for the browser. The address is noted before the answer is given, so a refused page is
// counted too.
class TRecordingOpener : public IWebOpener {
public:
    bool Open(const QUrl& url) override
    {
        // Fully encoded, a space reads %20, which lets the record be compared with the strings the
        // address builders return.
        opened << url.toString(QUrl::FullyEncoded);
        return accepts;
    }
    QStringList opened;
    bool accepts = true;
};

// The fixed IP goes into the risk view's address and its key, so tests can rebuild both exactly.
class TFakeGateway : public IGatewayServices {
public:
    QString ErrText(const QString&) const override { return {}; }
    QString ExternalIP() const override { return QStringLiteral("10.1.2.3"); }
    TDateTime TradingDate() const override { return 0; }
    TDateTime GatewayClock() const override { return 0; }
    TStk* FindEStk(const QString&) const override { return nullptr; }
};

// The MD5 of the text as the openssl command gives it.
QString OpensslMd5(const QByteArray& text)
{
    // A digest from outside the program checks the key independently. With -r the digest comes
    // first on the line, so the part before the first space is taken. Any failure to start or
    // finish gives an empty string, which the caller must test for.
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r")});
    if (!p.waitForStarted(30000)) return {};
    p.write(text);
    // The end of input is what makes openssl print; with the channel left open it would wait until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) return {};
    return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0).trimmed();
}

void FillAccount(TXAcc& acc)
{
    acc.CompanyID = QStringLiteral("F021000");
    acc.BranchID = QStringLiteral("F02");
    acc.AccNo = QStringLiteral("0005678");
    acc.ID = QStringLiteral("A123456789");
    acc.fcm_no = QStringLiteral("F02 1");
}

TEST(WebViewUrls, TheReconciliationsDifferOnlyInTheirBaseAndFollowTheEdition)
{
    TXAcc acc;
    FillAccount(acc);
    acc.subacct = QStringLiteral("78");
    // The cust_id expected is AccNo 0005678 without its last two digits, which are the subacct 78.
    // Edition 4 sends CompanyID as the branch_id where 0 and 3 send BranchID, and only edition 0
    // adds passchk=Y.
    struct Row {
        int edition;
        const char* query;
    } rows[] = {
        {0, "?branch_id=F02&cust_id=00056&fcm_no=F02%201&passchk=Y"},
        {3, "?branch_id=F02&cust_id=00056&fcm_no=F02%201"},
        {4, "?branch_id=F021000&cust_id=00056&fcm_no=F02%201"},
    };
    for (const Row& r : rows) {
        const QString xqry = AccountQueryUrl(QStringLiteral("https://x.example/xqry"), acc, r.edition);
        const QString exqry = AccountQueryUrl(QStringLiteral("https://x.example/exqry"), acc, r.edition);
        EXPECT_EQ(xqry, QStringLiteral("https://x.example/xqry") + QString::fromLatin1(r.query)) << r.edition;
        // Comparing from the question mark on leaves out the base, the one part that may differ.
        EXPECT_EQ(exqry.mid(exqry.indexOf(u'?')), xqry.mid(xqry.indexOf(u'?'))) << r.edition;
    }
}

TEST(WebViewUrls, TheRiskKeyIsTheDigestOfTheRawTextsAndChangesWithTheTime)
{
    TXAcc acc;
    FillAccount(acc);
    // One-digit month, day, hour, minute and second show up lost zero padding: the time must read
    // 20260309090507042, milliseconds last in three digits.
    const TDateTime at = EncodeDate(2026, 3, 9) + EncodeTime(9, 5, 7, 42);
    const QString url = ERadarUrl(QStringLiteral("https://r.example/radar"), acc, QStringLiteral("QK"),
                                  QStringLiteral("10.1.2.3"), at, QStringLiteral("@abcdefgh"));
    // The digest covers five texts joined without separators: ID, system id, IP, time and the key
    // setting. The last is not in the address itself.
    const QString expectedText = QStringLiteral("A123456789QK10.1.2.320260309090507042@abcdefgh");
    const QString key = OpensslMd5(expectedText.toLatin1());
    // An MD5 is 32 hex digits. Stopping here tells a missing openssl from a wrong address.
    ASSERT_EQ(key.size(), 32) << "openssl gave no digest";
    EXPECT_EQ(url, QStringLiteral("https://r.example/radar?id=A123456789&sysid=QK&func=&sip=10.1.2.3"
                                  "&time=20260309090507042&key=")
                       + key);

    // A TDateTime counts days, so this adds one millisecond: 042 becomes 043, and the key has to
    // change with it.
    const QString later = ERadarUrl(QStringLiteral("https://r.example/radar"), acc, QStringLiteral("QK"),
                                    QStringLiteral("10.1.2.3"), at + 1 / MSecsPerDay, QStringLiteral("@abcdefgh"));
    EXPECT_TRUE(later.contains("&time=20260309090507043&key=")) << later.toStdString();
    EXPECT_NE(later.section(QStringLiteral("&key="), 1), key);

    // Without a key setting there is no address at all, not one with a digest of the rest.
    EXPECT_TRUE(ERadarUrl(QStringLiteral("https://r.example/radar"), acc, QStringLiteral("QK"),
                          QStringLiteral("10.1.2.3"), at, QString())
                    .isEmpty());
    // The 5 is the length of "&key=", so the log form keeps everything up to the digest and masks
    // that.
    EXPECT_EQ(UrlForLog(url), url.left(url.indexOf(QStringLiteral("&key=")) + 5) + QStringLiteral("***"));
}

// The windows over the order hub's accounts, with the browser recorded.
class WebViewsTest : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        OdrWorld::SetUp();
        // These settings are globals shared with the other tests of the process. TearDown puts
        // them back by index, so the order here and there must match.
        saved_ = {XQryurl, EXQryurl, ERadarurl, ERadarKey, AP_ID};
        savedEdition_ = Product_NO;
        XQryurl = QStringLiteral("https://x.example/xqry");
        EXQryurl = QStringLiteral("https://x.example/exqry");
        ERadarurl = QStringLiteral("https://r.example/radar");
        ERadarKey = QStringLiteral("@abcdefgh");
        AP_ID = QStringLiteral("QK");
        // The tests pass this same 3 to AccountQueryUrl for the addresses they expect.
        Product_NO = 3;
        other = NewXAcc("0009999", QStringLiteral("林小華"));
        // Different IDs let a risk address show which account it was built for.
        xacc->ID = QStringLiteral("A111111111");
        other->ID = QStringLiteral("B222222222");
        openerReg = TRegistration(ViewsServices().WebOpener, &opener);
        gatewayReg = TRegistration(Services().Gateway, &gateway);
    }
    void TearDown() override
    {
        // The registrations end before the base class takes its world down; the opener and gateway
        // they point to are members and still live.
        gatewayReg.Reset();
        openerReg.Reset();
        XQryurl = saved_[0];
        EXQryurl = saved_[1];
        ERadarurl = saved_[2];
        ERadarKey = saved_[3];
        AP_ID = saved_[4];
        Product_NO = savedEdition_;
        OdrWorld::TearDown();
    }
    // The log lines of the sink that name the key.
    QStringList LinesWithKey() const
    {
        QStringList found;
        // A line whose key is already masked as *** is passed over, so an empty result means no
        // address was logged with its digest.
        for (const QString& line : DefaultSink().lines())
            if (line.contains(QStringLiteral("&key=")) && !line.contains(QStringLiteral("&key=***"))) found << line;
        return found;
    }

    TXAcc* other = nullptr;
    TRecordingOpener opener;
    TFakeGateway gateway;
    TRegistration openerReg, gatewayReg;

private:
    std::array<QString, 5> saved_;
    int savedEdition_ = 0;
};

TEST_F(WebViewsTest, AReconciliationOpensItsFirstAccountWhenShownNotOnEveryActivation)
{
    TfrmWeb_XQry view;
    ShowWebView(&view);
    // Exactly one: filling the account box and choosing its first entry must not open pages of
    // their own.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], AccountQueryUrl(XQryurl, *xacc, 3));
    EXPECT_EQ(view.cbxAccs->count(), 2);
    EXPECT_TRUE(DefaultSink().lines().contains("frmWeb_XQry Visit: " + opener.opened[0]));

    // The window coming to the front again opens nothing.
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers at once, so the count can be checked without running the event loop.
    QApplication::sendEvent(&view, &activate);
    ShowWebView(&view);
    EXPECT_EQ(opener.opened.size(), 1);

    view.cbxAccs->setCurrentIndex(1);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[1], AccountQueryUrl(XQryurl, *other, 3));
    // The account is unchanged, yet a refresh opens its page again.
    view.btnRefresh->click();
    EXPECT_EQ(opener.opened.size(), 3);

    // Shown again after a close: refilled, the first account again.
    view.hide();
    ShowWebView(&view);
    ASSERT_EQ(opener.opened.size(), 4);
    EXPECT_EQ(opener.opened[3], AccountQueryUrl(XQryurl, *xacc, 3));
}

TEST_F(WebViewsTest, TheForeignReconciliationUsesItsOwnBase)
{
    TfrmWeb_EXQry view;
    ShowWebView(&view);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], AccountQueryUrl(EXQryurl, *xacc, 3));
}

TEST_F(WebViewsTest, ARefusedPageIsLoggedOnly)
{
    opener.accepts = false;
    TfrmWeb_XQry view;
    ShowWebView(&view);
    // The attempt was made once and not repeated after the refusal.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(DefaultSink().lines().contains("frmWeb_XQry Err = the browser did not take the page"));
    EXPECT_TRUE(DefaultSink().errors().isEmpty());
}

TEST_F(WebViewsTest, TheRiskViewOpensTheChosenAccountWithAFreshKeyThatTheLogNeverShows)
{
    TDateTime now = EncodeDate(2026, 3, 9) + EncodeTime(9, 5, 7, 42);
    // The clock gives UTC milliseconds while the view shows time at UTC+8, so 09:05:07.042 is
    // handed over as 01:05:07.042. The lambda holds now by reference, so changing now moves the
    // clock.
    ScopedClock clock([&now] { return DateTimeToUnixMs(now) - 8LL * 3600 * 1000; });
    TfrmWeb_ERadar view;
    // The second account is used, since the first would also open if the argument were ignored.
    view.ERadarShow(other);
    EXPECT_TRUE(view.isVisible());
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], ERadarUrl(ERadarurl, *other, AP_ID, QStringLiteral("10.1.2.3"), now, ERadarKey));

    // One millisecond is enough to show that a refresh builds a new key instead of reusing the old
    // address.
    now += 1 / MSecsPerDay;
    view.btnRefresh->click();
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_NE(opener.opened[1].section(QStringLiteral("&key="), 1),
              opener.opened[0].section(QStringLiteral("&key="), 1));
    EXPECT_TRUE(LinesWithKey().isEmpty()) << LinesWithKey().join('\n').toStdString();
    EXPECT_TRUE(DefaultSink().lines().contains("frmWeb_ERadar Visit: " + UrlForLog(opener.opened[1])));
    // Beside the digest, the key setting itself must not reach the log.
    for (const QString& line : DefaultSink().lines()) EXPECT_FALSE(line.contains(ERadarKey)) << line.toStdString();

    // Not listed: the first account.
    view.ERadarShow(nullptr);
    ASSERT_EQ(opener.opened.size(), 3);
    EXPECT_TRUE(opener.opened[2].contains("?id=" + xacc->ID)) << opener.opened[2].toStdString();
}

TEST_F(WebViewsTest, WithoutTheKeySettingTheRiskViewOpensNothingAndSaysWhy)
{
    // TearDown restores the setting from saved_, so clearing it here does not reach later tests.
    ERadarKey.clear();
    TfrmWeb_ERadar view;
    view.ERadarShow(nullptr);
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(DefaultSink().lines().contains("frmWeb_ERadar no page: [Params] ERadarKey is not set"));
}

} // namespace
