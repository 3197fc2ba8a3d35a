// PLAVOBJ_Sol: the feed object over vynapiSol.
#include "feed/api/plavapiSol.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "feed/PlavDecoder.h"
#include "feed/RecvQueue.h"
#include "feed/VynRecvQueue.h"
#include "feed/WakeEvent.h"

// Here VYNINFO needs its VYNSolaceApi qualifier, and PLAV_SOL is 1 where the PLAVOBJ build sets 0.
#define PLAV_CLASS PLAVOBJ_Sol
#define PLAV_VYNINFO VYNSolaceApi::VYNINFO
#define PLAV_SOL 1
#include "feed/api/PlavObjImpl.inc"
