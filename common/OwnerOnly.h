#pragma once
// Files that hold account numbers, ID numbers or orders (logs, journals,
// Tmp/, User/) belong to the user alone, whatever the umask: files 0600,
// folders 0700.
#include <QFileDevice>
#include <QString>
#include <sys/types.h>

inline constexpr mode_t kOwnerOnlyFileMode = 0600;
inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyDir = kOwnerOnlyFile | QFileDevice::ExeOwner;

// Makes the folder (with the folders above it that are missing) and makes
// it owner-only; false when either fails.
bool MakeOwnerOnlyDir(const QString& path);
// Makes an existing file owner-only; false when that fails.
bool SetOwnerOnly(const QString& path);
