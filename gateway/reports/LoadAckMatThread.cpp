/*
 * Replays the day's journal of report records for one category on a worker thread, so that orders
 * and fills already received are rebuilt before the stream is started. Execute runs ProcAckMat,
 * then starts the stream and posts the done callback, whether or not the replay succeeded.
 * ProcAckMat reads the journal, drops bad lines, sorts the rest with ReplayItems and posts them as
 * one batch to the form's queue; XML futures records go straight to their handler instead. Work on
 * the form is posted to its thread, and the replay counters let the consumer of a queue tell
 * replayed items from live ones.
 */
#include "gateway/reports/LoadAckMatThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <array>

#include "gateway/reports/AckMatStreams.h"
#include "gateway/reports/AckMatUtil.h"
#include "common/AnsiCodec.h"
#include "common/LogUtil.h"
#include "common/OwnerOnly.h"
#include "common/TextUtil.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GateFrame.h"
#include "common/Sinks.h"
#include "common/WenloXml.h"

namespace {
// Replayed items still to be taken, by category. There is no lock, so access has to stay on one
// thread: the form's, where the posted batch raises the count.
std::array<int, kTradeCategoryCount> gReplayed{};

// Both remaining categories, tcStk and tcEStk, share F9800Q.
QByteArrayList& QueueOf(TfrmComu& comu, TTradeCategory c)
{
    switch (c) {
    case tcFtr: return comu.F9900Q;
    case tcExFtr: return comu.F9000Q;
    default: return comu.F9800Q;
    }
}

// Quick look for a name='value' attribute in an XML line (code page).
QByteArray Attr(const QByteArray& line, const char* name)
{
    // Searching for kind in "subkind='a' kind='b'" skips the first hit, because the character
    // before it is not a space, and returns b. A missing attribute, an unclosed quote and an empty
    // value all give an empty result.
    const QByteArray key = QByteArray(name) + "='";
    qsizetype at = 0;
    for (;;) {
        at = line.indexOf(key, at);
        if (at < 0) return QByteArray();
        // A whole attribute name, not the end of a longer one.
        if (at == 0 || line.at(at - 1) == ' ') break;
        at += key.size();
    }
    const qsizetype from = at + key.size();
    const qsizetype to = line.indexOf('\'', from);
    return to < 0 ? QByteArray() : line.mid(from, to - from);
}
} // namespace

void NoteReplayedItems(TTradeCategory c, int count) { gReplayed[c] += count; }

bool TakeReplayedItem(TTradeCategory c)
{
    // The count never drops below zero; once it is used up, further items are reported as not
    // replayed.
    if (gReplayed[c] <= 0) return false;
    --gReplayed[c];
    return true;
}

QString AckMatDispName(TTradeCategory c)
{
    switch (c) {
    case tcStk: return QStringLiteral("證券");
    case tcEStk: return QStringLiteral("興櫃");
    case tcFtr: return QStringLiteral("期貨");
    case tcExFtr: return QStringLiteral("外期");
    }
    return QString();
}

// Orders the lines so that an order exists before its fills and changes are applied. Each pass
// runs from the last line to the first: new A, fill A, change A, new B comes out as new B, new A,
// fill A, change A.
QByteArrayList ReplayItems(const QByteArrayList& lines, TTradeCategory c, bool isXML)
{
    const bool xml = isXML || c == tcExFtr;
    // The pass that takes each line: 1 new-order acknowledgements, 2 fills,
    // 3 other acknowledgements, 0 never.
    std::vector<uint8_t> pass(size_t(lines.size()), 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        QByteArray kind;
        bool isNew = false;
        if (xml) {
            if (!line.contains("<ack ")) continue;
            kind = Attr(line, "kind").toUpper();
            isNew = Attr(line, "act").toUpper() == "O";
        } else {
            // In the plain format the kind stands at characters 8 to 10 and the record starts at
            // 11. STX is put in front because the queue items carry framed records.
            kind = line.mid(8, 3).toUpper();
            if (kind == "ACK") isNew = GetAckKind(GateFrame::STX + line.mid(11), c) == QLatin1Char('O');
        }
        if (kind == "ACK") pass[size_t(i)] = isNew ? 1 : 3;
        else if (kind == "MAT") pass[size_t(i)] = 2;
    }
    QByteArrayList items;
    items.reserve(lines.size());
    for (uint8_t p = 1; p <= 3; ++p)
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (pass[size_t(i)] != p) continue;
            const QByteArray& line = lines.at(i);
            // Both acknowledgement passes use 'O'; the letter only separates fills from
            // acknowledgements.
            const char letter = p == 2 ? 'M' : 'O';
            items.append(xml ? letter + line : letter + (GateFrame::STX + line.mid(11)));
        }
    return items;
}

// xmlFutures takes effect only for tcFtr; for any other category it is ignored.
TLoadAckMatThread::TLoadAckMatThread(TfrmComu& comu, TTradeCategory c, bool isXML, bool xmlFutures,
                                     std::function<void()> done)
    : comu_(&comu),
      cat_(c),
      isXML_(isXML),
      xmlFutures_(xmlFutures && c == tcFtr),
      done_(std::move(done))
{
}

TLoadAckMatThread::~TLoadAckMatThread()
{
    // Waits for the worker, which uses this object's members until it ends. If Start was never
    // called there is nothing to join.
    if (thread_.joinable()) thread_.join();
}

void TLoadAckMatThread::Start()
{
    // An exception that left the thread function would end the program, hence the outer RunCaught.
    // Start may be called only once: assigning over a running std::thread also terminates.
    thread_ = std::thread([this] { RunCaught(QStringLiteral("TLoadAckMatThread.Execute"), [this] { Execute(); }); });
}

void TLoadAckMatThread::Post(std::function<void()> f)
{
    // Dropped when the form has gone: nothing is left to apply to.
    if (TfrmComu* comu = comu_.data()) QMetaObject::invokeMethod(comu, std::move(f), Qt::QueuedConnection);
}

void TLoadAckMatThread::Execute()
{
    const QString name = AckMatDispName(cat_);
    QelLog(QStringLiteral("TLoadAckMatThread.Execute ") + name + QStringLiteral(" Start"));
    // Whatever the replay meets, the journal opens and the login goes on.
    if (RunCaught(QStringLiteral("TLoadAckMatThread.Execute ") + name, [this] { ProcAckMat(); }))
        QelLog(QStringLiteral("TLoadAckMatThread.Execute ") + name + QStringLiteral(" ProcFile OK"));
    if (IAckMatShell* shell = AckMatShell()) shell->StartAckMat(cat_);
    QelLog(QStringLiteral("TLoadAckMatThread.Execute ") + name + QStringLiteral(" StartAckMat OK"));
    // Posted after the replay batch to the same object, so it runs once the batch has been queued.
    if (done_) Post(done_);
}

void TLoadAckMatThread::ProcAckMat()
{
    const QString name = AckMatDispName(cat_);
    IAckMatShell* shell = AckMatShell();
    // Without a shell or a file name the list stays empty, and the rest runs through with a total
    // of 0.
    const QString path = shell ? shell->JournalFileName(cat_) : QString();
    QByteArrayList lines;
    if (!path.isEmpty()) {
        QFile f(path);
        // NewOnly makes the open fail if the file has appeared since the test, so an existing
        // journal is never truncated.
        if (!f.exists()) {
            // An empty journal for the day, the user's alone as every journal is.
            f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile);
        } else if (f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            const bool xml = isXML_ || cat_ == tcExFtr;
            // The journal's own rule: a bad line is left out, and so is one
            // past the resume point (the stream sends it again).
            int skipped = 0;
            for (const TJournalLine& line : JournalLines(all, cat_, xml)) {
                if (line.taken) {
                    // Journals are UTF-8; records are read in the code page.
                    lines.append(line.ascii ? line.text.toByteArray() : ToAnsi(QString::fromUtf8(line.text)));
                    continue;
                }
                ++skipped;
                QelLog(QStringLiteral("TLoadAckMatThread.ProcAckMat ") + name + QStringLiteral(" line not taken ")
                       + EscapeControls(LogCut(QString::fromUtf8(line.text))));
            }
            // Each skipped line is logged on its own above; the error list gets just one entry
            // with the count.
            if (skipped)
                Post([text = QStringLiteral("TLoadAckMatThread ") + name + QStringLiteral(" 回報檔案略過錯誤資料 ")
                             + QString::number(skipped)] { AddErr(text); });
        }
    }
    const int total = int(lines.size());
    // The text is built here on the worker, while the shell is looked up when the call runs, since
    // it may have gone by then.
    auto progress = [this, name, total](int done) {
        Post([c = cat_, text = name + QStringLiteral("載入回報檔案...") + u' ' + QString::number(done) + u'/'
                               + QString::number(total)] {
            if (IAckMatShell* s = AckMatShell()) s->DispAckMatMsg(c, text);
        });
    };
    progress(0);
    QelLog(QStringLiteral("TLoadAckMatThread.ProcAckMat ") + name + QStringLiteral(" TotalCnt")
           + QString::number(total));

    // These records keep journal order and bypass both the queue and the replay counters.
    if (xmlFutures_) {
        QByteArrayList frames;
        for (const QByteArray& line : lines)
            if (line.contains("<ack ")) frames.append(line);
        Post([frames = std::move(frames)] {
            if (IFtrAckMatHandlers* h = FtrAckMatHandlers())
                for (const QByteArray& f : frames) h->FtrXmlResp(f);
        });
        progress(total);
        return;
    }

    QByteArrayList items = ReplayItems(lines, cat_, isXML_);
    // Read before items is moved into the posted call. Lines of neither kind are left out, so the
    // last progress text may show 8/10.
    const int taken = int(items.size());
    Post([comu = comu_, c = cat_, items = std::move(items)]() mutable {
        if (!comu) return;
        // Counted before the items are queued and processing is prompted, so no replayed item can
        // be met uncounted. tcStk is not counted.
        if (c != tcStk) NoteReplayedItems(c, int(items.size()));
        QueueOf(*comu, c).append(std::move(items));
        comu->ChkPThread();
    });
    progress(taken);
}
