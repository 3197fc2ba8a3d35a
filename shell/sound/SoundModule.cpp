/*
 * Hands the program a new, parentless wave player from the library.
 */
#include "shell/sound/SoundModule.h"

#include "shell/sound/WavePlayerQt.h"

extern "C" Q_DECL_EXPORT IWavePlayer* QelNewWavePlayer()
{
    return new TQtWavePlayer;
}
