#pragma once

// Everything a caller or a bundle of the service framework needs.
#include "servicefw/Bundle.h"
#include "servicefw/BundleActivator.h"
#include "servicefw/BundleContext.h"
#include "servicefw/Constants.h"
#include "servicefw/Framework.h"
#include "servicefw/FrameworkException.h"
#include "servicefw/FrameworkFactory.h"
#include "servicefw/ServiceReference.h"
