#pragma once

// Every kind of shared name, one header each; code may include the one it needs.

#include "vci/constants/DeltaLimits.h"
#include "vci/constants/DeltaManifestKeys.h"
#include "vci/constants/EnvironmentVariables.h"
#include "vci/constants/ExitCodes.h"
#include "vci/constants/InstallationNames.h"
#include "vci/constants/LogTexts.h"
#include "vci/constants/PropertyKeys.h"
