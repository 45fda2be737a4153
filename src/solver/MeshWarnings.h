#pragma once

#include <string>
#include <vector>

#include "bem/DielectricInterfaces.h"
#include "model/BoundaryElement.h"
#include "model/Problem.h"
#include "solver/SolveResult.h"

// The warnings of a file's own mesh: elements whose node spacing is too coarse for their
// conductor's lambda to trust the result, interval counts the mesher capped, conductors
// that come closer to each other than their intervals, and elements that a dielectric
// interface passes closer than their intervals.

namespace quorl {

/// An element whose h_max/lmbd is above this gets a warning. On the shipped microstrip
/// meshed by `ah` alone the error against the converged value grows steadily from 0.2 %
/// at h_max/lmbd = 1 to 1.4 % at 10 and 1.6 % at 20, and turns erratic beyond (12 % at 30,
/// -14 % at 100); the shipped examples stay at 2.2 or below.
inline constexpr double kCoarseMeshRatio = 10.0;

/// A film (a conductor whose lambda is above its thickness, twice its area over its
/// perimeter) with fewer intervals than this across its width gets a warning. The error
/// left on the file's mesh is the discretisation's at the film's edges, first order in
/// the intervals across: 1.1 to 1.9 % with 3, 0.46 to 0.95 % with 10, 0.04 to 0.22 % with
/// 50, whatever the thickness (5 to 50 nm) and lambda (0.3 to 2 um).
inline constexpr double kFilmIntervalsAcross = 10.0;

/// The warnings of the mesh in `meshed` (its element listing) of `problem`'s elements,
/// one line each, "Warning: boundary element  E  (conductor  C): ...", then those of
/// the films, "Warning: conductor  C  is a film ...".
std::vector<std::string> MeshWarnings(const Problem& problem, const SolveResult& meshed);

/// The warnings of the meshed conductor elements (`meshed`, in the problem's order) that an
/// interface of `layout` passes at less than a third of their longest interval without
/// touching them, one line each in the form above. The interfaces' intervals follow the
/// conductors' mean node spacing, not their distance: the polarisation charge under a
/// strip close above a substrate is then resolved poorly. A coplanar waveguide so lifted
/// (intervals 0.2 um on the strip, 0.4 on the grounds) has its capacitance 5 % low at
/// 0.05 um, 2 % at 0.1 and 4e-5 at 0.2.
/// An interface that meets a conductor (a strip on a substrate) is not such a case, nor
/// one whose nearest point is where it meets one.
std::vector<std::string> InterfaceWarnings(const std::vector<BoundaryElement>& meshed,
                                           const DielectricLayout& layout);

/// The warnings of two conductors of the meshed elements (`meshed`, in the problem's
/// order) that come closer than their intervals there: the gap between them is not
/// resolved, and the current that crowds into it is not represented (a round wire of
/// radius 1 um 1 nm above a ground box, on 100 intervals each: the capacitance 46 % low).
/// One line per pair of conductors, where the gap is smallest against the longer of the
/// two facing intervals: "Warning: conductors  A  and  B  (boundary elements  E  and  F)
/// come G um close, ...". In mirror mode (`mirror`) a conductor that comes closer to the
/// mirror plane (the ground, conductor 0) than its intervals there warns the same way. A gap
/// as long as the intervals (the shipped microstrips: 0.2 um under the strip, 0.2 um
/// intervals on the ground) does not warn. Lengths are printed divided by `lengthScale`
/// (the elements' lengths over the file's).
std::vector<std::string> GapWarnings(const std::vector<BoundaryElement>& meshed, bool mirror,
                                     double lengthScale = 1.0);

/// The warning of a file's mesh where a dielectric interface meets a conductor (a strip on
/// a substrate): the charge at a corner on the interface is resolved poorly by the
/// ungraded intervals there (a coplanar waveguide on silicon 1.6 % low, a microstrip on a
/// 0.2 um layer 0.4 %); tolerance runs grade a mesh of their own toward those corners.
inline constexpr const char* kMeetingWarning =
    "Warning: a dielectric interface meets a conductor: the capacitance of the file's mesh "
    "may be off by a percent or more there (a coplanar waveguide on silicon: 1.6 % low); "
    "use tol;";

}  // namespace quorl
