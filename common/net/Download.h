#pragma once
// Downloads and the purge of old files.
#include <QString>

#include "common/PeerLimits.h"

// Fetches baseUrl + path into fileName through THTTP (WinHttp.h), so its
// rules hold: http and https only, https verified, redirects within its
// budget, the bound on a body. The program's name is the user agent. True
// only for a 2xx final answer whose body arrived whole; the file is replaced
// through a temporary file, so on failure it stays as it was. Throws
// EFileError (Errors.h) when the file cannot be created or written. A body
// past maxBytes is refused (logged and listed as an error), the file kept.
// deadlineMs above 0 bounds the whole request, so a peer that trickles ends
// it too.
bool DownloadUrlToFile(const QString& baseUrl, const QString& path, const QString& fileName,
                       qint64 maxBytes = peerlimits::kMaxDownloadBytes, int deadlineMs = 0);

// Deletes plain files of the folder older than `days` (machine local time),
// except those named in the comma-separated keep list (any case). A missing
// folder is created.
void PurgeOldFiles(const QString& folder, int days, const QString& keepList);
