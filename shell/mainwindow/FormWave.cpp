/*
 * Plays a wave file when a recent order event arrives, and lets the user choose, test and switch
 * off each sound. The constructor builds one row of widgets per entry of kWaveSlots, then fills it
 * from Wave.ini; the same index i ties the table, Slots and the click handlers together. Play
 * looks events up by code, while changes made by the user are written back to the ini file at
 * once.
 */
#include "shell/mainwindow/FormWave.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include "common/Clock.h"
#include "shell/settings/ConfigArchive.h"
#include "common/Sinks.h"
#include "shell/ShellServices.h"
#include "common/WenloIni.h"

namespace {

const QString kSection = QStringLiteral("frmWave");
// Both ways, minutes inclusive.
constexpr int kRecentMinutes = 5;
constexpr int kDayMinutes = 24 * 60;

// Seconds are dropped: 13:05:59 gives 785.
int MinuteOfDay(TDateTime t)
{
    const TimeParts p = DecodeTime(t);
    return p.hour * 60 + p.minute;
}

} // namespace

// The Panel and CheckBox names are also the keys in Wave.ini, so renaming one loses the user's
// stored choice. The order of the rows is the slot index.
const TWaveSlotDef kWaveSlots[11] = {
    {"ACKS", "cb001", u"委賣成功", "p001", "b001", "b101", "w001", false},
    {"ACKB", "cb002", u"委買成功", "p002", "b002", "b102", "w002", false},
    {"minus", "cb003", u"減量", "p003", "b003", "b103", "w003", false},
    {"cheng", "cb004", u"改價", "p004", "b004", "b104", "w004", false},
    {"Cancel", "cb005", u"刪單", "p005", "b005", "b105", "w005", false},
    {"MATS", "cb006", u"賣出成交", "p006", "b006", "b106", "w006", false},
    {"MATB", "cb007", u"買進成交", "p007", "b007", "b107", "w007", false},
    {"OCCS", "cb008", u"平倉買進", "p008", "b008", "b108", "w008", false},
    {"OCCB", "cb009", u"平倉賣出", "p009", "b009", "b109", "w009", false},
    {"STKS", "cb101", u"賣出成交", "p101", "b201", "b301", "w101", true},
    {"STKB", "cb102", u"買進成交", "p102", "b202", "b302", "w102", true},
};

IWavePlayer* WavePlayer() { return ShellServices().WavePlayer.Get(); }

bool IsRecentWaveEvent(TDateTime event, TDateTime now)
{
    const int d = std::abs(MinuteOfDay(event) - MinuteOfDay(now));
    // The shorter way round the clock counts. For 23:58 and 00:02 the minutes are 1438 and 2, so d
    // is 1436 and the other way is 4, which is recent.
    return std::min(d, kDayMinutes - d) <= kRecentMinutes;
}

TfrmWave::TfrmWave(QWidget* owner, const QString& exeDir) : T_FrmBase(owner)
{
    setWindowTitle(QStringLiteral("音效"));
    auto* root = new QVBoxLayout(this);
    plWave = new QWidget(this);
    plWave->setObjectName(QStringLiteral("plWave"));
    root->addWidget(plWave);
    auto* l = new QVBoxLayout(plWave);
    auto* derivatives = new QGroupBox(QStringLiteral("期權音效"), plWave);
    auto* stocks = new QGroupBox(QStringLiteral("證券音效"), plWave);
    auto* dGrid = new QGridLayout(derivatives);
    auto* sGrid = new QGridLayout(stocks);
    l->addWidget(derivatives);
    l->addWidget(stocks);
    // Only the group is hidden; its two slots are still built, loaded and able to play.
    stocks->hide();

    ChooseWaveFile = [this](const QString& start) {
        return QFileDialog::getOpenFileName(this, QString(), start, QStringLiteral("Wave File (*.wav)"));
    };

    for (int i = 0; i < 11; ++i) {
        const TWaveSlotDef& def = kWaveSlots[i];
        QGroupBox* group = def.Stocks ? stocks : derivatives;
        QGridLayout* grid = def.Stocks ? sGrid : dGrid;
        TSlot s;
        s.cb = new QCheckBox(QString::fromUtf16(def.Caption), group);
        s.cb->setObjectName(QString::fromLatin1(def.CheckBox));
        s.p = new QLabel(group);
        s.p->setObjectName(QString::fromLatin1(def.Panel));
        s.p->setFrameShape(QFrame::StyledPanel);
        s.p->setMinimumWidth(240);
        s.b = new QPushButton(QStringLiteral(".."), group);
        s.b->setObjectName(QString::fromLatin1(def.Browse));
        s.b->setAutoDefault(false);
        s.test = new QPushButton(QStringLiteral("警示測試"), group);
        s.test->setObjectName(QString::fromLatin1(def.Test));
        s.test->setAutoDefault(false);
        const int row = grid->rowCount();
        grid->addWidget(s.cb, row, 0);
        grid->addWidget(s.p, row, 1);
        grid->addWidget(s.b, row, 2);
        grid->addWidget(s.test, row, 3);
        // The index is captured by value, so each button keeps its own slot after the loop has
        // moved on.
        connect(s.b, &QPushButton::clicked, this, [this, i] { BrowseClick(i); });
        connect(s.test, &QPushButton::clicked, this, [this, i] { TestClick(i); });
        Slots.append(s);
    }

    // A broken settings file leaves the slots empty rather than stopping the login.
    try {
        ini_ = std::make_unique<TWenloIni>(ProgramFilePath(exeDir, QStringLiteral("Wave.ini")), false, false, true);
        for (int i = 0; i < Slots.size(); ++i) {
            const TWaveSlotDef& def = kWaveSlots[i];
            // The default file is named after the caption, so slots with the same caption, such as
            // MATS and STKS, share it. exeDir must end with a slash, since the name is simply
            // appended.
            const QString own = exeDir + QString::fromUtf16(def.Caption) + QStringLiteral(".wav");
            const QString fallback = QFileInfo(own).isFile() ? own : QString();
            LoadSlot(i, ini_->ReadString(kSection, QString::fromLatin1(def.Panel), fallback).trimmed());
            Slots[i].cb->setChecked(ini_->ReadBool(kSection, QString::fromLatin1(def.CheckBox), true));
        }
    } catch (const std::exception& e) {
        // If opening fails, ini_ stays null, which is why the later writes test it. If a read
        // fails, the slots not yet reached keep an empty path and an unchecked box.
        QelLog(QStringLiteral("frmWave ") + QString::fromUtf8(e.what()));
    }
    // Connected only after loading; otherwise setChecked above would write the values straight
    // back and emit Changed.
    for (int i = 0; i < Slots.size(); ++i)
        connect(Slots[i].cb, &QCheckBox::toggled, this, [this, i] { CheckChange(i); });
    FormCreate();
}

TfrmWave::~TfrmWave() { instanceSlot_.Reset(); }

void TfrmWave::LoadSlot(int i, const QString& path)
{
    TSlot& s = Slots[i];
    s.path = path;
    s.p->setText(path);
    // The path is kept and shown even when the file is missing, but only an existing file gets
    // into wave, which is what the players read. Existence is tested here, not at each play.
    s.wave = !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void TfrmWave::Play(const QString& code, TDateTime eventTime)
{
    // Tested before logging, so a replayed old event leaves no log line either.
    if (!IsRecentWaveEvent(eventTime, NowUtc8())) return;
    QelLog(QStringLiteral("frmWave.") + code + QStringLiteral(" = ")
           + FormatDateTime(QStringLiteral("hhnn"), eventTime));
    IWavePlayer* player = WavePlayer();
    for (int i = 0; i < Slots.size(); ++i) {
        const TSlot& s = Slots[i];
        // The code must match exactly, case included, and the slot must be switched on and have a
        // file. The log line above is written even if nothing plays.
        if (code != QLatin1String(kWaveSlots[i].Code) || !s.cb->isChecked() || s.wave.isEmpty()) continue;
        if (player) player->PlayAsync(s.wave);
    }
}

void TfrmWave::CheckChange(int i)
{
    if (ini_) {
        try {
            ini_->WriteBool(kSection, QString::fromLatin1(kWaveSlots[i].CheckBox), Slots[i].cb->isChecked());
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("frmWave ") + QString::fromUtf8(e.what()));
        }
    }
    // Emitted even when the write failed, because the box itself has changed.
    emit Changed();
}

void TfrmWave::BrowseClick(int i)
{
    const QString chosen = ChooseWaveFile(Slots[i].path);
    // A cancelled chooser leaves both the slot and the stored path as they were.
    if (chosen.isEmpty()) return;
    if (ini_) {
        try {
            ini_->WriteString(kSection, QString::fromLatin1(kWaveSlots[i].Panel), chosen);
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("frmWave ") + QString::fromUtf8(e.what()));
        }
    }
    // Reached after a failed write too, so the chosen file then still serves for this run.
    LoadSlot(i, chosen);
}

void TfrmWave::TestClick(int i)
{
    // The test ignores the on/off switch and the time; it needs only a player and a loaded file.
    if (IWavePlayer* player = WavePlayer(); player && !Slots[i].wave.isEmpty()) player->PlayAsync(Slots[i].wave);
}
