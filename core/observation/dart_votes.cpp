/*
 * Turns a change mask into votes on where darts touch the board. The mask is cropped, cleared of
 * specks and split into components; each one of fitting size gets an axis from the section fit, or
 * from a Hough line when that fit refuses. The axis is turned toward the tip, the end pixels give
 * a start point, the gray frames may refine it, and the result is mapped to the board and checked
 * against its own axis. A tip that fails a check is still reported, marked as an abstention. Votes
 * and axis observations are added in pairs, linked by index.
 */
#include "observation/dart_votes.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engine/geometry.h"
#include "engine/globals.h"
#include "engines/path_switches.h"
#include "observation/axis_fit.h"
#include "observation/axis_lines.h"
#include "observation/axis_profile.h"
#include "observation/masks.h"
#include "observation/skeleton.h"
#include "observation/tip_mode.h"
#include "observation/tip_orientation.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

// The dilation reaches 3 pixels with a kernel of 7, so this margin keeps it from being cut at the
// crop's edge, except where the frame ends.
constexpr int kRoiMarginPx = 8;
// Names ending in For400Px give the value at a board height of 400 image pixels and scale with it:
// 32 becomes 80 at a height of 1000.
constexpr double kSpeckAreaFor400Px = 32.0;
constexpr int kJoinKernelPx = 7;  // joins shaft fragments up to 6 px apart
constexpr size_t kMinComponentPixels = 80;
constexpr double kMaxComponentFrameFraction = 0.08;
constexpr double kHoughThresholdFor400Px = 16.0;
constexpr double kTipBandFor400Px = 3.0;
constexpr double kTipRowBandPx = 0.75;
constexpr double kRefineMaxShiftPx = 3.0;
constexpr double kSupportDistancePx = 3.0;
constexpr double kMinSupportFor400Px = 16.0;
constexpr double kMaxBoardLineErrorMm = 3.0;
constexpr double kMaxImageLineErrorPx = 4.0;
constexpr double kMinTipRadiusLimitMm = 300.0;
constexpr double kFieldRadiusMm = 2.0;
// A line whose support reaches this many times its fitted run lets its tip lie farther off the
// run's axis, in step with the tip's distance from the run over this many run lengths, up to
// this many times the limit.
constexpr double kLongSupportShare = 3.0;
constexpr double kRunLeverShare = 2.0;
constexpr double kMaxLimitGrowth = 2.0;
constexpr const char* kOwnSupportPath = "MONO_VOTE_LINE_ERROR_BY_TIP_DISTANCE_FROM_SHORT_RUN";
// A dart stands out of the board along the normal; a line nearly across the normal's image
// (a flight's wings seen edge on) gives no tip.
constexpr double kMinLineNormalCos = 0.2;
constexpr const char* kAcrossNormalPath = "MONO_VOTE_LINE_ACROSS_NORMAL_ABSTAINS";
// A component the section fit refuses whose box is about as wide as high is mostly a flight.
// When much of it lies far off the skeleton's strongest line for that line's length, the line
// runs along a wing across the dart, and its end is no tip.
constexpr double kMinHoughBoxAspect = 1.6;
constexpr double kMaxOffLineShare = 0.45;  // of the line's span, for the 95th percentile
constexpr const char* kSquareHoughPath = "MONO_VOTE_HOUGH_ALONG_A_WING_ABSTAINS";
// A cosine of 0.5 is 60 degrees from the normal's image; kMinLineNormalCos, 0.2, is about 78
// degrees and also applies to section fits.
constexpr double kMaxWingLineNormalCos = 0.5;
constexpr const char* kWingOffNormalPath = "MONO_VOTE_HOUGH_FAR_FROM_THE_NORMAL_IN_A_FLIGHT_ABSTAINS";

json cv_point_json(const cv::Point2d& p) { return point_to_json({p.x, p.y}); }

// Signed distance from the line, true only where (l[0], l[1]) has unit length; the limits below
// read it as millimetres or pixels on that condition.
double line_at(const Line3& l, const cv::Point2d& p) { return l[0] * p.x + l[1] * p.y + l[2]; }

// The Hough axis record of a component that the section fit refused, or null.
json hough_axis(const std::vector<cv::Point2d>& points, const cv::Rect& box, double board_height_px, double min_span_px) {
  // Only this component's pixels are redrawn, so a neighbour reaching into the box adds no Hough
  // votes.
  cv::Mat own = cv::Mat::zeros(box.size(), CV_8UC1);
  for (const auto& p : points)
    own.at<uchar>(static_cast<int>(p.y) - box.y, static_cast<int>(p.x) - box.x) = 255;
  const cv::Mat skeleton = morphological_skeleton(own);
  const int threshold =
      std::max(1, static_cast<int>(std::floor(board_height_px * kHoughThresholdFor400Px / 400.0)));
  std::vector<cv::Vec2f> lines;
  cv::HoughLines(skeleton, lines, 1, CV_PI / 180, threshold, 0, 0, 0, CV_PI);
  if (lines.empty()) return nullptr;
  // The first line is the one with the most votes. rho and theta refer to the box's corner, so it
  // is added back: theta 0 and rho 12 in a box at x = 100 give a vertical line at x = 112.
  const double rho = lines[0][0], theta = lines[0][1];
  const cv::Point2d origin(rho * std::cos(theta) + box.x, rho * std::sin(theta) + box.y);
  const cv::Point2d direction(-std::sin(theta), std::cos(theta));
  double t_min = 1e30, t_max = -1e30;
  for (const auto& p : points) {
    const double t = (p - origin).dot(direction);
    t_min = std::min(t_min, t);
    t_max = std::max(t_max, t);
  }
  if (t_max - t_min < min_span_px) return nullptr;
  json record = json::object();
  record["origin_px"] = cv_point_json(origin);
  record["direction_xy"] = cv_point_json(direction);
  record["support_endpoints_px"] =
      json::array({cv_point_json(origin + t_min * direction), cv_point_json(origin + t_max * direction)});
  record["support_span_px"] = t_max - t_min;
  return record;
}

// Unit image direction of the board normal at the points' centre, or zero when unknown.
cv::Point2d normal_direction_at(const NormalVanishingPoint& vp, const std::vector<cv::Point2d>& points) {
  cv::Point2d c(0, 0);
  for (const auto& p : points) c += p;
  c *= 1.0 / static_cast<double>(std::max<size_t>(1, points.size()));
  const auto [x, y] = direction_from_vanishing_point(vp, {c.x, c.y});
  return {x, y};
}

const char* tip_rule_label(const NormalVanishingPoint& vp, int tip_mode) {
  if (vp[0] != 0.0 || vp[1] != 0.0 || vp[2] != 0.0) return "CAMERA_GEOMETRY_WITH_FALLBACK";
  return tip_mode == kTipModeThinEnd ? "THIN_END" : "LOWEST_ROW";
}

}  // namespace

// Empty gray frames are allowed: the tip then stays unrefined. A mask without changes gives two
// empty arrays, not null.
json vote_dart_in_view(const cv::Mat& change_mask, const Matrix3& board_to_image,
                       const cv::Mat& reference_gray, const cv::Mat& current_gray,
                       const NormalVanishingPoint& vp, int tip_mode, const VoteFloors& floors) {
  json result = json::object();
  result["votes"] = json::array();
  result["observations"] = json::array();

  const cv::Rect changed = mask_bounds(change_mask);
  if (changed.empty()) return result;
  const cv::Rect roi = cv::Rect(changed.x - kRoiMarginPx, changed.y - kRoiMarginPx,
                                changed.width + 2 * kRoiMarginPx, changed.height + 2 * kRoiMarginPx) &
                       cv::Rect(0, 0, change_mask.cols, change_mask.rows);
  cv::Mat work = change_mask(roi).clone();

  // Board image height; the scale refuses a height that is not finite and positive.
  const double h = DetectionScale(board_image_height_px(board_to_image)).height_px;
  {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(work, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // Contour area is measured through pixel centres, so a streak one pixel wide has area 0 and
    // goes however long it is. Only outer contours are taken and filled, so whatever lies inside a
    // speck goes with it.
    const double min_area = h * kSpeckAreaFor400Px / 400.0;
    for (size_t i = 0; i < contours.size(); ++i)
      if (cv::contourArea(contours[i]) < min_area)
        cv::drawContours(work, contours, static_cast<int>(i), cv::Scalar(0), cv::FILLED);
  }

  // Labels come from the dilated copy, but only pixels set in work are collected later, so joined
  // fragments share a label without gaining pixels.
  const cv::Mat dilated = dilate_mask(work, kJoinKernelPx, true);
  cv::Mat labels, stats, centroids;
  const int label_count = cv::connectedComponentsWithStats(dilated, labels, stats, centroids, 8, CV_32S);

  const double max_pixels = kMaxComponentFrameFraction * static_cast<double>(change_mask.cols) *
                            static_cast<double>(change_mask.rows);
  const bool refine = !reference_gray.empty() && !current_gray.empty();
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  const int band_rows = std::max(2, static_cast<int>(std::round(h * kTipBandFor400Px / 400.0)));
  const double min_support = std::max(16.0, h * kMinSupportFor400Px / 400.0);
  const double radius_limit_mm = std::max(kMinTipRadiusLimitMm, g_miss_radius_mm.load());

  std::vector<cv::Point2d> points;
  for (int label = 1; label < label_count; ++label) {
    const cv::Rect local(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                         stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
    // local is in crop pixels, for reading work and labels; box and points are in full-image
    // pixels, the frame that board_to_image uses.
    const cv::Rect box = local + roi.tl();
    points.clear();
    for (int r = local.y; r < local.y + local.height; ++r) {
      const uchar* w = work.ptr<uchar>(r);
      const int* l = labels.ptr<int>(r);
      for (int c = local.x; c < local.x + local.width; ++c)
        if (w[c] != 0 && l[c] == label) points.emplace_back(c + roi.x, r + roi.y);
    }
    if (points.size() < kMinComponentPixels || static_cast<double>(points.size()) > max_pixels ||
        std::max(box.width, box.height) < floors.box_side_px)
      continue;

    json axis = fit_axis_candidate(points, floors.section_span_px);
    // Remembered because the gates differ: a Hough axis must also prove its support, while only a
    // section axis can have its pixel limit raised.
    const bool by_sections = !axis.is_null();
    if (!by_sections) {
      axis = hough_axis(points, box, h, floors.hough_span_px);
      if (axis.is_null()) continue;
    }

    const auto [dx, dy] = point_from_json(axis["direction_xy"]);
    const cv::Point2d d(dx, dy);
    const cv::Point2d tip_dir = orient_axis_to_tip(points, d, vp, tip_mode, view_angle_at(image_to_board, points));

    double s_max = -1e30;
    for (const auto& p : points) s_max = std::max(s_max, tip_dir.dot(p));
    cv::Point2d sum_a(0, 0), sum_b(0, 0);
    size_t count_a = 0, count_b = 0;
    for (const auto& p : points) {
      const double s = tip_dir.dot(p);
      // Rows here are bands across tip_dir, whichever way it points. The 0.75-pixel band gives the
      // starting tip; the wider one is only reported, and its distance from the start shows how
      // far the two estimates disagree.
      if (s >= s_max - kTipRowBandPx) {
        sum_a += p;
        ++count_a;
      }
      if (s > s_max - band_rows) {
        sum_b += p;
        ++count_b;
      }
    }
    const cv::Point2d lowest_row = sum_a * (1.0 / static_cast<double>(std::max<size_t>(1, count_a)));
    const cv::Point2d lowest_rows_mean = count_b ? sum_b * (1.0 / static_cast<double>(count_b)) : lowest_row;
    cv::Point2d tip = lowest_row;

    json refinement = nullptr;
    if (refine) {
      TipRefinement refined = refine_tip_half_maximum(reference_gray, current_gray, axis, tip, kRefineMaxShiftPx);
      tip = refined.tip;
      refinement = std::move(refined.report);
    }

    const auto [bx, by] = project_point(image_to_board, tip.x, tip.y);
    const cv::Point2d board_point(bx, by);
    const Line3 board_line = board_line_from_axis(axis, board_to_image);
    const Line3 image_line = axis_image_line(axis);
    // The tip must lie near its own axis both on the board and in the image; under perspective one
    // error can be small while the other is large.
    const double error_mm = std::abs(line_at(board_line, board_point));
    const double pixel_error = std::abs(line_at(image_line, tip));

    const cv::Point2d u = d * (1.0 / std::max(std::hypot(d.x, d.y), 1e-9));
    int support_pixels = 0;
    std::unordered_set<long long> sections;
    for (const auto& p : points) {
      if (std::abs(line_at(image_line, p)) > kSupportDistancePx) continue;
      ++support_pixels;
      // Each whole pixel step along the axis counts once, so 40 pixels heaped in 5 steps give 5
      // sections and fail a minimum of 16. floor keeps -0.5 and 0.5 in different steps, which
      // truncation would merge.
      sections.insert(static_cast<long long>(std::floor(u.dot(p))));
    }

    // The section fit may keep a short run of a long line; the tip beyond the run then lies
    // off the run's axis by the run's small angle error, which grows with the tip's distance.
    double gate_limit = kMaxImageLineErrorPx;
    double support_reach = 0.0, tip_from_run = 0.0;
    if (by_sections && pixel_error > kMaxImageLineErrorPx && path_enabled(kOwnSupportPath)) {
      double s_lo = 1e30, s_hi = -1e30;
      for (const auto& p : points) {
        if (std::abs(line_at(image_line, p)) > kSupportDistancePx) continue;
        s_lo = std::min(s_lo, u.dot(p));
        s_hi = std::max(s_hi, u.dot(p));
      }
      support_reach = s_hi > s_lo ? s_hi - s_lo : 0.0;
      const double span = axis.value("support_span_px", 0.0);
      const auto ends = axis["support_endpoints_px"];
      const auto [e0x, e0y] = point_from_json(ends[0]);
      const auto [e1x, e1y] = point_from_json(ends[1]);
      tip_from_run = std::abs(u.dot(tip - cv::Point2d(0.5 * (e0x + e1x), 0.5 * (e0y + e1y))));
      // A 40-pixel run needs support reaching 120 pixels. A tip 120 pixels from the run's middle
      // then gives 120 / 80 = 1.5, a limit of 6 pixels; from 160 pixels on it stays at 8.
      if (span > 0.0 && support_reach >= kLongSupportShare * span)
        gate_limit = kMaxImageLineErrorPx *
                     std::clamp(tip_from_run / (kRunLeverShare * span), 1.0, kMaxLimitGrowth);
    }

    bool across_normal = false;
    if (path_enabled(kAcrossNormalPath)) {
      const cv::Point2d g = normal_direction_at(vp, points);
      // A known direction has unit length and an unknown one is zero, so the norm test skips the
      // check when the normal is unknown. The sign of u does not matter.
      across_normal = cv::norm(g) > 0.5 && std::abs(u.dot(g)) < kMinLineNormalCos;
    }
    bool square_hough = false;
    if (!by_sections && !points.empty() && std::max(box.width, box.height) < kMinHoughBoxAspect * std::min(box.width, box.height) &&
        path_enabled(kSquareHoughPath)) {
      std::vector<double> off;
      off.reserve(points.size());
      for (const auto& p : points) off.push_back(std::abs(line_at(image_line, p)));
      const size_t k = off.size() * 95 / 100;
      // Places the 95th-percentile distance at k without a full sort; with 200 pixels k is 190.
      // For a span of 60 pixels the line is refused once that distance reaches 27. k stays below
      // the size, as points is not empty.
      std::nth_element(off.begin(), off.begin() + static_cast<long>(k), off.end());
      square_hough = off[k] >= kMaxOffLineShare * axis.value("support_span_px", 0.0);
      // A dart's axis runs near the normal's image; a line in a flight's box far from it is a
      // wing's, however near the rest of the flight lies to it.
      if (!square_hough && path_enabled(kWingOffNormalPath)) {
        const cv::Point2d g = normal_direction_at(vp, points);
        square_hough = cv::norm(g) > 0.5 && std::abs(u.dot(g)) < kMaxWingLineNormalCos;
      }
    }
    // A Hough axis needs enough pixels and enough steps along the line, so a compact heap does not
    // pass on pixel count alone.
    const bool axis_valid = by_sections ||
                            (support_pixels >= min_support && static_cast<double>(sections.size()) >= min_support);
    // A tip mapped to infinity fails the finite test. gate_limit applies to the pixel error alone;
    // the millimetre limit stays fixed.
    const bool tip_valid = axis_valid && !across_normal && !square_hough && std::isfinite(bx) && std::isfinite(by) && error_mm <= kMaxBoardLineErrorMm &&
                           pixel_error <= gate_limit && std::hypot(bx, by) <= radius_limit_mm;
    // Scored even when the tip is invalid, so a field in a vote does not mean the tip was
    // accepted.
    const json scored = score_board_point(bx, by, kFieldRadiusMm);

    axis["axis_valid"] = axis_valid;
    axis["axis_support_pixels"] = support_pixels;
    axis["axis_support_sections"] = static_cast<unsigned>(sections.size());

    json alternatives = json::object();
    alternatives["chosen"] = tip_rule_label(vp, tip_mode);
    alternatives["direction_xy"] = cv_point_json(tip_dir);
    alternatives["rows"] = band_rows;
    alternatives["lowest_row"] = cv_point_json(lowest_row);
    alternatives["lowest_rows_mean"] = cv_point_json(lowest_rows_mean);
    alternatives["start_spread_px"] = cv::norm(lowest_row - lowest_rows_mean);
    alternatives["refined_vs_start_px"] = cv::norm(tip - lowest_row);

    json& observations = result["observations"];
    json vote = json::object();
    // Taken before the push, so it is the position the axis gets at the end of this pass; a vote
    // pushed without its axis would shift the later indices.
    vote["axis_index"] = static_cast<unsigned>(observations.size());
    vote["point"] = cv_point_json(board_point);
    vote["image_point"] = cv_point_json(tip);
    vote["error_mm"] = error_mm;
    vote["pixel_error"] = pixel_error;
    if (gate_limit != kMaxImageLineErrorPx) {
      vote["pixel_error_limit"] = gate_limit;
      vote["support_reach_px"] = support_reach;
      vote["tip_from_run_px"] = tip_from_run;
    }
    vote["pixels"] = static_cast<unsigned>(points.size());
    vote["line"] = json::array({board_line[0], board_line[1], board_line[2]});
    vote["method"] = by_sections ? "SHAFT_SECTIONS" : "SKELETON_HOUGH";
    vote["tip_alternatives"] = std::move(alternatives);
    vote["field"] = scored.at("nominal_field");
    vote["axis_valid"] = axis_valid;
    vote["tip_valid"] = tip_valid;
    // Both flags are written only when set, so a reader must take a missing one as false.
    // across_wing covers both wing tests.
    if (across_normal) vote["across_normal"] = true;
    if (square_hough) vote["across_wing"] = true;
    vote["abstention"] = !tip_valid;
    vote["box"] = json::array({box.x, box.y, box.width, box.height});
    vote["tip_refinement"] = std::move(refinement);
    result["votes"].push_back(std::move(vote));
    observations.push_back(std::move(axis));
  }
  return result;
}

json vote_dart_in_view(const cv::Mat& change_mask, const Matrix3& board_to_image,
                       const cv::Mat& reference_gray, const cv::Mat& current_gray,
                       const NormalVanishingPoint& normal_vanishing_point) {
  // The tip mode is read once here, so a change during the call cannot split the components
  // between two rules.
  return vote_dart_in_view(change_mask, board_to_image, reference_gray, current_gray, normal_vanishing_point,
                           g_tip_mode.load());
}

}  // namespace arwk
