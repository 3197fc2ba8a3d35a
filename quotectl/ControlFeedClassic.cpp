/*
 * Builds the classic feed: the shared wrapper over PLAVOBJ, owned by the caller.
 */
#include "feed/api/plavapi.h"
#include "quotectl/ControlFeedOf.h"

std::unique_ptr<ControlFeed> MakeClassicFeed() { return std::make_unique<ControlFeedOf<PLAVOBJ>>(); }
