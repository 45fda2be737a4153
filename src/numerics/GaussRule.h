#pragma once

namespace quorl {

/// The 8-point Gauss-Legendre rule on [-1, 1], abscissae in ascending order, stored to
/// 15 significant digits.
inline constexpr int kGaussPoints = 8;
inline constexpr double kGaussAbscissae[kGaussPoints] = {
    -0.960289856497536, -0.796666477413627, -0.525532409916329, -0.183434642495650,
    0.183434642495650,  0.525532409916329,  0.796666477413627,  0.960289856497536};
inline constexpr double kGaussWeights[kGaussPoints] = {
    0.101228536290376, 0.222381034453374, 0.313706645877887, 0.362683783378362,
    0.362683783378362, 0.313706645877887, 0.222381034453374, 0.101228536290376};

}  // namespace quorl
