/*
 * Says that environment variables decide the trusted roots here, so tests needing that run.
 */
#include "TestServers.h"

bool trustedRootsFollowTheEnvironment() { return true; }
