#pragma once
// The sound module's entry: a shared library of its own beside the program,
// so Qt Multimedia and the audio stack under it load only with the first
// sound. The caller owns the player and deletes it before the program ends.
#include "shell/mainwindow/FormWave.h"

// The module's file name in the program folder, and its one entry.
#define QEL_SOUND_MODULE_FILE "libqelsound.so"
#define QEL_SOUND_MODULE_ENTRY "QelNewWavePlayer"

extern "C" {
using TQelNewWavePlayer = IWavePlayer* (*)();
}
