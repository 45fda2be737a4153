#pragma once

namespace quorl {

/// The program's version ("2.0"): the project version of the build.
const char* Version();

}  // namespace quorl
