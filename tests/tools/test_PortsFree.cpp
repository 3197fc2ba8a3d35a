// The port check run.sh makes before it starts the simulators: a port held by
// a listener is named with its holder, free ports pass.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket of this process on a port the system picks.
class TListener {
public:
    // Each failing step returns early and leaves port_ at 0, so callers check Port() against 0
    // before using the listener. A descriptor that was opened is still closed by the destructor.
    explicit TListener(in_addr_t address)
    {
        // SOCK_CLOEXEC keeps the socket out of the script that PortsFree() starts. Without it the
        // child would hold the listener too, and this process would not be its single holder.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // sin_port stays 0 from the initialisation, which makes bind pick a port. The INADDR_
        // constants are in host order, hence htonl.
        a.sin_addr.s_addr = htonl(address);
        socklen_t len = sizeof a;
        // The order matters: getsockname overwrites a with the bound address, and only then does
        // a.sin_port hold the picked port.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0
            || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~TListener()
    {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port nothing holds: the system's pick, let go again.
int FreePort()
{
    // The port number is read before l is destroyed, which releases the port. A failed listener
    // passes its 0 on to the caller.
    TListener l(INADDR_LOOPBACK);
    return l.Port();
}

struct TRun {
    int code = -1;
    QString err;
};

TRun PortsFree(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QEL_SOURCE_DIR "/scripts/ports-free.sh"), args);
    TRun r;
    // waitForFinished is also false when the script could not be started. Then, as after a timeout
    // or a crash, code stays -1, which matches no exit code the tests expect.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(PortsFree, ATakenPortIsNamedWithItsHolder)
{
    struct Case {
        const char* name;
        in_addr_t address;
    } cases[] = {
        {"a loopback listener", INADDR_LOOPBACK},
        {"a listener on every address", INADDR_ANY},
    };
    // The holder's name and process number are demanded only where ss is on the PATH; the rest of
    // the message is checked everywhere.
    const bool ssTells = !QStandardPaths::findExecutable(QStringLiteral("ss")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TListener held(c.address);
        ASSERT_NE(held.Port(), 0);
        // Picked while held is still listening, so the two ports differ.
        const int free = FreePort();
        ASSERT_NE(free, 0);

        // Arguments go in pairs, a label and then its port. The free port comes first, so passing
        // it must not end the check.
        const TRun r = PortsFree({"gateway simulator, PROXY900", QString::number(free), "stock reports, PROXY901",
                                  QString::number(held.Port())});
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        const QString line = QStringLiteral("Port %1 (stock reports, PROXY901) is taken").arg(held.Port());
        EXPECT_TRUE(r.err.startsWith(line)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QString::number(free))) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        if (ssTells) {
            EXPECT_TRUE(r.err.contains(QStringLiteral(" by test_tools (process %1).").arg(getpid())))
                << r.err.toStdString();
        }
    }
}

TEST(PortsFree, FreePortsPassAndEveryTakenOneIsListed)
{
    const int free = FreePort();
    ASSERT_NE(free, 0);
    TRun r = PortsFree({"gateway simulator, PROXY900", QString::number(free)});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    TListener first(INADDR_LOOPBACK), second(INADDR_LOOPBACK);
    // The free port stands between the two taken ones, and the report must keep the order of the
    // arguments.
    r = PortsFree({"futures reports, PROXY902", QString::number(first.Port()), "gateway simulator, PROXY900",
                   QString::number(free), "sequence-number server", QString::number(second.Port())});
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    // An ASSERT, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Port %1 (futures reports, PROXY902) is taken").arg(first.Port())));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Port %1 (sequence-number server) is taken").arg(second.Port())));

    // A port the simulators could not bind for another reason says why.
    r = PortsFree({"gateway simulator, PROXY900", "70000"});
    // 70000 is above 65535, the highest TCP port, so no listener can be the cause. The exit code
    // is 1 here too; only the text tells the cases apart.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith("Port 70000 (gateway simulator, PROXY900) cannot be used: ")) << r.err.toStdString();
}
