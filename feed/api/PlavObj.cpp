// PLAVOBJ: the feed object over vynapips.
#include "feed/api/plavapi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "feed/PlavDecoder.h"
#include "feed/RecvQueue.h"
#include "feed/VynRecvQueue.h"
#include "feed/WakeEvent.h"

// The shared implementation below is compiled under these names, so they must be defined before it
// is included.
#define PLAV_CLASS PLAVOBJ
#define PLAV_VYNINFO VYNINFO
#define PLAV_SOL 0
#include "feed/api/PlavObjImpl.inc"
