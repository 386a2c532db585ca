#include "vci/VciException.h"

namespace vci {

VciException::~VciException() = default;

}  // namespace vci
