#pragma once
// The sound device's wave player: one sound effect per file, kept for reuse
// so a repeated event does not load its file again. Main thread. It lives in
// the sound module (SoundModule.h), which the program loads when the first
// sound plays.
#include <QHash>
#include <QObject>
#include "shell/mainwindow/FormWave.h"

class QSoundEffect;

class TQtWavePlayer : public QObject, public IWavePlayer {
public:
    explicit TQtWavePlayer(QObject* parent = nullptr) : QObject(parent) {}
    void PlayAsync(const QString& file) override;

private:
    QHash<QString, QSoundEffect*> effects_;
};
