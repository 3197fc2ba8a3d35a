/*
 * Plays wave files through a player made by a separately loaded library: the first PlayAsync loads
 * it, and later calls reuse that player or, after a failed load, do nothing.
 */
#include "shell/mainwindow/WavePlayerModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include "common/Sinks.h"
#include "shell/sound/SoundModule.h"

TWavePlayerModule::TWavePlayerModule(QString path) : path_(std::move(path)) {}

// The module stays loaded: its player's code runs to the end of the program.
TWavePlayerModule::~TWavePlayerModule() = default;

QString TWavePlayerModule::BesideProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" QEL_SOUND_MODULE_FILE);
}

void TWavePlayerModule::PlayAsync(const QString& file)
{
    // tried_ is set before the load, so a failure is neither retried nor logged again on later
    // sounds.
    if (!tried_) {
        tried_ = true;
        // QLibrary's destructor does not unload the library, so this local object may go while the
        // player's code stays in memory.
        QLibrary module(path_);
        auto make = reinterpret_cast<TQelNewWavePlayer>(module.resolve(QEL_SOUND_MODULE_ENTRY));
        if (make) player_.reset(make());
        if (!player_) QelLog(QStringLiteral("Sound module ") + path_ + QStringLiteral(" not loaded: ") + module.errorString());
    }
    if (player_) player_->PlayAsync(file);
}
