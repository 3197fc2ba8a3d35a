// Fuzz target: the XML futures gateway's report stream and order replies,
// over a byte stream cut into frames as its sockets cut it.
//
// Input: one mode byte, then the stream. Bit 0 confirms every report
// (RetType 1, else 2); bit 1 hands the frames to the order-reply handler
// instead of the report stream.
//
// No frame may make a handler fail; a report frame is queued exactly when
// it is an "ack" frame; every confirmation echoes its frame's line number
// in the one form the gateway reads; a heartbeat moves the gateway clock
// only for a whole "HHNNSSZZZ" time; an order reply with no sent order
// changes no book.
#include <cstdint>

#include "common/AnsiCodec.h"

#include "gateway/GatewayServices.h"
#include "gateway/xml/FormComuXml.h"
#include "tests/fuzz/FuzzWorld.h"
#include "gateway/link/GateFrame.h"
#include "model/core/ProgramState.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"
#include "model/trading/XOdrBooks.h"

namespace {
using fuzz::Check;

bool WholeTime(const QString& st)
{
    if (st.size() != 9) return false;
    for (QChar c : st)
        if (!c.isDigit()) return false;
    return st.mid(0, 2).toInt() < 24 && st.mid(2, 2).toInt() < 60 && st.mid(4, 2).toInt() < 60;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_xml_gateway");
    fuzz::DropSinks();
    const uint8_t mode = data[0];
    TFrameCutter cutter;
    cutter.Append(QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));

    fuzz::ScopedState state;
    TComuXmlSettings settings;
    settings.PROXY = settings.PROXYF = true;
    settings.RetType = (mode & 1) ? 1 : 2;
    TfrmComuXml form(nullptr, settings);
    QByteArrayList answers;
    form.ProxyRespSend = [&](const QByteArray& a) { answers.append(a); };

    while (auto frame = cutter.Next()) {
        if (mode & 2) {
            form.ProcOrder(*frame);
            Check(XOdrBooks().XOdrsSent.Count() == 0 && XOdrBooks().XOdrsFail.Count() == 0);
            continue;
        }
        const QString text = FromAnsi(*frame);
        const qsizetype queued = form.FAcksQue.size();
        const qsizetype answered = answers.size();
        const TDateTime before = form.SysDateTime;
        form.ProcResp(*frame);
        const bool ack = IsXmlFrame(text, QStringLiteral("ack"));
        const bool ackend = !ack && IsXmlFrame(text, QStringLiteral("ackend"));
        const bool hello = !ack && !ackend && IsXmlFrame(text, QStringLiteral("hello"));
        Check(form.FAcksQue.size() == queued + (ack ? 1 : 0));
        const bool confirms = ackend || (ack && settings.RetType == 1);
        Check(answers.size() == answered + ((confirms || hello) ? 1 : 0));
        // Compared as bytes: a line number that is not valid code-page text
        // goes back as the codec writes it.
        if (confirms)
            Check(answers.last()
                  == QByteArray("\x02<ackret lineno='") + ToAnsi(GetXmlAttr(text, QStringLiteral("lineno")))
                         + QByteArray("'>\x03\n"));
        if (hello) {
            Check(answers.last().startsWith("\x02<helloret time='") && answers.last().endsWith("' />\x03"));
            if (!WholeTime(GetXmlAttr(text, QStringLiteral("time")))) Check(form.SysDateTime == before);
        } else {
            Check(form.SysDateTime == before);
        }
    }
    return 0;
}
