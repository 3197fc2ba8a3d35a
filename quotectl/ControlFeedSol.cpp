/*
 * Builds the Sol feed: the same wrapper over PLAVOBJ_Sol, owned by the caller.
 */
#include "feed/api/plavapiSol.h"
#include "quotectl/ControlFeedOf.h"

std::unique_ptr<ControlFeed> MakeSolFeed() { return std::make_unique<ControlFeedOf<PLAVOBJ_Sol>>(); }
