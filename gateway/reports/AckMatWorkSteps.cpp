/*
 * Passes each report frame from the order worker to the handler of its market and keeps an
 * exception raised there from reaching the worker. Stock frames (9500, 9501, 9800, 9801) go to
 * StkAckMat(); futures frames (9900, 9901) and foreign-futures frames (9000, 9001) go to the
 * registered IFtrAckMatHandlers, with a flag that tells fills from acknowledgements. The futures
 * path also takes the replay mark of its category before the handler runs. The two retry steps
 * return the handler's answer and let its exceptions through to their caller.
 */
#include "gateway/reports/AckMatWorkSteps.h"

#include <exception>

#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "gateway/reports/AckMatStreams.h"
#include "gateway/reports/LoadAckMatThread.h"
#include "gateway/reports/StkAckMat.h"

namespace {
// Runs f and turns whatever it throws into one text, logged and listed, that names the step and
// shows the frame. What f changed before it threw stays changed; nothing is rolled back here.
template <typename F>
void Guarded(const char* what, const QByteArray& frame, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        const QString text = QString::fromLatin1(what) + QStringLiteral(" 回報資料錯誤 ") + QString::fromUtf8(e.what())
                             + QStringLiteral(" [") + LogFrameText(frame) + u']';
        QelLog(text);
        AddErr(text);
    } catch (...) {
        const QString text = QString::fromLatin1(what) + QStringLiteral(" 回報資料錯誤 [")
                             + LogFrameText(frame) + u']';
        QelLog(text);
        AddErr(text);
    }
}

// A futures or options frame to its handler; whether it was replayed is
// taken first, so the mark is used up even when the frame then raises.
void GuardedFtr(const char* what, const QByteArray& frame, TTradeCategory cat,
                void (IFtrAckMatHandlers::*handler)(const QByteArray&, bool, bool), bool isMatch)
{
    const bool replay = TakeReplayedItem(cat);
    Guarded(what, frame, [&] {
        // With no handlers registered the frame is passed over without a log line, its replay mark
        // already taken.
        if (IFtrAckMatHandlers* h = FtrAckMatHandlers()) (h->*handler)(frame, isMatch, replay);
    });
}
} // namespace

void TAckMatWorkSteps::ProcOdr9800(const QByteArray& frame)
{
    Guarded("9800", frame, [&] { StkAckMat().ProcOdr9800(frame); });
}
void TAckMatWorkSteps::ProcOdr9801(const QByteArray& frame)
{
    Guarded("9801", frame, [&] { StkAckMat().ProcOdr9801(frame, false); });
}
bool TAckMatWorkSteps::RetryOdr9801(const QByteArray& frame) { return StkAckMat().ProcOdr9801(frame, true); }
bool TAckMatWorkSteps::RetryOdr9501(const QByteArray& frame) { return StkAckMat().ProcOdr9501(frame, true); }
void TAckMatWorkSteps::ProcOdr9500(const QByteArray& frame)
{
    Guarded("9500", frame, [&] { StkAckMat().ProcOdr9500(frame); });
}
void TAckMatWorkSteps::ProcOdr9501(const QByteArray& frame)
{
    Guarded("9501", frame, [&] { StkAckMat().ProcOdr9501(frame, false); });
}
void TAckMatWorkSteps::ProcOdr9900(const QByteArray& frame)
{
    GuardedFtr("9900", frame, tcFtr, &IFtrAckMatHandlers::Ftr, false);
}
void TAckMatWorkSteps::ProcOdr9901(const QByteArray& frame)
{
    GuardedFtr("9901", frame, tcFtr, &IFtrAckMatHandlers::Ftr, true);
}
void TAckMatWorkSteps::ProcOdr9000(const QByteArray& frame)
{
    GuardedFtr("9000", frame, tcExFtr, &IFtrAckMatHandlers::ExFtr, false);
}
void TAckMatWorkSteps::ProcOdr9001(const QByteArray& frame)
{
    GuardedFtr("9001", frame, tcExFtr, &IFtrAckMatHandlers::ExFtr, true);
}
