#pragma once
// The sounds of order events: eleven slots, each an event code, a wave file
// and an on/off switch, kept in [frmWave] of "Wave.ini" in the program
// folder. Only events of the last or next five minutes play, so a replayed
// journal stays silent. Its panel lives on the settings dialog's page.
#include "common/InstanceSlot.h"
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TWenloIni;

// Plays a wave file without waiting for it. The program registers the
// sound device's player in ShellServices().WavePlayer; without one nothing
// is heard.
class IWavePlayer {
public:
    virtual ~IWavePlayer() = default;
    virtual void PlayAsync(const QString& file) = 0;
};
IWavePlayer* WavePlayer();

// Whether an event's time of day lies within five minutes of now, either
// way, around midnight too; hours and minutes count.
bool IsRecentWaveEvent(TDateTime event, TDateTime now);

struct TWaveSlotDef {
    const char* Code;
    const char* CheckBox;
    const char16_t* Caption;
    const char* Panel;
    const char* Browse;
    const char* Test;
    const char* Wave;
    bool Stocks; // the hidden securities group
};
extern const TWaveSlotDef kWaveSlots[11];

class TfrmWave;

QEL_INSTANCE_SLOT("shell", TfrmWave, frmWave)

class TfrmWave : public T_FrmBase {
    Q_OBJECT
public:
    TfrmWave(QWidget* owner, const QString& exeDir);
    ~TfrmWave() override;

    // The sounds of the code, when the event is recent.
    void Play(const QString& code, TDateTime eventTime);

    struct TSlot {
        QCheckBox* cb = nullptr;
        QLabel* p = nullptr;      // the file's path
        QPushButton* b = nullptr; // browse
        QPushButton* test = nullptr;
        QString path; // as stored
        QString wave; // the file loaded; empty when none
    };
    QList<TSlot> Slots;
    QWidget* plWave = nullptr;

    // Browse and test of slot i (0-based, in table order).
    void BrowseClick(int i);
    void TestClick(int i);
    // The file chooser of browse, starting at the slot's file; empty: none chosen.
    std::function<QString(const QString& start)> ChooseWaveFile;

signals:
    void Changed();

private:
    void LoadSlot(int i, const QString& path);
    void CheckChange(int i);

    std::unique_ptr<TWenloIni> ini_;

private:
    // Holds frmWave() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmWaveSlot(), this)};
};
