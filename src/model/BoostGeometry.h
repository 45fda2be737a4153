#pragma once

// Boost.Geometry for the polygon work of the model (contour checks, dielectric regions)
// and of the discretisation (dielectric interfaces), with the types they share.
// Its rescaling policy trips GCC's maybe-uninitialized analysis once inlined.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

namespace quorl::geometry {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
/// Anticlockwise outer rings (the `false` of clockwise).
using BgPolygon = bg::model::polygon<BgPoint, false>;
using BgMulti = bg::model::multi_polygon<BgPolygon>;
using BgLine = bg::model::linestring<BgPoint>;
using BgLines = bg::model::multi_linestring<BgLine>;

}  // namespace quorl::geometry
