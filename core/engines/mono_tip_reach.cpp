#include "engines/mono_tip_reach.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engines/mono_tip_refine.h"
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
// A steel point over a ring of its own grey (the red double on a dark view) may vanish for a
// ring's width: a walk already on the dart crosses a longer gap when the run beyond is
// lighter than the bed, as the point over a dark bed is and its shadow never is.
constexpr const char* kRingGapPath = "MONO_TIP_WALK_ACROSS_RING_TO_LIGHTER_POINT";
constexpr double kRingGapReachShare = 0.5;  // of the longest reach
// A walk on a point lighter than its bed (steel over a dark bed) that meets a gap lost the
// point's last faint millimetre there: past it, a run only darker than the bed is the tip's
// blur or shadow on a lighter bed beyond, not more of the point.
constexpr const char* kGapFromLighterPath = "MONO_TIP_WALK_GAP_FROM_LIGHTER_POINT_NOT_ONTO_DARKER";
// On a walk already on the dart, a gap only a little longer than the plain one is the point
// crossing the wire from a dark bed onto a light one, where it shows darker than the bed:
// that run goes on.
constexpr const char* kWireGapPath = "MONO_TIP_WALK_SHORT_GAP_OVER_THE_WIRE_ONTO_A_DARKER_POINT";
constexpr double kWireGapReachShare = 0.15;  // of the longest reach
// Following the line: samples either side of each tried offset, how far either side of the
// predicted offset it is looked for (farther before a few are found), and how steeply the
// offset may grow (about 12 degrees).
constexpr const char* kFollowLinePath = "MONO_TIP_WALK_FOLLOWS_THE_LINE";
// A line run along a flight's wing is no dart axis: a vote of it near the point does not keep
// the walk from going on along the normal.
constexpr const char* kAxisEndNotOnWingPath = "MONO_TIP_WING_LINE_END_IS_NO_TIP";
constexpr int kFollowHalfPx = 1;
constexpr int kFollowStartSearchPx = 4;
constexpr int kFollowSearchPx = 2;
constexpr double kFollowFitSamples = 4;
constexpr double kFollowMaxSlope = 0.21;
// A steel point over a bed nearly of its grey (the black single) differs by less: past the
// walk's end it goes on over such faint samples where the point is lighter than the bed (a
// shadow and the blur about a tip over a light bed are darker) and the bed beside stays at
// most half as changed, across gaps of one sample.
constexpr const char* kFaintPath = "MONO_TIP_WALK_ON_FAINT_POINT";
constexpr double kFaintColourStep = 14.0;
constexpr int kFaintMaxGapPx = 1;
// Over a coloured ring (the green or red double or treble) the blurred steel point greys the
// ring: it loses more of its colour than a shade of the same lightness would (a shade keeps
// the channels' ratios, and so does a shadow or the blur of a dark tip). There too the faint
// walk goes on.
constexpr const char* kGreyedRingPath = "MONO_TIP_WALK_ON_POINT_GREYING_A_RING";
constexpr double kRingMinSaturation = 0.35;  // (largest - smallest) / largest channel of the bed
constexpr double kRingMinBed = 60.0;         // the ring's own channel, for a ratio that means something
constexpr double kGreyedMinLevels = 8.0;     // colour lost beyond the shade's
// The point crossing a ring's wire onto the ring it greys leaves a gap of the wire's width
// (the wire beside the line, and its lighter edge): the faint walk crosses it onto a greyed
// sample.
constexpr const char* kGreyedRingWirePath = "MONO_TIP_WALK_OVER_THE_WIRE_ONTO_A_GREYED_RING";
constexpr int kFaintWireMaxGapPx = 2;
// The shadow of a point on a light bed darkens it beyond the tip by less than the steel
// darkens it: on the same bed, a darker sample of less than half the step of the dart just
// walked is the shadow, not the point.
constexpr const char* kHalfStepPath = "MONO_TIP_WALK_ENDS_BEFORE_THE_POINTS_SHADOW";
constexpr double kShadowStepShare = 0.5;
constexpr int kShadowStepSamples = 5;
constexpr int kSameBedStep = 30;
// Once the walk has met that shadow for as many samples as the step is taken over, it ends
// there: darker patches of the shadow farther on reach half the step, and are no point.
constexpr const char* kShadowEndsWalkPath = "MONO_TIP_WALK_STOPS_ON_THE_POINTS_SHADOW";
constexpr int kShadowEndSamples = kShadowStepSamples;
// How far a walk that starts on doubtful pixels may end past the last of them.
constexpr double kDoubtEndPx = 4.0;
// A shadow never lightens the bed: a walk that goes on past its doubtful pixels, a third or
// more of the samples there lighter than the reference, went from a steel point over a light
// bed (where it passes as shadow) onto a dark one, and is not walked again without them.
constexpr const char* kLighterPastDoubtPath = "MONO_TIP_WALK_LIGHTER_PAST_DOUBT";
constexpr double kLighterPastDoubtShare = 1.0 / 3.0;
constexpr double kMaxReachBoardShare = 0.1;  // of the board's image height
constexpr double kMinReachPx = 2.0;
// A line vote's walk that runs to its limit is still on the dart (a close camera's dart is
// long in the image, and the walk may follow a wide barrel's edge past the thinner point): it
// goes on from where it stopped, once, its line searched afresh; so do the walks of the eyes
// on that vote's axis, from where theirs stopped.
constexpr const char* kWalkPastLimitPath = "MONO_TIP_WALK_GOES_ON_PAST_ITS_LIMIT";
constexpr double kAtLimitPx = 1.5;
// Beyond the limit it may have run onto the point's shadow: the bed darkened by one ratio
// within the noise alone (a steel point's grey shifts the bed's hue) on this share of the
// way on, and the walk ends at the limit.
constexpr double kPureShadeNoiseLevels = 4.0;
constexpr double kPureShadeRatioTolerance = 0.02;
constexpr double kMaxPureShadeShare = 0.5;
constexpr int kPureShadeMinBed = 28;  // a darker channel's ratio means nothing
// An eye's walk that goes on past the end of its line's own walk mostly over the bed in a
// light shadow went along the point's shadow beyond the tip, and is not taken.
constexpr const char* kEyeWalkNotOnShadePath = "MONO_TIP_EYE_WALK_NOT_ALONG_SHADE";
constexpr double kLightShadeMinRatio = 0.7;
// A walk whose whole way keeps the fine grain of a speckled bed, pixel for pixel, only darker
// and by about one ratio in each channel, went along the point's shadow from where it started:
// a steel point hides the grain. It is not taken.
constexpr const char* kWalkNotOnGrainPath = "MONO_TIP_WALK_NOT_ON_THE_BEDS_GRAIN";
constexpr int kGrainHalfPx = 1;             // samples either side of the way
constexpr int kGrainMinSamples = 24;
constexpr double kGrainMinSpread = 4.0;     // grey levels: the bed's grain along the way
constexpr double kGrainMinCorrelation = 0.75;
constexpr double kGrainMaxRatio = 0.8;      // a deep shadow only: a light one is weighed by the eye walks
constexpr double kGrainMaxHueShift = 0.08;  // between the channels' mean ratios
constexpr double kEyePastLinePx = 3.0;
constexpr double kEyeLinePx = 4.0;
constexpr double kFieldRadiusMm = 2.0;
constexpr double kMinEyeQuality = 0.5;
constexpr double kPieceReachBoardShare = 0.15;  // of the board's image height: barrel and point
constexpr int kPieceHalfPx = 2;
constexpr int kPieceSidePx = 6;
constexpr int kPieceMinRunPx = 6;
constexpr int kPieceMaxHolePx = 2;
constexpr double kPieceMaxSideShare = 0.3;
// The fitted axis may lie a few degrees off the barrel (pulled by the flight, or a Hough
// angle): with no piece straight on, the search turns about the end by up to this much.
constexpr double kPieceTurnMaxDeg = 15.0;
constexpr double kPieceTurnStepDeg = 1.0;
constexpr const char* kPieceTurnPath = "MONO_TIP_PIECE_OFF_THE_FITTED_AXIS";
// A broad end's pieces: the barrel's width is taken this far behind the end, runs wider by
// the margin are broad.
constexpr const char* kPieceBroadEndPath = "MONO_TIP_PIECE_OF_A_BROAD_END";
constexpr int kBodyFromPx = 10, kBodyToPx = 30, kBodyMaxPx = 15;
constexpr double kPieceBodyMarginPx = 4.0;
// The barrel's front tapers to the point: an end at most this share of the barrel's width.
constexpr double kTaperedEndShare = 0.5;
// An end already as thin as a steel point is the tip: no turned search from it.
constexpr double kThinEndPx = 4.0;
constexpr int kEndWidthFromPx = 2, kEndWidthToPx = 8, kEndWidthMaxPx = 12;
// Samples of the gap before a piece that may lie on the dart's shadow.
constexpr int kPieceMaxShadowSamples = 3;
constexpr const char* kPieceShadowPath = "MONO_TIP_PIECE_NOT_ACROSS_SHADOW";
constexpr double kBeyondLineMinWeight = 2.0 / 3.0;  // pixel error below 1 px
constexpr double kBeyondAcrossPx = 4.0;
constexpr double kBeyondMinAlongPx = 6.0;
// An eye a little past a line's tip ended on the point's blur or its shadow on the bed
// beyond, where the line's walk stopped: only one past that much is farther on the dart.
constexpr double kBeyondEyeMinAlongPx = 12.0;
constexpr const char* kBeyondEyePastBlurPath = "MONO_TIP_FARTHEST_EYE_PAST_TIP_BLUR";
// An eye walked on from where the consensus stopped, to a line's tip.
constexpr double kWalkedOnMinReachPx = 12.0;
constexpr double kWalkedOnSameStartPx = 1.5;
constexpr double kWalkedOnLineTipPx = 4.0;
constexpr double kBeyondMaxBoardShare = 0.2;  // of the board's image height
// A steady line's own tip lies at the end of its own change: it may lie as far as a dart's
// length beyond a consensus up the dart.
constexpr double kBeyondOwnLineMaxBoardShare = 0.4;
constexpr const char* kBeyondOwnLinePath = "MONO_TIP_OWN_LINE_FARTHEST_ALONG_THE_DART";
// An eye that walked on from where a line's own walk ended: the line's walk, kept on the
// line, found no more of it there, so the eye's walk ran off beside it.
constexpr const char* kBeyondNotFromLineEndPath = "MONO_TIP_FARTHEST_NOT_EYE_WALKED_ON_FROM_LINE_END";
constexpr const char* kLineEndOnShadowNotBeyondPath = "MONO_LINE_ENDING_ON_SHADOW_NOT_PAST_EYES";
constexpr double kBeyondSameStartPx = 2.0;
// A smaller line vote wholly ahead of the decision's line tip: how far the two tips lie
// apart, of the board's image height at most, and how much the lines and the way between
// their tips may turn from each other.
constexpr double kLineAheadAtTipPx = 4.0;  // the decision's point on the near line's tip
constexpr double kLineAheadMinPx = 12.0;
constexpr double kLineAheadMaxBoardShare = 0.5;
constexpr double kLineAheadMaxTurnDeg = 15.0;
// The near line's change no longer than this for its width (the flight), the far one's longer.
constexpr double kLineAheadMaxFlightElongation = 3.0;
// An eye beyond a point consensus: how far, how much off the change's long axis, how far
// from the change's middle a point must lie to give the axis its side, and how much of the
// way the colour must still differ.
constexpr double kEyeBeyondMinAlongPx = 6.0;
constexpr double kEyeBeyondAcrossPx = 4.0;
constexpr double kEyeBeyondAcrossShare = 0.2;  // of the way along
constexpr double kEyeBeyondMinBodyPx = 10.0;
constexpr double kEyeBeyondStep = 14.0;
constexpr double kEyeBeyondMinShare = 0.6;
// A line's tip well ahead of the eyes' point, near its axis (the eyes stop at the barrel's
// front; the thin point ahead of it is still change).
constexpr double kLineTipAheadMinAlongPx = 30.0;
constexpr double kLineTipAheadAcrossShare = 0.3;  // of the way along
constexpr double kLineTipAheadMinShare = 0.6;
constexpr double kLineTipAheadPastSupportPx = 15.0;
constexpr const char* kLineTipPastSupportPath = "MONO_TIP_LINE_AHEAD_WALKED_PAST_ITS_SUPPORT";
const char* const kEyes[] = {"detail", "detail_front", "front", "normal"};
// Walking on from a point consensus: a line vote this near its point was followed already,
// an abstaining one gives the axis; the turns tried about it, and the least reach that
// moves the point.
constexpr double kWalkOnVotePx = 8.0;
constexpr double kWalkOnMaxTurnDeg = 15.0;
constexpr double kWalkOnTurnStepDeg = 1.0;
constexpr double kWalkOnMinReachPx = 6.0;
constexpr double kWalkOnMaxDoubtShare = 0.06;  // of the board's image height: 20 mm of it
// A short change's vote gives the axis only through the eyes' point: off it, its line is
// too short to be the dart's, and the walk follows a shadow beside the tip.
constexpr const char* kWalkOnShortVotePath = "MONO_WALK_ON_SHORT_VOTE_THROUGH_POINT";
constexpr double kWalkOnShortAcrossPx = 3.0;
// An abstaining vote whose tip lies behind the eyes' point on its axis (within the short
// vote's 3 px across, up to this share of the board's image height along) gives the axis too.
constexpr const char* kWalkOnPastVotePath = "MONO_WALK_ON_PAST_ABSTAINING_VOTE";
constexpr double kWalkOnPastMaxBoardShare = 0.2;
// Past the 8 px of a vote at the point and its tip's blur: eyes only a little past the tip
// ended on it, and a walk on from there runs onto the point's shadow.
constexpr double kWalkOnPastMinAlongPx = 12.0;
constexpr double kWalkOnPastMinNormalCos = 0.2;
// With no line voted, eyes beside an abstaining vote's axis (a short change's axis may be
// its shadow's, beside the dart), not behind its tip and past its blur: the axis still
// gives the way on.
constexpr const char* kWalkOnBesideVotePath = "MONO_WALK_ON_BESIDE_ABSTAINING_VOTE";
constexpr double kWalkOnBesideAcrossPx = 20.0;
// A walk along the normal stops at an eye it passes: how near its way, and how far from
// either end.
constexpr double kWalkStopEyeAcrossPx = 4.0;
constexpr double kWalkStopEyeMarginPx = 6.0;
// Across an earlier dart: the turns tried about each tip direction, the samples of the gap
// on the earlier darts' change (and how far beside the line they count), the rest of the
// gap, the least piece beyond it, and how far from the bull the point may land.
constexpr double kAcrossMaxTurnDeg = 12.0;
constexpr double kAcrossTurnStepDeg = 1.0;
constexpr int kAcrossKnownHalfPx = 4;
constexpr int kAcrossMinKnownSamples = 6;
constexpr double kAcrossMaxOpenShare = 0.06;  // of the board's image height
constexpr int kAcrossMinPiecePx = 8;
constexpr double kAcrossMaxRadiusMm = 230.0;

// An abstaining vote's tip ahead of a point consensus on its axis: how far ahead (of the
// board's image height), how far off the axis the point may lie (of the way ahead: a
// flight's wing), and how much wider the change is there than behind the vote's tip.
constexpr double kAheadMinBoardShare = 0.08;
constexpr double kAheadMaxBoardShare = 0.4;
constexpr double kAheadAcrossShare = 0.4;
constexpr double kAheadWiderRatio = 2.0;
// An eye at an abstaining vote's tip ahead of a point consensus on its axis: how near the tip,
// and how far ahead at least (past a tip's blur).
constexpr const char* kEyeAtAbstainingTipPath = "MONO_EYE_AT_ABSTAINING_TIP_AHEAD";
constexpr double kEyeAtTipPx = 4.0;
constexpr double kEyeAtTipMinAlongPx = 8.0;
// The axis of a vote that abstained may lie some degrees off the dart: the point lies off it
// by up to this share of the way ahead.
constexpr double kEyeAtTipAcrossShare = 0.45;
// A wing's end across the vote's axis: the tip ahead of it the way the dart stands out, within
// this angle of that way and this far at least.
constexpr const char* kEyeAtTipAcrossAxisPath = "MONO_EYE_AT_ABSTAINING_TIP_ACROSS_ITS_AXIS";
constexpr double kEyeAtTipMinNormalCos = 0.5;
constexpr double kEyeAtTipMinNormalAlongPx = 12.0;

// Largest channel step of one sample, 0 outside the image; `lighter_only`: only by how much
// it is lighter than the reference. The shadow in the change has already been replaced by
// the reference.
double colour_step(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p,
                   bool lighter_only = false) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= reference.cols || y >= reference.rows) return 0.0;
  const cv::Vec3b r = reference.at<cv::Vec3b>(y, x), c = current.at<cv::Vec3b>(y, x);
  double step = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double by = gain * c[k] - r[k];
    step = std::max(step, lighter_only ? by : std::abs(by));
  }
  return step;
}

// How much more of a coloured bed's colour (largest minus smallest channel) a sample lost
// than a shade of its lightness would have; 0 on a dull bed or outside the image.
double greyed_ring_levels(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= reference.cols || y >= reference.rows) return 0.0;
  const cv::Vec3b r = reference.at<cv::Vec3b>(y, x), c = current.at<cv::Vec3b>(y, x);
  const double r_max = std::max({r[0], r[1], r[2]}), r_min = std::min({r[0], r[1], r[2]});
  if (r_max < kRingMinBed || (r_max - r_min) < kRingMinSaturation * r_max) return 0.0;
  const double c_max = gain * std::max({c[0], c[1], c[2]}), c_min = gain * std::min({c[0], c[1], c[2]});
  return (r_max - r_min) * c_max / r_max - (c_max - c_min);
}

// Whether a mask's pixel is set; false outside it (or for an empty mask).
bool set_px(const cv::Mat& m, int x, int y) { return x >= 0 && y >= 0 && x < m.cols && y < m.rows && m.at<uchar>(y, x) != 0; }
bool set_at(const cv::Mat& m, const cv::Point2d& p) {
  return set_px(m, static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

// The direction turned by `deg` degrees.
cv::Point2d turned(const cv::Point2d& d, double deg) {
  const double a = deg * CV_PI / 180.0;
  return {d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a)};
}

bool inside(const cv::Mat& m, const cv::Point2d& p) { return p.x >= 0 && p.y >= 0 && p.x <= m.cols - 1 && p.y <= m.rows - 1; }

// Width of the change across `n` through a sample: the longest run within 2 px of it, up to
// `max_px` either side.
int width_across(const cv::Mat& change, const cv::Point2d& c, const cv::Point2d& n, int max_px) {
  int best = 0;
  for (int k0 = -2; k0 <= 2; ++k0) {
    if (!set_at(change, c + k0 * n)) continue;
    int lo = k0, hi = k0;
    while (lo > -max_px && set_at(change, c + (lo - 1) * n)) --lo;
    while (hi < max_px && set_at(change, c + (hi + 1) * n)) ++hi;
    best = std::max(best, hi - lo + 1);
  }
  return best;
}

// The median width across `d` from `from_px` to `to_px` behind `tip`.
double median_width_behind(const cv::Mat& change, const cv::Point2d& tip, const cv::Point2d& d, int from_px,
                           int to_px, int max_px) {
  const cv::Point2d n(-d.y, d.x);
  std::vector<int> widths;
  for (int t = from_px; t <= to_px; ++t) widths.push_back(width_across(change, tip - t * d, n, max_px));
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  return widths[widths.size() / 2];
}

// Width of the change across the direction a few pixels behind the end: the median of the
// runs through the axis, 0 where the change is not there.
double width_behind_end(const cv::Mat& change, const cv::Point2d& tip, const cv::Point2d& d) {
  return median_width_behind(change, tip, d, kEndWidthFromPx, kEndWidthToPx, kEndWidthMaxPx);
}

// The barrel's width behind an end: the median across the axis from kBodyFromPx to
// kBodyToPx behind it.
double body_width_px(const cv::Mat& change, const cv::Point2d& tip, const cv::Point2d& d) {
  return median_width_behind(change, tip, d, kBodyFromPx, kBodyToPx, kBodyMaxPx);
}

void move_to(json& record, const cv::Point2d& tip, double reach, const Matrix3& image_to_board) {
  const Point2d b = project_point(image_to_board, tip.x, tip.y);
  record["tip_reach_px"] = reach;
  record["tip_reach_from_px"] = record["image_point"];
  record["image_point"] = point_to_json({tip.x, tip.y});
  record["point"] = point_to_json(b);
  record["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
}

// The unit direction of a vote's fitted axis, the way its tip lies; false without one.
bool vote_axis_to_tip(const json& vote, const json& axes, cv::Point2d& u) {
  const json& alt = vote.value("tip_alternatives", json::object());
  const size_t index = vote.value("axis_index", 0u);
  if (!alt.is_object() || !alt.contains("direction_xy") || index >= axes.size() || !axes[index].contains("direction_xy"))
    return false;
  const auto [ax, ay] = point_from_json(axes[index]["direction_xy"]);
  const auto [tx, ty] = point_from_json(alt["direction_xy"]);
  const double al = std::hypot(ax, ay);
  if (!(al > 1e-9)) return false;
  u = {ax / al, ay / al};
  if (u.dot(cv::Point2d(tx, ty)) < 0) u = -u;
  return true;
}

// A voting line's tip and unit tip direction, on its fitted axis: the end found may lie a
// few pixels beside it.
// The image ends of the support of axis `index` (none for an axis not there).
std::vector<cv::Point2d> support_ends(const json& axes, size_t index) {
  std::vector<cv::Point2d> ends;
  if (index >= axes.size() || !axes[index].is_object()) return ends;
  for (const json& e : axes[index].value("support_endpoints_px", json::array())) {
    const auto [x, y] = point_from_json(e);
    ends.emplace_back(x, y);
  }
  return ends;
}

bool tip_on_axis(const json& vote, const json& axes_json, cv::Point2d& tip, cv::Point2d& d) {
  if (!vote.is_object() || vote.value("abstention", true) || !vote.contains("image_point")) return false;
  // A tip moved to a piece off the fitted axis goes on in the piece's direction.
  if (vote.contains("piece_direction_xy")) {
    const auto [x, y] = point_from_json(vote["image_point"]);
    const auto [dx, dy] = point_from_json(vote["piece_direction_xy"]);
    tip = {x, y};
    d = {dx, dy};
    return true;
  }
  const json& alt = vote.value("tip_alternatives", json::object());
  if (!alt.is_object() || !alt.contains("direction_xy")) return false;
  const auto [dx, dy] = point_from_json(alt["direction_xy"]);
  const double len = std::hypot(dx, dy);
  if (!(len > 0.5)) return false;
  const auto [x, y] = point_from_json(vote["image_point"]);
  tip = {x, y};
  d = {dx / len, dy / len};
  const size_t index = vote.value("axis_index", 0u);
  if (index < axes_json.size() && axes_json[index].contains("origin_px") && axes_json[index].contains("direction_xy")) {
    const auto [ox, oy] = point_from_json(axes_json[index]["origin_px"]);
    const auto [ax, ay] = point_from_json(axes_json[index]["direction_xy"]);
    const double al = std::hypot(ax, ay);
    if (al > 1e-9) {
      const cv::Point2d u(ax / al, ay / al), o(ox, oy);
      tip = o + (tip - o).dot(u) * u;
      d = u.dot(d) >= 0 ? u : -u;
    }
  }
  return true;
}

// Walks from the tip along the direction while the colour differs from the reference on a
// narrow line and not as much beside it. Following, the line may run beside the straight
// way: it is searched a few pixels either side of where the line found so far leads (its
// offset fitted over the distance, so a few degrees off are followed too).
//
// Pixels of `doubtful` may be a steel point or a thin shadow: a walk that starts on them and
// goes on past them may have run from the tip along the shadow; it is walked again with them
// taken for the reference (`blind`).
TipWalk walk(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Point2d& tip,
             const cv::Point2d& direction, double max_px, bool follow, const cv::Mat& doubtful, bool blind = false) {
  TipWalk result{tip, 0.0};
  const double len = std::hypot(direction.x, direction.y);
  if (!(len > 1e-9) || reference_bgr.size() != current_bgr.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.type() != CV_8UC3)
    return result;
  const cv::Point2d d = direction * (1.0 / len), n(-d.y, d.x);
  // A steel point crossing a bed of its own grey leaves a longer gap: crossed only when the
  // change goes on beyond it for a few pixels in a row.
  const double long_gap =
      path_enabled(kLongGapPath) ? std::max<double>(kMaxGapPx, kLongGapReachShare * max_px) : kMaxGapPx;
  const double ring_gap =
      path_enabled(kLongGapPath) && path_enabled(kRingGapPath) ? std::max(long_gap, kRingGapReachShare * max_px) : long_gap;
  const int half = follow ? kFollowHalfPx : kLineHalfPx;
  // Offsets found along the way, fitted as a line over the distance.
  double st = 0, so = 0, stt = 0, sto = 0, found = 0;
  auto predicted = [&](double t) {
    if (found < kFollowFitSamples) return found > 0 ? so / found : 0.0;
    const double mt = st / found, mo = so / found, var = stt / found - mt * mt;
    const double slope = var > 1e-9 ? std::clamp((sto / found - mt * mo) / var, -kFollowMaxSlope, kFollowMaxSlope) : 0.0;
    return mo + slope * (t - mt);
  };
  const bool doubt = doubtful.size() == current_bgr.size() && doubtful.type() == CV_8UC1;
  auto doubted = [&](const cv::Point2d& p) { return doubt && set_at(doubtful, p); };
  auto step = [&](const cv::Point2d& p) {
    return blind && doubted(p) ? 0.0 : colour_step(reference_bgr, current_bgr, gain, p);
  };
  double last = 0.0, last_offset = 0.0, run_last = -1.0;
  double first_doubt = -1.0, last_doubt = -1.0, before_doubt = 0.0;
  // Samples taken since the last doubtful one, and how many of them are lighter.
  int past_doubt = 0, lighter_past_doubt = 0;
  auto take = [&](double t, double offset) {
    const cv::Point2d at = tip + t * d + offset * n;
    if (!blind && doubted(at)) {
      if (first_doubt < 0) first_doubt = t, before_doubt = last;
      last_doubt = t;
      past_doubt = lighter_past_doubt = 0;
    } else if (first_doubt >= 0) {
      double lighter = 0.0;
      for (int k = -half; k <= half; ++k)
        lighter = std::max(lighter, colour_step(reference_bgr, current_bgr, gain, at + k * n, true));
      ++past_doubt;
      if (lighter >= kMinColourStep) ++lighter_past_doubt;
    }
    last = t;
    last_offset = offset;
  };
  // The steps and beds of the last samples taken, for the shadow beyond the tip.
  const bool half_step = path_enabled(kHalfStepPath);
  std::vector<double> taken_steps;
  cv::Vec3b taken_bed(0, 0, 0);
  // The pixel nearest to a point, clamped into the image.
  auto pixel_at = [](const cv::Mat& m, const cv::Point2d& p) {
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    return m.at<cv::Vec3b>(std::clamp(y, 0, m.rows - 1), std::clamp(x, 0, m.cols - 1));
  };
  auto shadow_of_point = [&](const cv::Point2d& p, double line) {
    if (!half_step || taken_steps.size() < static_cast<size_t>(kShadowStepSamples)) return false;
    std::array<double, kShadowStepSamples> recent;
    std::copy(taken_steps.end() - kShadowStepSamples, taken_steps.end(), recent.begin());
    std::nth_element(recent.begin(), recent.begin() + kShadowStepSamples / 2, recent.end());
    if (!(line < kShadowStepShare * recent[kShadowStepSamples / 2])) return false;
    const cv::Vec3b bed = pixel_at(reference_bgr, p), now = pixel_at(current_bgr, p);
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(bed[k]) - int(taken_bed[k])) > kSameBedStep || !(gain * now[k] < bed[k])) return false;
    return true;
  };
  int run = 0;
  const bool shadow_ends = half_step && path_enabled(kShadowEndsWalkPath);
  int shadow_samples = 0;  // since the last sample taken
  const bool gap_from_lighter = path_enabled(kGapFromLighterPath);
  const double wire_gap = path_enabled(kWireGapPath) ? kWireGapReachShare * max_px : 0.0;
  // How much lighter than its bed the line across `c` at `offset` is.
  auto lighter_across = [&](const cv::Point2d& c, double offset) {
    double lighter = 0.0;
    for (int k = -half; k <= half; ++k)
      lighter = std::max(lighter, colour_step(reference_bgr, current_bgr, gain, c + (offset + k) * n, true));
    return lighter;
  };
  // The last sample found on the line (at first, the start); whether it is lighter than its
  // bed is looked at only when a gap needs it.
  cv::Point2d taken_at = tip;
  double taken_offset = 0.0;
  int taken_lighter = -1;  // not yet looked at
  // Only a walk already on the dart crosses a ring.
  for (double t = 1.0; t <= max_px && t - last <= (last >= kMinReachPx ? ring_gap : long_gap); t += 1.0) {
    const cv::Point2d c = tip + t * d;
    if (!inside(current_bgr, c)) break;
    const double centre = follow ? std::round(predicted(t)) : 0.0;
    const int search = !follow ? 0 : found < kFollowFitSamples ? kFollowStartSearchPx : kFollowSearchPx;
    double best_line = 0.0, best_offset = 0.0;
    bool hit = false;
    for (int s = 0; s <= 2 * search; ++s) {
      // Nearest the prediction first: ties keep to it.
      const double o = centre + ((s & 1) ? -(s + 1) / 2 : s / 2);
      if (std::abs(o) > kFollowStartSearchPx + kFollowMaxSlope * t) continue;
      double line = 0.0, side = 0.0;
      for (int k = -half; k <= half; ++k) line = std::max(line, step(c + (o + k) * n));
      for (int k : {-kSideOffsetPx, kSideOffsetPx}) side = std::max(side, step(c + (o + k) * n));
      if (line >= kMinColourStep && side < 0.5 * line && line > best_line) {
        best_line = line;
        best_offset = o;
        hit = true;
      }
    }
    if (!hit) continue;
    double lighter = -1.0;
    auto lighter_line = [&]() {
      if (lighter < 0.0) lighter = lighter_across(c, best_offset);
      return lighter;
    };
    if (t - last > long_gap && lighter_line() < kMinColourStep) continue;
    if (gap_from_lighter && t - last > (last >= kMinReachPx ? std::max<double>(kMaxGapPx, wire_gap) : kMaxGapPx)) {
      if (taken_lighter < 0) taken_lighter = lighter_across(taken_at, taken_offset) >= kMinColourStep;
      if (taken_lighter == 1 && lighter_line() < kMinColourStep) continue;
    }
    if (shadow_of_point(c + best_offset * n, best_line)) {
      if (shadow_ends && ++shadow_samples >= kShadowEndSamples) break;
      continue;
    }
    if (half_step) {
      taken_steps.push_back(best_line);
      taken_bed = pixel_at(reference_bgr, c + best_offset * n);
    }
    if (follow) st += t, so += best_offset, stt += t * t, sto += t * best_offset, found += 1;
    if (gap_from_lighter) {
      taken_at = c;
      taken_offset = best_offset;
      taken_lighter = lighter >= 0.0 ? lighter >= kMinColourStep : -1;
    }
    if (t - last <= kMaxGapPx) {
      take(t, best_offset);
      run = 0;
      shadow_samples = 0;
      continue;
    }
    run = run > 0 && t - run_last <= 1.0 ? run + 1 : 1;
    run_last = t;
    if (run >= kRunBeyondGapPx) {
      take(t, best_offset);
      shadow_samples = 0;
    }
  }
  const bool lighter_past =
      past_doubt > 0 && lighter_past_doubt >= kLighterPastDoubtShare * past_doubt && path_enabled(kLighterPastDoubtPath);
  if (first_doubt >= 0 && before_doubt == 0.0 && last - last_doubt > kDoubtEndPx && !lighter_past)
    return walk(reference_bgr, current_bgr, gain, tip, direction, max_px, follow, doubtful, true);
  if (path_enabled(kFaintPath)) {
    const bool greyed_ring = path_enabled(kGreyedRingPath);
    const int wire_gap = greyed_ring && path_enabled(kGreyedRingWirePath) ? kFaintWireMaxGapPx : kFaintMaxGapPx;
    for (double t = last + 1.0; t <= max_px && t - last <= wire_gap + 1; t += 1.0) {
      const cv::Point2d c = tip + t * d + last_offset * n;
      if (!inside(current_bgr, c)) break;
      double line = 0.0, side = 0.0;
      bool greyed = false;
      for (int k = -half; k <= half; ++k)
        if (!(blind && doubted(c + k * n))) {
          line = std::max(line, colour_step(reference_bgr, current_bgr, gain, c + k * n, true));
          if (greyed_ring && greyed_ring_levels(reference_bgr, current_bgr, gain, c + k * n) >= kGreyedMinLevels) {
            line = std::max(line, colour_step(reference_bgr, current_bgr, gain, c + k * n));
            greyed = true;
          }
        }
      for (int k : {-kSideOffsetPx, kSideOffsetPx}) side = std::max(side, step(c + k * n));
      if (line >= kFaintColourStep && side < 0.5 * line && (t - last <= kFaintMaxGapPx + 1 || greyed)) last = t;
    }
  }
  result.reach_px = last;
  result.end = tip + last * d + (last > 0 ? last_offset : 0.0) * n;
  return result;
}

// The image pixel of a decision's point; false without one or for a point that does not project.
bool decision_pixel(const json& decision, const Matrix3& board_to_image, cv::Point2d& at) {
  if (!decision.is_object() || !decision.contains("point") || !decision["point"].is_array()) return false;
  const auto [bx, by] = point_from_json(decision["point"]);
  const Point2d pi = project_point(board_to_image, bx, by);
  at = cv::Point2d(pi.first, pi.second);
  return std::isfinite(at.x) && std::isfinite(at.y);
}

// The image pixel of a point consensus's point (with `single_eye_too`, a single eye's too);
// false for another decision or a point that does not project.
bool point_consensus_pixel(const json& decision, const Matrix3& board_to_image, cv::Point2d& at,
                           bool single_eye_too = false) {
  if (!decision.is_object()) return false;
  const std::string method = decision.value("method", "");
  if (!(method == "MONO_POINT_CONSENSUS" || (single_eye_too && method == "MONO_SINGLE_VIEW"))) return false;
  return decision_pixel(decision, board_to_image, at);
}

}  // namespace

double mono_tip_reach_px(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                         const cv::Point2d& tip, const cv::Point2d& direction, double max_px) {
  return walk(reference_bgr, current_bgr, gain, tip, direction, max_px, false, cv::Mat()).reach_px;
}

TipWalk mono_tip_walk(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Point2d& tip,
                      const cv::Point2d& direction, double max_px, const cv::Mat& doubtful) {
  return walk(reference_bgr, current_bgr, gain, tip, direction, max_px, path_enabled(kFollowLinePath), doubtful);
}

TipWalk mono_farthest_turned_walk(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                  const cv::Point2d& from, const cv::Point2d& direction, double max_px, double max_deg,
                                  double step_deg, const cv::Mat& doubtful, double& turn_deg) {
  TipWalk best{from, 0.0};
  turn_deg = 0.0;
  for (double deg = 0.0; deg <= max_deg + 1e-9; deg += step_deg)
    for (const double sign : {1.0, -1.0}) {
      if (deg == 0.0 && sign < 0) continue;
      const TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, from, turned(direction, sign * deg), max_px, doubtful);
      if (w.reach_px > best.reach_px) best = w, turn_deg = sign * deg;
    }
  return best;
}

bool mono_walk_gives_tip(const TipWalk& walk, const cv::Point2d& from, const cv::Mat& doubtful, double min_reach_px,
                         double max_doubt_px, json& report) {
  report["reach_px"] = walk.reach_px;
  if (walk.reach_px < min_reach_px) {
    report["reason"] = "NO_WALK_ON";
    return false;
  }
  const double doubted = mono_doubtful_run_px(doubtful, from, walk.end, walk.reach_px);
  report["doubtful_px"] = doubted;
  if (doubted > max_doubt_px) {
    report["reason"] = "WALK_ON_SHADOW";
    return false;
  }
  return true;
}

bool mono_normal_direction_at(const Vector3& image_normal, const cv::Point2d& at, json& report, cv::Point2d& u) {
  const Point2d w = direction_from_vanishing_point(image_normal, {at.x, at.y});
  if (w.first == 0.0 && w.second == 0.0) {
    report["reason"] = "NO_NORMAL";
    return false;
  }
  u = {w.first, w.second};
  return true;
}

double mono_doubtful_run_px(const cv::Mat& doubtful, const cv::Point2d& from, const cv::Point2d& to, double reach_px) {
  const double len = cv::norm(to - from);
  if (doubtful.empty() || !(len > 0.0)) return 0.0;
  const cv::Point2d way = (to - from) * (1.0 / len);
  double doubted = 0.0;
  for (double t = 1.0; t <= reach_px; t += 1.0) {
    const cv::Point2d q = from + t * way;
    bool on = false;
    for (int k = -1; k <= 1 && !on; ++k)
      for (int l = -1; l <= 1 && !on; ++l)
        on = set_px(doubtful, static_cast<int>(std::lround(q.x)) + k, static_cast<int>(std::lround(q.y)) + l);
    if (!on) break;
    doubted = t;
  }
  return doubted;
}

double mono_piece_reach_px(const cv::Mat& change, const cv::Point2d& tip, const cv::Point2d& direction, double max_px,
                           const cv::Mat& shadow, double body_px) {
  const double len = std::hypot(direction.x, direction.y);
  if (!(len > 1e-9) || change.empty() || change.type() != CV_8UC1) return 0.0;
  const cv::Point2d d = direction * (1.0 / len), n(-d.y, d.x);
  auto set = [&](const cv::Point2d& p) { return set_at(change, p); };
  const bool guard = shadow.size() == change.size() && shadow.type() == CV_8UC1 && path_enabled(kPieceShadowPath);
  struct Run {
    int start, end, beside;
  };
  std::vector<Run> runs;
  // shaded[t]: samples on the line up to t that lie on the shadow.
  std::vector<int> shaded(static_cast<size_t>(std::max(0.0, max_px)) + 2, 0);
  for (int t = 1; t <= static_cast<int>(max_px); ++t) {
    const cv::Point2d c = tip + t * d;
    if (!inside(change, c)) break;
    bool dark = false;
    for (int k = -kPieceHalfPx; k <= kPieceHalfPx && guard && !dark; ++k) dark = set_at(shadow, c + k * n);
    shaded[t] = shaded[t - 1] + (dark ? 1 : 0);
    bool on = false;
    for (int k = -kPieceHalfPx; k <= kPieceHalfPx && !on; ++k) on = set(c + k * n);
    if (!on) continue;
    const int beside = body_px > 0.0 ? width_across(change, c, n, kBodyMaxPx) > body_px + kPieceBodyMarginPx
                                     : set(c + kPieceSidePx * n) || set(c - kPieceSidePx * n);
    if (!runs.empty() && t - runs.back().end <= kPieceMaxHolePx + 1) {
      runs.back().end = t;
      runs.back().beside += beside;
    } else {
      runs.push_back({t, t, beside});
    }
  }
  // Runs next to the end join it however short; one jump, up to a barrel's length, reaches
  // a run of at least kPieceMinRunPx; a broad run ends the search.
  int end = 0;
  bool jumped = false;
  for (const Run& r : runs) {
    const int length = r.end - r.start + 1;
    if (r.beside > kPieceMaxSideShare * length) break;
    if (r.start - end <= kMaxGapPx) {
      end = r.end;
    } else if (length >= kPieceMinRunPx) {
      if (jumped) break;
      // A jump across the dart's shadow lands on a remnant of it.
      if (shaded[r.start - 1] - shaded[end] >= kPieceMaxShadowSamples) break;
      end = r.end;
      jumped = true;
    } else if (jumped) {
      break;
    }
  }
  return jumped ? end : 0.0;
}

int mono_extend_to_pieces_in_line(json& view, const cv::Mat& change, const Matrix3& board_to_image,
                                  const cv::Mat& shadow, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                  double gain, const cv::Mat& doubtful) {
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  const double max_px = kPieceReachBoardShare * board_image_height_px(board_to_image);
  if (!(max_px >= kMinReachPx)) return 0;
  int moved = 0;
  for (json& vote : view["votes"]) {
    cv::Point2d tip, d;
    if (!tip_on_axis(vote, view["observations"], tip, d)) continue;
    double reach = mono_piece_reach_px(change, tip, d, max_px, shadow);
    double turn_deg = 0.0;
    const bool turn = reach < kMinReachPx && path_enabled(kPieceTurnPath);
    const double end_width = turn ? width_behind_end(change, tip, d) : 0.0;
    if (turn) vote["end_width_px"] = end_width;
    if (turn && end_width > kThinEndPx) {
      // The farthest piece end over the turned lines: the line along the piece reaches it.
      for (double deg = kPieceTurnStepDeg; deg <= kPieceTurnMaxDeg + 1e-9; deg += kPieceTurnStepDeg)
        for (const double sign : {-1.0, 1.0}) {
          const double r = mono_piece_reach_px(change, tip, turned(d, sign * deg), max_px, shadow);
          if (r > reach) {
            reach = r;
            turn_deg = sign * deg;
          }
        }
      // A barrel's tapered front, left by no colour walk, where its change broke: its pieces
      // beyond the break are as broad as the barrel behind the end.
      if (reach < kMinReachPx && !reference_bgr.empty() && path_enabled(kPieceBroadEndPath)) {
        const double body = body_width_px(change, tip, d);
        const bool tapered = body > kThinEndPx && end_width <= kTaperedEndShare * body &&
                             mono_tip_walk(reference_bgr, current_bgr, gain, tip, d, max_px, doubtful).reach_px <
                                 kMinReachPx;
        for (double deg = 0.0; deg <= kPieceTurnMaxDeg + 1e-9 && tapered; deg += kPieceTurnStepDeg)
          for (const double sign : {-1.0, 1.0}) {
            if (deg == 0.0 && sign > 0) continue;
            const double r = mono_piece_reach_px(change, tip, turned(d, sign * deg), max_px, shadow, body);
            if (r > reach) {
              reach = r;
              turn_deg = sign * deg;
            }
          }
        if (reach >= kMinReachPx) vote["piece_body_px"] = body;
      }
      if (turn_deg != 0.0) d = turned(d, turn_deg);
    }
    if (reach < kMinReachPx) continue;
    const double from = vote.value("pixel_error", 0.0);
    move_to(vote, tip + reach * d, reach, image_to_board);
    if (turn_deg != 0.0) {
      vote["piece_turn_deg"] = turn_deg;
      vote["piece_direction_xy"] = point_to_json({d.x, d.y});
    }
    vote["piece_reach_px"] = reach;
    vote.erase("tip_reach_px");
    vote.erase("tip_reach_from_px");
    // The new tip lies on the axis.
    vote["pixel_error_before_piece"] = from;
    vote["pixel_error"] = 0.0;
    ++moved;
  }
  return moved;
}

namespace {

// Whether the sample is the bed darkened by one common ratio, to within the noise: 1 yes, 0 no,
// -1 a bed too dark to tell.
int purely_shaded(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= reference.cols || y >= reference.rows) return -1;
  const cv::Vec3b r = reference.at<cv::Vec3b>(y, x), c = current.at<cv::Vec3b>(y, x);
  double ratio[3], mean = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (r[k] < kPureShadeMinBed) return -1;
    ratio[k] = gain * c[k] / r[k];
    mean += ratio[k] / 3.0;
  }
  if (!(mean < 1.0)) return 0;
  for (int k = 0; k < 3; ++k)
    if (std::abs(ratio[k] - mean) > kPureShadeRatioTolerance + kPureShadeNoiseLevels / r[k]) return 0;
  return 1;
}

// Whether the way from `from` to `to` is mostly the bed in shadow; with `light_only`, in a
// shadow lighter than kLightShadeMinRatio of the bed only (a steel point over a light bed
// darkens it by about one ratio too, but more).
bool mostly_shade(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Point2d& from,
                  const cv::Point2d& to, bool light_only = false) {
  const cv::Point2d way = to - from;
  const double len = cv::norm(way);
  int samples = 0, shaded = 0;
  for (double t = 1.0; t <= len; t += 1.0) {
    const cv::Point2d p = from + way * (t / len);
    int s = purely_shaded(reference_bgr, current_bgr, gain, p);
    if (s == 1 && light_only) {
      const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
      const cv::Vec3b r = reference_bgr.at<cv::Vec3b>(y, x), c = current_bgr.at<cv::Vec3b>(y, x);
      double ratio = 0.0;
      for (int k = 0; k < 3; ++k) ratio += gain * c[k] / r[k] / 3.0;
      if (ratio < kLightShadeMinRatio) s = 0;
    }
    if (s >= 0) ++samples, shaded += s;
  }
  return samples > 0 && shaded > kMaxPureShadeShare * samples;
}

struct Sums {
  double n = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
};

// Whether the way from `from` to `to` is a speckled bed darkened by about one ratio, its grain
// kept pixel for pixel: the shadow, not a steel point.
bool keeps_bed_grain(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Point2d& from,
                     const cv::Point2d& to) {
  const cv::Point2d way = to - from;
  const double len = cv::norm(way);
  if (!(len > 1.0)) return false;
  const cv::Point2d d = way * (1.0 / len), n(-d.y, d.x);
  auto grey = [](const cv::Mat& m, int x, int y) {
    const cv::Vec3b v = m.at<cv::Vec3b>(y, x);
    return (int(v[0]) + v[1] + v[2]) / 3.0;
  };
  // Each sample's grey less the mean of the 3 x 3 pixels about it: the grain, without the
  // beds' and the dart's larger shapes.
  Sums g;
  double ratio[3] = {0, 0, 0};
  for (double t = 1.0; t <= len; t += 1.0)
    for (int k = -kGrainHalfPx; k <= kGrainHalfPx; ++k) {
      const cv::Point2d p = from + t * d + k * n;
      const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
      if (x < 1 || y < 1 || x >= reference_bgr.cols - 1 || y >= reference_bgr.rows - 1) continue;
      const cv::Vec3b r = reference_bgr.at<cv::Vec3b>(y, x), c = current_bgr.at<cv::Vec3b>(y, x);
      if (std::min({r[0], r[1], r[2]}) < kPureShadeMinBed) continue;
      double mr = 0.0, mc = 0.0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) mr += grey(reference_bgr, x + dx, y + dy) / 9.0, mc += grey(current_bgr, x + dx, y + dy) / 9.0;
      const double gr = grey(reference_bgr, x, y) - mr, gc = gain * (grey(current_bgr, x, y) - mc);
      g.n += 1, g.x += gr, g.y += gc, g.xx += gr * gr, g.xy += gr * gc, g.yy += gc * gc;
      for (int ch = 0; ch < 3; ++ch) ratio[ch] += gain * c[ch] / r[ch];
    }
  if (g.n < kGrainMinSamples) return false;
  const double mx = g.x / g.n, my = g.y / g.n, vx = g.xx / g.n - mx * mx, vy = g.yy / g.n - my * my;
  const double correlation = vx > 0.0 && vy > 0.0 ? (g.xy / g.n - mx * my) / std::sqrt(vx * vy) : 0.0;
  const double lo = std::min({ratio[0], ratio[1], ratio[2]}) / g.n, hi = std::max({ratio[0], ratio[1], ratio[2]}) / g.n;
  return vx >= kGrainMinSpread * kGrainMinSpread && correlation >= kGrainMinCorrelation && hi < kGrainMaxRatio &&
         hi - lo <= kGrainMaxHueShift;
}

// Walks on from the end of `w` and takes that end, unless the way on is mostly the bed in
// shadow. Returns whether `w` moved.
bool walk_on_past_limit(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, TipWalk& w,
                        const cv::Point2d& d, double max_px, const cv::Mat& doubtful) {
  const TipWalk on = mono_tip_walk(reference_bgr, current_bgr, gain, w.end, d, max_px, doubtful);
  if (on.reach_px < kMinReachPx) return false;
  if (mostly_shade(reference_bgr, current_bgr, gain, w.end, on.end)) return false;
  w = {on.end, w.reach_px + on.reach_px};
  return true;
}

}  // namespace

int mono_follow_tips(json& view, json& eyes, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                     double gain, const Matrix3& board_to_image, const cv::Mat& doubtful) {
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  const double max_px = kMaxReachBoardShare * board_image_height_px(board_to_image);
  if (!(max_px >= kMinReachPx)) return 0;
  struct Axis {
    cv::Point2d tip, d;
    bool onward = false;  // its walk went on past the limit
    cv::Point2d end;      // where its walk ended
  };
  std::vector<Axis> axes;
  int moved = 0;
  const bool grain_guard = path_enabled(kWalkNotOnGrainPath);
  for (json& vote : view["votes"]) {
    Axis a;
    if (!tip_on_axis(vote, view["observations"], a.tip, a.d)) continue;
    a.end = a.tip;
    axes.push_back(a);
    TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, a.tip, a.d, max_px, doubtful);
    if (w.reach_px >= max_px - kAtLimitPx && path_enabled(kWalkPastLimitPath))
      axes.back().onward = walk_on_past_limit(reference_bgr, current_bgr, gain, w, a.d, max_px, doubtful);
    if (w.reach_px >= kMinReachPx && grain_guard && keeps_bed_grain(reference_bgr, current_bgr, gain, a.tip, w.end)) {
      vote["tip_walk_on_shadow_px"] = w.reach_px;
      continue;
    }
    if (w.reach_px < kMinReachPx) continue;
    axes.back().end = w.end;
    move_to(vote, w.end, w.reach_px, image_to_board);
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
      TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, on_line, a.d, max_px, doubtful);
      if (a.onward && w.reach_px >= kMinReachPx) walk_on_past_limit(reference_bgr, current_bgr, gain, w, a.d, max_px, doubtful);
      if (w.reach_px >= kMinReachPx && path_enabled(kEyeWalkNotOnShadePath)) {
        // Only the way on past where the line's own walk ended is weighed.
        const double line_end = (a.end - a.tip).dot(a.d), from = std::max(v.dot(a.d), line_end);
        if ((w.end - a.tip).dot(a.d) - from >= kEyePastLinePx &&
            mostly_shade(reference_bgr, current_bgr, gain, a.tip + from * a.d, w.end, true))
          w.reach_px = 0.0;
      }
      if (w.reach_px >= kMinReachPx && grain_guard && keeps_bed_grain(reference_bgr, current_bgr, gain, on_line, w.end)) {
        (*it)["tip_walk_on_shadow_px"] = w.reach_px;
        w.reach_px = 0.0;
      }
      if (w.reach_px >= kMinReachPx) {
        move_to(*it, w.end, w.reach_px, image_to_board);
        ++moved;
      }
      break;
    }
  }
  return moved;
}

bool mono_prefer_farthest_on_axis(json& decision, const json& view, const json& eyes, const Matrix3& board_to_image) {
  if (!decision.is_object() || !decision.contains("point") || !decision["point"].is_array()) return false;
  struct Record {
    cv::Point2d image, board, tip_dir;
    json field;
    std::string source;
    bool line = false;
    bool walked = false;  // moved by its own walk, from `walked_from`
    cv::Point2d walked_from;
    bool on_shadow = false;  // a line whose tip walk went on along shadow
  };
  std::vector<Record> records;
  for (const json& v : view.value("votes", json::array())) {
    if (!v.is_object() || v.value("abstention", true) || !v.contains("image_point") || !v.contains("point")) continue;
    const json& alt = v.value("tip_alternatives", json::object());
    if (!alt.is_object() || !alt.contains("direction_xy")) continue;
    // A tip moved to a piece off the fitted axis lies on the piece's line.
    const auto [dx, dy] = point_from_json(v.contains("piece_direction_xy") ? v["piece_direction_xy"] : alt["direction_xy"]);
    const double len = std::hypot(dx, dy);
    const bool steady = 1.0 / (1.0 + 0.5 * v.value("pixel_error", 1e9)) > kBeyondLineMinWeight;
    const auto [x, y] = point_from_json(v["image_point"]);
    const auto [bx, by] = point_from_json(v["point"]);
    Record r{{x, y}, {bx, by}, len > 0.5 && steady ? cv::Point2d(dx / len, dy / len) : cv::Point2d(0, 0), v["field"], "line", true};
    r.on_shadow = v.value("tip_walk_on_shadow_px", 0.0) > 0.0;
    records.push_back(std::move(r));
  }
  if (eyes.is_object())
    for (const auto& [key, c] : eyes.items()) {
      if (!c.is_object() || c.value("status", "") != "CANDIDATE" || c.value("quality", 0.0) < kMinEyeQuality ||
          !c.contains("image_point") || !c["image_point"].is_array() || !c.contains("point") || !c.contains("field"))
        continue;
      const auto [x, y] = point_from_json(c["image_point"]);
      const auto [bx, by] = point_from_json(c["point"]);
      Record r{{x, y}, {bx, by}, {0, 0}, c["field"], key, false};
      if (c.value("tip_reach_px", 0.0) > 0.0 && c.contains("tip_reach_from_px")) {
        const auto [fx, fy] = point_from_json(c["tip_reach_from_px"]);
        r.walked = true;
        r.walked_from = {fx, fy};
      }
      records.push_back(std::move(r));
    }
  const auto [px, py] = point_from_json(decision["point"]);
  const Record* chosen = nullptr;
  for (const Record& r : records)
    if (!chosen || std::hypot(r.board.x - px, r.board.y - py) < std::hypot(chosen->board.x - px, chosen->board.y - py))
      chosen = &r;
  if (!chosen || std::hypot(chosen->board.x - px, chosen->board.y - py) > 1e-6) return false;
  const double max_along = kBeyondMaxBoardShare * board_image_height_px(board_to_image);
  const double own_line_max_along = kBeyondOwnLineMaxBoardShare * board_image_height_px(board_to_image);
  const double eye_min_along = path_enabled(kBeyondEyePastBlurPath) ? kBeyondEyeMinAlongPx : kBeyondMinAlongPx;
  const bool not_from_line_end = path_enabled(kBeyondNotFromLineEndPath);
  const bool not_on_shadow = path_enabled(kLineEndOnShadowNotBeyondPath);
  const Record* best = nullptr;
  double best_along = 0.0;
  for (const Record& l : records) {
    if (!l.line || l.tip_dir == cv::Point2d(0, 0)) continue;
    const cv::Point2d u = l.tip_dir;
    auto across = [&](const Record& r) { return std::abs((r.image - l.image).cross(u)); };
    if (across(*chosen) > kBeyondAcrossPx) continue;
    const double from = (chosen->image - l.image).dot(u);
    for (const Record& r : records) {
      if (&r == chosen || across(r) > kBeyondAcrossPx) continue;
      if (not_from_line_end && r.walked && cv::norm(r.walked_from - l.image) <= kBeyondSameStartPx) continue;
      // A line whose tip walk went on along shadow ends on the point's shadow: neither it nor
      // what lies past its tip is beyond the point.
      if (not_on_shadow && (r.on_shadow || (l.on_shadow && (r.image - l.image).dot(u) >= 0.0))) continue;
      const double along = (r.image - l.image).dot(u) - from;
      const double limit = &r == &l && path_enabled(kBeyondOwnLinePath) ? own_line_max_along : max_along;
      const double least = r.line ? kBeyondMinAlongPx : eye_min_along;
      if (along >= least && along <= limit && along > best_along) {
        best = &r;
        best_along = along;
      }
    }
  }
  if (!best) return false;
  decision["beyond_on_axis"] = {{"from", decision["point"]}, {"from_field", decision.value("field", json())},
                                {"source", best->source}, {"along_px", best_along}};
  decision["point"] = point_to_json({best->board.x, best->board.y});
  decision["field"] = best->field;
  return true;
}

bool mono_prefer_line_ahead_of_line(json& decision, const json& view, const Matrix3& board_to_image) {
  if (!decision.is_object() || !decision.contains("point") || !decision["point"].is_array()) return false;
  struct LineTip {
    cv::Point2d tip, d, board;
    json field;
    size_t pixels = 0;
    double elongation = 0.0;        // of its change, long over wide
    std::vector<cv::Point2d> ends;  // its support's ends
  };
  const json& axes = view.value("observations", json::array());
  std::vector<LineTip> lines;
  for (const json& v : view.value("votes", json::array())) {
    LineTip l;
    if (!tip_on_axis(v, axes, l.tip, l.d) || !v.contains("point")) continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const auto [bx, by] = point_from_json(v["point"]);
    l.tip = {x, y};
    l.board = {bx, by};
    l.field = v.value("field", json());
    l.pixels = v.value("pixels", 0u);
    const size_t a = v.value("axis_index", 0u);
    l.ends = support_ends(axes, a);
    if (a < axes.size()) l.elongation = axes[a].value("component_elongation", 0.0);
    lines.push_back(std::move(l));
  }
  const auto [px, py] = point_from_json(decision["point"]);
  const Point2d at = project_point(board_to_image, px, py);
  const LineTip* chosen = nullptr;
  double nearest = kLineAheadAtTipPx;
  for (const LineTip& l : lines) {
    const double d = std::hypot(l.tip.x - at.first, l.tip.y - at.second);
    if (d <= nearest) chosen = &l, nearest = d;
  }
  // Only from a line on the flight, its change wide for its length.
  if (!chosen || !(chosen->elongation > 0.0) || chosen->elongation > kLineAheadMaxFlightElongation) return false;
  const double min_cos = std::cos(kLineAheadMaxTurnDeg * CV_PI / 180.0);
  const double max_px = kLineAheadMaxBoardShare * board_image_height_px(board_to_image);
  const LineTip* best = nullptr;
  double best_along = 0.0;
  for (const LineTip& l : lines) {
    if (&l == chosen || l.ends.empty() || l.pixels >= chosen->pixels || l.elongation <= kLineAheadMaxFlightElongation)
      continue;
    const cv::Point2d w = l.tip - chosen->tip;
    const double along = cv::norm(w);
    if (along < kLineAheadMinPx || along > max_px) continue;
    const cv::Point2d u = w * (1.0 / along);
    if (l.d.dot(chosen->d) < min_cos || u.dot(chosen->d) < min_cos || u.dot(l.d) < min_cos) continue;
    bool ahead = true;
    for (const cv::Point2d& e : l.ends) ahead = ahead && (e - chosen->tip).dot(chosen->d) > 0.0;
    if (ahead && along > best_along) best = &l, best_along = along;
  }
  if (!best) return false;
  decision["line_ahead"] = {{"from", decision["point"]}, {"from_field", decision.value("field", json())},
                            {"along_px", best_along}};
  decision["point"] = point_to_json({best->board.x, best->board.y});
  decision["field"] = best->field;
  return true;
}

bool mono_prefer_eye_walked_on_from_point(json& decision, const json& view, const json& eyes) {
  if (!decision.is_object() || decision.value("method", "") != "MONO_POINT_CONSENSUS" ||
      decision.value("line_in_cluster", false) || !decision.contains("point") || !eyes.is_object())
    return false;
  const auto [px, py] = point_from_json(decision["point"]);
  auto usable = [](const json& c) {
    return c.is_object() && c.value("status", "") == "CANDIDATE" && c.value("quality", 0.0) >= kMinEyeQuality &&
           c.contains("image_point") && c["image_point"].is_array() && c.contains("point") && c.contains("field");
  };
  const json* chosen = nullptr;
  for (const auto& [key, c] : eyes.items()) {
    if (!usable(c)) continue;
    const auto [bx, by] = point_from_json(c["point"]);
    if (std::hypot(bx - px, by - py) <= 1e-6) chosen = &c;
  }
  if (!chosen) return false;
  const auto [cx, cy] = point_from_json((*chosen)["image_point"]);
  std::string source;
  const json* best = nullptr;
  for (const auto& [key, c] : eyes.items()) {
    if (&c == chosen || !usable(c) || c.value("tip_reach_px", 0.0) < kWalkedOnMinReachPx ||
        !c.contains("tip_reach_from_px"))
      continue;
    const auto [fx, fy] = point_from_json(c["tip_reach_from_px"]);
    if (std::hypot(fx - cx, fy - cy) > kWalkedOnSameStartPx) continue;
    const auto [ex, ey] = point_from_json(c["image_point"]);
    bool on_line_tip = false;
    for (const json& v : view.value("votes", json::array())) {
      if (!v.is_object() || v.value("abstention", true) || !v.contains("image_point")) continue;
      const auto [lx, ly] = point_from_json(v["image_point"]);
      on_line_tip = on_line_tip || std::hypot(lx - ex, ly - ey) <= kWalkedOnLineTipPx;
    }
    if (!on_line_tip) continue;
    if (!best || c.value("tip_reach_px", 0.0) > best->value("tip_reach_px", 0.0)) {
      best = &c;
      source = key;
    }
  }
  if (!best) return false;
  decision["eye_walked_on"] = {{"from", decision["point"]},
                               {"from_field", decision.value("field", json())},
                               {"source", source},
                               {"reach_px", best->value("tip_reach_px", 0.0)}};
  decision["point"] = (*best)["point"];
  decision["field"] = (*best)["field"];
  return true;
}

bool mono_prefer_eye_beyond_consensus(json& decision, const json& eyes, const cv::Mat& change,
                                      const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                      const Matrix3& board_to_image) {
  if (!decision.is_object() || decision.value("method", "") != "MONO_POINT_CONSENSUS" ||
      decision.value("line_in_cluster", false) || !decision.contains("point") || !eyes.is_object() ||
      change.empty() || change.type() != CV_8UC1)
    return false;
  // The point must be an eye's own (not one moved to a line beyond it).
  const auto [bx, by] = point_from_json(decision["point"]);
  bool an_eye = false;
  for (const auto& [key, c] : eyes.items())
    if (c.is_object() && c.value("status", "") == "CANDIDATE" && c.contains("point") && c["point"].is_array()) {
      const auto [ex, ey] = point_from_json(c["point"]);
      an_eye = an_eye || std::hypot(ex - bx, ey - by) <= 1e-6;
    }
  if (!an_eye) return false;
  const cv::Moments m = cv::moments(change, true);
  if (!(m.m00 > 0.0)) return false;
  const cv::Point2d middle(m.m10 / m.m00, m.m01 / m.m00);
  const Point2d pi = project_point(board_to_image, bx, by);
  const cv::Point2d p(pi.first, pi.second);
  // The change's long axis, pointing from its middle to the decision's point; a point in the
  // middle takes the side of each eye.
  const double theta = 0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02);
  cv::Point2d axis(std::cos(theta), std::sin(theta));
  const double body = (p - middle).dot(axis);
  const bool sided = std::abs(body) >= kEyeBeyondMinBodyPx;
  if (sided && body < 0) axis = -axis;
  const double max_along = kBeyondMaxBoardShare * board_image_height_px(board_to_image);
  const json* best = nullptr;
  std::string best_key;
  double best_along = 0.0;
  json seen = json::array();
  for (const auto& [key, c] : eyes.items()) {
    if (!c.is_object() || c.value("status", "") != "CANDIDATE" || c.value("quality", 0.0) < kMinEyeQuality ||
        !c.contains("image_point") || !c["image_point"].is_array() || !c.contains("point") || !c.contains("field"))
      continue;
    const auto [x, y] = point_from_json(c["image_point"]);
    const cv::Point2d e(x, y);
    const cv::Point2d u = sided || (e - p).dot(axis) >= 0 ? axis : -axis;
    const cv::Point2d n(-u.y, u.x);
    const cv::Point2d v = e - p;
    const double along = v.dot(u), across = std::abs((e - middle).dot(n));
    if (along < kEyeBeyondMinAlongPx || along > max_along) continue;
    // The colour on the way from the point to the eye, on a narrow line about it.
    const cv::Point2d w = v * (1.0 / cv::norm(v)), wn(-w.y, w.x);
    int steps = 0, changed = 0;
    for (double t = 1.0; t < cv::norm(v); t += 1.0, ++steps) {
      double line = 0.0;
      for (int k = -kLineHalfPx; k <= kLineHalfPx; ++k)
        line = std::max(line, colour_step(reference_bgr, current_bgr, gain, p + t * w + k * wn));
      if (line >= kEyeBeyondStep) ++changed;
    }
    const double share = steps > 0 ? static_cast<double>(changed) / steps : 0.0;
    const bool in_line = across <= std::max(kEyeBeyondAcrossPx, kEyeBeyondAcrossShare * along);
    seen.push_back({{"eye", key}, {"along_px", along}, {"across_px", across}, {"changed_share", share}});
    if (!in_line || share < kEyeBeyondMinShare || along <= best_along) continue;
    best = &c;
    best_key = key;
    best_along = along;
  }
  decision["eye_beyond"] = {{"seen", seen}, {"applied", best != nullptr}};
  if (!best) return false;
  decision["eye_beyond"]["from"] = decision["point"];
  decision["eye_beyond"]["from_field"] = decision.value("field", json());
  decision["eye_beyond"]["source"] = best_key;
  decision["point"] = (*best)["point"];
  decision["field"] = (*best)["field"];
  return true;
}

bool mono_prefer_line_tip_ahead_of_eyes(json& decision, const json& view, const cv::Mat& reference_bgr,
                                        const cv::Mat& current_bgr, double gain, const Matrix3& board_to_image) {
  if (!decision.is_object() || decision.value("method", "") != "MONO_POINT_CONSENSUS" ||
      decision.value("line_in_cluster", false) || !decision.contains("point"))
    return false;
  const auto [bx, by] = point_from_json(decision["point"]);
  const Point2d pi = project_point(board_to_image, bx, by);
  const cv::Point2d p(pi.first, pi.second);
  const double max_along = kBeyondMaxBoardShare * board_image_height_px(board_to_image);
  const json* best = nullptr;
  double best_along = 0.0, best_share = 0.0;
  const json votes = view.value("votes", json::array());
  const json observations = view.value("observations", json::array());
  for (const json& vote : votes) {
    cv::Point2d tip, d;
    // The tip where the line's walk ended, not drawn back onto its fitted axis.
    if (!tip_on_axis(vote, json::array(), tip, d) || !vote.contains("point") || !vote.contains("field")) continue;
    const cv::Point2d v = tip - p;
    const double along = v.dot(d), across = std::abs(v.x * d.y - v.y * d.x);
    if (along < kLineTipAheadMinAlongPx || along > max_along || across > kLineTipAheadAcrossShare * along) continue;
    // The line's tip walked on past the front of its axis's support: a thin point ahead of the
    // barrel, not the end of a flight's wing.
    if (path_enabled(kLineTipPastSupportPath)) {
      const std::vector<cv::Point2d> ends = support_ends(observations, vote.value("axis_index", 0u));
      double front = -1e30;
      for (const cv::Point2d& e : ends) front = std::max(front, (e - tip).dot(d));
      if (ends.empty() || -front < kLineTipAheadPastSupportPx) continue;
    }
    // The way from the eyes' point to the line's tip: the steel point shows as change.
    const cv::Point2d w = v * (1.0 / cv::norm(v)), wn(-w.y, w.x);
    int steps = 0, changed = 0;
    for (double t = 1.0; t < cv::norm(v); t += 1.0, ++steps) {
      double line = 0.0;
      for (int k = -kLineHalfPx; k <= kLineHalfPx; ++k)
        line = std::max(line, colour_step(reference_bgr, current_bgr, gain, p + t * w + k * wn));
      if (line >= kEyeBeyondStep) ++changed;
    }
    const double share = steps > 0 ? static_cast<double>(changed) / steps : 0.0;
    if (share < kLineTipAheadMinShare || along <= best_along) continue;
    best = &vote;
    best_along = along;
    best_share = share;
  }
  if (!best) return false;
  decision["line_tip_ahead"] = {{"from", decision["point"]},
                                {"from_field", decision.value("field", json())},
                                {"along_px", best_along},
                                {"changed_share", best_share}};
  decision["point"] = (*best)["point"];
  decision["field"] = (*best)["field"];
  return true;
}

bool mono_abstaining_tip_ahead_of_flight(json& decision, const json& view, const cv::Mat& change,
                                         const Matrix3& board_to_image) {
  if (!decision.is_object() || decision.value("method", "") != "MONO_POINT_CONSENSUS" || !decision.contains("point") ||
      change.empty() || change.type() != CV_8UC1)
    return false;
  const double h = board_image_height_px(board_to_image);
  const auto [bx, by] = point_from_json(decision["point"]);
  const Point2d pi = project_point(board_to_image, bx, by);
  const cv::Point2d p(pi.first, pi.second);
  if (!(h > 0.0) || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  const json& votes = view.value("votes", json::array());
  const json& axes = view.value("observations", json::array());
  const json* best = nullptr;
  json record;
  for (const json& v : votes) {
    if (!v.is_object() || !v.value("abstention", false)) return false;  // a line voted: not this case
    if (!v.contains("point") || !v.contains("field")) continue;
    json voting = v;
    voting["abstention"] = false;
    cv::Point2d tip, d;
    if (!tip_on_axis(voting, axes, tip, d)) continue;
    const double ahead = (tip - p).dot(d);
    const double off = std::abs((p - tip).cross(d));
    if (ahead < kAheadMinBoardShare * h || ahead > kAheadMaxBoardShare * h || off > kAheadAcrossShare * ahead) continue;
    // The change about the axis where the point lies, against that behind the vote's tip.
    const double at_point = width_behind_end(change, tip - ahead * d, -d);
    const double at_tip = width_behind_end(change, tip, d);
    if (at_point < kAheadWiderRatio * std::max(at_tip, 1.0)) continue;
    if (best && ahead <= record.value("ahead_px", 0.0)) continue;
    best = &v;
    record = {{"ahead_px", ahead}, {"off_axis_px", off}, {"widths_px", json::array({at_tip, at_point})}};
  }
  if (!best) return false;
  record["from"] = decision["point"];
  record["from_field"] = decision.value("field", json());
  decision["abstaining_tip_ahead"] = std::move(record);
  decision["point"] = (*best)["point"];
  decision["field"] = (*best)["field"];
  return true;
}

bool mono_eye_at_abstaining_tip_ahead(json& decision, const json& view, const json& eyes,
                                      const Matrix3& board_to_image, const Vector3& image_normal) {
  if (!path_enabled(kEyeAtAbstainingTipPath) || !eyes.is_object()) return false;
  cv::Point2d at;
  if (!point_consensus_pixel(decision, board_to_image, at) || decision.contains("abstaining_tip_ahead")) return false;
  const double h = board_image_height_px(board_to_image);
  const Point2d from_flight = direction_from_vanishing_point(image_normal, {at.x, at.y});
  if (!(h > 0.0) || (from_flight.first == 0.0 && from_flight.second == 0.0)) return false;
  const json& votes = view.value("votes", json::array());
  const json& axes = view.value("observations", json::array());
  const json* best = nullptr;
  std::string source;
  double best_along = 0.0;
  for (const json& v : votes) {
    if (!v.is_object() || !v.value("abstention", false)) return false;  // a line voted: not this case
    cv::Point2d u;
    if (!v.contains("image_point") || !vote_axis_to_tip(v, axes, u)) continue;
    if (u.x * from_flight.first + u.y * from_flight.second <= kWalkOnPastMinNormalCos) continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const cv::Point2d tip(x, y), q = tip - at;
    double along = q.dot(u);
    const double across = std::abs(q.cross(u));
    bool on_axis = along >= kEyeAtTipMinAlongPx && along <= kAheadMaxBoardShare * h &&
                   across <= std::max(kWalkOnShortAcrossPx, kEyeAtTipAcrossShare * along);
    if (!on_axis && path_enabled(kEyeAtTipAcrossAxisPath)) {
      // The point on a flight's wing beside the vote's axis: the tip ahead along the normal.
      const double ahead = q.x * from_flight.first + q.y * from_flight.second;
      const double d = cv::norm(q);
      if (ahead >= kEyeAtTipMinNormalAlongPx && d <= kAheadMaxBoardShare * h && ahead >= kEyeAtTipMinNormalCos * d) {
        on_axis = true;
        along = ahead;
      }
    }
    if (!on_axis || along <= best_along) continue;
    for (const auto& [key, c] : eyes.items()) {
      if (!c.is_object() || c.value("status", "") != "CANDIDATE" || c.value("quality", 0.0) < kMinEyeQuality ||
          !c.contains("image_point") || !c["image_point"].is_array() || !c.contains("point") || !c.contains("field"))
        continue;
      const auto [ex, ey] = point_from_json(c["image_point"]);
      if (std::hypot(ex - x, ey - y) > kEyeAtTipPx) continue;
      best = &c;
      source = key;
      best_along = along;
      break;
    }
  }
  if (!best) return false;
  decision["eye_at_abstaining_tip"] = {{"applied", true},
                                       {"from", decision["point"]},
                                       {"from_field", decision.value("field", json())},
                                       {"source", source},
                                       {"along_px", best_along}};
  decision["point"] = (*best)["point"];
  decision["field"] = (*best)["field"];
  return true;
}

bool mono_axis_end_beside_the_point(json& decision, const json& view, const Matrix3& board_to_image) {
  constexpr double kMinAcrossPx = 4.0;   // the point lies off the axis by this
  constexpr double kMaxAcrossPx = 30.0;  // up to this
  constexpr double kAheadPx = 2.0;       // and no farther along the tip direction than its end,
  constexpr double kBehindPx = 6.0;      // nor farther behind it
  cv::Point2d at;
  if (!point_consensus_pixel(decision, board_to_image, at)) return false;
  // Another stage moved the point already.
  if (decision.contains("abstaining_tip_ahead") || decision.contains("eye_at_abstaining_tip")) return false;
  for (const char* moved : {"whole_dart", "blob_ahead", "walked_on", "across_earlier_dart"}) {
    const auto it = decision.find(moved);
    if (it != decision.end() && it->is_object() && it->value("applied", false)) return false;
  }
  const json& votes = view.value("votes", json::array());
  const json& axes = view.value("observations", json::array());
  cv::Point2d end(0, 0);
  double nearest = kMaxAcrossPx;
  bool found = false;
  for (const json& v : votes) {
    if (!v.is_object() || !v.value("abstention", false)) return false;  // a line voted: not this case
    // The vote's tip, the change's farthest along the tip direction, lies off its axis.
    if (!v.value("axis_valid", false) || !(v.value("pixel_error", 0.0) > kMinAcrossPx)) continue;
    cv::Point2d u;
    const size_t index = v.value("axis_index", 0u);
    if (!vote_axis_to_tip(v, axes, u) || !axes[index].contains("support_endpoints_px")) continue;
    const json& ends = axes[index]["support_endpoints_px"];
    if (!ends.is_array() || ends.size() != 2) continue;
    const auto [ax, ay] = point_from_json(ends[0]);
    const auto [cx, cy] = point_from_json(ends[1]);
    const cv::Point2d e = u.dot(cv::Point2d(ax, ay)) >= u.dot(cv::Point2d(cx, cy)) ? cv::Point2d(ax, ay) : cv::Point2d(cx, cy);
    const double along = (at - e).dot(u), across = std::abs((at - e).cross(u));
    if (along > kAheadPx || along < -kBehindPx || across < kMinAcrossPx || across > nearest) continue;
    nearest = across;
    end = e;
    found = true;
  }
  if (!found) return false;
  const Point2d b = project_point(invert_or_zero(board_to_image), end.x, end.y);
  if (!std::isfinite(b.first) || !std::isfinite(b.second)) return false;
  decision["axis_end_beside"] = {{"applied", true},
                                 {"from", decision["point"]},
                                 {"from_field", decision.value("field", json())},
                                 {"across_px", nearest}};
  decision["point"] = point_to_json(b);
  decision["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
  return true;
}

bool mono_walk_on_from_point_consensus(json& decision, const json& view, const cv::Mat& reference_bgr,
                                       const cv::Mat& current_bgr, double gain, const Matrix3& board_to_image,
                                       const cv::Mat& doubtful, const Vector3& image_normal, bool along_the_normal) {
  cv::Point2d at;
  // A single eye's point is walked on only along the normal, with no vote near it.
  if (!point_consensus_pixel(decision, board_to_image, at, along_the_normal)) return false;
  // The whole dart's end was walked from already.
  const json& whole = decision.value("whole_dart", json::object());
  if (whole.is_object() && whole.value("applied", false)) return false;
  const double max_px = kMaxReachBoardShare * board_image_height_px(board_to_image);
  if (!(max_px >= kMinReachPx)) return false;
  const json& votes = view.value("votes", json::array());
  const json& axes = view.value("observations", json::array());
  // The abstaining vote whose tip the eyes agree on: its axis, pointing to the tip.
  double nearest = kWalkOnVotePx;
  cv::Point2d d(0, 0);
  for (const json& v : votes) {
    if (!v.is_object() || !v.contains("image_point")) continue;
    const auto [x, y] = point_from_json(v["image_point"]);
    const double from = std::hypot(x - at.x, y - at.y);
    if (!v.value("abstention", true) && from <= kWalkOnVotePx) return false;
    cv::Point2d u;
    if (from > nearest || !vote_axis_to_tip(v, axes, u)) continue;
    if (v.value("short_dart", false) && std::abs((at - cv::Point2d(x, y)).cross(u)) > kWalkOnShortAcrossPx &&
        path_enabled(kWalkOnShortVotePath))
      continue;
    nearest = from;
    d = u;
  }
  // A short vote's tip direction may be the flight's: the way on must lead from the flight.
  const Point2d from_flight = direction_from_vanishing_point(image_normal, {at.x, at.y});
  const auto leads_from_flight = [&](const cv::Point2d& u) {
    const auto [wx, wy] = from_flight;
    return !(wx == 0.0 && wy == 0.0) && u.x * wx + u.y * wy > kWalkOnPastMinNormalCos;
  };
  // Eyes that went on past an abstaining vote's tip along its axis ended where it ended, or
  // farther: the axis through their point still leads the walk.
  if (along_the_normal) d = cv::Point2d(0, 0);
  if (d == cv::Point2d(0, 0) && !along_the_normal && path_enabled(kWalkOnPastVotePath)) {
    const double max_along = kWalkOnPastMaxBoardShare * board_image_height_px(board_to_image);
    double nearest_past = max_along;
    for (const json& v : votes) {
      if (!v.is_object() || !v.contains("image_point") || !v.value("abstention", true)) continue;
      cv::Point2d u;
      if (!vote_axis_to_tip(v, axes, u)) continue;
      const auto [x, y] = point_from_json(v["image_point"]);
      const cv::Point2d q = at - cv::Point2d(x, y);
      const double along = q.dot(u);
      if (along <= kWalkOnPastMinAlongPx || along > nearest_past || std::abs(q.cross(u)) > kWalkOnShortAcrossPx)
        continue;
      if (!leads_from_flight(u)) continue;
      nearest_past = along;
      nearest = std::hypot(q.x, q.y);
      d = u;
    }
  }
  if (d == cv::Point2d(0, 0) && !along_the_normal && path_enabled(kWalkOnBesideVotePath)) {
    const double max_along = kWalkOnPastMaxBoardShare * board_image_height_px(board_to_image);
    double least_across = kWalkOnBesideAcrossPx;
    for (const json& v : votes)
      if (!v.is_object() || !v.value("abstention", true)) least_across = -1.0;  // a line voted
    for (const json& v : votes) {
      if (!v.is_object() || !v.contains("image_point")) continue;
      cv::Point2d u;
      if (!vote_axis_to_tip(v, axes, u)) continue;
      const auto [x, y] = point_from_json(v["image_point"]);
      const cv::Point2d q = at - cv::Point2d(x, y);
      const double along = q.dot(u), across = std::abs(q.cross(u));
      if (std::hypot(q.x, q.y) <= kWalkOnPastMinAlongPx || along < -kWalkOnVotePx || along > max_along ||
          across > least_across)
        continue;
      if (!leads_from_flight(u)) continue;
      least_across = across;
      nearest = std::hypot(q.x, q.y);
      d = u;
    }
  }
  bool along_normal = false;
  if (along_the_normal) {
    const double reach = kWalkOnPastMaxBoardShare * board_image_height_px(board_to_image);
    bool near_vote = false;
    for (const json& v : votes) {
      if (!v.is_object() || !v.contains("image_point")) continue;
      if (v.value("across_wing", false) && path_enabled(kAxisEndNotOnWingPath)) continue;
      const auto [x, y] = point_from_json(v["image_point"]);
      near_vote = near_vote || std::hypot(x - at.x, y - at.y) <= reach;
    }
    const auto [wx, wy] = from_flight;
    if (!near_vote && !(wx == 0.0 && wy == 0.0)) d = {wx, wy}, along_normal = true;
  }
  if (d == cv::Point2d(0, 0)) return false;
  double best_deg = 0.0;
  TipWalk best = mono_farthest_turned_walk(reference_bgr, current_bgr, gain, at, d, max_px, kWalkOnMaxTurnDeg,
                                           kWalkOnTurnStepDeg, doubtful, best_deg);
  // Along the normal the way is known only to some degrees: a walk to its limit goes on.
  if (along_normal && best.reach_px >= max_px - kAtLimitPx)
    walk_on_past_limit(reference_bgr, current_bgr, gain, best, turned(d, best_deg), max_px, doubtful);
  if (best.reach_px < kWalkOnMinReachPx) return false;
  // Doubtful pixels from the point on for longer than a steel point: the dart's shadow in
  // line beyond the tip.
  const double doubted = mono_doubtful_run_px(doubtful, at, best.end, best.reach_px);
  if (doubted > kWalkOnMaxDoubtShare * board_image_height_px(board_to_image)) {
    decision["walked_on"] = {{"applied", false}, {"reach_px", best.reach_px}, {"doubtful_px", doubted}};
    return false;
  }
  const Point2d b = project_point(invert_or_zero(board_to_image), best.end.x, best.end.y);
  if (!std::isfinite(b.first) || !std::isfinite(b.second)) return false;
  decision["walked_on"] = {{"applied", true},          {"from", decision["point"]},
                           {"from_field", decision.value("field", json())}, {"reach_px", best.reach_px},
                           {"turn_deg", best_deg},       {"vote_off_px", nearest},
                           {"doubtful_px", doubted},     {"along_normal", along_normal}};
  decision["point"] = point_to_json(b);
  decision["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
  return true;
}

bool mono_walk_on_stops_at_passed_eye(json& decision, const json& eyes, const Matrix3& board_to_image) {
  if (!decision.is_object() || !eyes.is_object()) return false;
  const auto it = decision.find("walked_on");
  if (it == decision.end()) return false;
  json& walked = *it;
  if (!walked.is_object() || !walked.value("applied", false) || !walked.value("along_normal", false) ||
      !walked.contains("from") || !decision.contains("point"))
    return false;
  const auto [fx, fy] = point_from_json(walked["from"]);
  const auto [tx, ty] = point_from_json(decision["point"]);
  const Point2d a = project_point(board_to_image, fx, fy), b = project_point(board_to_image, tx, ty);
  const cv::Point2d from(a.first, a.second), way = cv::Point2d(b.first, b.second) - from;
  const double len = cv::norm(way);
  if (!(len > 2.0 * kWalkStopEyeMarginPx)) return false;
  const cv::Point2d u = way / len;
  const json* first = nullptr;
  std::string source;
  double first_along = len;
  for (const auto& [key, c] : eyes.items()) {
    if (!c.is_object() || c.value("status", "") != "CANDIDATE" || c.value("quality", 0.0) < kMinEyeQuality ||
        !c.contains("image_point") || !c.contains("point") || !c.contains("field"))
      continue;
    const auto [ex, ey] = point_from_json(c["image_point"]);
    const cv::Point2d q = cv::Point2d(ex, ey) - from;
    const double along = q.dot(u);
    if (std::abs(q.cross(u)) > kWalkStopEyeAcrossPx || along < kWalkStopEyeMarginPx ||
        along > len - kWalkStopEyeMarginPx || along >= first_along)
      continue;
    first = &c;
    first_along = along;
    source = key;
  }
  if (!first) return false;
  walked["stopped_at_eye"] = {{"eye", source}, {"along_px", first_along}, {"walk_px", len}};
  decision["point"] = (*first)["point"];
  decision["field"] = (*first)["field"];
  return true;
}

bool mono_tip_across_earlier_dart(json& decision, const json& view, const cv::Mat& change, const cv::Mat& known,
                                  const cv::Mat& shadow, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                  double gain, const Matrix3& board_to_image, const cv::Mat& doubtful) {
  if (!decision.is_object() || !decision.contains("point") || !decision["point"].is_array() || change.empty() ||
      known.size() != change.size() || known.type() != CV_8UC1 || cv::countNonZero(known) == 0)
    return false;
  const double h = board_image_height_px(board_to_image);
  const double max_px = kPieceReachBoardShare * h;
  if (!(max_px >= kMinReachPx)) return false;
  const Point2d board = point_from_json(decision["point"]);
  const Point2d image = project_point(board_to_image, board.first, board.second);
  const cv::Point2d at(image.first, image.second);
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return false;

  // Tip directions: of the line votes, and the way the whole dart moved the point.
  std::vector<cv::Point2d> bases;
  auto add = [&](cv::Point2d d) {
    const double len = std::hypot(d.x, d.y);
    if (len > 1e-9) bases.push_back(d * (1.0 / len));
  };
  for (const json& v : view.value("votes", json::array())) {
    if (!v.is_object()) continue;
    const json& alt = v.value("tip_alternatives", json::object());
    if (v.contains("piece_direction_xy")) {
      const auto [dx, dy] = point_from_json(v["piece_direction_xy"]);
      add({dx, dy});
    } else if (alt.is_object() && alt.contains("direction_xy")) {
      const auto [dx, dy] = point_from_json(alt["direction_xy"]);
      add({dx, dy});
    }
  }
  const json& whole = decision.value("whole_dart", json::object());
  if (whole.is_object() && whole.value("applied", false) && whole.contains("from")) {
    const Point2d from = point_from_json(whole["from"]);
    const Point2d f = project_point(board_to_image, from.first, from.second);
    add(at - cv::Point2d(f.first, f.second));
  }
  if (bases.empty()) return false;

  const bool with_shadow = shadow.size() == change.size() && shadow.type() == CV_8UC1;
  auto own = [&](const cv::Point2d& p) { return set_at(change, p) || (with_shadow && set_at(shadow, p)); };
  const int limit = static_cast<int>(max_px);
  struct Found {
    double end = 0.0, turn = 0.0;
    cv::Point2d d;
    int known = 0, open = 0;
  } best;
  for (const cv::Point2d& base : bases)
    for (double deg = -kAcrossMaxTurnDeg; deg <= kAcrossMaxTurnDeg + 1e-9; deg += kAcrossTurnStepDeg) {
      const cv::Point2d d = turned(base, deg), n(-d.y, d.x);
      std::vector<char> on(static_cast<size_t>(limit) + 1, 0), side(on.size(), 0), under(on.size(), 0);
      int last = 0;
      for (int t = 1; t <= limit; ++t) {
        const cv::Point2d c = at + t * d;
        if (!inside(change, c)) break;
        last = t;
        for (int k = -kPieceHalfPx; k <= kPieceHalfPx && !on[t]; ++k) on[t] = own(c + k * n);
        side[t] = own(c + kPieceSidePx * n) || own(c - kPieceSidePx * n);
        for (int k = -kAcrossKnownHalfPx; k <= kAcrossKnownHalfPx && !under[t]; ++k) under[t] = set_at(known, c + k * n);
      }
      // Past the point's own piece, a gap partly on an earlier dart, then a thin run in line.
      int t = 1, hole = 0;
      while (t <= last && (on[t] || hole < kMaxGapPx)) hole = on[t++] ? 0 : hole + 1;
      int known_n = 0, open_n = 0;
      for (; t <= last; ++t) {
        if (on[t]) {
          int end = t, holes = 0, run = 0, beside = 0;
          for (int u = t; u <= last && holes <= kPieceMaxHolePx; ++u) {
            if (on[u]) end = u, holes = 0, ++run, beside += side[u];
            else ++holes;
          }
          if (run >= kAcrossMinPiecePx) {
            if (beside > kPieceMaxSideShare * run || known_n < kAcrossMinKnownSamples) break;
            // The piece goes on with holes of a few pixels.
            for (int u = end + 1, gap = 0; u <= last && gap <= kMaxGapPx; ++u) gap = on[u] ? (end = u, 0) : gap + 1;
            if (end > best.end) best = {static_cast<double>(end), deg, d, known_n, open_n};
            break;
          }
          open_n += end - t + 1;
          t = end;
          continue;
        }
        if (under[t]) ++known_n;
        else if (++open_n > kAcrossMaxOpenShare * h) break;
      }
    }
  if (!(best.end > 0.0)) return false;
  cv::Point2d tip = at + best.end * best.d;
  const TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, tip, best.d, kMaxReachBoardShare * h, doubtful);
  tip = w.end;
  const Point2d moved = project_point(invert_or_zero(board_to_image), tip.x, tip.y);
  if (!std::isfinite(moved.first) || !std::isfinite(moved.second) ||
      std::hypot(moved.first, moved.second) > kAcrossMaxRadiusMm)
    return false;
  decision["across_earlier_dart"] = {{"from", decision["point"]},
                                     {"from_field", decision.value("field", json())},
                                     {"piece_end_px", best.end},
                                     {"turn_deg", best.turn},
                                     {"known_samples", best.known},
                                     {"open_samples", best.open},
                                     {"walked_px", w.reach_px}};
  decision["point"] = point_to_json(moved);
  decision["field"] = score_board_point(moved.first, moved.second, kFieldRadiusMm)["nominal_field"];
  return true;
}

namespace {

// A dark barrel or steel point over a dark bed changes it too little for the change mask:
// the dart's change stops where it left a lighter bed, and goes on in line beyond a gap.
constexpr double kDarkGapReachBoardShare = 0.2;  // of the board's image height
constexpr double kDarkGapAcrossPx = 4.0;          // the point on the line's axis
constexpr double kDarkGapEndPx = 8.0;             // and no more than this behind its end
constexpr double kDarkGapTurnMaxDeg = 15.0;
constexpr int kDarkGapMinPx = 6;        // a gap longer than the walks cross
constexpr int kDarkBedLevel = 70;       // every channel of the bed below this is dark
constexpr double kDarkGapShare = 0.75;  // of the gap's samples on a dark bed
constexpr double kDarkTraceStep = 12.0;  // the median step on the line across the gap
constexpr int kDarkGapHalfPx = 1;       // samples across the line that see the bed
// Past the piece, a steel point over the dark bed is lighter than it by a little: the walk
// goes on over such samples while the bed beside stays less changed than the line.
constexpr double kDarkFaintStep = 12.0;
constexpr int kDarkFaintMaxGapPx = 3;  // a wire's width between the piece and the bed
constexpr int kDarkFaintBesidePx = 2;
constexpr int kDarkFaintMinSamples = 2;
constexpr const char* kDarkGapNotOnShadowPath = "MONO_TIP_DARK_GAP_NOT_ONTO_THE_SHADOW";
// Without a line that votes, the eyes' point is looked past along the way the dart stands out.
constexpr const char* kDarkGapAlongWayPath = "MONO_TIP_DARK_GAP_ALONG_THE_DARTS_WAY_WITHOUT_A_LINE";

// Whether the bed at the sample is dark: every channel of the reference about the line.
bool dark_bed_at(const cv::Mat& reference_bgr, const cv::Point2d& c, const cv::Point2d& n) {
  for (int k = -kDarkGapHalfPx; k <= kDarkGapHalfPx; ++k) {
    const cv::Point2d p = c + k * n;
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    if (x < 0 || y < 0 || x >= reference_bgr.cols || y >= reference_bgr.rows) return false;
    const cv::Vec3b r = reference_bgr.at<cv::Vec3b>(y, x);
    if (std::max({r[0], r[1], r[2]}) >= kDarkBedLevel) return false;
  }
  return true;
}

// Past the runs of the change next to `from`, a gap of at least kDarkGapMinPx mostly over a
// dark bed, with a faint trace of the dart along it, then a thin run of at least
// kPieceMinRunPx in line (and what joins it within kMaxGapPx): its far end in pixels, 0
// without one. Past the gap, samples where the colour
// differs on the line and not as much beside it count as the change too (the steel point's
// piece may be too small for the change mask). A broad run, or a gap on the dart's shadow,
// ends the search. `piece_start` takes where the piece past the gap begins.
double piece_past_dark_gap(const cv::Mat& change, const cv::Mat& shadow, const cv::Mat& reference_bgr,
                           const cv::Mat& current_bgr, double gain, const cv::Point2d& from, const cv::Point2d& d,
                           double max_px, int* piece_start = nullptr, bool from_off_the_change = false) {
  const cv::Point2d n(-d.y, d.x);
  const bool guard = shadow.size() == change.size() && shadow.type() == CV_8UC1;
  auto on_mask = [&](const cv::Point2d& c) {
    for (int k = -kPieceHalfPx; k <= kPieceHalfPx; ++k)
      if (set_at(change, c + k * n)) return true;
    return false;
  };
  // `line`: the sample's colour step on the line; the step beside it must stay under half.
  auto on_colour = [&](const cv::Point2d& c, double line) {
    if (line < kMinColourStep) return false;
    double side = 0.0;
    for (int k : {-kPieceSidePx, kPieceSidePx}) side = std::max(side, colour_step(reference_bgr, current_bgr, gain, c + k * n));
    return side < 0.5 * line;
  };
  struct Run {
    int start, end, beside;
  };
  std::vector<Run> runs;
  int end = 0;
  bool own = true;  // still on the runs of the change next to `from`
  const int reach = static_cast<int>(max_px);
  std::vector<char> dark(static_cast<size_t>(reach) + 2, 0), shaded(static_cast<size_t>(reach) + 2, 0);
  std::vector<double> line_step(static_cast<size_t>(reach) + 2, 0.0);
  for (int t = 1; t <= reach; ++t) {
    const cv::Point2d c = from + t * d;
    if (!inside(change, c)) break;
    const bool mask = on_mask(c);
    const size_t i = static_cast<size_t>(t);
    // The bed under the sample, the line's colour step and whether the shadow covers it.
    const auto record = [&] {
      dark[i] = dark_bed_at(reference_bgr, c, n) ? 1 : 0;
      for (int k = -kPieceHalfPx; k <= kPieceHalfPx; ++k)
        line_step[i] = std::max(line_step[i], colour_step(reference_bgr, current_bgr, gain, c + k * n));
      for (int k = -kPieceHalfPx; k <= kPieceHalfPx && guard && !shaded[i]; ++k)
        shaded[i] = set_at(shadow, c + k * n) ? 1 : 0;
    };
    if (own) {
      if (mask) end = t;
      else if (t - end > kMaxGapPx) own = false;
      // From a point off the change, the samples up to its first run are the gap's too.
      if (own && from_off_the_change && end == 0) record();
      if (own) continue;
    }
    record();
    if (!mask && !on_colour(c, line_step[i])) continue;
    const int beside = set_at(change, c + kPieceSidePx * n) || set_at(change, c - kPieceSidePx * n) ? 1 : 0;
    if (!runs.empty() && t - runs.back().end <= kPieceMaxHolePx + 1) {
      runs.back().end = t;
      runs.back().beside += beside;
    } else {
      runs.push_back({t, t, beside});
    }
  }
  // Runs join across short gaps, and across longer ones over a dark bed; the last piece past
  // such a gap must be long enough.
  bool crossed = false;
  int piece_from = 0;
  const bool grain_guard = path_enabled(kWalkNotOnGrainPath);
  for (const Run& r : runs) {
    const int length = r.end - r.start + 1;
    if (r.beside > kPieceMaxSideShare * length) break;
    const int gap = r.start - end - 1;
    if (gap > kMaxGapPx) {
      int on_dark = 0, on_shadow = 0;
      for (int t = end + 1; t < r.start; ++t) on_dark += dark[static_cast<size_t>(t)], on_shadow += shaded[static_cast<size_t>(t)];
      if (on_dark < kDarkGapShare * gap || on_shadow >= kPieceMaxShadowSamples) break;
      if (gap >= kDarkGapMinPx) {
        // The dark barrel still leaves a faint trace on the line across the gap.
        std::vector<double> steps(line_step.begin() + end + 1, line_step.begin() + r.start);
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        if (steps[steps.size() / 2] < kDarkTraceStep) break;
        // Runs before the gap that keep the bed's grain are the dart's shadow, and what lies
        // past the gap is its shadow too.
        if (grain_guard && keeps_bed_grain(reference_bgr, current_bgr, gain, from, from + end * d)) break;
        crossed = true, piece_from = r.start;
      }
    }
    end = r.end;
  }
  if (piece_start) *piece_start = piece_from;
  return crossed && end - piece_from + 1 >= kPieceMinRunPx ? end : 0.0;
}

// How far past `from` a point lighter than a dark bed goes on along `d`: 0 unless two
// samples or more show it (one is the bed's noise).
double faint_over_dark_bed(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                           const cv::Point2d& from, const cv::Point2d& d, double max_px) {
  const cv::Point2d n(-d.y, d.x);
  double last = 0.0;
  int hits = 0;
  for (double t = 1.0; t <= max_px && t - last <= kDarkFaintMaxGapPx + 1; t += 1.0) {
    const cv::Point2d c = from + t * d;
    if (!inside(reference_bgr, c)) break;
    if (!dark_bed_at(reference_bgr, c, n)) continue;
    double line = 0.0, side = 0.0;
    for (int k = -kLineHalfPx; k <= kLineHalfPx; ++k)
      line = std::max(line, colour_step(reference_bgr, current_bgr, gain, c + k * n, true));
    for (int k : {-kSideOffsetPx, kSideOffsetPx}) side = std::max(side, colour_step(reference_bgr, current_bgr, gain, c + k * n));
    if (line >= kDarkFaintStep && side < line) last = t, ++hits;
  }
  return hits >= kDarkFaintMinSamples ? last : 0.0;
}

}  // namespace

bool mono_tip_past_dark_gap(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                            const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                            const Matrix3& board_to_image, const cv::Mat& doubtful, const Vector3& image_normal) {
  if (!decision.is_object() || !decision.contains("point") || !decision["point"].is_array() || change.empty() ||
      change.type() != CV_8UC1 || reference_bgr.size() != change.size() || reference_bgr.type() != CV_8UC3)
    return false;
  // An eye at an abstaining vote's tip ended where both the eye's and the vote's change end: a
  // piece past a gap beyond them lies off the dart.
  if (decision.contains("eye_at_abstaining_tip")) return false;
  const double h = board_image_height_px(board_to_image);
  if (!(h > 0.0)) return false;
  cv::Point2d at;
  if (!decision_pixel(decision, board_to_image, at)) return false;
  const json& votes = view.value("votes", json::array());
  const json& axes = view.value("observations", json::array());
  double best = 0.0;
  cv::Point2d best_dir(0, 0);
  int best_start = 0;
  double best_turn = 0.0;
  bool best_off_the_change = false;
  // The way `u` turned by up to kDarkGapTurnMaxDeg either way: the farthest piece past a gap.
  const auto scan = [&](const cv::Point2d& u, bool from_off_the_change) {
    for (double deg = 0.0; deg <= kDarkGapTurnMaxDeg + 1e-9; deg += kPieceTurnStepDeg)
      for (const double sign : {1.0, -1.0}) {
        if (deg == 0.0 && sign < 0) continue;
        const cv::Point2d d = turned(u, sign * deg);
        int start = 0;
        const double r = piece_past_dark_gap(change, shadow, reference_bgr, current_bgr, gain, at, d,
                                             kDarkGapReachBoardShare * h, &start, from_off_the_change);
        if (r > best)
          best = r, best_dir = d, best_start = start, best_turn = sign * deg, best_off_the_change = from_off_the_change;
      }
  };
  for (const json& v : votes) {
    cv::Point2d u;
    const size_t index = v.is_object() ? v.value("axis_index", 0u) : 0u;
    if (!v.is_object() || !vote_axis_to_tip(v, axes, u) || !axes[index].contains("origin_px") ||
        !axes[index].contains("support_endpoints_px"))
      continue;
    const auto [ox, oy] = point_from_json(axes[index]["origin_px"]);
    const cv::Point2d o(ox, oy);
    if (std::abs((at - o).cross(u)) > kDarkGapAcrossPx) continue;
    // The point lies where the line's change stops on the tip's side.
    const json& ends = axes[index]["support_endpoints_px"];
    if (!ends.is_array() || ends.size() != 2) continue;
    const auto [ax, ay] = point_from_json(ends[0]);
    const auto [cx, cy] = point_from_json(ends[1]);
    const double e = std::max(u.dot(cv::Point2d(ax, ay)), u.dot(cv::Point2d(cx, cy)));
    if (u.dot(at) < e - kDarkGapEndPx) continue;
    scan(u, false);
  }
  // Eyes alone, no line voting: the way the dart stands out leads to the tip. A point moved to
  // the far end of its blob that way is already at the dart's end.
  const bool blob_end = decision.value("blob_ahead", json::object()).value("applied", false);
  if (best < kMinReachPx && !mono_line_votes(view) && !blob_end &&
      decision.value("method", "") == "MONO_POINT_CONSENSUS" && path_enabled(kDarkGapAlongWayPath)) {
    const Point2d w = direction_from_vanishing_point(image_normal, {at.x, at.y});
    const cv::Point2d u(w.first, w.second);
    if (u != cv::Point2d(0, 0)) scan(u, true);
  }
  // Only the way along the dart starts off the change.
  const bool along_way = best_off_the_change;
  const double way_turn = along_way ? best_turn : 0.0;
  if (best < kMinReachPx) return false;
  // The farthest piece, or the whole way to it, keeping the bed's grain is the dart's shadow
  // below the tip.
  if (path_enabled(kDarkGapNotOnShadowPath) &&
      (keeps_bed_grain(reference_bgr, current_bgr, gain, at + best_start * best_dir, at + best * best_dir) ||
       keeps_bed_grain(reference_bgr, current_bgr, gain, at, at + best * best_dir)))
    return false;
  cv::Point2d tip = at + best * best_dir;
  TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, tip, best_dir, kMaxReachBoardShare * h, doubtful);
  // The turned line may run a little beside the point: the faint walk is tried a few pixels
  // either side of it, the farthest taken.
  double faint = 0.0;
  cv::Point2d faint_from = w.end;
  const cv::Point2d across_dir(-best_dir.y, best_dir.x);
  for (int o = -kDarkFaintBesidePx; o <= kDarkFaintBesidePx; ++o) {
    const cv::Point2d from = w.end + o * across_dir;
    const double f = faint_over_dark_bed(reference_bgr, current_bgr, gain, from, best_dir, kMaxReachBoardShare * h);
    if (f > faint) faint = f, faint_from = from;
  }
  w.end = faint_from + faint * best_dir;
  w.reach_px += faint;
  tip = w.end;
  const Point2d b = project_point(invert_or_zero(board_to_image), tip.x, tip.y);
  if (!std::isfinite(b.first) || !std::isfinite(b.second)) return false;
  decision["past_dark_gap"] = {{"applied", true},
                               {"from", decision["point"]},
                               {"from_field", decision.value("field", json())},
                               {"piece_px", best},
                               {"along_the_way", along_way},
                               {"turn_deg", way_turn},
                               {"walked_px", w.reach_px}};
  decision["point"] = point_to_json(b);
  decision["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
  return true;
}

bool mono_line_votes(const json& view) {
  for (const json& v : view.value("votes", json::array()))
    if (v.is_object() && !v.value("abstention", true)) return true;
  return false;
}

namespace {

// Past a point beyond the rim: how far on the way may run (of the board's image height), the
// turns tried about each way, the least walk on the far run, and the bed's radius the walk's
// end must lie within.
constexpr double kRimWayBoardShare = 0.3;
constexpr double kRimTurnMaxDeg = 20.0;
constexpr double kRimTurnStepDeg = 2.0;
constexpr double kRimMinRunPx = 5.0;
constexpr double kRimBedMm = 170.0;

// The unit way from the middle of the change's pixels within `reach_px` of `at` to `at` (from
// the flight to where its change stops); false with none of them or `at` at their middle.
bool change_way_to(const cv::Mat& change, const cv::Point2d& at, double reach_px, cv::Point2d& u) {
  const std::optional<cv::Point2d> middle = mono_mask_mean(change, at, reach_px);
  if (!middle) return false;
  u = at - *middle;
  const double len = std::hypot(u.x, u.y);
  if (len < 1.0) return false;
  u *= 1.0 / len;
  return true;
}

}  // namespace

bool mono_tip_past_the_rim(json& decision, const cv::Mat& change, const cv::Mat& reference_bgr,
                           const cv::Mat& current_bgr, double gain, const Matrix3& board_to_image,
                           const cv::Mat& doubtful, const Vector3& image_normal) {
  if (!decision.is_object() || !decision.contains("point") || !decision["point"].is_array() || change.empty() ||
      change.type() != CV_8UC1 || reference_bgr.size() != change.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.size() != change.size() || current_bgr.type() != CV_8UC3)
    return false;
  const double h = board_image_height_px(board_to_image);
  if (!(h > 0.0)) return false;
  cv::Point2d at;
  if (!decision_pixel(decision, board_to_image, at)) return false;
  const double way = kRimWayBoardShare * h;
  cv::Point2d u;
  if (!change_way_to(change, at, way, u)) return false;
  const Matrix3 to_board = invert_or_zero(board_to_image);
  const auto on_bed = [&](const cv::Point2d& p) {
    const Point2d b = project_point(to_board, p.x, p.y);
    return std::isfinite(b.first) && std::isfinite(b.second) && std::hypot(b.first, b.second) <= kRimBedMm;
  };
  TipWalk best{at, 0.0};
  cv::Point2d best_start = at;
  double farthest = 0.0;
  // The way the dart stands out leads too: the change's middle may lie off the dart's line
  // (a flight seen from its side).
  std::vector<cv::Point2d> ways{u};
  const Point2d from_flight = direction_from_vanishing_point(image_normal, {at.x, at.y});
  const cv::Point2d v(from_flight.first, from_flight.second);
  if (cv::norm(v) > 0.5) ways.push_back(v);
  for (const cv::Point2d& way_u : ways) {
    for (double deg = 0.0; deg <= kRimTurnMaxDeg + 1e-9; deg += kRimTurnStepDeg)
      for (const double sign : {1.0, -1.0}) {
        if (deg == 0.0 && sign < 0) continue;
        const cv::Point2d d = turned(way_u, sign * deg), n(-d.y, d.x);
        // Across the number ring onto the bed, then over the gap where the frame keeps the
        // reference's colour, to the first thin sample that differs: the steel point.
        for (double t = 1.0; t <= way; t += 1.0) {
          const cv::Point2d c = at + t * d;
          if (!inside(change, c)) break;
          if (!on_bed(c)) continue;
          double line = 0.0, side = 0.0;
          for (int k = -1; k <= 1; ++k) line = std::max(line, colour_step(reference_bgr, current_bgr, gain, c + k * n));
          if (line < kMinColourStep) continue;
          for (int k : {-kSideOffsetPx, kSideOffsetPx})
            side = std::max(side, colour_step(reference_bgr, current_bgr, gain, c + k * n));
          if (side >= line) break;
          const TipWalk w = mono_tip_walk(reference_bgr, current_bgr, gain, c, d, way - t, doubtful);
          // A run that is the bed in a light shadow is the dart's shadow beside or beyond the
          // point (a dark barrel over a light bed darkens it by about one ratio too, but more).
          const bool shade = mostly_shade(reference_bgr, current_bgr, gain, c, w.end, true) ||
                             keeps_bed_grain(reference_bgr, current_bgr, gain, c, w.end);
          if (!shade && w.reach_px >= kRimMinRunPx && on_bed(w.end) && cv::norm(w.end - at) > farthest)
            best = w, best_start = c, farthest = cv::norm(w.end - at);
          break;
        }
      }
  }
  if (best.reach_px < kRimMinRunPx) return false;
  const Point2d b = project_point(to_board, best.end.x, best.end.y);
  decision["past_the_rim"] = {{"applied", true},
                              {"from", decision["point"]},
                              {"from_field", decision.value("field", json())},
                              {"gap_px", std::hypot(best_start.x - at.x, best_start.y - at.y)},
                              {"walked_px", best.reach_px}};
  decision["point"] = point_to_json(b);
  decision["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
  return true;
}

}  // namespace arwk
