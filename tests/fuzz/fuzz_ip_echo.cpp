// Fuzz target: the IP-echo answer of the login (the external address the
// gateway is told), over whatever the echo service sends back. The answer
// comes as a data: address, so the whole request runs as for a web one,
// without a socket.
//
// Input: the answer's body.
//
// The address taken is the text after the answer's "=", and only when it
// is a dotted address; otherwise the one known before stays.
#include <QCoreApplication>
#include <QUrl>
#include <cstdint>

#include "gateway/link/FormComu.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/ProgramState.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

bool DigitsAndDots(const QString& s)
{
    if (s.isEmpty() || s.size() > 15) return false;
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('.')) return false;
    return s.count(QLatin1Char('.')) == 3;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApp("fuzz_ip_echo");
    fuzz::DropSinks();
    // The program state and the form are made once: the answer is all an
    // input changes.
    static const bool stateMade = [] {
        CreateQELObj();
        return true;
    }();
    static auto* comu = [] {
        TComuSettings settings;
        settings.PROXY = true;
        return new TfrmComu(nullptr, settings);
    }();
    (void)stateMade;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    comu->Settings.IpUrl = QStringLiteral("data:text/plain;base64,") + QString::fromLatin1(body.toBase64());
    const QString before = QStringLiteral("192.0.2.1");
    ExternalIP = before;
    comu->GetExternalIP();
    Check(comu->ExternalIPPending());
    // A data: answer ends within a few turns of the event loop.
    for (int i = 0; i < 1000 && comu->ExternalIPPending(); ++i) QCoreApplication::processEvents();
    Check(!comu->ExternalIPPending());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (ExternalIP != before) {
        Check(DigitsAndDots(ExternalIP));
        const QString answer = QString::fromLatin1(body.left(4096)).trimmed();
        Check(answer.mid(answer.indexOf(QLatin1Char('=')) + 1).trimmed() == ExternalIP);
    }
    return 0;
}
