#include "shell/sound/WavePlayerQt.h"

#include <QSoundEffect>
#include <QUrl>

void TQtWavePlayer::PlayAsync(const QString& file)
{
    QSoundEffect*& effect = effects_[file];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(file));
    }
    // Not yet loaded: it starts as soon as it is.
    effect->play();
}
