/*
 * Measures where one new dart ends in one eye, from a reference and a current gray crop. The
 * brightness-corrected difference is filtered, thresholded and masked; the largest component, with
 * pieces joined along the board line, supplies the support pixels. Their principal axis, turned
 * toward the tip, picks the terminal, which is mapped to the board, moved onto the line if enough
 * support lies there, and rated. Too little evidence or a far terminal ends in a plain abstention;
 * a weak or clipped one still returns its full measurements.
 */
#include "observation/component_candidates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engine/globals.h"
#include "observation/change_mask.h"
#include "observation/masks.h"
#include "observation/tip_orientation.h"
#include "observation/view_observation.h"

namespace arwk {
namespace {

constexpr int kMinComponentArea = 16;
constexpr int kMinComponentSidePx = 8;
constexpr size_t kMinSupportPixels = 16;
constexpr double kOnAxisMm = 2.0;
constexpr int kMinOnAxisPoints = 8;
constexpr double kMaxJoinGapMm = 20.0;  // a piece farther along the line is something else
constexpr double kTerminalBandPx = 0.75;
constexpr double kSearchRadiusMinMm = 300.0;
constexpr double kFieldRadiusMm = 2.0;
constexpr double kMinQuality = 0.25;
constexpr double kClippedQualityFactor = 0.4;

// |current − reference − offset|, limited to 255 and truncated.
cv::Mat offset_difference(const cv::Mat& reference, const cv::Mat& current, double offset) {
  cv::Mat diff(reference.size(), CV_8UC1);
  for (int y = 0; y < reference.rows; ++y) {
    const uchar* r = reference.ptr<uchar>(y);
    const uchar* c = current.ptr<uchar>(y);
    uchar* d = diff.ptr<uchar>(y);
    for (int x = 0; x < reference.cols; ++x) {
      // The offset is taken out first, so an even brightening counts as nothing: reference 100,
      // current 105, offset 5 gives 0. The limit comes before the cast because a double beyond 255
      // has no defined uchar value.
      const double v = std::min(std::abs(double(c[x]) - double(r[x]) - offset), 255.0);
      d[x] = static_cast<uchar>(v);
    }
  }
  return diff;
}

// The line a*x + b*y + c = 0 in board millimetres, with coefficients of any scale. distance()
// divides by norm, so it may be called only when usable is set.
struct Line {
  double a = 0, b = 0, c = 0, norm = 0;
  bool usable = false;
  double distance(const Point2d& p) const { return std::abs(a * p.first + b * p.second + c) / norm; }
};

// A value of another shape is no error: usable stays false and the measurement runs without a
// line. A near-zero (a, b) has no direction and counts as none too.
Line read_board_line(const json& value) {
  Line line;
  if (!value.is_array() || value.size() != 3) return line;
  line.a = value[0].get<double>();
  line.b = value[1].get<double>();
  line.c = value[2].get<double>();
  line.norm = std::hypot(line.a, line.b);
  line.usable = line.norm > 1e-9;
  return line;
}

double round_to(double v, double scale) { return std::round(v * scale) / scale; }

}  // namespace

// All three crops must have one size: offset_difference walks the current crop by the reference's
// rows and columns without a check.
json measure_component_terminal(const cv::Mat& reference, const cv::Mat& current,
                                const cv::Mat& mask, const Matrix3& view_to_image,
                                const Matrix3& image_to_board, const std::string& kind,
                                int median_aperture, int threshold, double brightness_offset,
                                const json& board_line,
                                const std::array<double, 3>& normal_vanishing_point,
                                cv::Point crop_origin, cv::Size view_size) {
  measured_search_counter().fetch_add(1);
  // Crop pixels to the image: through the view, offset by the window's corner.
  const cv::Point origin = view_size.empty() ? cv::Point(0, 0) : crop_origin;
  const cv::Size view = view_size.empty() ? reference.size() : view_size;
  Matrix3 crop_to_image = view_to_image;
  // Applies the shift before the view's mapping by adding the origin-weighted first two columns to
  // the third. With the window's corner at (40, 10), crop pixel (3, 2) maps as view pixel (43,
  // 12).
  for (int i = 0; i < 3; ++i) crop_to_image[i][2] += origin.x * view_to_image[i][0] + origin.y * view_to_image[i][1];
  const double miss_radius_mm = g_miss_radius_mm.load();

  const cv::Mat diff = offset_difference(reference, current, brightness_offset);
  // The filtered copy only decides which pixels changed; diff itself stays unfiltered for the
  // contrast values. cv::medianBlur takes odd apertures only, and anything under 2 means no
  // filter.
  const cv::Mat filtered = median_aperture >= 2 ? median_blur(diff, median_aperture) : diff;
  cv::Mat changed;
  cv::bitwise_and(binary_threshold(filtered, threshold), mask, changed);

  cv::Mat labels, stats, centroids;
  // Dilation bridges small gaps, so a label also covers pixels that did not change; later loops
  // therefore test changed as well as the label.
  const cv::Mat dilated = dilate_mask(changed, 7, true);
  const int count = cv::connectedComponentsWithStats(dilated, labels, stats, centroids, 8, CV_32S);
  int best = 0, best_area = 0;
  for (int i = 1; i < count; ++i) {
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const int side = std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (area >= kMinComponentArea && side >= kMinComponentSidePx && area > best_area) {
      best = i;
      best_area = area;
    }
  }
  if (best == 0) return make_abstention(kind, "NO_NEW_COMPONENT");

  // A dart split by a gap (steel over a bed of its grey) is one dart: the pieces that lie
  // along the view's line join the largest one before its end is sought.
  const Line line = read_board_line(board_line);
  std::vector<char> taken(static_cast<size_t>(count), 0);
  taken[static_cast<size_t>(best)] = 1;
  if (line.usable) {
    // Per component: on-line pixels and their extent along the line (board mm).
    std::vector<int> on_line(static_cast<size_t>(count), 0);
    std::vector<double> lo(static_cast<size_t>(count), 1e30), hi(static_cast<size_t>(count), -1e30);
    const double ux = -line.b / line.norm, uy = line.a / line.norm;
    for (int y = 0; y < labels.rows; ++y) {
      const int* l = labels.ptr<int>(y);
      const uchar* m = changed.ptr<uchar>(y);
      for (int x = 0; x < labels.cols; ++x) {
        if (l[x] == 0 || m[x] == 0 || stats.at<int>(l[x], cv::CC_STAT_AREA) < kMinComponentArea) continue;
        const Point2d q = project_point(crop_to_image, x, y);
        const Point2d b = project_point(image_to_board, q.first, q.second);
        const size_t i = static_cast<size_t>(l[x]);
        const double along = b.first * ux + b.second * uy;
        // The largest piece is measured over all its changed pixels, the others only over those on
        // the line, so gaps count from the whole of the largest piece.
        if (l[x] == best) {
          lo[i] = std::min(lo[i], along);
          hi[i] = std::max(hi[i], along);
        }
        if (line.distance(b) > kOnAxisMm) continue;
        ++on_line[i];
        lo[i] = std::min(lo[i], along);
        hi[i] = std::max(hi[i], along);
      }
    }
    // Joined piece by piece while the next one is within the gap of what is joined.
    double joined_lo = lo[static_cast<size_t>(best)], joined_hi = hi[static_cast<size_t>(best)];
    // Passes repeat because a joined piece can extend the reach. With 0..50 mm joined, a piece at
    // 90..100 fails (90 > 70); once 60..75 joins, the next pass accepts it (90 <= 95).
    for (bool grew = true; grew;) {
      grew = false;
      for (int i = 1; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (taken[k] || on_line[k] < kMinOnAxisPoints) continue;
        if (lo[k] > joined_hi + kMaxJoinGapMm || hi[k] < joined_lo - kMaxJoinGapMm) continue;
        taken[k] = 1;
        joined_lo = std::min(joined_lo, lo[k]);
        joined_hi = std::max(joined_hi, hi[k]);
        grew = true;
      }
    }
  }

  std::vector<cv::Point2d> eye_points, image_points;
  std::vector<double> values;
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    const uchar* m = changed.ptr<uchar>(y);
    const uchar* d = diff.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (!taken[static_cast<size_t>(l[x])] || m[x] == 0) continue;
      const Point2d q = project_point(crop_to_image, x, y);
      eye_points.emplace_back(x + origin.x, y + origin.y);
      image_points.emplace_back(q.first, q.second);
      values.push_back(d[x]);
    }
  }
  const size_t n = image_points.size();
  if (n < kMinSupportPixels) return make_abstention(kind, "INSUFFICIENT_COMPONENT_SUPPORT");

  // Principal axis of the support in image pixels.
  cv::Point2d mean(0, 0);
  for (const auto& p : image_points) mean += p;
  mean *= 1.0 / static_cast<double>(n);
  double sxx = 0, sxy = 0, syy = 0;
  for (const auto& p : image_points) {
    const cv::Point2d q = p - mean;
    sxx += q.x * q.x;
    sxy += q.x * q.y;
    syy += q.y * q.y;
  }
  // Direction of largest spread: with sxy = 0 it is 0 when sxx > syy and 90 degrees when syy >
  // sxx. The sign of u is arbitrary, so the tip end is chosen separately.
  const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
  const cv::Point2d u(std::cos(angle), std::sin(angle));
  const cv::Point2d normal(-u.y, u.x);
  const cv::Point2d tip_dir =
      orient_axis_to_tip(image_points, u, normal_vanishing_point, view_angle_at(image_to_board, image_points));

  std::vector<char> flagged(n, 1);
  bool on_axis = false;
  if (line.usable) {
    int near = 0;
    for (size_t i = 0; i < n; ++i) {
      const Point2d b = project_point(image_to_board, image_points[i].x, image_points[i].y);
      flagged[i] = line.distance(b) <= kOnAxisMm;
      near += flagged[i];
    }
    on_axis = near >= kMinOnAxisPoints;
    if (!on_axis) std::fill(flagged.begin(), flagged.end(), 1);
  }

  double s_max = -1e30;
  for (size_t i = 0; i < n; ++i)
    if (flagged[i]) s_max = std::max(s_max, tip_dir.dot(image_points[i]));
  cv::Point2d terminal(0, 0);
  int terminal_count = 0;
  bool clipped = false;
  for (size_t i = 0; i < n; ++i) {
    // Averages the flagged pixels within 0.75 px of the furthest one, so the end does not hang on
    // a single pixel. The furthest pixel itself qualifies, so the count is at least 1.
    if (!flagged[i] || tip_dir.dot(image_points[i]) < s_max - kTerminalBandPx) continue;
    terminal += image_points[i];
    ++terminal_count;
    const cv::Point2d& e = eye_points[i];
    // Tested against the whole view, not the window: in a view 640 pixels wide, columns 0, 1, 638
    // and 639 count as the border. One such terminal pixel is enough, since the dart may go on
    // outside.
    if (e.x <= 1 || e.x >= view.width - 2 || e.y <= 1 || e.y >= view.height - 2)
      clipped = true;
  }
  terminal *= 1.0 / terminal_count;

  Point2d board = project_point(image_to_board, terminal.x, terminal.y);
  if (on_axis) {
    // Foot of the perpendicular on the line: for (0, 2, -10) and point (3, 6), k = 2 / 4 = 0.5 and
    // the foot is (3, 5). The image terminal is then recomputed so both points name the same spot.
    const double k = (line.a * board.first + line.b * board.second + line.c) /
                     (line.a * line.a + line.b * line.b);
    board = {board.first - k * line.a, board.second - k * line.b};
    const Point2d t = project_point(invert_or_zero(image_to_board), board.first, board.second);
    terminal = {t.first, t.second};
  }
  if (std::hypot(board.first, board.second) > std::max(kSearchRadiusMinMm, miss_radius_mm))
    return make_abstention(kind, "OUTSIDE_BOARD_SEARCH_REGION");

  double q_min = 1e30, q_max = -1e30, normal_sq = 0;
  for (const auto& p : image_points) {
    const cv::Point2d q = p - mean;
    q_min = std::min(q_min, q.dot(u));
    q_max = std::max(q_max, q.dot(u));
    normal_sq += q.dot(normal) * q.dot(normal);
  }
  const double span = q_max - q_min;
  const double residual = std::sqrt(normal_sq / static_cast<double>(n));
  const double contrast = percentile(values, 75);

  cv::Mat reference_edges, current_edges, new_edges, region;
  cv::Canny(reference, reference_edges, 40, 100, 3, false);
  cv::Canny(current, current_edges, 40, 100, 3, false);
  cv::bitwise_and(current_edges, ~dilate_mask(reference_edges, 3, false), new_edges);
  cv::Mat taken_mask = cv::Mat::zeros(labels.size(), CV_8UC1);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* t = taken_mask.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) t[x] = taken[static_cast<size_t>(l[x])] ? 255 : 0;
  }
  region = dilate_mask(taken_mask, 3, false);
  cv::bitwise_and(new_edges, region, new_edges);
  const int new_edge_pixels = cv::countNonZero(new_edges);

  // The weights sum to 1. Span 60 with residual 3 earns the full 0.40 (60 / 24 is capped),
  // contrast 40 gives 0.175 and 10 edge pixels 0.125: 0.70 in all. The floor of 1.0 avoids a
  // division by zero for a perfectly straight support.
  double q = 0.40 * std::min(span / std::max(8.0 * residual, 1.0), 1.0) +
             0.35 * std::min(contrast / 80.0, 1.0) +
             0.25 * std::min(new_edge_pixels / 20.0, 1.0);
  if (clipped) q *= kClippedQualityFactor;
  const double quality = round_to(q, 10000.0);

  json record = json::object();
  record["kind"] = kind;
  // Clipping is tested on its own because 0.70 reduced to 0.28 would still pass 0.25. A weak
  // unclipped terminal abstains under the ordinary reason, so status, not reason, tells the
  // outcome.
  record["status"] = (quality >= kMinQuality && !clipped) ? "CANDIDATE" : "ABSTAIN";
  record["reason"] = clipped ? "TERMINAL_CLIPPED" : "MEASURED_DIFFERENCE_TERMINAL";
  record["point"] = point_to_json(board);
  record["image_point"] = point_to_json({terminal.x, terminal.y});
  record["view_point"] = point_to_json(project_point(invert_or_zero(view_to_image), terminal.x, terminal.y));
  record["field"] = score_board_point(board.first, board.second, kFieldRadiusMm)["nominal_field"];
  record["quality"] = quality;
  record["evidence"] = {{"contrast", contrast},
                        {"new_edge_pixels", new_edge_pixels},
                        {"span_px", span},
                        {"line_residual_px", residual},
                        {"component_pixels", static_cast<unsigned>(n)},
                        {"terminal_clipped", clipped},
                        {"on_axis", on_axis}};
  record["view_to_image"] = matrix3_to_json(view_to_image);
  return record;
}

}  // namespace arwk
