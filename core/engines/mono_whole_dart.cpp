#include "engines/mono_whole_dart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engine/globals.h"
#include "engines/mono_blob_end.h"
#include "engines/mono_end_on.h"
#include "engines/mono_tip_reach.h"
#include "engines/path_switches.h"
#include "observation/wire_distance.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr double kMinPieceFor400Px = 12.0;  // pixels of a piece that counts, on a 400-px board
constexpr double kStartReachPx = 8.0;       // the decision's point lies on or next to its piece
constexpr double kVoteReachPx = 8.0;        // the line vote that made the decision's point
constexpr double kMaxTurnDeg = 20.0;        // a joined line keeps near the vote's axis,
// or it needs a long piece of some size that points back along it.
constexpr double kMinTurnPiecePx = 60.0;
constexpr double kMinTurnPieceShare = 0.1;  // of the start piece
constexpr double kMinElongationToTurn = 2.5;
constexpr double kMaxPieceTurnDeg = 15.0;
constexpr double kLineTolerancePx = 4.0;      // a piece's middle off the line, near the start,
constexpr double kLineToleranceShare = 0.05;  // and of its distance along the line
constexpr double kMaxGapBoardShare = 0.06;    // of the board's image height, between pieces,
constexpr double kGapPerPiecePixel = 0.5;     // and no more than this per pixel of the piece
constexpr double kMinSpanPx = 30.0;
constexpr double kWireMm = 1.5;     // a piece this close to a wire, nearly all of it,
constexpr double kWireShare = 0.8;  // is the wire
constexpr int kShadowHalfPx = 2;      // samples across the line in a gap
constexpr int kMaxShadowSamples = 3;  // of a gap on the shadow: no join across it
constexpr double kWiderEndRatio = 2.0;          // the flight's end against the steel point's,
constexpr double kMinFlightBoardShare = 0.022;  // its mean half width, of the board's image height
constexpr double kMinBeyondPx = 150.0;    // pixels of the dart beyond the decision's point,
constexpr double kMinBeyondShare = 0.15;  // and of the start piece
constexpr double kTipBandPx = 1.0;
constexpr double kMinMovePx = 6.0;
constexpr double kMaxWalkBoardShare = 0.1;  // colour walk past the pieces' end
constexpr double kMaxRadiusMm = 230.0;
constexpr double kFieldRadiusMm = 2.0;
// When the vote's line found nothing to move to: without a line vote at the point, or along a
// line turned from the vote's axis, the dart is followed from the flight's wide end only.
constexpr const char* kFlightEndPath = "MONO_WHOLE_DART_FROM_FLIGHT_END";
// Without a line vote that move goes only away from the board normal's image point.
constexpr const char* kAwayFromNormalPath = "MONO_FLIGHT_END_AWAY_FROM_NORMAL";
constexpr double kMinNormalCos = 0.2;
// A point on a flight's wing can lie past the chain's middle when the flight is most of it:
// the dart is at least twice as wide there as at the narrow end.
constexpr const char* kOnFlightPath = "MONO_FLIGHT_END_BY_WIDTH_AT_POINT";
constexpr double kWidthBandPx = 3.0;
constexpr double kMaxNarrowShare = 0.25;  // of the span: a point this near the narrow end stays
// The ends' widths do not turn the tip direction of a line vote whose point the colour walk
// reached over this many pixels.
constexpr const char* kWalkedTipPath = "MONO_WHOLE_DART_KEEPS_WALKED_TIP_DIRECTION";
constexpr double kMinWalkedTipPx = 6.0;
// A steel point or barrel over a bed of its grey leaves a long gap in the change: past the
// pieces' end (and the walk from it) a thin run in line beyond one such gap is the point,
// also when the decision's point already lay at that narrow end.
constexpr const char* kPointPastGapPath = "MONO_WHOLE_DART_POINT_PAST_A_GAP";
constexpr double kPointPastGapBoardShare = 0.2;  // of the board's image height
constexpr double kAtNarrowEndPx = 6.0;
// From the flight's end, a line turned off the axis of the line vote at the point must be
// longer than the dart along that axis.
constexpr const char* kLongerTurnedLinePath = "MONO_FLIGHT_END_TURNS_ONLY_TO_A_LONGER_LINE";
// Where the board is seen at a slant a pixel spans more than a millimetre, and the change along
// a wire a few pixels wide. From the flight's end, a piece nearly all within that many pixels
// of a wire, in line beyond the tip of a line vote, is no part of the dart: it joins no chain,
// and the search past the pieces' end does not land on it.
constexpr const char* kWireInPixelsPath = "MONO_WHOLE_DART_WIRE_EDGE_IN_PIXELS";
constexpr double kWireEdgePx = 1.5;
// A point on the piece that holds the wide end, or on one just ahead of its front, lies on the
// flight too when more of the chain goes on ahead of the point's piece.
constexpr const char* kFlightFrontPath = "MONO_FLIGHT_END_AT_THE_FLIGHTS_FRONT";
constexpr double kAtFlightFrontPx = 6.0;
// A black barrel over a black bed reads as the dart's shadow: a gap nearly all over a dark bed
// joins its pieces though the shadow lies on it.
constexpr const char* kShadowGapOnDarkBedPath = "MONO_WHOLE_DART_JOINS_ACROSS_A_DARK_BED";
constexpr int kDarkBedLevel = 70;         // every channel of the bed below this is dark
constexpr double kDarkBedGapShare = 0.75;  // of the gap's samples
// A line vote on the flight alone ends at the flight's front; eyes that stopped on the near end
// of the barrel's piece past a gap lie ahead of that tip on its axis. The dart is followed on
// from that vote's line too.
constexpr const char* kPastLineTipPath = "MONO_WHOLE_DART_POINT_PAST_A_LINES_TIP";

struct Piece {
  std::vector<cv::Point2d> pixels;
  cv::Point2d centre;
  cv::Point2d major;       // unit direction of its longest spread
  double elongation = 1;   // spread along major over the spread across it
  int on_wire = -1;        // a wire's edge that moved a fraction of a pixel (-1: not yet known)
};

// The board's millimetres across one pixel at p, the larger of the two image directions.
double mm_per_px(const Matrix3& image_to_board, const cv::Point2d& p) {
  const Point2d c = project_point(image_to_board, p.x, p.y);
  const Point2d x = project_point(image_to_board, p.x + 1.0, p.y);
  const Point2d y = project_point(image_to_board, p.x, p.y + 1.0);
  const double s = std::max(std::hypot(x.first - c.first, x.second - c.second),
                            std::hypot(y.first - c.first, y.second - c.second));
  return std::isfinite(s) ? s : 0.0;
}

// Whether nearly all of the piece lies within a wire's width and kWireEdgePx of a wire.
bool on_wire_in_pixels(const Piece& piece, const Matrix3& image_to_board) {
  const double band = kWireMm + kWireEdgePx * mm_per_px(image_to_board, piece.centre);
  size_t near = 0;
  for (const auto& q : piece.pixels)
    if (nearest_wire_distance_mm(project_point(image_to_board, q.x, q.y)) <= band) ++near;
  return static_cast<double>(near) >= kWireShare * static_cast<double>(piece.pixels.size());
}

// Whether nearly all of the piece lies next to a wire: a wire's edge, no part of a dart.
bool on_wire(Piece& piece, const Matrix3& image_to_board) {
  if (piece.on_wire < 0) {
    size_t near = 0;
    for (const auto& q : piece.pixels)
      if (nearest_wire_distance_mm(project_point(image_to_board, q.x, q.y)) <= kWireMm) ++near;
    piece.on_wire = static_cast<double>(near) >= kWireShare * static_cast<double>(piece.pixels.size()) ? 1 : 0;
  }
  return piece.on_wire == 1;
}

void principal_spread(Piece& piece) {
  double sxx = 0, syy = 0, sxy = 0;
  for (const auto& p : piece.pixels) {
    const cv::Point2d q = p - piece.centre;
    sxx += q.x * q.x;
    syy += q.y * q.y;
    sxy += q.x * q.y;
  }
  const double half = 0.5 * (sxx + syy), root = std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
  const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
  piece.major = cv::Point2d(std::cos(angle), std::sin(angle));
  piece.elongation = std::sqrt((half + root) / std::max(half - root, 1e-9));
}

struct Line {
  cv::Point2d origin, u;
};

double across(const Line& l, const cv::Point2d& p) {
  const cv::Point2d q = p - l.origin;
  return q.x * -l.u.y + q.y * l.u.x;
}

double along(const Line& l, const cv::Point2d& p) { return (p - l.origin).dot(l.u); }

cv::Point2d unit(const cv::Point2d& d) {
  const double n = std::hypot(d.x, d.y);
  return n > 1e-9 ? d * (1.0 / n) : cv::Point2d(0, 0);
}

// Whether the reference is dark in every channel at p (false off the image).
bool dark_bed_at(const cv::Mat& reference_bgr, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= reference_bgr.cols || y >= reference_bgr.rows) return false;
  const cv::Vec3b r = reference_bgr.at<cv::Vec3b>(y, x);
  return std::max({r[0], r[1], r[2]}) < kDarkBedLevel;
}

// Whether nearly all of the gap on the line from along-position a to b lies over a dark bed.
bool gap_over_dark_bed(const cv::Mat& reference_bgr, const Line& l, double a, double b) {
  if (reference_bgr.empty() || reference_bgr.type() != CV_8UC3) return false;
  int samples = 0, dark = 0;
  for (double t = std::min(a, b); t <= std::max(a, b); t += 1.0, ++samples)
    dark += dark_bed_at(reference_bgr, l.origin + t * l.u) ? 1 : 0;
  return samples > 0 && dark >= kDarkBedGapShare * samples;
}

// Whether the gap on the line from along-position a to b crosses the dart's shadow.
bool gap_on_shadow(const cv::Mat& shadow, const Line& l, double a, double b) {
  if (shadow.empty()) return false;
  const cv::Point2d n(-l.u.y, l.u.x);
  int shaded = 0;
  for (double t = std::min(a, b); t <= std::max(a, b); t += 1.0) {
    bool dark = false;
    for (int k = -kShadowHalfPx; k <= kShadowHalfPx && !dark; ++k) {
      const cv::Point2d p = l.origin + t * l.u + k * n;
      const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
      dark = x >= 0 && y >= 0 && x < shadow.cols && y < shadow.rows && shadow.at<uchar>(y, x) != 0;
    }
    if (dark && ++shaded >= kMaxShadowSamples) return true;
  }
  return false;
}

// The pieces on the line in one chain with the start piece: gaps along the line up to
// max_gap between the extents of neighbours, none across the dart's shadow. With
// `reference_bgr`, a gap over a dark bed joins a piece of any size.
std::vector<size_t> chain_on_line(std::vector<Piece>& pieces, size_t start, const Line& l, double max_gap,
                                  const cv::Mat& shadow, const Matrix3& image_to_board,
                                  const cv::Mat& reference_bgr = cv::Mat()) {
  struct Span {
    size_t index;
    double lo, hi;
  };
  std::vector<Span> on;
  const double t_start = along(l, pieces[start].centre);
  for (size_t k = 0; k < pieces.size(); ++k) {
    const double t = along(l, pieces[k].centre);
    if (k != start &&
        (std::abs(across(l, pieces[k].centre)) > kLineTolerancePx + kLineToleranceShare * std::abs(t - t_start) ||
         on_wire(pieces[k], image_to_board)))
      continue;
    double lo = 1e30, hi = -1e30;
    for (const auto& p : pieces[k].pixels) {
      const double s = along(l, p);
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    on.push_back({k, lo, hi});
  }
  std::sort(on.begin(), on.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
  size_t at = 0;
  while (on[at].index != start) ++at;
  std::vector<size_t> chain = {start};
  double reach = on[at].hi;
  // A small piece joins across a short gap only: far out it is noise. A gap over a dark bed
  // joins a piece of any size and crosses no shadow.
  auto gap_for = [&](size_t k, bool dark) {
    if (dark) return max_gap;
    return std::min(max_gap, kGapPerPiecePixel * static_cast<double>(pieces[on[k].index].pixels.size()));
  };
  for (size_t k = at + 1; k < on.size(); ++k) {
    const bool dark = gap_over_dark_bed(reference_bgr, l, reach, on[k].lo);
    if (on[k].lo - reach > gap_for(k, dark)) break;
    if (on[k].lo > reach && !dark && gap_on_shadow(shadow, l, reach, on[k].lo)) break;
    chain.push_back(on[k].index);
    reach = std::max(reach, on[k].hi);
  }
  reach = on[at].lo;
  for (size_t k = at; k-- > 0;) {
    const bool dark = gap_over_dark_bed(reference_bgr, l, on[k].hi, reach);
    if (reach - on[k].hi > gap_for(k, dark)) break;
    if (on[k].hi < reach && !dark && gap_on_shadow(shadow, l, on[k].hi, reach)) break;
    chain.push_back(on[k].index);
    reach = std::min(reach, on[k].lo);
  }
  return chain;
}

// The first and last place of the chain's pixels along the line.
std::pair<double, double> range_along(const std::vector<Piece>& pieces, const std::vector<size_t>& chain,
                                      const Line& l) {
  double lo = 1e30, hi = -1e30;
  for (size_t k : chain)
    for (const auto& p : pieces[k].pixels) {
      const double t = along(l, p);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
  return {lo, hi};
}

// The length of the chain's pixels along the line.
double extent(const std::vector<Piece>& pieces, const std::vector<size_t>& chain, const Line& l) {
  const auto [lo, hi] = range_along(pieces, chain, l);
  return hi > lo ? hi - lo : 0.0;
}

size_t pixel_count(const std::vector<Piece>& pieces, const std::vector<size_t>& chain) {
  size_t n = 0;
  for (size_t k : chain) n += pieces[k].pixels.size();
  return n;
}

// Moves the decision's point to `moved` when that lies within 230 mm of the centre, noting
// where it came from.
void move_point(json& decision, json& record, const Point2d& moved) {
  if (!std::isfinite(moved.first) || !std::isfinite(moved.second) ||
      std::hypot(moved.first, moved.second) > kMaxRadiusMm)
    return;
  record["applied"] = true;
  record["from"] = decision["point"];
  record["from_field"] = decision.value("field", json());
  decision["point"] = point_to_json(moved);
  decision["field"] = score_board_point(moved.first, moved.second, kFieldRadiusMm)["nominal_field"];
}

// Of the line votes whose tip lies behind `at` along the tip direction (by more than `min_px`,
// up to `max_px`, off the vote's axis by no more than a piece in line may be), the nearest: its
// axis, tip direction, walk and how far behind.
bool vote_tip_behind(const json& votes, const json& axes, const cv::Point2d& at, double min_px, double max_px,
                     Line& line, cv::Point2d& tip_dir, double& walked, double& behind) {
  bool found = false;
  for (const json& v : votes) {
    if (!v.is_object() || v.value("abstention", true) || !v.contains("image_point")) continue;
    const size_t a = v.value("axis_index", 0u);
    const json& alt = v.value("tip_alternatives", json::object());
    if (a >= axes.size() || !axes[a].contains("direction_xy") || !axes[a].contains("origin_px") ||
        !alt.is_object() || !alt.contains("direction_xy"))
      continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const auto [tx, ty] = point_from_json(alt["direction_xy"]);
    const cv::Point2d u = unit(cv::Point2d(tx, ty));
    if (u.dot(u) < 0.5) continue;
    const Line l{cv::Point2d(x, y), u};
    const double t = along(l, at);
    if (t <= min_px || t > max_px || (found && t >= behind) ||
        std::abs(across(l, at)) > kLineTolerancePx + kLineToleranceShare * t)
      continue;
    const auto [ox, oy] = point_from_json(axes[a]["origin_px"]);
    const auto [ux, uy] = point_from_json(axes[a]["direction_xy"]);
    line = {cv::Point2d(ox, oy), unit(cv::Point2d(ux, uy))};
    if (line.u.dot(line.u) < 0.5) continue;
    tip_dir = u;
    walked = v.value("tip_reach_px", 0.0);
    behind = t;
    found = true;
  }
  return found;
}

// `loose`: lines through the start piece and any other, the start piece's own axis when no
// line vote made the point, and a move only from the flight's end to the other one.
bool whole_dart(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                const Matrix3& board_to_image, const cv::Mat& doubtful, bool loose, const Vector3& image_normal) {
  if (!decision.is_object() || !decision.contains("point") || change.empty()) return false;
  const double h = board_image_height_px(board_to_image);
  if (!(h > 0.0)) return false;
  const Point2d board = point_from_json(decision["point"]);
  const Point2d image = project_point(board_to_image, board.first, board.second);
  const cv::Point2d at(image.first, image.second);
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return false;

  const cv::Rect box = mask_bounds(change);
  if (box.empty()) return false;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(change(box), labels, stats, centroids, 8, CV_32S);
  const int min_area = std::max(8, static_cast<int>(std::lround(h * kMinPieceFor400Px / 400.0)));
  std::vector<int> index_of(static_cast<size_t>(n), -1);
  std::vector<Piece> pieces;
  for (int i = 1; i < n; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) < min_area) continue;
    index_of[static_cast<size_t>(i)] = static_cast<int>(pieces.size());
    Piece p;
    p.centre = cv::Point2d(centroids.at<double>(i, 0) + box.x, centroids.at<double>(i, 1) + box.y);
    p.pixels.reserve(static_cast<size_t>(stats.at<int>(i, cv::CC_STAT_AREA)));
    pieces.push_back(std::move(p));
  }
  if (pieces.empty()) return false;
  for (int r = 0; r < labels.rows; ++r) {
    const int* l = labels.ptr<int>(r);
    for (int c = 0; c < labels.cols; ++c)
      if (l[c] > 0 && index_of[static_cast<size_t>(l[c])] >= 0)
        pieces[static_cast<size_t>(index_of[static_cast<size_t>(l[c])])].pixels.emplace_back(c + box.x, r + box.y);
  }

  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  for (auto& p : pieces) principal_spread(p);
  // The piece the decision's point lies on.
  size_t start = pieces.size();
  double nearest = kStartReachPx;
  for (size_t k = 0; k < pieces.size(); ++k)
    for (const auto& p : pieces[k].pixels) {
      const double d = cv::norm(p - at);
      if (d <= nearest) nearest = d, start = k;
    }
  if (start == pieces.size()) {
    decision["whole_dart"] = {{"reason", "NO_PIECE_AT_POINT"}, {"applied", false}};
    return false;
  }
  // The tips of the line votes, each with its tip direction: a line that ended there.
  std::vector<Line> line_tips;
  for (const json& v : view.value("votes", json::array())) {
    if (!v.is_object() || v.value("abstention", true) || !v.contains("image_point")) continue;
    const json& alt = v.value("tip_alternatives", json::object());
    if (!alt.is_object() || !alt.contains("direction_xy")) continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const auto [tx, ty] = point_from_json(alt["direction_xy"]);
    const cv::Point2d u = unit(cv::Point2d(tx, ty));
    if (u.dot(u) > 0.5) line_tips.push_back({cv::Point2d(x, y), u});
  }
  auto past_a_line_tip = [&](const Piece& piece) {
    for (const Line& l : line_tips) {
      const double t = along(l, piece.centre);
      if (t > 0.0 && std::abs(across(l, piece.centre)) <= kLineTolerancePx + kLineToleranceShare * t) return true;
    }
    return false;
  };
  // From the flight's end, the wire's change beyond a line's tip leaves the pieces and the
  // change searched past their end.
  cv::Mat dart_change = change;
  int wire_pieces = 0;
  if (loose && !line_tips.empty() && path_enabled(kWireInPixelsPath))
    for (size_t k = 0; k < pieces.size(); ++k) {
      if (k == start || !past_a_line_tip(pieces[k]) || !on_wire_in_pixels(pieces[k], image_to_board)) continue;
      pieces[k].on_wire = 1;
      if (wire_pieces++ == 0) dart_change = change.clone();
      for (const auto& q : pieces[k].pixels) dart_change.at<uchar>(static_cast<int>(q.y), static_cast<int>(q.x)) = 0;
    }

  // The line vote whose tip is the decision's point: its axis and tip direction.
  bool have_vote = false;
  Line vote_line;
  cv::Point2d tip_dir(0, 0);
  const json& votes = view.value("votes", json::array());
  const json& axes = view.value("observations", json::array());
  double vote_reach = kVoteReachPx;
  double vote_walked = 0.0;
  for (const json& v : votes) {
    if (!v.is_object() || v.value("abstention", true) || !v.contains("image_point")) continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const double d = std::hypot(x - at.x, y - at.y);
    const size_t a = v.value("axis_index", 0u);
    if (d > vote_reach || a >= axes.size() || !axes[a].contains("direction_xy")) continue;
    const json& alt = v.value("tip_alternatives", json::object());
    if (!alt.is_object() || !alt.contains("direction_xy")) continue;
    const auto [ox, oy] = point_from_json(axes[a]["origin_px"]);
    const auto [ux, uy] = point_from_json(axes[a]["direction_xy"]);
    const auto [tx, ty] = point_from_json(alt["direction_xy"]);
    vote_line = {cv::Point2d(ox, oy), unit(cv::Point2d(ux, uy))};
    tip_dir = unit(cv::Point2d(tx, ty));
    have_vote = vote_line.u.dot(vote_line.u) > 0.5;
    vote_reach = d;
    vote_walked = v.value("tip_reach_px", 0.0);
  }

  // No vote's tip at the point: the nearest vote whose tip lies behind it on the vote's axis,
  // within a gap between pieces.
  double past_line_tip = 0.0;
  if (!have_vote && !loose && path_enabled(kPastLineTipPath))
    have_vote = vote_tip_behind(votes, axes, at, kVoteReachPx, kMaxGapBoardShare * h, vote_line, tip_dir,
                                vote_walked, past_line_tip);
  if (!have_vote && loose) vote_line = {pieces[start].centre, pieces[start].major};
  if (!have_vote && !loose) {
    decision["whole_dart"] = {{"reason", "NO_LINE_VOTE_AT_POINT"}, {"applied", false}};
    return false;
  }

  // The line with the most of the change in one chain: the vote's axis, or the line through
  // the start piece's middle and another piece's.
  const double max_gap = kMaxGapBoardShare * h;
  const double min_cos = std::cos(kMaxTurnDeg * CV_PI / 180.0);
  Line best = vote_line;
  const cv::Mat dark_bed = path_enabled(kShadowGapOnDarkBedPath) ? reference_bgr : cv::Mat();
  std::vector<size_t> chain = chain_on_line(pieces, start, vote_line, max_gap, shadow, image_to_board, dark_bed);
  size_t best_count = pixel_count(pieces, chain);
  const double vote_span =
      loose && have_vote && path_enabled(kLongerTurnedLinePath) ? extent(pieces, chain, vote_line) : 0.0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k == start) continue;
    const cv::Point2d u = unit(pieces[k].centre - pieces[start].centre);
    // A vote's axis on the flight alone can lie along a wing: a long piece of some size
    // that points back at the start piece is the rest of the dart whatever the vote's angle.
    const bool turned = std::abs(u.dot(vote_line.u)) < min_cos;
    const bool points_back =
        pieces[k].elongation >= kMinElongationToTurn &&
        static_cast<double>(pieces[k].pixels.size()) >=
            std::max(kMinTurnPiecePx, kMinTurnPieceShare * static_cast<double>(pieces[start].pixels.size())) &&
        std::abs(pieces[k].major.dot(u)) >= std::cos(kMaxPieceTurnDeg * CV_PI / 180.0);
    if (turned && !points_back && !loose) continue;
    const Line l{pieces[start].centre, u};
    std::vector<size_t> c = chain_on_line(pieces, start, l, max_gap, shadow, image_to_board, dark_bed);
    const size_t count = pixel_count(pieces, c);
    // From the flight's end, a turned line shorter than the dart along the vote's axis runs
    // across the dart.
    if (turned && !points_back && vote_span > 0.0 && extent(pieces, c, l) <= vote_span) continue;
    if (c.size() >= 2 && count > best_count) best = l, chain = std::move(c), best_count = count;
  }

  // Extent and end widths along the line.
  const auto [t_min, t_max] = range_along(pieces, chain, best);
  const double span = t_max - t_min;
  if (span < kMinSpanPx) {
    decision["whole_dart"] = {{"reason", "SHORT"}, {"applied", false}};
    return false;
  }
  double low_sum = 0, high_sum = 0;
  size_t low_n = 0, high_n = 0;
  for (size_t k : chain)
    for (const auto& p : pieces[k].pixels) {
      const double t = along(best, p), w = std::abs(across(best, p));
      if (t < t_min + span / 4) low_sum += w, ++low_n;
      if (t > t_max - span / 4) high_sum += w, ++high_n;
    }
  const double low_w = low_n ? low_sum / static_cast<double>(low_n) : 0.0;
  const double high_w = high_n ? high_sum / static_cast<double>(high_n) : 0.0;
  double sign = best.u.dot(tip_dir) >= 0 ? 1.0 : -1.0;
  bool by_width = false;
  // From the flight's end, a dart seen end on has a less clearly wider flight.
  const double wider_ratio =
      loose ? mono_wider_end_ratio_seen_end_on(image_to_board, at, kWiderEndRatio) : kWiderEndRatio;
  if (std::min(low_w, high_w) > 0.0 && std::max(low_w, high_w) >= wider_ratio * std::min(low_w, high_w) &&
      std::max(low_w, high_w) >= kMinFlightBoardShare * h) {
    const double wide_sign = high_w < low_w ? 1.0 : -1.0;
    // A vote's tip that the colour walk reached along the vote's tip direction ends on the
    // steel point: a wide end there is a piece across the line (the point's shadow).
    const bool walked_tip =
        have_vote && vote_walked >= kMinWalkedTipPx && wide_sign != sign && path_enabled(kWalkedTipPath);
    if (!walked_tip) {
      sign = wide_sign;
      by_width = true;
    }
  }
  const double end = sign > 0 ? t_max : t_min;
  cv::Point2d sum(0, 0);
  size_t count = 0;
  for (size_t k : chain)
    for (const auto& p : pieces[k].pixels)
      if (sign * (along(best, p) - end) >= -kTipBandPx) sum += p, ++count;
  if (count == 0) return false;
  cv::Point2d tip = sum * (1.0 / static_cast<double>(count));
  const cv::Point2d dir = best.u * sign;
  // The decision's point moves on in the tip direction over a good part of the dart, or
  // from the flight's end to the other one; a point past the pieces' end (where the colour
  // walk went on) stays.
  const double t_at = along(best, at);
  size_t beyond = 0;
  for (size_t k : chain)
    for (const auto& p : pieces[k].pixels)
      if (sign * (along(best, p) - t_at) > kMinMovePx) ++beyond;
  const double ahead = (tip - at).dot(dir);
  const bool onward = ahead >= kMinMovePx &&
                      static_cast<double>(beyond) >=
                          std::max(kMinBeyondPx, kMinBeyondShare * static_cast<double>(pieces[start].pixels.size()));
  bool flipped = by_width && sign * t_at < sign * (t_min + t_max) / 2;
  bool record_front = false;
  if (loose && by_width && !flipped && sign * (end - t_at) >= kMaxNarrowShare * span && path_enabled(kOnFlightPath)) {
    double w_sum = 0;
    size_t w_n = 0;
    for (size_t k : chain)
      for (const auto& p : pieces[k].pixels)
        if (std::abs(along(best, p) - t_at) <= kWidthBandPx) w_sum += std::abs(across(best, p)), ++w_n;
    flipped = w_n > 0 && w_sum / static_cast<double>(w_n) >= wider_ratio * std::min(low_w, high_w);
  }
  if (loose && by_width && !flipped && path_enabled(kFlightFrontPath)) {
    // The piece with the chain's wide end, and its front along the tip direction.
    const double wide_end = sign > 0 ? t_min : t_max;
    for (size_t k : chain) {
      const auto [lo, hi] = range_along(pieces, {k}, best);
      if (std::abs((sign > 0 ? lo : hi) - wide_end) > kTipBandPx) continue;
      const double front = sign > 0 ? hi : lo;
      const auto [start_lo, start_hi] = range_along(pieces, {start}, best);
      const double start_back = sign > 0 ? start_lo : start_hi;
      const double start_front = sign > 0 ? start_hi : start_lo;
      flipped = sign * (start_back - front) <= kAtFlightFrontPx && sign * (end - start_front) > kMinMovePx;
      if (flipped) record_front = true;
      break;
    }
  }
  // The decision's point at the narrow end of the pieces, that end known by the widths.
  const bool at_narrow_end =
      by_width && std::abs(end - t_at) <= kAtNarrowEndPx && path_enabled(kPointPastGapPath);
  // Nor against the tip direction of a line vote at the point: that point is its tip.
  if (loose && (!(flipped || at_narrow_end) || (have_vote && dir.dot(tip_dir) <= 0.0))) return false;
  double normal_cos = std::numeric_limits<double>::quiet_NaN();
  if (loose && !have_vote && path_enabled(kAwayFromNormalPath)) {
    const cv::Point2d c = (tip + at) * 0.5;
    const Point2d w = direction_from_vanishing_point(image_normal, {c.x, c.y});
    if (w.first != 0.0 || w.second != 0.0) normal_cos = dir.x * w.first + dir.y * w.second;
    if (std::isfinite(normal_cos) && normal_cos <= kMinNormalCos) return false;
  }
  double walked = 0.0;
  const cv::Point2d walk_from = tip;
  if (onward || flipped) {
    const TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, tip, dir, kMaxWalkBoardShare * h, doubtful);
    walked = w.reach_px;
    tip = w.end;
  }
  double past_gap = 0.0;
  if ((onward || flipped || at_narrow_end) && path_enabled(kPointPastGapPath)) {
    past_gap = mono_piece_reach_px(dart_change, tip, dir, kPointPastGapBoardShare * h, shadow);
    if (past_gap >= kTipBandPx) {
      tip += past_gap * dir;
      const TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, tip, dir, kMaxWalkBoardShare * h, doubtful);
      tip = w.end;
      past_gap += w.reach_px;
    }
  }
  const bool moving = onward || flipped || past_gap > 0.0;

  json record = {{"pieces", chain.size()},
                 {"span_px", span},
                 {"end_widths_px", json::array({low_w, high_w})},
                 {"by_width", by_width},
                 {"applied", false}};
  if (loose) record["from_flight_end"] = true;
  if (wire_pieces > 0) record["wire_pieces"] = wire_pieces;
  if (record_front) record["at_flight_front"] = true;
  if (std::isfinite(normal_cos)) record["normal_cos"] = normal_cos;
  const double move = cv::norm(tip - at);
  const Point2d moved = project_point(image_to_board, tip.x, tip.y);
  record["walked_px"] = walked;
  if (walked > 0.0) {
    const Point2d from = project_point(image_to_board, walk_from.x, walk_from.y);
    if (std::isfinite(from.first) && std::isfinite(from.second)) record["walked_from"] = point_to_json(from);
  }
  record["beyond_px"] = beyond;
  if (past_gap > 0.0) record["point_past_gap_px"] = past_gap;
  if (past_line_tip > 0.0) record["past_line_tip_px"] = past_line_tip;
  if (moving && move >= kMinMovePx) move_point(decision, record, moved);
  decision["whole_dart"] = std::move(record);
  return decision["whole_dart"]["applied"].get<bool>();
}

}  // namespace

bool mono_tip_of_whole_dart(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                            const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                            const Matrix3& board_to_image, const cv::Mat& doubtful, const Vector3& image_normal) {
  if (whole_dart(decision, view, change, shadow, reference_bgr, current_bgr, gain, board_to_image, doubtful, false,
                 image_normal))
    return true;
  if (!path_enabled(kFlightEndPath) || !decision.is_object() || !decision.contains("point")) return false;
  json loose = decision;
  if (!whole_dart(loose, view, change, shadow, reference_bgr, current_bgr, gain, board_to_image, doubtful, true,
                  image_normal) ||
      !loose.value("whole_dart", json::object()).value("applied", false))
    return false;
  decision = std::move(loose);
  return true;
}

bool mono_tip_ahead_on_the_blob(json& decision, const json& view, const cv::Mat& change,
                                const Matrix3& board_to_image, const Vector3& image_normal) {
  constexpr double kReachPx = 8.0;         // the point lies on or next to its blob
  constexpr double kMinAheadPx = 12.0;     // the blob's farthest pixel ahead of the point
  constexpr double kMaxAcrossRatio = 1.0;  // and no farther across that way than ahead
  if (!decision.is_object() || decision.value("method", "") != "MONO_POINT_CONSENSUS" ||
      !decision.contains("point") || change.empty())
    return false;
  if (decision.value("whole_dart", json::object()).value("applied", false)) return false;
  for (const json& v : view.value("votes", json::array()))
    if (v.is_object() && !v.value("abstention", true)) return false;
  const Point2d board = point_from_json(decision["point"]);
  const Point2d image = project_point(board_to_image, board.first, board.second);
  const cv::Point2d at(image.first, image.second);
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return false;
  const Point2d w = direction_from_vanishing_point(image_normal, image);
  if (w.first == 0.0 && w.second == 0.0) return false;
  const cv::Point2d u(w.first, w.second);
  // The changed pixel nearest the point, and its blob.
  const PieceAt blob = mono_piece_at(change, at, kReachPx);
  if (!blob.found) return false;
  const cv::Rect& box = blob.box;
  cv::Point2d far = at;
  double ahead = 0.0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* m = blob.mask.ptr<uchar>(y + 1) + 1;
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (m[x] == 0) continue;
      const cv::Point2d p(x, y);
      const double t = (p - at).dot(u);
      if (t > ahead) ahead = t, far = p;
    }
  }
  const double side = std::abs((far - at).x * -u.y + (far - at).y * u.x);
  json record = {{"ahead_px", ahead}, {"across_px", side}, {"applied", false}};
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  const Point2d moved = project_point(image_to_board, far.x, far.y);
  if (ahead >= kMinAheadPx && side <= kMaxAcrossRatio * ahead) move_point(decision, record, moved);
  decision["blob_ahead"] = std::move(record);
  return decision["blob_ahead"]["applied"].get<bool>();
}

bool mono_tip_on_piece_ahead(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                             const Matrix3& board_to_image, const Vector3& image_normal) {
  constexpr double kReachPx = 8.0;             // the point lies on or next to its piece,
  constexpr double kMinOwnShare = 0.5;         // as large as half the change's largest piece at least
  constexpr double kMaxFlightElongation = 2.5;  // and no more than this long for its width
  constexpr int kMinPiecePx = 10;              // a piece ahead of this many pixels at least,
  constexpr double kMaxPieceShare = 0.25;      // and no more than this share of the point's piece,
  constexpr double kMaxReachBoardShare = 0.3;  // its nearest pixel this near, of the board's image height,
  constexpr double kMinAheadPx = 12.0;         // its far end this far ahead of the point
  constexpr double kMaxTurnDeg = 70.0;         // and within this of the way the dart stands out
  constexpr int kApartPx = 4;                  // larger pieces and shadow beside it this near,
  constexpr double kRimShadedShare = 0.75;     // that shadow against the piece
  if (!decision.is_object() || decision.value("method", "") != "MONO_POINT_CONSENSUS" ||
      !decision.contains("point") || change.empty() || change.type() != CV_8UC1)
    return false;
  for (const char* key : {"whole_dart", "blob_ahead"})
    if (decision.value(key, json::object()).value("applied", false)) return false;
  for (const json& v : view.value("votes", json::array()))
    if (v.is_object() && !v.value("abstention", true)) return false;
  const Point2d board = point_from_json(decision["point"]);
  const Point2d image = project_point(board_to_image, board.first, board.second);
  const cv::Point2d at(image.first, image.second);
  const double h = board_image_height_px(board_to_image);
  if (!std::isfinite(at.x) || !std::isfinite(at.y) || !(h > 0.0)) return false;
  // A point off the board is elected again on the change inside it.
  if (std::hypot(board.first, board.second) > kBoardRadiusMm) return false;
  const Point2d w = direction_from_vanishing_point(image_normal, image);
  if (w.first == 0.0 && w.second == 0.0) return false;
  const cv::Point2d u(w.first, w.second);
  const double reach = kMaxReachBoardShare * h;
  // Pieces are labelled whole a good way past the reach.
  const int seen = static_cast<int>(2.0 * reach);
  const cv::Rect box = cv::Rect(static_cast<int>(at.x) - seen, static_cast<int>(at.y) - seen, 2 * seen + 1, 2 * seen + 1) &
                       cv::Rect(0, 0, change.cols, change.rows);
  if (box.empty()) return false;
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(change(box), labels, stats, centroids, 8, CV_32S);
  const auto area_of = [&](int i) { return stats.at<int>(i, cv::CC_STAT_AREA); };
  // Per piece: its pixel farthest from the point, and the distance of its nearest.
  std::vector<double> far_d(static_cast<size_t>(count), -1.0), near_d(static_cast<size_t>(count), 1e9);
  std::vector<cv::Point2d> far_p(static_cast<size_t>(count));
  for (int y = 0; y < box.height; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < box.width; ++x) {
      if (l[x] == 0) continue;
      const size_t k = static_cast<size_t>(l[x]);
      const cv::Point2d p(x + box.x, y + box.y);
      const double d = cv::norm(p - at);
      if (d > far_d[k]) far_d[k] = d, far_p[k] = p;
      near_d[k] = std::min(near_d[k], d);
    }
  }
  // The point's piece is the flight: the largest, or a wing of it nearly as large.
  int own = 0, largest = 0;
  for (int i = 1; i < count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (near_d[k] <= kReachPx && (own == 0 || near_d[k] < near_d[static_cast<size_t>(own)])) own = i;
    if (largest == 0 || area_of(i) > area_of(largest)) largest = i;
  }
  if (own == 0 || area_of(own) < kMinOwnShare * area_of(largest)) return false;
  // A flight seen near end on is about as wide as long; a piece longer than wide holds the
  // barrel too, and the point at its end may be the tip.
  const cv::Moments m = cv::moments(labels == own, true);
  const double cxx = m.mu20 / m.m00, cyy = m.mu02 / m.m00, cxy = m.mu11 / m.m00;
  const double half = 0.5 * (cxx + cyy), spread = std::sqrt(0.25 * (cxx - cyy) * (cxx - cyy) + cxy * cxy);
  if (half - spread <= 0.0 || std::sqrt((half + spread) / (half - spread)) > kMaxFlightElongation) return false;
  const bool with_shadow = shadow.size() == change.size() && shadow.type() == CV_8UC1;
  const double min_cos = std::cos(kMaxTurnDeg * CV_PI / 180.0);
  const cv::Mat apart = cv::Mat::ones(2 * kApartPx + 1, 2 * kApartPx + 1, CV_8U);
  int best = 0;
  double best_ahead = 0.0;
  for (int i = 1; i < count; ++i) {
    const size_t k = static_cast<size_t>(i);
    const int area = area_of(i);
    if (i == own || area < kMinPiecePx || area > kMaxPieceShare * area_of(own) || near_d[k] > reach) continue;
    const double ahead = (far_p[k] - at).dot(u);
    if (ahead < kMinAheadPx || ahead < min_cos * far_d[k] || ahead <= best_ahead) continue;
    // Next to a larger piece, or with shadow beside it about as large as itself: the end of a
    // shadow's rim.
    const cv::Rect near = cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT) - kApartPx, stats.at<int>(i, cv::CC_STAT_TOP) - kApartPx,
                                   stats.at<int>(i, cv::CC_STAT_WIDTH) + 2 * kApartPx,
                                   stats.at<int>(i, cv::CC_STAT_HEIGHT) + 2 * kApartPx) &
                          cv::Rect(0, 0, box.width, box.height);
    cv::Mat beside;
    cv::dilate(labels(near) == i, beside, apart);
    bool rim = false;
    int shaded = 0;
    for (int y = 0; y < near.height && !rim; ++y) {
      const uchar* b = beside.ptr<uchar>(y);
      const int* l = labels.ptr<int>(near.y + y) + near.x;
      const uchar* s = with_shadow ? shadow.ptr<uchar>(box.y + near.y + y) + box.x + near.x : nullptr;
      for (int x = 0; x < near.width && !rim; ++x) {
        if (b[x] == 0) continue;
        rim = l[x] != 0 && l[x] != i && l[x] != own && area_of(l[x]) > area;
        if (s != nullptr && s[x] != 0) ++shaded;
      }
    }
    if (rim || shaded >= kRimShadedShare * area) continue;
    best = i, best_ahead = ahead;
  }
  json record = {{"applied", false}};
  if (best > 0) {
    const cv::Point2d tip = far_p[static_cast<size_t>(best)];
    const Point2d to = project_point(invert_or_zero(board_to_image), tip.x, tip.y);
    record["ahead_px"] = best_ahead;
    record["piece_px"] = area_of(best);
    record["distance_px"] = far_d[static_cast<size_t>(best)];
    // A piece off the board lies beyond a dart whose point is on it.
    if (std::hypot(to.first, to.second) <= kBoardRadiusMm) move_point(decision, record, to);
    else record["reason"] = "PIECE_OFF_THE_BOARD";
  }
  decision["piece_ahead"] = std::move(record);
  return decision["piece_ahead"]["applied"].get<bool>();
}

}  // namespace arwk
