/*
 * Tests whether a homography and a sector turn agree with the colours seen in the image. Each bed
 * is projected into the image and averaged over nine points; doubles and trebles are judged by red
 * against green, singles by brightness against their two neighbours. Beds that leave the image are
 * skipped and not counted as misses, so the verdict needs both a minimum number of checks and a
 * share of matches.
 */
#include "calibration/board_pattern.h"

#include <array>
#include <cmath>
#include <optional>

namespace arwk {

namespace {

constexpr int kSectors = 20;
constexpr std::array<double, 3> kDoubleRadiiMm{162.5, 165.0, 167.5};
constexpr std::array<double, 3> kTrebleRadiiMm{99.5, 102.0, 104.5};
constexpr std::array<double, 3> kSingleRadiiMm{120.0, 132.5, 145.0};
constexpr std::array<double, 3> kSampleOffsetsDeg{-4.5, 0.0, 4.5};
constexpr double kMinColourMargin = 4.0;      // red minus green, 8-bit levels
constexpr double kMinBrightnessMargin = 4.0;  // single against its neighbours, 8-bit levels
constexpr double kMinMatchedShare = 0.8;
constexpr int kMinChecked = 30;

// Mean BGR of a bed's nine sample points, or none when one lies outside the image.
std::optional<cv::Vec3d> bed_colour(const cv::Mat& bgr, const Matrix3& h, int sector, const std::array<double, 3>& radii) {
  cv::Vec3d sum(0.0, 0.0, 0.0);
  // Sector 0 is centred straight up; offsets of ±4.5° stay well within its ±9°.
  const double centre_deg = -90.0 + 18.0 * sector;
  for (const double r : radii)
    for (const double off : kSampleOffsetsDeg) {
      const double a = (centre_deg + off) * CV_PI / 180.0;
      const Point2d p = project_point(h, r * std::cos(a), r * std::sin(a));
      const int x = static_cast<int>(std::lround(p.first)), y = static_cast<int>(std::lround(p.second));
      if (x < 0 || y < 0 || x >= bgr.cols || y >= bgr.rows) return std::nullopt;
      const cv::Vec3b& v = bgr.at<cv::Vec3b>(y, x);
      sum += cv::Vec3d(v[0], v[1], v[2]);
    }
  return sum / 9.0;
}

double brightness(const cv::Vec3d& c) { return 0.114 * c[0] + 0.587 * c[1] + 0.299 * c[2]; }

}  // namespace

// At most 60 checks are possible, three per sector. With 30 checked, 24 must match; with 29 the
// test fails whatever matched.
bool BoardPatternCheck::passes() const {
  return checked >= kMinChecked && matched >= kMinMatchedShare * checked;
}

BoardPatternCheck check_board_pattern(const cv::Mat& bgr, const Matrix3& h, int turn) {
  BoardPatternCheck out;
  std::array<std::optional<cv::Vec3d>, kSectors> singles;
  // All singles come first, because each sector also needs the one after it.
  for (int k = 0; k < kSectors; ++k) singles[static_cast<size_t>(k)] = bed_colour(bgr, h, k, kSingleRadiiMm);
  for (int k = 0; k < kSectors; ++k) {
    // Sector 20 and every second one from it: red doubles and trebles, a black single.
    const bool dark = (k + turn) % 2 == 0;
    for (const auto* radii : {&kDoubleRadiiMm, &kTrebleRadiiMm}) {
      const std::optional<cv::Vec3d> c = bed_colour(bgr, h, k, *radii);
      if (!c) continue;
      const double red_minus_green = (*c)[2] - (*c)[1];
      ++out.checked;
      // A difference within the margin counts as checked but not matched, for either colour.
      out.matched += dark ? red_minus_green > kMinColourMargin : -red_minus_green > kMinColourMargin;
    }
    const auto& self = singles[static_cast<size_t>(k)];
    // Adding kSectors keeps the index from going negative: k = 0 gives 19.
    const auto& prev = singles[static_cast<size_t>((k + kSectors - 1) % kSectors)];
    const auto& next = singles[static_cast<size_t>((k + 1) % kSectors)];
    if (!self || !prev || !next) continue;
    // The mean of both neighbours cancels an even brightness slope across the board. A single of
    // 30 between 120 and 140 gives -100, a match for a dark one.
    const double d = brightness(*self) - 0.5 * (brightness(*prev) + brightness(*next));
    ++out.checked;
    out.matched += dark ? -d > kMinBrightnessMargin : d > kMinBrightnessMargin;
  }
  return out;
}

}  // namespace arwk
