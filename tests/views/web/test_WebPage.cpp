// A web view shows its page inside the window: the web module's browser
// engine loads the address the view built from a local HTTP server, and a
// click on "重新查詢" loads it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <unistd.h>
#include "model/core/QELGlobals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "views/web/FormWebViews.h"
#include "views/ViewsServices.h"
#include "views/web/WebPane.h"

namespace {

// Answers every request with a page whose title and text name the path it asked for.
class TPageServer {
public:
    TPageServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    if (path == "/favicon.ico") {
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    } else {
                        paths << QString::fromLatin1(path);
                        const QByteArray body = "<html><head><title>page " + QByteArray::number(paths.size())
                                                + "</title></head><body>" + path
                                                + "<script>alert('nobody sees this')</script></body></html>";
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    }
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1/xqry").arg(server_.serverPort()); }
    QStringList paths;

private:
    QTcpServer server_;
};

// Generous: a loaded machine only makes the engine slower to start.
constexpr int kPageWaitMs = 60000;

class WebPageTest : public OdrWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestApp());
        // The engine will not start its sandbox for root.
        if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        OdrWorld::SetUp();
        saved_ = XQryurl;
        SetWebModulePath(QStringLiteral(QEL_WEB_MODULE_PATH));
    }
    void TearDown() override
    {
        SetWebModulePath(QString());
        XQryurl = saved_;
        OdrWorld::TearDown();
    }

private:
    QString saved_;
};

TEST_F(WebPageTest, TheReconciliationShowsItsPageInsideTheWindow)
{
    TPageServer server;
    XQryurl = server.Base();
    const QString expected = AccountQueryUrl(XQryurl, *xacc, Product_NO).mid(server.Base().size() - 5);
    TfrmWeb_XQry view;
    view.resize(640, 480);
    ShowWebView(&view);
    ASSERT_NE(view.WebPane(), nullptr) << "the web module was not loaded";
    QWidget* page = view.findChild<QWidget*>(QStringLiteral("wb_Main"));
    ASSERT_NE(page, nullptr);
    // The page joins the window's layout once the window shows: the layout shows it in the next turn of the loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }, kPageWaitMs));
    EXPECT_GT(page->height(), view.plTop->height()) << "the page fills the window below the bar";
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->property("title").toString() == "page 1"; }, kPageWaitMs))
        << page->property("title").toString().toStdString();
    ASSERT_EQ(server.paths.size(), 1);
    EXPECT_EQ(server.paths[0], expected);
    // Silent: the page's alert showed nothing.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w != &view && w->isVisible()) << w->metaObject()->className();

    // The refresh button loads the page again, through the mouse.
    QTest::mouseClick(view.btnRefresh, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->property("title").toString() == "page 2"; }, kPageWaitMs));
    EXPECT_EQ(server.paths.value(1), expected);
}

} // namespace
