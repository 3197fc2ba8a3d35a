#pragma once
// Downloads and the purge of old files.
#include <QString>

// Fetches baseUrl + path into fileName. True only for a 2xx final answer whose
// body arrived whole; the file is replaced through a temporary file, so on
// failure it stays as it was. Throws EFileError (WenloIni.h) when the file
// cannot be written.
bool DownloadUrlToFile(const QString& baseUrl, const QString& path, const QString& fileName);

// Deletes plain files of the folder older than `days` (machine local time),
// except those named in the comma-separated keep list (any case). A missing
// folder is created.
void PurgeOldFiles(const QString& folder, int days, const QString& keepList);
