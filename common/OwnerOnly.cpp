/*
 * Applies the owner-only permission sets through Qt; a folder is created before it is narrowed.
 */
#include "common/OwnerOnly.h"

#include <QDir>
#include <QFile>

bool MakeOwnerOnlyDir(const QString& path) { return QDir().mkpath(path) && QFile::setPermissions(path, kOwnerOnlyDir); }

bool SetOwnerOnly(const QString& path) { return QFile::setPermissions(path, kOwnerOnlyFile); }
