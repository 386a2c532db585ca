#include "TestServers.h"

// The client reads the system's root store (CertOpenSystemStoreW "ROOT"); adding
// to the user's store asks the user, and Wine's is built from the host's files.
bool trustedRootsFollowTheEnvironment() { return false; }
