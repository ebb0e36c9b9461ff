/*
 * Turns one camera's change mask and dart votes into four observation records, from wide looks to
 * close ones. The boxes of the votes pick the event's pixels, which are grown into a context mask
 * with the known changes cut out; the pixels around that mask give one brightness offset that all
 * four looks share. An image crop and a rectified board view are measured first. A candidate from
 * either, the crop preferred, becomes the seed on which the two closer looks are centred. Gray
 * pixels are converted on request, so an area must be asked for before it is read.
 */
#include "observation/event_region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engine/globals.h"
#include "engine/names.h"
#include "observation/component_candidates.h"
#include "observation/masks.h"
#include "observation/view_geometry.h"
#include "observation/view_observation.h"

namespace arwk {
namespace {

// Must stay larger than half of kContextDilation (7 px), or the grown event would stick out of the
// box that the later crops rely on.
constexpr int kContextMarginPx = 12;
constexpr double kMaxRegionShare = 0.25;
// Side of the square, odd so that it reaches equally far on both sides: 15 gives 7 px.
// kKnownDilation likewise gives 3 px.
constexpr int kContextDilation = 15;
constexpr int kKnownDilation = 7;
constexpr int kMinBrightnessSamples = 32;
// Both limits, in gray levels, are inclusive and must hold together; otherwise the measured shift
// is reported as offset 0.0.
constexpr double kMaxTrustedOffset = 16.0;
constexpr double kMaxTrustedSpread = 6.0;
constexpr double kFrontRadiusMm = 200.0;
constexpr double kFarPointMm = 190.0;
constexpr double kFarFrontRadiusMm = 300.0;
constexpr int kDetailHalfPx = 40;
constexpr int kDetailFrontPx = 160;
constexpr double kDetailFrontPxPerMm = 4.0;
constexpr int kEyeWindowMarginPx = 16;

// The median of n values given as counts per bin (bin i is the value i * unit), as the
// interpolated 50th percentile of the sorted values.
double median_of_counts(const int* counts, size_t bins, int n, double unit) {
  // With n values the median sits at index (n - 1) / 2: for n = 4 that is 1.5, so the values at
  // indices 1 and 2 are blended half and half. For odd n the fraction is 0 and the lower one
  // counts alone. n must be at least 1.
  const double pos = (n - 1.0) * 0.5;
  const int lo = static_cast<int>(std::floor(pos));
  const int hi = std::min(lo + 1, n - 1);
  const double frac = pos - lo;
  double at_lo = 0.0, at_hi = 0.0;
  int seen = 0;
  bool found_lo = false;
  for (size_t i = 0; i < bins; ++i) {
    seen += counts[i];
    // The value at sorted index lo lies in the first bin whose running count exceeds lo. The flag
    // keeps later bins from overwriting it when the upper neighbour lies further on.
    if (!found_lo && seen > lo) {
      at_lo = static_cast<double>(i) * unit;
      found_lo = true;
    }
    if (seen > hi) {
      at_hi = static_cast<double>(i) * unit;
      break;
    }
  }
  return at_lo + (at_hi - at_lo) * frac;
}

// With a crop's corner this takes crop pixels to image pixels; with a negated corner it takes
// whole-eye pixels to window pixels.
Matrix3 translation(double tx, double ty) { return {{{1, 0, tx}, {0, 1, ty}, {0, 0, 1}}}; }

// The product applies b first and then a, so a chain of mappings is written from right to left.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// Board mm to eye pixels: scale s, then the board point `centre` to pixel (c, c).
Matrix3 board_eye(double s, double c, const Point2d& centre) {
  // Example: s = 4 and c = 80 put the centre at pixel (80, 80) and a point 5 mm further along x at
  // (100, 80).
  return {{{s, 0, c - s * centre.first}, {0, s, c - s * centre.second}, {0, 0, 1}}};
}

// A vote that does not say it votes is taken as abstaining.
bool votes_here(const json& vote) {
  // The explicit throw is needed because find() on a non-object just returns end(), which would
  // make a malformed vote look like an abstention.
  if (!vote.is_object()) throw json::type_error::create(302, "vote is not an object", &vote);
  const auto abstention = vote.find("abstention");
  return abstention != vote.end() && !abstention->get<bool>();
}

json brightness_comparison(const json& measured, int x0, int y0, int x1, int y1) {
  json bc = measured;
  // False both when the shift was not trusted and when it was measured as exactly zero, since
  // either way nothing is corrected.
  bc["used_for_decision"] = measured["offset"].get<double>() != 0.0;
  bc["display_gain"] = 4;
  bc["display_gain_used_for_decision"] = false;
  // Stored as x, y, width, height, while the arguments are two corners.
  bc["context_box"] = {x0, y0, x1 - x0, y1 - y0};
  return bc;
}

// The bounds (x0, y0, x1, y1) of the corners of the rectangle r mapped through m; false
// when a corner maps behind the camera.
bool mapped_corners(const Matrix3& m, const cv::Rect& r, double bounds[4]) {
  bounds[0] = bounds[1] = 1e30;
  bounds[2] = bounds[3] = -1e30;
  // Four corners are enough: w is linear over the rectangle, so when it is positive at the corners
  // it is positive inside, and the mapped shape is a convex quadrilateral bounded by its corners.
  for (const cv::Point2d c : {cv::Point2d(r.x, r.y), cv::Point2d(r.x + r.width, r.y), cv::Point2d(r.x, r.y + r.height),
                              cv::Point2d(r.x + r.width, r.y + r.height)}) {
    const double w = m[2][0] * c.x + m[2][1] * c.y + m[2][2];
    // Written as a negation so that a NaN is refused too.
    if (!(w > 1e-12)) return false;
    const Point2d e = project_point(m, c.x, c.y);
    bounds[0] = std::min(bounds[0], e.first);
    bounds[1] = std::min(bounds[1], e.second);
    bounds[2] = std::max(bounds[2], e.first);
    bounds[3] = std::max(bounds[3], e.second);
  }
  return true;
}

// The part of a size × size eye that the image rectangle `box` maps into, grown by
// kEyeWindowMarginPx (so that filters and edges about the mask see what the whole eye
// shows); the whole eye without a box or when the box reaches behind the camera.
cv::Rect eye_window(const Matrix3& image_to_eye, int size, const cv::Rect& box) {
  const cv::Rect whole(0, 0, size, size);
  double b[4];
  if (box.empty() || !mapped_corners(image_to_eye, box, b)) return whole;
  // A box that maps to four eye sizes or more in either direction, or to a NaN extent, is not
  // worth cutting out and gets the whole eye.
  if (!(b[2] - b[0] < 4.0 * size && b[3] - b[1] < 4.0 * size)) return whole;
  const int left = static_cast<int>(std::floor(b[0])) - kEyeWindowMarginPx;
  const int top = static_cast<int>(std::floor(b[1])) - kEyeWindowMarginPx;
  // The right and bottom edges are exclusive, hence the extra 1. A box mapped to x = 50.3 to 90.2
  // gives left = 34, an end of 108 and a width of 74, before the cut to the eye.
  const cv::Rect window = cv::Rect(left, top, static_cast<int>(std::ceil(b[2])) + kEyeWindowMarginPx + 1 - left,
                                   static_cast<int>(std::ceil(b[3])) + kEyeWindowMarginPx + 1 - top) &
                          whole;
  // A box that maps beside the eye leaves a corner with nothing of the mask in it.
  return window.empty() ? cv::Rect(0, 0, 1, 1) : window;
}

// The image rectangle that the warp of an eye window reads: its corners taken back to the
// image, grown by the interpolation's reach; the whole frame when a corner lies behind the
// camera.
cv::Rect image_area_of(const Matrix3& image_to_eye, const cv::Rect& window, cv::Size frame) {
  const cv::Rect whole(cv::Point(0, 0), frame);
  double b[4];
  // An all-zero inverse gives w = 0, which mapped_corners refuses, so a singular transform also
  // falls back to the whole frame.
  if (!mapped_corners(invert_or_zero(image_to_eye), window, b)) return whole;
  // Keeps the casts to int below in range; NaN bounds fail the test as well.
  if (!(b[0] > -1e6 && b[1] > -1e6 && b[2] < 1e6 && b[3] < 1e6)) return whole;
  const int left = static_cast<int>(std::floor(b[0])) - 2, top = static_cast<int>(std::floor(b[1])) - 2;
  // The result is empty when the window looks wholly past the frame; GrayOnDemand::need ignores
  // such a rectangle.
  return cv::Rect(left, top, static_cast<int>(std::ceil(b[2])) + 3 - left, static_cast<int>(std::ceil(b[3])) + 3 - top) &
         whole;
}

// Gray copies of two frames, converted only in the rectangles asked for (all of them for a
// caller that keeps the frames); outside those the pixels are not set. The buffers live on
// per thread.
class GrayOnDemand {
 public:
  // Keeps references to the caller's frames, which must outlive the object. If either frame
  // already has one channel, both are handled in full here and need() has nothing left to do.
  GrayOnDemand(const cv::Mat& reference, const cv::Mat& current, bool whole)
      : reference_(reference), current_(current) {
    if (reference.channels() == 1 || current.channels() == 1 || whole) {
      reference_gray = to_gray(reference);
      current_gray = to_gray(current);
      done_ = true;
      return;
    }
    // The public images share these buffers, so the next object on the same thread may overwrite
    // them. A caller that keeps the images must therefore ask for `whole`.
    thread_local cv::Mat a, b;
    a.create(reference.size(), CV_8UC1);
    b.create(current.size(), CV_8UC1);
    reference_gray = a;
    current_gray = b;
  }
  void need(const cv::Rect& r) {
    const cv::Rect inside = r & cv::Rect(cv::Point(0, 0), reference_.size());
    if (done_ || inside.empty()) return;
    // The headers already have the right size and type, so cvtColor writes straight into the
    // shared buffers rather than allocating new ones. Converting an area twice gives the same
    // pixels.
    cv::Mat a = reference_gray(inside), b = current_gray(inside);
    cv::cvtColor(reference_(inside), a, cv::COLOR_BGR2GRAY);
    cv::cvtColor(current_(inside), b, cv::COLOR_BGR2GRAY);
  }
  cv::Mat reference_gray, current_gray;

 private:
  const cv::Mat& reference_;
  const cv::Mat& current_;
  bool done_ = false;
};

}  // namespace

// Builds one record per name in g_eye_names, so callers find the same keys as after a measured
// look.
json abstain_all_eyes(const std::string& reason) {
  json eyes = json::object();
  for (const auto& eye : g_eye_names) eyes[eye] = make_abstention(eye, reason);
  return eyes;
}

// Takes the median shift, then the median distance from it as the spread; a few strongly changed
// pixels move neither much. With fewer than kMinBrightnessSamples usable pixels the offset stays
// 0.0 and the spread null.
json compare_context_brightness(const cv::Mat& reference, const cv::Mat& current,
                                const cv::Mat& mask) {
  // The shifts are whole levels in [-255, 255]: counted, so that their percentiles need no
  // sort. Bin k holds shift k - 255.
  std::array<int, 511> shifts{};
  int n = 0;
  for (int y = 0; y < reference.rows; ++y) {
    const uchar* a = reference.ptr<uchar>(y);
    const uchar* b = current.ptr<uchar>(y);
    const uchar* k = mask.ptr<uchar>(y);
    for (int x = 0; x < reference.cols; ++x) {
      // A pixel near black or white in either image may be clipped and would understate the shift,
      // so it is left out along with the masked ones.
      if (k[x] != 0 || a[x] < 6 || a[x] > 249 || b[x] < 6 || b[x] > 249) continue;
      ++shifts[static_cast<size_t>(b[x] - a[x] + 255)];
      ++n;
    }
  }
  json result = {{"offset", 0.0}, {"context_pixels", static_cast<unsigned>(n)}, {"spread", nullptr}};
  if (n >= kMinBrightnessSamples) {
    // Example: 16 pixels shifted by 2 and 16 by 3 give m = 2.5. Each is then half a level away, so
    // all 32 fall in bin 1 and the spread is 0.5.
    const double m = median_of_counts(shifts.data(), shifts.size(), n, 1.0) - 255.0;
    // Distances from the median, in half levels (the median may lie between two levels).
    std::array<int, 1021> away{};
    for (size_t i = 0; i < shifts.size(); ++i)
      if (shifts[i] != 0)
        away[static_cast<size_t>(std::lround(2.0 * std::abs(static_cast<double>(i) - 255.0 - m)))] += shifts[i];
    const double d = median_of_counts(away.data(), away.size(), n, 0.5);
    result["spread"] = d;
    if (std::abs(m) <= kMaxTrustedOffset && d <= kMaxTrustedSpread) result["offset"] = m;
  }
  return result;
}

// Warps the three images into the window of the eye that matters and measures there. An empty
// context_box makes the whole eye.
json observe_board_plane_eye(const cv::Mat& reference, const cv::Mat& current,
                             const cv::Mat& context_mask, const Matrix3& image_to_board,
                             double offset, const json& board_line,
                             const std::array<double, 3>& normal_vanishing_point,
                             const Matrix3& image_to_eye, int size, const std::string& kind,
                             int threshold, const cv::Rect& context_box) {
  const cv::Rect window = eye_window(image_to_eye, size, context_box);
  // The shift comes after the eye mapping, so the window's corner lands on pixel (0, 0).
  const Matrix3 image_to_window = multiply(translation(-window.x, -window.y), image_to_eye);
  const cv::Size eye = window.size();
  // Nearest neighbour keeps the mask's values unmixed; the gray images are interpolated instead.
  const cv::Mat k = warp_to_view(context_mask, image_to_window, eye, cv::INTER_NEAREST);
  const cv::Mat a = warp_to_view(reference, image_to_window, eye, cv::INTER_LINEAR);
  const cv::Mat b = warp_to_view(current, image_to_window, eye, cv::INTER_LINEAR);
  // The inverse belongs to the whole eye while the crops start at the window's corner, so that
  // corner and the full eye size are passed along with it.
  return measure_component_terminal(a, b, k, invert_or_zero(image_to_eye), image_to_board, kind, 3,
                                    threshold, offset, board_line, normal_vanishing_point, window.tl(),
                                    cv::Size(size, size));
}

// The mask, both frames and known_mask must share one size, since the same rectangles cut them
// all.
json observe_event_region(const cv::Mat& reference, const cv::Mat& current,
                          const cv::Mat& change_mask, const cv::Mat& known_mask,
                          const Matrix3& board_to_image, const json& votes, EventContext* context,
                          const std::array<double, 3>& normal_vanishing_point) {
  const int cols = change_mask.cols, rows = change_mask.rows;
  const cv::Rect frame(0, 0, cols, rows);

  // Event mask: the change inside the boxes of the votes that vote.
  cv::Mat event = cv::Mat::zeros(change_mask.size(), CV_8UC1);
  bool any_vote = false;
  json line = nullptr;
  long long line_pixels = 0;
  for (const json& vote : votes) {
    if (!votes_here(vote)) continue;
    // Set even when the vote has no box. Such a vote adds no pixels, yet it still rules out the
    // fallback to the full change mask below.
    any_vote = true;
    const auto box = vote.find("box");
    if (box != vote.end()) {
      const cv::Rect r(box->at(0).get<int>(), box->at(1).get<int>(), box->at(2).get<int>(),
                       box->at(3).get<int>());
      const cv::Rect inside = r & frame;
      if (!inside.empty()) change_mask(inside).copyTo(event(inside));
    }
    const auto l = vote.find("line");
    if (l != vote.end() && l->is_array() && l->size() == 3) {
      const long long pixels = vote.value("pixels", 0LL);
      // Only a strictly larger pixel count replaces the line, so on a tie the earlier vote wins. A
      // missing count is taken as 0.
      if (line.is_null() || pixels > line_pixels) {
        line = *l;
        line_pixels = pixels;
      }
    }
  }
  if (!any_vote) change_mask.copyTo(event);
  if (cv::countNonZero(event) == 0) return abstain_all_eyes("NO_EVENT_REGION");

  const cv::Rect bound = mask_bounds(event);
  const int x0 = std::max(0, bound.x - kContextMarginPx);
  const int y0 = std::max(0, bound.y - kContextMarginPx);
  const int x1 = std::min(cols, bound.x + bound.width + kContextMarginPx);
  const int y1 = std::min(rows, bound.y + bound.height + kContextMarginPx);
  // In a 1280 × 720 frame the limit is 230400 pixels: a 480 × 480 box just passes, anything larger
  // abstains.
  if (double(x1 - x0) * double(y1 - y0) > kMaxRegionShare * double(cols) * double(rows))
    return abstain_all_eyes("EVENT_REGION_TOO_LARGE");
  const cv::Rect box(x0, y0, x1 - x0, y1 - y0);

  cv::Mat context_mask = dilate_mask(event, kContextDilation, false);
  // The context lies within the box: the known darts are cut out there alone.
  // Their grown pixels are needed there alone: only the known pixels within the square's
  // reach of the box are grown.
  if (!known_mask.empty()) {
    // A known pixel more than 3 px outside the box cannot touch it once grown, so the search is
    // limited to the box plus that reach.
    const int reach = kKnownDilation / 2;
    const auto grown = [&](const cv::Rect& r) {
      return cv::Rect(r.x - reach, r.y - reach, r.width + 2 * reach, r.height + 2 * reach);
    };
    const cv::Rect around = grown(box) & frame;
    cv::Rect known = set_pixel_bounds(known_mask(around));
    if (!known.empty()) {
      // The bounds were found relative to `around`, so its corner is added to return to frame
      // coordinates before growing.
      known = grown(known + around.tl()) & around;
      cv::Mat near_known = cv::Mat::zeros(around.size(), CV_8UC1), out = near_known(known - around.tl());
      // The isolated border keeps the filter from reading pixels beyond this cut, and `out` is a
      // view, so the result lands inside near_known.
      cv::dilate(known_mask(known), out, cv::Mat::ones(kKnownDilation, kKnownDilation, CV_8U), cv::Point(-1, -1), 1,
                 cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::morphologyDefaultBorderValue());
      cv::Mat inside = context_mask(box);
      // The complement acts as "and not" on 0/255 masks; known_mask has to follow that convention.
      cv::bitwise_and(inside, ~near_known(box - around.tl()), inside);
    }
  }
  // A context keeps the gray images after this call, so they are then converted in full and not
  // left in the per-thread buffers.
  GrayOnDemand gray(reference, current, context != nullptr);
  gray.need(box);
  const cv::Mat& a = gray.reference_gray;
  const cv::Mat& b = gray.current_gray;
  const Matrix3 image_to_board = invert_or_zero(board_to_image);

  // Known changes were cut out of the mask, so their pixels count as surroundings in this
  // comparison.
  const json measured = compare_context_brightness(a(box), b(box), context_mask(box));
  const double offset = measured["offset"].get<double>();
  const json bc = brightness_comparison(measured, x0, y0, x1, y1);
  // The early abstentions return before this point and leave the caller's context untouched.
  if (context) {
    context->reference = a;
    context->current = b;
    context->context_mask = context_mask;
    context->line = line;
    context->offset = offset;
    context->normal_vanishing_point = normal_vanishing_point;
  }

  json eyes = json::object();
  // This look works on the plain image crop; the translation takes its pixels back to the frame.
  json normal = measure_component_terminal(a(box), b(box), context_mask(box), translation(x0, y0),
                                           image_to_board, "normal", 3, 16, offset, line,
                                           normal_vanishing_point);
  normal["brightness_comparison"] = bc;

  double radius = kFrontRadiusMm;
  if (!normal["point"].is_null()) {
    const Point2d p = point_from_json(normal["point"]);
    // A hit close to the rim or beyond would fall at the edge of the usual 200 mm view, so the
    // view is widened.
    if (std::hypot(p.first, p.second) > kFarPointMm)
      radius = std::max(kFarFrontRadiusMm, g_miss_radius_mm.load());
  }
  // About one pixel per millimetre at any radius: 200 mm gives 400 px and 300 mm gives 600 px. The
  // scale is derived from the rounded size so that the diameter fills the eye exactly.
  const int size = static_cast<int>(std::nearbyint(400.0 * radius / 200.0));
  const double scale = size / (2.0 * radius);
  const Matrix3 front_eye = multiply(board_eye(scale, size / 2.0, {0.0, 0.0}), image_to_board);
  // Must use the same transform, size and box as the call below; otherwise the warp would read
  // gray pixels that were never set.
  gray.need(image_area_of(front_eye, eye_window(front_eye, size, box), change_mask.size()));
  json front = observe_board_plane_eye(a, b, context_mask, image_to_board, offset, line,
                                       normal_vanishing_point, front_eye, size, "front", 16, box);
  front["brightness_comparison"] = bc;
  eyes["normal"] = normal;
  eyes["front"] = front;

  json seed = nullptr;
  // The image crop is preferred because its pixels have not been resampled; the board view is the
  // fallback.
  if (normal["status"] == "CANDIDATE") seed = normal;
  else if (front["status"] == "CANDIDATE") seed = front;
  if (seed.is_null()) {
    eyes["detail"] = make_abstention("detail", "NO_CAMERA_LOCAL_SEED");
    eyes["detail_front"] = make_abstention("detail_front", "NO_CAMERA_LOCAL_SEED");
    return eyes;
  }

  const Point2d seed_px = point_from_json(seed["image_point"]);
  const double sx = std::nearbyint(seed_px.first), sy = std::nearbyint(seed_px.second);
  // At most 81 × 81 pixels, cut at the frame. A seed at x = 10 in a wide frame gives columns 0 to
  // 50. The limits are compared before the casts, so a seed far outside ends in the abstention
  // below.
  const double dx0 = std::max(0.0, sx - kDetailHalfPx), dx1 = std::min(double(cols), sx + kDetailHalfPx + 1);
  const double dy0 = std::max(0.0, sy - kDetailHalfPx), dy1 = std::min(double(rows), sy + kDetailHalfPx + 1);
  if (!(dx0 < dx1) || !(dy0 < dy1)) {
    eyes["detail"] = make_abstention("detail", "SEED_OUTSIDE_IMAGE");
    eyes["detail_front"] = make_abstention("detail_front", "SEED_OUTSIDE_IMAGE");
    return eyes;
  }
  const cv::Rect crop(int(dx0), int(dy0), int(dx1 - dx0), int(dy1 - dy0));
  // The crop follows the seed and may reach beyond the box converted earlier.
  gray.need(crop);
  json detail = measure_component_terminal(a(crop), b(crop), context_mask(crop),
                                           translation(crop.x, crop.y), image_to_board, "detail",
                                           1, 12, offset, line, normal_vanishing_point);
  detail["crop_box"] = {crop.x, crop.y, crop.width, crop.height};

  const Point2d centre = point_from_json(seed["point"]);
  // 160 px at 4 px per mm show a 40 mm square of the board with the seed at pixel (80, 80).
  const Matrix3 detail_eye =
      multiply(board_eye(kDetailFrontPxPerMm, kDetailFrontPx / 2.0, centre), image_to_board);
  gray.need(image_area_of(detail_eye, eye_window(detail_eye, kDetailFrontPx, box), change_mask.size()));
  json detail_front =
      observe_board_plane_eye(a, b, context_mask, image_to_board, offset, line,
                              normal_vanishing_point, detail_eye, kDetailFrontPx, "detail_front", 12, box);
  detail_front["crop_center_mm"] = point_to_json(centre);

  const std::string seed_kind = seed["kind"].get<std::string>();
  // Both records must be completed before they are stored, because the assignments below copy
  // them.
  for (json* eye : {&detail, &detail_front}) {
    (*eye)["seed_kind"] = seed_kind;
    (*eye)["brightness_comparison"] = bc;
  }
  eyes["detail"] = detail;
  eyes["detail_front"] = detail_front;
  return eyes;
}

}  // namespace arwk
