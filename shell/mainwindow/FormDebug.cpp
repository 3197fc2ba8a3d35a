/*
 * Gives developers a trace window and ten buttons that probe or drive the running program. Other
 * code writes through DebugLog, which reaches the window by its instance slot, and several buttons
 * report the same way. The buttons fetch services and account lists at the moment of the click,
 * and check for those that may be absent, so the window can be used before everything is set up.
 */
#include "shell/mainwindow/FormDebug.h"
#include "common/TextUtil.h"

#include <QFile>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "model/market/ExFtrDefs.h"
#include "shell/mainwindow/FormMain.h"
#include "model/trading/HoldDefs.h"
#include "shell/ShellServices.h"
#include "model/core/ProgramState.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"

namespace {

QString Connected(bool on) { return on ? QStringLiteral("連線中") : QStringLiteral("未連線"); }

// Places text at a 1-based position of a blank record.
void Put(QByteArray& rec, int pos, const QByteArray& text) { rec.replace(pos - 1, text.size(), text); }

} // namespace

void DebugLog(const QString& aMsg)
{
    if (frmDebug()) frmDebug()->Log(aMsg);
}

QByteArray SampleFtrAckLine()
{
    // One clock reading serves both the date and the time fields, so they cannot fall on either
    // side of midnight.
    const TDateTime now = NowUtc8();
    const QByteArray date = FormatDateTime(QStringLiteral("yyyymmdd"), now).toLatin1();
    // The record keeps its 189 bytes because Put overwrites as many bytes as it writes. Fields
    // must therefore fit their places: the eight-digit date at 79 ends at 86, and the time at 87
    // ends at 92, just before the side at 93.
    QByteArray rec(189, ' ');
    Put(rec, 1, "F001000");   // branch
    Put(rec, 16, "9999999");  // account
    Put(rec, 39, "ZZ");       // another program's order
    Put(rec, 41, "99999999"); // request sequence number
    Put(rec, 59, "T9999");    // exchange order number
    Put(rec, 79, date);
    Put(rec, 87, FormatDateTime(QStringLiteral("hhnnss"), now).toLatin1());
    Put(rec, 93, "B");
    Put(rec, 94, "TXF");
    // The first six digits of the date are year and month, so the contract month is the current
    // one.
    Put(rec, 114, date.left(6));
    Put(rec, 120, "000000000000"); // strike
    Put(rec, 132, "F");
    Put(rec, 133, "0000");
    Put(rec, 137, "000200000000"); // 20000.0000
    Put(rec, 149, "0");            // limit
    Put(rec, 150, "R");            // ROD
    Put(rec, 151, "O");            // new order
    Put(rec, 152, "0001");
    Put(rec, 156, "0000");
    Put(rec, 172, "1");     // future
    Put(rec, 173, "00000"); // accepted
    Put(rec, 178, "2");
    Put(rec, 179, date); // settlement date
    Put(rec, 187, "O");  // open
    Put(rec, 188, "0");  // day session
    // The leading mark makes 190 bytes and shifts the record by one, so the field at 1-based
    // position 79 is at index 79 of the result.
    return "O" + rec;
}

TfrmDebug::TfrmDebug(QWidget* owner) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("frmDebug"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo2 = new QPlainTextEdit(this);
    // Each button is tied to its handler through a member pointer, so a new button needs a line
    // here and a place in the array below.
    auto button = [this](const QString& caption, void (TfrmDebug::*click)()) {
        auto* b = new QPushButton(caption, this);
        connect(b, &QPushButton::clicked, this, click);
        return b;
    };
    Button1 = button(QStringLiteral("手動回報"), &TfrmDebug::Button1Click);
    Button2 = button(QStringLiteral("reloadp08"), &TfrmDebug::Button2Click);
    Button3 = button(QStringLiteral("Button3"), &TfrmDebug::Button3Click);
    Button4 = button(QStringLiteral("閃電監測"), &TfrmDebug::Button4Click);
    Button5 = button(QStringLiteral("連線監測"), &TfrmDebug::Button5Click);
    Button6 = button(QStringLiteral("CLS"), &TfrmDebug::Button6Click);
    Button7 = button(QStringLiteral("帳號監測"), &TfrmDebug::Button7Click);
    Button8 = button(QStringLiteral("ProxyTest"), &TfrmDebug::Button8Click);
    Button9 = button(QStringLiteral("DemoServer"), &TfrmDebug::Button9Click);
    Button10 = button(QStringLiteral("Time"), &TfrmDebug::Button10Click);

    auto* buttons = new QGridLayout;
    QPushButton* const all[] = {Button1, Button2, Button3, Button4, Button5,
                                Button6, Button7, Button8, Button9, Button10};
    // Five to a row: Button7 has index 6 and lands in row 1, column 1, counted from 0.
    for (int i = 0; i < 10; ++i) buttons->addWidget(all[i], i / 5, i % 5);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 4);
    layout->addWidget(Memo2, 1);
    layout->addLayout(buttons);
    resize(640, 480);
    FormCreate();
}

// The slot is released before the child widgets go, so DebugLog no longer finds a window that is
// being torn down.
TfrmDebug::~TfrmDebug() { instanceSlot_.Reset(); }

void TfrmDebug::Log(const QString& aMsg)
{
    Memo1->appendPlainText(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), NowUtc8()) + u' ' + aMsg);
}

void TfrmDebug::Button1Click()
{
    if (IComuServices* comu = ShellServices().Comu.Get()) comu->ProcOdr9900Manual(SampleFtrAckLine());
}

void TfrmDebug::Button2Click()
{
    if (FrmMain()) FrmMain()->ReloadP08();
}

void TfrmDebug::Button3Click()
{
    // The main window is needed for its program folder, the list for the rows; without either, no
    // file is touched.
    if (!FrmMain() || !ExFtrList) return;
    QByteArray text;
    for (qsizetype i = 0; i < ExFtrList->Count(); ++i) {
        const TExFtr* f = ExFtrList->GetExFtr(i);
        if (!f) continue;
        const QStringList fields{f->Id,
                                 f->IdYYYYMM,
                                 f->Name() + f->YYYYMM,
                                 f->RefPrice().toString(),
                                 f->TKPNT.toString(),
                                 f->TKAMT.toString(),
                                 QString::number(f->PBase)};
        // Fields are joined by plain commas without quoting. The text is gathered as encoded
        // bytes, so the size compared after the write is a byte count.
        text += ToAnsi(fields.join(u',')) + "\r\n";
    }
    // The name is appended directly, so ExeDir has to end with a separator.
    const QString path = FrmMain()->State().ExeDir + QStringLiteral("123321.txt");
    QFile file(path);
    // A failed open skips the write; a short write is reported the same way. Truncate replaces the
    // file of an earlier click.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        Log(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
}

void TfrmDebug::Button4Click()
{
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    if (!qt) return;
    for (QWidget* form : qt->QuickTradeForms()) {
        // The timer state is logged before the timer step runs, so the line shows the state as it
        // was found. The step runs even for a form whose timer is off.
        DebugLog(form->windowTitle() + u' ' + qt->ProductId(form) + u' ' + TF(qt->SecTimerEnabled(form)));
        qt->RunSecTimer(form);
    }
}

void TfrmDebug::Button5Click()
{
    // Without the service all three streams are reported as not connected.
    const IComuServices* comu = ShellServices().Comu.Get();
    DebugLog(QStringLiteral("證券回報 ") + Connected(comu && comu->SktAckMatActive()));
    DebugLog(QStringLiteral("內期回報 ") + Connected(comu && comu->SktAckMatFtrActive()));
    DebugLog(QStringLiteral("外期回報 ") + Connected(comu && comu->SktAckMatExFtrActive()));
}

void TfrmDebug::Button6Click() { Memo1->clear(); }

void TfrmDebug::Button7Click()
{
    const TAccList* accs = AccList();
    if (!accs) return;
    for (qsizetype i = 0; i < accs->count(); ++i) {
        const TAcc* acc = accs->GetAcc(i);
        if (!acc || !acc->AccStks) continue;
        for (qsizetype j = 0; j < acc->AccStks->count(); ++j) {
            const TAccStk* hold = acc->AccStks->GetAccStk(j);
            if (!hold) continue;
            const QString head = acc->AccNoName() + u' ' + hold->StkId() + u' ';
            // Each holding gives three lines, one per holding type in this order, so two holdings
            // give six. The lines carry only the quantity, not the type, and must be told apart by
            // their order.
            for (THoldType t : {htC, htBC, htBS}) DebugLog(head + QString::number(hold->Holds[t].QryQty));
        }
    }
}

void TfrmDebug::Button8Click()
{
    const TXAccList* accs = XAccList();
    // Only the first derivatives account is used for the query.
    const TXAcc* acc = accs ? accs->GetXAcc(0) : nullptr;
    IComuServices* comu = ShellServices().Comu.Get();
    if (!acc) {
        DebugLog(QStringLiteral("ProxyTest: no derivatives account"));
        return;
    }
    const QString query = QStringLiteral("<hcmd cmdtype='cmd' cmdname='hacctinfo' seqno='00000001' fcm_no='") + fcm_no
                          + QStringLiteral("' branch_id='") + FtrBranchId + QStringLiteral("' acno='") + acc->AccNo
                          + QStringLiteral("'/>");
    // The query is framed by the bytes 0x02 and 0x03 with a newline after them. Without the
    // service nothing is sent and nothing is logged.
    if (comu) comu->AddProxyQ("\x02" + ToAnsi(query) + "\x03\n");
}

void TfrmDebug::Button9Click()
{
    // The flag is program-wide and is switched first, so the message shows the new value.
    IsDemoServer = !IsDemoServer;
    Prompts().ShowMessage(QStringLiteral("DemoServer = ")
                          + (IsDemoServer ? QStringLiteral("True") : QStringLiteral("False")));
}

void TfrmDebug::Button10Click()
{
    // The time is added to the present title, so repeated clicks line up one reading after
    // another. It comes from NowLocal, while the trace lines use NowUtc8, which lets the two
    // clocks be compared.
    setWindowTitle(windowTitle() + QStringLiteral(" ; NT = ")
                   + FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), NowLocal()));
}
