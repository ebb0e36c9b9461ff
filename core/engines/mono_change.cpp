#include "engines/mono_change.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engines/mono.h"
#include "engines/path_switches.h"
#include "observation/dart_votes.h"
#include "observation/masks.h"
#include "observation/view_geometry.h"

namespace arwk {

cv::Rect label_box(const cv::Rect& bounds, int margin, cv::Size size) {
  const int x0 = std::max(0, bounds.x - margin) & ~1, y0 = std::max(0, bounds.y - margin) & ~1;
  const int x1 = std::min(size.width, bounds.x + bounds.width + margin);
  const int y1 = std::min(size.height, bounds.y + bounds.height + margin);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

namespace {
constexpr double kGainMin = 0.6;
constexpr double kGainMax = 1.6;
constexpr double kGainDeadBand = 0.015;
constexpr int kGapSecondPartMinPx = 80;
constexpr double kGapTwoPartsShare = 0.85;
constexpr int kGapKernelMinPx = 9;
constexpr double kGapKernelBoardShare = 0.03;
constexpr int kKnownDartReachPx = 50;
constexpr double kKnownDartShare = 0.3;
constexpr double kHiddenHintSpacingS = 0.15;
constexpr int kHiddenHintGrowPx = 5;
// Pieces of one dart that broke where it crosses beds of its own colour.
constexpr int kPieceMinPx = 12;
constexpr int kSeedMinPx = 40;
constexpr double kSeedMinElongation = 3.0;
constexpr double kSeedMinSpanPx = 15.0;
constexpr double kSeedMinWidthVar = 0.5;  // across-axis variance, px²: about 2.5 px wide
constexpr int kSeedsTried = 3;
constexpr double kOnLinePx = 2.5;
constexpr int kOnLineMinPx = 8;
constexpr double kPieceGapBoardShare = 0.06;  // about 20 mm on the board
constexpr int kMinGapPx = 12;
constexpr int kBridgePx = 3;  // wide enough that the votes' speck filter keeps it
constexpr const char* kCollinearPath = "MONO_JOIN_PIECES_ON_ONE_LINE";
// A dart seen nearly end-on, or small on a small board, leaves a change below the votes'
// floors. With no vote at all the change votes again with floors half as high; its most
// shaft-like vote stays, abstaining: its axis leads the tip walks, the election stays the
// eyes' (a flight's or a shadow's blob beside the dart takes such a line off the tip).
constexpr const char* kShortDartPath = "MONO_SHORT_DART_AXIS";
constexpr VoteFloors kShortDartFloors{30, 18.0f, 30.0};

struct Piece {
  cv::Point2d centre, axis;
  double elongation = 0.0, span = 0.0;
  int area = 0;
};

// For each of the longest elongated pieces, the pieces of the change on its line, bridged
// along it; none where no two pieces join. `bounds`: the mask's set pixels.
std::vector<cv::Mat> join_pieces_on_one_line(const cv::Mat& mask, const cv::Rect& bounds, const Matrix3& board_to_image) {
  std::vector<cv::Mat> joins;
  const cv::Rect box = label_box(bounds, 0, mask.size());
  if (box.empty()) return joins;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask(box), labels, stats, centroids, 8, CV_32S);
  if (n < 3) return joins;
  std::vector<std::vector<cv::Point>> pixels(static_cast<size_t>(n));
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (l[x] > 0 && stats.at<int>(l[x], cv::CC_STAT_AREA) >= kPieceMinPx)
        pixels[static_cast<size_t>(l[x])].emplace_back(x + box.x, y + box.y);
  }
  std::vector<Piece> pieces(static_cast<size_t>(n));
  std::vector<int> seeds;
  for (int i = 1; i < n; ++i) {
    const auto& px = pixels[static_cast<size_t>(i)];
    Piece& p = pieces[static_cast<size_t>(i)];
    p.area = static_cast<int>(px.size());
    if (p.area < kSeedMinPx) continue;
    cv::Point2d sum(0, 0);
    for (const cv::Point& q : px) sum += cv::Point2d(q);
    p.centre = sum * (1.0 / p.area);
    double a = 0, b = 0, c = 0;
    for (const cv::Point& q : px) {
      const cv::Point2d v = cv::Point2d(q) - p.centre;
      a += v.x * v.x / p.area;
      b += v.x * v.y / p.area;
      c += v.y * v.y / p.area;
    }
    const double root = std::sqrt(std::max(0.0, (a - c) * (a - c) + 4 * b * b));
    const double l1 = (a + c + root) / 2, l2 = (a + c - root) / 2;
    // A band one pixel wide along a wire or an edge is no piece of a dart.
    if (!(l2 >= kSeedMinWidthVar)) continue;
    const double angle = 0.5 * std::atan2(2 * b, a - c);
    p.axis = {std::cos(angle), std::sin(angle)};
    p.elongation = std::sqrt(l1 / l2);
    double lo = 1e30, hi = -1e30;
    for (const cv::Point& q : px) {
      const double t = (cv::Point2d(q) - p.centre).dot(p.axis);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    p.span = hi - lo;
    if (p.elongation >= kSeedMinElongation && p.span >= kSeedMinSpanPx) seeds.push_back(i);
  }
  std::sort(seeds.begin(), seeds.end(), [&](int a, int b) { return pieces[static_cast<size_t>(a)].span > pieces[static_cast<size_t>(b)].span; });
  const double max_gap = std::max<double>(kMinGapPx, kPieceGapBoardShare * board_image_height_px(board_to_image));
  for (size_t s = 0; s < seeds.size() && s < static_cast<size_t>(kSeedsTried); ++s) {
    const Piece& seed = pieces[static_cast<size_t>(seeds[s])];
    const cv::Point2d u = seed.axis, across(-u.y, u.x);
    // Per piece: its pixels on the line and their extent along it.
    std::vector<double> lo(static_cast<size_t>(n), 1e30), hi(static_cast<size_t>(n), -1e30);
    std::vector<int> on_line(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i)
      for (const cv::Point& q : pixels[static_cast<size_t>(i)]) {
        const cv::Point2d v = cv::Point2d(q) - seed.centre;
        if (std::abs(v.dot(across)) > kOnLinePx) continue;
        const size_t k = static_cast<size_t>(i);
        ++on_line[k];
        lo[k] = std::min(lo[k], v.dot(u));
        hi[k] = std::max(hi[k], v.dot(u));
      }
    const size_t first = static_cast<size_t>(seeds[s]);
    std::vector<char> taken(static_cast<size_t>(n), 0);
    taken[first] = 1;
    double joined_lo = lo[first], joined_hi = hi[first];
    int joined = 1;
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t k = 1; k < static_cast<size_t>(n); ++k) {
        if (taken[k] || on_line[k] < kOnLineMinPx) continue;
        if (lo[k] > joined_hi + max_gap || hi[k] < joined_lo - max_gap) continue;
        taken[k] = 1;
        joined_lo = std::min(joined_lo, lo[k]);
        joined_hi = std::max(joined_hi, hi[k]);
        ++joined;
        grew = true;
      }
    }
    if (joined < 2 || !(joined_hi > joined_lo)) continue;
    // Only the joined pieces: a remnant beside them would bend the fit.
    cv::Mat out = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (size_t k = 1; k < static_cast<size_t>(n); ++k)
      if (taken[k])
        for (const cv::Point& q : pixels[k]) out.at<uchar>(q) = 255;
    const cv::Point2d a = seed.centre + joined_lo * u, b = seed.centre + joined_hi * u;
    cv::line(out, cv::Point(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y))),
             cv::Point(static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y))), cv::Scalar(255), kBridgePx,
             cv::LINE_8);
    joins.push_back(std::move(out));
  }
  return joins;
}

}  // namespace

double masked_mean(const cv::Mat& gray, const cv::Mat& region) {
  CV_Assert(gray.type() == CV_8UC1 && region.type() == CV_8UC1 && gray.size() == region.size());
  // The masked mean of the image library goes pixel by pixel; the region's pixels are all
  // bits set, so an and keeps the gray inside it and the sums run on whole rows.
  const MaskedSum inside = masked_sum(gray, region, true);
  return inside.count > 0 ? static_cast<double>(inside.sum) / static_cast<double>(inside.count) : 0.0;
}

cv::Mat normalize_exposure(const cv::Mat& gray, const cv::Mat& reference, const cv::Mat& region) {
  return normalize_exposure(gray, masked_mean(reference, region), masked_mean(gray, region));
}

cv::Mat normalize_exposure(const cv::Mat& gray, double m_ref, double m_cur) {
  const double ratio = m_cur > 1.0 ? m_ref / m_cur : 1.0;
  const double gain = std::min(ratio > kGainMin ? ratio : kGainMin, kGainMax);
  if (std::abs(gain - 1.0) < kGainDeadBand) return gray;
  cv::Mat out;
  gray.convertTo(out, CV_8U, gain);  // rounded and saturated
  return out;
}

int largest_component_area(const cv::Mat& mask) {
  if (mask.empty()) return 0;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  int largest = 0;
  for (int i = 1; i < n; ++i) largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
  return largest;
}

namespace {

json votes_of_change(const cv::Mat& mask, const Matrix3& board_to_image, const cv::Mat& reference_gray,
                     const cv::Mat& current_gray, const Vector3& image_normal, int tip_mode) {
  json r = vote_dart_in_view(mask, board_to_image, reference_gray, current_gray, image_normal, tip_mode);
  if (!r.value("observations", json::array()).empty()) return r;

  // Components, closing and joins are worked out on the box of the mask's pixels.
  const cv::Rect bounds = set_pixel_bounds(mask);
  const cv::Rect box = label_box(bounds, 0, mask.size());
  if (box.empty()) return r;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask(box), labels, stats, centroids, 8, CV_32S);
  std::vector<int> areas;
  long long total = 0;
  for (int i = 1; i < n; ++i) {
    areas.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
    total += areas.back();
  }
  std::sort(areas.rbegin(), areas.rend());
  if (areas.size() >= 2 && areas[1] >= kGapSecondPartMinPx &&
      areas[0] + areas[1] >= kGapTwoPartsShare * static_cast<double>(total)) {
    const double h = board_image_height_px(board_to_image);
    int size = std::max(kGapKernelMinPx, static_cast<int>(std::lround(h * kGapKernelBoardShare)));
    size |= 1;
    // Beyond twice the kernel's reach from the pixels the closed mask is unset, and the
    // erosion's border (set) meets only unset pixels there.
    const cv::Rect reach = label_box(bounds, size, mask.size());
    cv::Mat closed = cv::Mat::zeros(mask.size(), CV_8UC1);
    cv::Mat inside = closed(reach);
    cv::morphologyEx(mask(reach), inside, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
    json r2 = vote_dart_in_view(closed, board_to_image, reference_gray, current_gray, image_normal, tip_mode);
    if (!r2.value("observations", json::array()).empty()) {
      r2["bridged_gap_px"] = size;
      return r2;
    }
  }

  // Pieces on one line, farther apart than a closing bridges.
  if (!path_enabled(kCollinearPath)) return r;
  for (const cv::Mat& joined : join_pieces_on_one_line(mask, bounds, board_to_image)) {
    json r3 = vote_dart_in_view(joined, board_to_image, reference_gray, current_gray, image_normal, tip_mode);
    if (r3.value("observations", json::array()).empty()) continue;
    r3["joined_on_one_line"] = true;
    return r3;
  }
  return r;
}

}  // namespace

json mono_points_and_axes(const cv::Mat& mask, const Matrix3& board_to_image,
                          const cv::Mat& reference_gray, const cv::Mat& current_gray,
                          const Vector3& image_normal, int tip_mode) {
  json r = votes_of_change(mask, board_to_image, reference_gray, current_gray, image_normal, tip_mode);
  if (!r.value("observations", json::array()).empty() || !path_enabled(kShortDartPath)) return r;
  json low = vote_dart_in_view(mask, board_to_image, reference_gray, current_gray, image_normal, tip_mode,
                               kShortDartFloors);
  json& votes = low["votes"];
  if (votes.empty()) return r;
  size_t best = 0;
  for (size_t i = 1; i < votes.size(); ++i) {
    const bool shaft = votes[i].value("method", "") == "SHAFT_SECTIONS";
    const bool best_shaft = votes[best].value("method", "") == "SHAFT_SECTIONS";
    if (shaft != best_shaft ? shaft : votes[i].value("pixels", 0u) > votes[best].value("pixels", 0u)) best = i;
  }
  json vote = votes[best];
  vote["axis_index"] = 0u;
  vote["short_dart"] = true;
  vote["abstention"] = true;
  return {{"votes", json::array({vote})}, {"observations", json::array({low["observations"][best]})}};
}

bool mono_start_next_round(OneCameraState& state) {
  const bool hidden_unresolved = mono_hidden_pending(state);
  state.entries = json::array();
  state.dart_masks.clear();
  state.dart_frames.clear();
  ++state.round;
  state.empty_count = 0;
  state.pending_removal = nullptr;
  state.pending_weak = nullptr;
  state.takeout = false;
  state.hidden_count = 0;
  state.hidden_applied = 0;
  return hidden_unresolved;
}

bool mono_near_known_darts(const OneCameraState& state, const cv::Mat& change) {
  const int n = cv::countNonZero(change);
  if (n == 0 || state.dart_masks.empty()) return false;
  cv::Mat all = cv::Mat::zeros(change.size(), CV_8UC1);
  for (const cv::Mat& m : state.dart_masks) cv::bitwise_or(all, m, all);
  cv::Mat near;
  cv::bitwise_and(change, dilate_mask(all, kKnownDartReachPx, false), near);
  return cv::countNonZero(near) >= kKnownDartShare * n;
}

void mono_count_hidden_hint(OneCameraState& state, double time) {
  const size_t darts = state.entries.size();
  if (state.takeout || darts < 1 || darts > 2) return;
  if (state.hidden_time >= 0.0 && time - state.hidden_time < kHiddenHintSpacingS) return;
  ++state.hidden_count;
  state.hidden_time = time;
}

void mono_apply_hidden_hint(OneCameraState& state, const cv::Mat& frame, const cv::Mat& gray,
                            const cv::Mat& change) {
  const size_t darts = state.entries.size();
  if (state.hidden_applied != 0 || state.hidden_count <= 1 || darts < 1 || darts > 2) return;
  state.hidden_applied = 1;
  state.camera.frame_bgr = frame.clone();
  state.camera.background_gray = gray.clone();
  cv::Mat grown;
  cv::bitwise_or(state.camera.change_mask, dilate_mask(change, kHiddenHintGrowPx, false), grown);
  state.camera.change_mask = grown;
  state.pending_weak = nullptr;
}

}  // namespace arwk
