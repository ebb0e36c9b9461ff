#include "engines/mono_tip_reach.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "calibration/scoring.h"
#include "engines/path_switches.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

// A colour channel that differs by this much (at equal exposure) is the dart.
constexpr double kMinColourStep = 26.0;
constexpr int kLineHalfPx = 2;    // samples across the axis that make the line
constexpr int kSideOffsetPx = 5;  // the bed beside the line, which must not have changed as much
constexpr int kMaxGapPx = 4;
constexpr double kLongGapReachShare = 0.3;  // of the longest reach
constexpr int kRunBeyondGapPx = 3;
constexpr const char* kLongGapPath = "MONO_TIP_WALK_ACROSS_LONG_GAP";
constexpr double kMaxReachBoardShare = 0.1;  // of the board's image height
constexpr double kMinReachPx = 2.0;
constexpr double kEyeLinePx = 4.0;
constexpr double kFieldRadiusMm = 2.0;
const char* const kEyes[] = {"detail", "detail_front", "front", "normal"};

// Largest channel step of one sample, 0 outside the image. The shadow in the change has
// already been replaced by the reference.
double colour_step(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= reference.cols || y >= reference.rows) return 0.0;
  const cv::Vec3b r = reference.at<cv::Vec3b>(y, x), c = current.at<cv::Vec3b>(y, x);
  double step = 0.0;
  for (int k = 0; k < 3; ++k) step = std::max(step, std::abs(gain * c[k] - r[k]));
  return step;
}

bool inside(const cv::Mat& m, const cv::Point2d& p) { return p.x >= 0 && p.y >= 0 && p.x <= m.cols - 1 && p.y <= m.rows - 1; }

void move_to(json& record, const cv::Point2d& tip, double reach, const Matrix3& image_to_board) {
  const Point2d b = project_point(image_to_board, tip.x, tip.y);
  record["tip_reach_px"] = reach;
  record["tip_reach_from_px"] = record["image_point"];
  record["image_point"] = point_to_json({tip.x, tip.y});
  record["point"] = point_to_json(b);
  record["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
}

}  // namespace

double mono_tip_reach_px(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                         const cv::Point2d& tip, const cv::Point2d& direction, double max_px) {
  const double len = std::hypot(direction.x, direction.y);
  if (!(len > 1e-9) || reference_bgr.size() != current_bgr.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.type() != CV_8UC3)
    return 0.0;
  const cv::Point2d d = direction * (1.0 / len), n(-d.y, d.x);
  // A steel point crossing a bed of its own grey leaves a longer gap: crossed only when the
  // change goes on beyond it for a few pixels in a row.
  const double long_gap =
      path_enabled(kLongGapPath) ? std::max<double>(kMaxGapPx, kLongGapReachShare * max_px) : kMaxGapPx;
  double last = 0.0, run_last = -1.0;
  int run = 0;
  for (double t = 1.0; t <= max_px && t - last <= long_gap; t += 1.0) {
    const cv::Point2d c = tip + t * d;
    if (!inside(current_bgr, c)) break;
    double line = 0.0, side = 0.0;
    for (int k = -kLineHalfPx; k <= kLineHalfPx; ++k)
      line = std::max(line, colour_step(reference_bgr, current_bgr, gain, c + k * n));
    for (int k : {-kSideOffsetPx, kSideOffsetPx})
      side = std::max(side, colour_step(reference_bgr, current_bgr, gain, c + k * n));
    if (!(line >= kMinColourStep && side < 0.5 * line)) continue;
    if (t - last <= kMaxGapPx) {
      last = t;
      run = 0;
      continue;
    }
    run = run > 0 && t - run_last <= 1.0 ? run + 1 : 1;
    run_last = t;
    if (run >= kRunBeyondGapPx) last = t;
  }
  return last;
}

int mono_follow_tips(json& view, json& eyes, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                     double gain, const Matrix3& board_to_image) {
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  const double max_px = kMaxReachBoardShare * board_image_height_px(board_to_image);
  if (!(max_px >= kMinReachPx)) return 0;
  struct Axis {
    cv::Point2d tip, d;
  };
  std::vector<Axis> axes;
  int moved = 0;
  for (json& vote : view["votes"]) {
    if (!vote.is_object() || vote.value("abstention", true) || !vote.contains("image_point")) continue;
    const json& alt = vote.value("tip_alternatives", json::object());
    if (!alt.is_object() || !alt.contains("direction_xy")) continue;
    const auto [dx, dy] = point_from_json(alt["direction_xy"]);
    const double len = std::hypot(dx, dy);
    if (!(len > 0.5)) continue;
    auto [x, y] = point_from_json(vote["image_point"]);
    cv::Point2d d(dx / len, dy / len);
    // The walk runs on the fitted axis: the end found may lie a few pixels beside it.
    const size_t index = vote.value("axis_index", 0u);
    const json& axes_json = view["observations"];
    if (index < axes_json.size() && axes_json[index].contains("origin_px") && axes_json[index].contains("direction_xy")) {
      const auto [ox, oy] = point_from_json(axes_json[index]["origin_px"]);
      const auto [ax, ay] = point_from_json(axes_json[index]["direction_xy"]);
      const double al = std::hypot(ax, ay);
      if (al > 1e-9) {
        const cv::Point2d u(ax / al, ay / al), o(ox, oy);
        const cv::Point2d on = o + (cv::Point2d(x, y) - o).dot(u) * u;
        x = on.x;
        y = on.y;
        d = u.dot(d) >= 0 ? u : -u;
      }
    }
    const Axis a{{x, y}, d};
    axes.push_back(a);
    const double reach = mono_tip_reach_px(reference_bgr, current_bgr, gain, a.tip, a.d, max_px);
    if (reach < kMinReachPx) continue;
    move_to(vote, a.tip + reach * a.d, reach, image_to_board);
    ++moved;
  }
  if (!eyes.is_object()) return moved;
  for (const char* key : kEyes) {
    auto it = eyes.find(key);
    if (it == eyes.end() || !it->is_object() || it->value("status", "") != "CANDIDATE" ||
        !it->contains("image_point") || !(*it)["image_point"].is_array())
      continue;
    const auto [x, y] = point_from_json((*it)["image_point"]);
    const cv::Point2d p(x, y);
    for (const Axis& a : axes) {
      const cv::Point2d v = p - a.tip;
      if (std::abs(v.x * a.d.y - v.y * a.d.x) > kEyeLinePx) continue;
      const cv::Point2d on_line = a.tip + v.dot(a.d) * a.d;
      const double reach = mono_tip_reach_px(reference_bgr, current_bgr, gain, on_line, a.d, max_px);
      if (reach >= kMinReachPx) {
        move_to(*it, on_line + reach * a.d, reach, image_to_board);
        ++moved;
      }
      break;
    }
  }
  return moved;
}

}  // namespace arwk
