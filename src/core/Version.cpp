/*
 * Returns the version text the build defines as QUORL_VERSION.
 */
#include "core/Version.h"

namespace quorl {

const char* Version() { return QUORL_VERSION; }

}  // namespace quorl
