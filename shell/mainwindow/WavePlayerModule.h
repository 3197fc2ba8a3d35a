#pragma once
// The program's wave player: the one of the sound module beside the program
// (shell/sound/SoundModule.h), loaded when the first sound plays. A module
// that cannot be loaded is told once in the program log and the sounds stay
// silent. Main thread.
#include <QString>
#include <memory>
#include "shell/mainwindow/FormWave.h"

class TWavePlayerModule : public IWavePlayer {
public:
    // path: the module's file.
    explicit TWavePlayerModule(QString path);
    ~TWavePlayerModule() override;
    TWavePlayerModule(const TWavePlayerModule&) = delete;
    TWavePlayerModule& operator=(const TWavePlayerModule&) = delete;

    // The module's file beside the running program.
    static QString BesideProgram();

    void PlayAsync(const QString& file) override;
    // Whether the module's player was made (the first sound loads it).
    bool Loaded() const { return player_ != nullptr; }

private:
    QString path_;
    bool tried_ = false;
    std::unique_ptr<IWavePlayer> player_;
};
