#pragma once

namespace quorl {

/// The value of a named point ("pt" command), in micrometres.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

}  // namespace quorl
