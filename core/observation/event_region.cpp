#include "observation/event_region.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engine/globals.h"
#include "engine/names.h"
#include "observation/component_candidates.h"
#include "observation/masks.h"
#include "observation/view_geometry.h"
#include "observation/view_observation.h"

namespace arwk {
namespace {

constexpr int kContextMarginPx = 12;
constexpr double kMaxRegionShare = 0.25;
constexpr int kContextDilation = 15;
constexpr int kKnownDilation = 7;
constexpr int kMinBrightnessSamples = 32;
constexpr double kMaxTrustedOffset = 16.0;
constexpr double kMaxTrustedSpread = 6.0;
constexpr double kFrontRadiusMm = 200.0;
constexpr double kFarPointMm = 190.0;
constexpr double kFarFrontRadiusMm = 300.0;
constexpr int kDetailHalfPx = 40;
constexpr int kDetailFrontPx = 160;
constexpr double kDetailFrontPxPerMm = 4.0;

Matrix3 translation(double tx, double ty) { return {{{1, 0, tx}, {0, 1, ty}, {0, 0, 1}}}; }

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// Board mm to eye pixels: scale s, then the board point `centre` to pixel (c, c).
Matrix3 board_eye(double s, double c, const Point2d& centre) {
  return {{{s, 0, c - s * centre.first}, {0, s, c - s * centre.second}, {0, 0, 1}}};
}

// A vote that does not say it votes is taken as abstaining.
bool votes_here(const json& vote) {
  if (!vote.is_object()) throw json::type_error::create(302, "vote is not an object", &vote);
  const auto abstention = vote.find("abstention");
  return abstention != vote.end() && !abstention->get<bool>();
}

json brightness_comparison(const json& measured, int x0, int y0, int x1, int y1) {
  json bc = measured;
  bc["used_for_decision"] = measured["offset"].get<double>() != 0.0;
  bc["display_gain"] = 4;
  bc["display_gain_used_for_decision"] = false;
  bc["context_box"] = {x0, y0, x1 - x0, y1 - y0};
  return bc;
}

}  // namespace

json abstain_all_eyes(const std::string& reason) {
  json eyes = json::object();
  for (const auto& eye : g_eye_names) eyes[eye] = make_abstention(eye, reason);
  return eyes;
}

json compare_context_brightness(const cv::Mat& reference, const cv::Mat& current,
                                const cv::Mat& mask) {
  std::vector<double> samples;
  for (int y = 0; y < reference.rows; ++y) {
    const uchar* a = reference.ptr<uchar>(y);
    const uchar* b = current.ptr<uchar>(y);
    const uchar* k = mask.ptr<uchar>(y);
    for (int x = 0; x < reference.cols; ++x) {
      if (k[x] != 0 || a[x] < 6 || a[x] > 249 || b[x] < 6 || b[x] > 249) continue;
      samples.push_back(double(b[x]) - double(a[x]));
    }
  }
  json result = {{"offset", 0.0}, {"context_pixels", static_cast<unsigned>(samples.size())},
                 {"spread", nullptr}};
  if (samples.size() >= static_cast<size_t>(kMinBrightnessSamples)) {
    const double m = percentile(samples, 50);
    for (double& s : samples) s = std::abs(s - m);
    const double d = percentile(samples, 50);
    result["spread"] = d;
    if (std::abs(m) <= kMaxTrustedOffset && d <= kMaxTrustedSpread) result["offset"] = m;
  }
  return result;
}

json observe_board_plane_eye(const cv::Mat& reference, const cv::Mat& current,
                             const cv::Mat& context_mask, const Matrix3& image_to_board,
                             double offset, const json& board_line,
                             const std::array<double, 3>& normal_vanishing_point,
                             const Matrix3& image_to_eye, int size, const std::string& kind,
                             int threshold) {
  const cv::Size eye(size, size);
  const cv::Mat k = warp_to_view(context_mask, image_to_eye, eye, cv::INTER_NEAREST);
  const cv::Mat a = warp_to_view(reference, image_to_eye, eye, cv::INTER_LINEAR);
  const cv::Mat b = warp_to_view(current, image_to_eye, eye, cv::INTER_LINEAR);
  return measure_component_terminal(a, b, k, invert_or_zero(image_to_eye), image_to_board, kind, 3,
                                    threshold, offset, board_line, normal_vanishing_point);
}

json observe_event_region(const cv::Mat& reference, const cv::Mat& current,
                          const cv::Mat& change_mask, const cv::Mat& known_mask,
                          const Matrix3& board_to_image, const json& votes, EventContext* context,
                          const std::array<double, 3>& normal_vanishing_point) {
  const int cols = change_mask.cols, rows = change_mask.rows;
  const cv::Rect frame(0, 0, cols, rows);

  // Event mask: the change inside the boxes of the votes that vote.
  cv::Mat event = change_mask.clone();
  cv::Mat boxes = cv::Mat::zeros(change_mask.size(), CV_8UC1);
  bool any_vote = false;
  json line = nullptr;
  long long line_pixels = 0;
  for (const json& vote : votes) {
    if (!votes_here(vote)) continue;
    any_vote = true;
    const auto box = vote.find("box");
    if (box != vote.end()) {
      const cv::Rect r(box->at(0).get<int>(), box->at(1).get<int>(), box->at(2).get<int>(),
                       box->at(3).get<int>());
      const cv::Rect inside = r & frame;
      if (!inside.empty()) boxes(inside).setTo(255);
    }
    const auto l = vote.find("line");
    if (l != vote.end() && l->is_array() && l->size() == 3) {
      const long long pixels = vote.value("pixels", 0LL);
      if (line.is_null() || pixels > line_pixels) {
        line = *l;
        line_pixels = pixels;
      }
    }
  }
  if (any_vote) cv::bitwise_and(event, boxes, event);
  if (cv::countNonZero(event) == 0) return abstain_all_eyes("NO_EVENT_REGION");

  const cv::Rect bound = cv::boundingRect(event);
  const int x0 = std::max(0, bound.x - kContextMarginPx);
  const int y0 = std::max(0, bound.y - kContextMarginPx);
  const int x1 = std::min(cols, bound.x + bound.width + kContextMarginPx);
  const int y1 = std::min(rows, bound.y + bound.height + kContextMarginPx);
  if (double(x1 - x0) * double(y1 - y0) > kMaxRegionShare * double(cols) * double(rows))
    return abstain_all_eyes("EVENT_REGION_TOO_LARGE");
  const cv::Rect box(x0, y0, x1 - x0, y1 - y0);

  cv::Mat context_mask = dilate_mask(event, kContextDilation, false);
  if (!known_mask.empty())
    cv::bitwise_and(context_mask, ~dilate_mask(known_mask, kKnownDilation, false), context_mask);
  const cv::Mat a = to_gray(reference);
  const cv::Mat b = to_gray(current);
  const Matrix3 image_to_board = invert_or_zero(board_to_image);

  const json measured = compare_context_brightness(a(box), b(box), context_mask(box));
  const double offset = measured["offset"].get<double>();
  const json bc = brightness_comparison(measured, x0, y0, x1, y1);
  if (context) {
    context->reference = a;
    context->current = b;
    context->context_mask = context_mask;
    context->line = line;
    context->offset = offset;
    context->normal_vanishing_point = normal_vanishing_point;
  }

  json eyes = json::object();
  json normal = measure_component_terminal(a(box), b(box), context_mask(box), translation(x0, y0),
                                           image_to_board, "normal", 3, 16, offset, line,
                                           normal_vanishing_point);
  normal["brightness_comparison"] = bc;

  double radius = kFrontRadiusMm;
  if (!normal["point"].is_null()) {
    const Point2d p = point_from_json(normal["point"]);
    if (std::hypot(p.first, p.second) > kFarPointMm)
      radius = std::max(kFarFrontRadiusMm, g_miss_radius_mm.load());
  }
  const int size = static_cast<int>(std::nearbyint(400.0 * radius / 200.0));
  const double scale = size / (2.0 * radius);
  const Matrix3 front_eye = multiply(board_eye(scale, size / 2.0, {0.0, 0.0}), image_to_board);
  json front = observe_board_plane_eye(a, b, context_mask, image_to_board, offset, line,
                                       normal_vanishing_point, front_eye, size, "front", 16);
  front["brightness_comparison"] = bc;
  eyes["normal"] = normal;
  eyes["front"] = front;

  json seed = nullptr;
  if (normal["status"] == "CANDIDATE") seed = normal;
  else if (front["status"] == "CANDIDATE") seed = front;
  if (seed.is_null()) {
    eyes["detail"] = make_abstention("detail", "NO_CAMERA_LOCAL_SEED");
    eyes["detail_front"] = make_abstention("detail_front", "NO_CAMERA_LOCAL_SEED");
    return eyes;
  }

  const Point2d seed_px = point_from_json(seed["image_point"]);
  const double sx = std::nearbyint(seed_px.first), sy = std::nearbyint(seed_px.second);
  const double dx0 = std::max(0.0, sx - kDetailHalfPx), dx1 = std::min(double(cols), sx + kDetailHalfPx + 1);
  const double dy0 = std::max(0.0, sy - kDetailHalfPx), dy1 = std::min(double(rows), sy + kDetailHalfPx + 1);
  if (!(dx0 < dx1) || !(dy0 < dy1)) {
    eyes["detail"] = make_abstention("detail", "SEED_OUTSIDE_IMAGE");
    eyes["detail_front"] = make_abstention("detail_front", "SEED_OUTSIDE_IMAGE");
    return eyes;
  }
  const cv::Rect crop(int(dx0), int(dy0), int(dx1 - dx0), int(dy1 - dy0));
  json detail = measure_component_terminal(a(crop), b(crop), context_mask(crop),
                                           translation(crop.x, crop.y), image_to_board, "detail",
                                           1, 12, offset, line, normal_vanishing_point);
  detail["crop_box"] = {crop.x, crop.y, crop.width, crop.height};

  const Point2d centre = point_from_json(seed["point"]);
  const Matrix3 detail_eye =
      multiply(board_eye(kDetailFrontPxPerMm, kDetailFrontPx / 2.0, centre), image_to_board);
  json detail_front =
      observe_board_plane_eye(a, b, context_mask, image_to_board, offset, line,
                              normal_vanishing_point, detail_eye, kDetailFrontPx, "detail_front", 12);
  detail_front["crop_center_mm"] = point_to_json(centre);

  const std::string seed_kind = seed["kind"].get<std::string>();
  for (json* eye : {&detail, &detail_front}) {
    (*eye)["seed_kind"] = seed_kind;
    (*eye)["brightness_comparison"] = bc;
  }
  eyes["detail"] = detail;
  eyes["detail_front"] = detail_front;
  return eyes;
}

}  // namespace arwk
