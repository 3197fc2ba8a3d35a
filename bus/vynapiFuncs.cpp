// The plain functions of vynapips over the library's own client object:
// the shared ones (vynapiPlain.inc) and vyn_GetLastError.
#include "bus/VYNInternal.h"
#include "bus/vynapi.h"

namespace {

// The log is made first so it outlives the object, whose end still writes.
struct LogFirst {
    LogFirst() { VYNDebug::Library(); }
};
struct LibraryObject : LogFirst {
    SVYNObjAPI client;
};
LibraryObject g_library;

SVYNObjAPI& Obj() { return g_library.client; }

using LibraryInfo = VYNINFO;

} // namespace

#include "bus/vynapiPlain.inc"

extern "C" {

int vyn_GetLastError() { return Obj().vyn_GetLastError(); }

} // extern "C"
