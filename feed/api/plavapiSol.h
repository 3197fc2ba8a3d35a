#pragma once
// The exported interface of the feed library PLAVAPISol: the feed object
// PLAVOBJ_Sol over the bus library vynapiSol, and nothing else. It differs
// from PLAVOBJ in three points: plav_getLastError is always 0, status value
// 1 is the size of the last successful plav_initialize, and a part of the
// local time that cannot be read counts as 0 in the start date and -1 in the
// start time. Result codes are in feed/api/PlavCodes.h.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "bus/vynapiSol.h"
#include "feed/api/PlavCodes.h"

class CRecvQueue;
class CVynRecvQueue;
class CPlavDecoder;
class CWakeEvent;

#define PLAV_CLASS PLAVOBJ_Sol
#define PLAV_BUS VYNSolaceApi::SVYNSolObjAPI
#include "feed/api/PlavObjClass.inc"
#undef PLAV_CLASS
#undef PLAV_BUS
