/*
 * Opens the first library name that loads, then looks up calls in it; with none open, every lookup
 * gives null.
 */
#include "common/LateLib.h"

#include <dlfcn.h>
#include "common/Sinks.h"

TLateLib::TLateLib(std::initializer_list<const char*> sonames)
{
    QString why;
    for (const char* name : sonames) {
        name_ = QString::fromLatin1(name);
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_) return;
        // Overwritten on each failure, so the log shows only the last name tried and its error.
        why = QString::fromLocal8Bit(dlerror());
    }
    told_ = true;
    QelLog(name_ + QStringLiteral(" cannot be opened: ") + why);
}

void* TLateLib::Symbol(const char* name)
{
    void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
    if (!symbol && handle_ && !told_) {
        // Further missing names return null unlogged.
        told_ = true;
        QelLog(name_ + QStringLiteral(" lacks ") + QString::fromLatin1(name));
    }
    return symbol;
}
