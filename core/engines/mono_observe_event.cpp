#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engine/geometry.h"
#include "engines/board_mask_cache.h"
#include "engines/eye_votes.h"
#include "engines/mono.h"
#include "engines/mono_blob_end.h"
#include "engines/mono_change.h"
#include "engines/mono_far_end.h"
#include "engines/mono_lens.h"
#include "engines/mono_observe.h"
#include "engines/mono_ring_shade.h"
#include "engines/mono_shadow.h"
#include "engines/mono_axis_walk.h"
#include "engines/mono_front_walk.h"
#include "engines/mono_shadow_barrel.h"
#include "engines/mono_tip_past_gap.h"
#include "engines/mono_tip_up_its_shadow.h"
#include "engines/mono_tip_reach.h"
#include "engines/mono_tip_refine.h"
#include "engines/mono_whole_dart.h"
#include "engines/path_switches.h"
#include "engines/position_unresolved.h"
#include "engines/single_view_dart.h"
#include "observation/change_mask.h"
#include "observation/event_region.h"
#include "observation/local_support.h"
#include "observation/masks.h"
#include "observation/tip_mode.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

constexpr int kMinPixels = 80;             // changed, removed or new pixels that count at all
constexpr double kRemovedShare = 0.25;     // removed share of the darts' pixels for a removal
constexpr int kSupportGrowPx = 7;
constexpr double kGoneSupportShare = 0.2;  // a dart with less of its pixels still changed is gone
constexpr double kConfirmWindowS = 0.75;   // removal and weak point confirmation window
constexpr double kEmptyCandidateAgeS = 10.0;
constexpr int kHintMinFreshPx = 40;
constexpr int kHintMinRejectedPx = 120;
constexpr int kMinNewDartPx = 40;
constexpr double kWeakConfirmMm = 3.0;
constexpr double kFieldRadiusMm = 2.0;
constexpr int kStrongMembers = 3;
// A new change is judged only once it has stood still this long: a dart that still vibrates,
// a streak before the landing or a dart about to fall out waits.
constexpr double kSettleSpanS = 0.15;
constexpr double kSettleMovingShare = 0.2;
constexpr double kSettleStreamS = 0.5;  // earlier frames older than this are no stream
constexpr int kSettleReachPx = 9;
constexpr int kSettleMarginPx = 12;  // the change mask clears 8 px at the border of its region
// A dart keeping this share of its pixels is no dart partly pulled.
constexpr double kStaleKeptShare = 0.5;
constexpr double kStaleSameShare = 0.25;  // two removals alike: counts within this share
constexpr const char* kStalePath = "MONO_DROP_STALE_CHANGE";
constexpr const char* kSupportOnBoardPath = "MONO_STALE_CHANGE_OFF_BOARD_KEPT";
// A removal that lies this share or more off the board, every dart kept, is light on the wall
// going (lamp rays): stale at once, without a second frame alike.
constexpr double kOffBoardGoneShare = 0.9;
constexpr const char* kOffBoardGonePath = "MONO_CHANGE_GONE_OFF_THE_BOARD_IS_STALE";
// Three weak readings in a row within the window that name one field confirm it.
constexpr int kWeakSameFieldReadings = 3;
constexpr size_t kWeakReadingsKept = 3;
constexpr const char* kWeakFieldPath = "MONO_WEAK_FIELD_HELD";
constexpr const char* kWeakKeptPath = "MONO_WEAK_READINGS_KEPT_THROUGH_UNRESOLVED";
constexpr const char* kSettlePath = "MONO_SETTLE_BEFORE_JUDGING";
// Darts gone with something new in view: the arm leaving and the exposure stepping back
// change the board for a while after.
constexpr const char* kSettleAfterResetPath = "MONO_VIEW_SETTLES_AFTER_A_RESET_WITH_SOMETHING_IN_VIEW";
// A new change too small on its own, with most of it over the earlier darts' change and none
// of their pixels gone: a new dart laid along an earlier one, judged on all of its change.
constexpr const char* kAlongEarlierPath = "MONO_NEW_DART_ALONG_AN_EARLIER_ONE";
// A new dart hidden all but a few pixels behind an earlier one: too little of its change lies
// apart from the earlier darts', yet their change since the frame before it, with no removal of
// theirs, weighs a new dart. It is judged as one laid along the earlier dart.
constexpr const char* kHiddenAlongEarlierPath = "MONO_NEW_DART_HIDDEN_ALONG_AN_EARLIER_ONE";
// Its point lies by the point of a dart it hides behind, within about a barrel's length.
constexpr double kHiddenPointReachMm = 40.0;
// It shows a few pixels of its own; an earlier dart shaken or taken hold of shows none.
constexpr int kHiddenOwnMinPx = 10;
// A dart judged on the frame it landed on still settles after (its rear quivers, the board's
// shake dies away): change over the darts' pixels alone within a moment of a judging is no dart
// hidden along them (no dart lands that soon after another), and the frame is taken as the
// board now stands.
constexpr const char* kNewestDartSettlesPath = "MONO_NEWEST_DART_SETTLES_AFTER_ITS_JUDGING";
constexpr double kNewestSettleS = 0.3;
// Its eyes keep the part over the earlier darts.
constexpr const char* kAlongEarlierEyesPath = "MONO_EYES_OVER_THE_EARLIER_DART_A_NEW_ONE_LIES_ALONG";
// A new change just large enough on its own, yet mostly over the earlier darts' change, that
// leaves the eyes nothing: judged again as one along an earlier dart.
constexpr const char* kAlongEarlierNoVotesPath = "MONO_NO_VOTES_APART_FROM_AN_EARLIER_DART";
// An earlier weak reading that lies ahead of the accepted one on the same dart, farther from
// the change's mass and joined to it by changed pixels, is the tip the later reading fell short of.
constexpr const char* kWeakTipAheadPath = "MONO_EARLIER_WEAK_TIP_AHEAD_ON_THE_DART";
constexpr double kTipAheadMaxPx = 120.0;
constexpr double kTipAheadJoinedShare = 0.75;
constexpr double kTipAheadFartherShare = 0.5;  // of the step, beyond the later point's distance
constexpr double kTipAheadOnMassShare = 0.5;   // of the step: the later point lies on the mass
constexpr double kTipAheadMinCos = 0.9;
// A still change that lies within what the last take-out left is the reference's own.
constexpr double kLeftoverShare = 0.8;
constexpr const char* kLeftoverPath = "MONO_RETAKE_REFERENCE_AFTER_TAKEOUT";
constexpr const char* kShadowPath = "MONO_SHADOW_OUT_OF_CHANGE";
// When no eye votes on what the shadow left, the shadow returns to the change.
constexpr const char* kShadowNoVotesPath = "MONO_SHADOW_KEPT_WHEN_NO_VOTES";
// With no line voted on what the shadow left, a dark barrel over a speckled bed may have
// passed as shadow: its pieces, which hide the bed's grain, return to the change when they
// lie ahead of the eyes' point, the way from a flight to its tip.
constexpr const char* kBarrelNotShadowPath = "MONO_BARREL_HIDING_THE_GRAIN_IS_NO_SHADOW";
constexpr const char* kTipReachPath = "MONO_TIP_TO_END_OF_COLOUR_CHANGE";
constexpr const char* kWalkOnFramePath = "MONO_TIP_WALK_ON_THE_FRAME";
constexpr const char* kFarthestPath = "MONO_TIP_FARTHEST_ON_AXIS";
constexpr const char* kPiecePath = "MONO_TIP_TO_PIECE_IN_LINE";
// The decision on a line's tip with a smaller line wholly ahead of it, the dart's far piece.
constexpr const char* kLineAheadPath = "MONO_TIP_ON_A_LINE_AHEAD_OF_THE_LINE";
// Eyes that stopped on the flight where another eye's walk went on to a line's tip.
constexpr const char* kEyeWalkedOnPath = "MONO_EYE_WALKED_ON_FROM_THE_CONSENSUS";
// Eyes on the flight of a dart whose lines all abstained: a line's tip ahead of them.
constexpr const char* kAbstainingAheadPath = "MONO_ABSTAINING_TIP_AHEAD_OF_THE_FLIGHT";
constexpr const char* kEyeBeyondPath = "MONO_TIP_EYE_BEYOND_POINT_CONSENSUS";
constexpr const char* kLineTipAheadPath = "MONO_TIP_LINE_AHEAD_OF_EYES_AT_BARREL";
constexpr const char* kWholeDartPath = "MONO_TIP_AT_END_OF_WHOLE_DART";
constexpr const char* kWalkOnPath = "MONO_TIP_WALK_ON_FROM_POINT_CONSENSUS";
// Eyes with no line vote on a flight's wing: the tip is the blob's end the dart stands out to.
constexpr const char* kBlobAheadPath = "MONO_TIP_AHEAD_ON_THE_BLOB_ALONG_THE_NORMAL";
// Eyes with no line vote on the flight's piece: the steel point is a small piece apart ahead.
constexpr const char* kPieceAheadPath = "MONO_TIP_ON_A_PIECE_AHEAD_OF_THE_FLIGHT";
constexpr const char* kWalkOnFromPiecePath = "MONO_WALK_ON_FROM_THE_PIECE_AHEAD";
// A dart's change that stops against an earlier dart's goes on in line beyond it.
constexpr const char* kAcrossDartPath = "MONO_TIP_ACROSS_EARLIER_DART";
constexpr const char* kWalkOnNormalPath = "MONO_WALK_ON_ALONG_THE_NORMAL";
constexpr const char* kWalkStopsAtEyePath = "MONO_WALK_ON_STOPS_AT_A_PASSED_EYE";
// Eyes on an off-axis end of an abstaining vote: the axis's own end beside them.
constexpr const char* kAxisEndBesidePath = "MONO_TIP_AXIS_END_BESIDE_THE_POINT";
// A dark dart over a dark bed: the change goes on in line past a gap there.
constexpr const char* kPastDarkGapPath = "MONO_TIP_PAST_A_GAP_OVER_A_DARK_BED";
// A point beyond the double ring is elected again on the dart's change inside it, when
// that is less than this share of the change.
constexpr const char* kInBoardPath = "MONO_TIP_ON_BOARD_PART_OF_CHANGE";
constexpr double kDoubleRingOuterMm = 170.0;
constexpr double kInBoardMaxShare = 0.5;
// The line through the flight's piece alone can cross the dart: the view's axes that meet
// the pieces at the point give the in-board part too, the one with the most of it counts.
constexpr const char* kInBoardOnAxesPath = "MONO_TIP_ON_BOARD_PART_ALONG_THE_VIEWS_AXES";
// Neither along the point's axis nor the view's axes: all of the change on the board.
constexpr const char* kInBoardOffTheLinePath = "MONO_TIP_ON_BOARD_PART_OFF_THE_LINE_BEYOND";
// A point beyond the rim on the flight's side of the part on the board (that part lies on
// from the point away from the board normal's image point): the dart points back into the
// board, and that part holds the tip though it is the larger one.
constexpr const char* kInBoardAheadPath = "MONO_TIP_ON_BOARD_PART_AHEAD_OF_A_POINT_BEYOND";
constexpr double kInBoardAheadMinCos = 0.5;
// Nothing of the change on the board: the point past the number ring, on the way to it.
constexpr const char* kPastTheRimPath = "MONO_TIP_PAST_THE_RIM_OVER_A_DARK_RING";
// A new dart's point just past an earlier dart's, within the tolerance of its pixels: the
// pieces there off the earlier dart's own pixels are the new dart's.
constexpr const char* kBesideEarlierPath = "MONO_NEW_PIECES_BESIDE_AN_EARLIER_DART";
constexpr int kBesidePieceMinPx = 6;
constexpr double kBesidePieceMinThickPx = 2.0;
constexpr int kBesideApartPx = 5;
constexpr int kBesidePieceMaxPx = 40;
// A dart seen side on spans up to this share of the board's image height from its flight's end.
constexpr double kDartReachBoardShare = 0.45;
// The point may lie a few pixels past the change's end, where the colour walk went on.
constexpr int kAxisPieceReachPx = 18;
constexpr double kAxisCorridorPx = 10.0;
// A line's point on a piece of the change far apart from its largest, and much smaller: a
// thin streak of the dart's shadow cast on ahead of it. The election runs again without it.
constexpr const char* kStreakApartPath = "MONO_LINE_ON_A_STREAK_FAR_APART_FROM_THE_DART";
constexpr int kStreakJoinPx = 3;              // pieces this near are one
constexpr double kStreakGapBoardShare = 0.15;  // of the board's image height, between them
constexpr double kStreakMaxShare = 0.5;       // of the largest piece's pixels
constexpr double kStreakReachPx = 8.0;        // the point lies on or next to its piece
// The point's pixel, once decided, moves across onto the axis of the dart's own change.
constexpr const char* kTipOnDartPath = "MONO_TIP_REFINED_ON_THE_DARTS_AXIS";
// The tip set on the dart's axis stopped where its change breaks (the point over a bed of its
// own shade): it goes on down the axis past the gap to the end of a thin piece in line.
constexpr const char* kTipPastGapPath = "MONO_TIP_ON_DOWN_THE_AXIS_PAST_A_GAP";
// Eyes up the barrel, the barrel below them over a bed of its own shade: the dart's whole
// change, mostly its flight, gives no axis that agrees with the barrel's about them. The way
// down the barrel's axis crosses the gap to the end of the point's thin piece in line.
constexpr const char* kBarrelGapPath = "MONO_TIP_ON_DOWN_THE_AXIS_PAST_THE_BARRELS_GAP";
// A point consensus on a blob about the flight, with a thin piece of the shadow starting at it
// and running on ahead farther than the blob reaches back: that piece is a dark barrel, and
// its far end the tip.
constexpr const char* kBarrelInShadowPath = "MONO_TIP_ON_A_BARREL_PASSED_AS_SHADOW";
constexpr const char* kAxisWalkPath = "MONO_TIP_WALKS_ON_ALONG_THE_AXIS_FROM_THE_EYES";
// Eyes on the barrel: the change about their point runs on both ways, so the tip's axis fit is
// refused (its axes disagree, or the change goes on past it) as well. The walk along the axis
// goes on from there too; not after scattered slices, often of a point already near its end.
constexpr const char* kAxisWalkRefusedPath = "MONO_TIP_WALKS_ON_ALONG_THE_AXIS_FROM_EYES_ON_THE_BARREL";
constexpr double kBarrelWalkBoardShare = 0.1;  // of the board's image height, past its end
// After scattered slices too, unless the point already went to the change's far end, when the
// walk runs on away from the middle of the dart's change (not back up a dart whose flight the
// normal's image puts ahead of its point).
constexpr const char* kAxisWalkWeakFitPath = "MONO_TIP_WALKS_ON_ALONG_THE_AXIS_AFTER_SCATTERED_SLICES";
constexpr double kWholeDartReachPx = 200.0;
// A whole dart already followed past its pieces' end by the colour walk stands at its tip: no
// second walk, along the axis or from the flight's front, goes on past it.
constexpr const char* kNoWalkPastWholeDartPath = "MONO_NO_WALK_ON_PAST_A_WHOLE_DARTS_WALKED_TIP";
// A compact change about the point, the dart seen nearly end on with its flight over the tip:
// the tip is the end of the point's piece along the board normal's image (unless the point
// already went to the change's far end from past the double ring).
constexpr const char* kBlobEndPath = "MONO_TIP_AT_THE_COMPACT_CHANGES_END_ALONG_THE_NORMAL";
constexpr const char* kFrontWalkPath = "MONO_TIP_WALKS_ON_FROM_THE_FLIGHTS_FRONT";
// A compact change's end aside from the eyes, on a thin run of the change (the barrel seen
// from the side, the eyes on a wing).
constexpr const char* kBlobThinEndPath = "MONO_TIP_AT_THE_COMPACT_CHANGES_THIN_END_ASIDE";
// Eyes at the compact change's end along the normal, broad there (a wing of a dart seen end on):
// the piece's end where its change is a run as thin as a steel point.
constexpr const char* kThinEndOffWingPath = "MONO_TIP_AT_THE_COMPACT_CHANGES_THIN_END_OFF_A_WING";
// The tip moved along the dart for the bed under it (light: up the dart, dark: down it).
constexpr const char* kTipAlongBedPath = "MONO_TIP_ALONG_THE_DART_FOR_ITS_BED";
// A tip on the pale shade beyond the point over a light bed (its faint shadow or blur, which
// keeps the bed's hue) goes up the dart to where the point's own change begins.
constexpr const char* kTipOffPaleShadePath = "MONO_TIP_UP_OFF_A_LIGHT_BEDS_PALE_SHADE_TO_THE_POINT";
constexpr double kPaleFittedAcrossPx = 1.0, kPaleLooseAcrossPx = 2.0;
// The view's line of the dart, near the point's pixel, stands for the whole change's axis there.
constexpr const char* kTipOnDartLinePath = "MONO_TIP_REFINED_ALONG_THE_VIEWS_DART_LINE";
constexpr double kDartLineOffPx = 8.0;
constexpr double kDartLineEndPx = 30.0;
// A point the walks carried past the tip onto a coloured ring the dart's shadow only
// darkens goes back up the dart to where that shade ends.
constexpr const char* kOffShadedRingPath = "MONO_TIP_OFF_THE_RING_ITS_SHADOW_DARKENS";
// A point past the double ring that no line holds, on a dart seen nearly end on: the eyes
// ended on its flight, and the change's other end, on the board, is where it went in.
constexpr const char* kFarEndPath = "MONO_TIP_AT_THE_FAR_END_ON_THE_BOARD";
// A tip whose axis fit was refused for axes that disagree, at the foot of a thin line rising off
// the dart: the eyes went down the shadow of its point, and the tip is where that line meets
// the dart's change running on along an axis of its own.
constexpr const char* kUpTheLinePath = "MONO_TIP_UP_A_LINE_OFF_THE_DART_TO_ITS_END";
// The eyes met without a line where the change about their point gives no axis of the dart's,
// while a short dart's shaft sections end at a tip whose change does: that tip stands.
constexpr const char* kShortDartTipPath = "MONO_SHORT_DARTS_TIP_ON_ITS_AXIS_OVER_THE_EYES";
constexpr double kShortDartTipMinApartPx = 15.0;
// The eyes went down the thin shadow a lamp above casts on from the steel point: the tip goes
// back up it to where the frame stops following the bed's grain.
constexpr const char* kUpItsShadowPath = "MONO_TIP_UP_ITS_SHADOW_KEEPING_THE_GRAIN";
constexpr double kUpItsShadowMinRise = 0.5;
// The board's corners tracked off the reference by more than a fraction of a pixel (an
// exposure step while an arm is in view): the light beds' grain changes all over, and a weak
// reading on it is no dart. It is neither kept nor confirmed.
constexpr const char* kWeakOnShiftedBoardPath = "MONO_WEAK_READING_ON_A_SHIFTED_BOARD_IS_NO_DART";
constexpr double kShiftedBoardPx = 0.4;

// Image pixels per board mm about a board point.
double px_per_mm_at(const Matrix3& board_to_image, const Point2d& at) {
  const Point2d p = project_point(board_to_image, at.first, at.second);
  const Point2d x = project_point(board_to_image, at.first + 1.0, at.second);
  const Point2d y = project_point(board_to_image, at.first, at.second + 1.0);
  return 0.5 * (std::hypot(x.first - p.first, x.second - p.second) + std::hypot(y.first - p.first, y.second - p.second));
}

int count_and(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat both;
  cv::bitwise_and(a, b, both);
  return cv::countNonZero(both);
}

// A change that lies mostly against the darts on the board may be a dart hidden by them.
void record_hidden_hint(OneCameraState& state, const MonoStepFrame& f, const cv::Mat& fresh) {
  if (!mono_near_known_darts(state, fresh)) return;
  if (state.hidden_count == 0 || state.hidden_area.size() != fresh.size())
    state.hidden_area = cv::Mat::zeros(fresh.size(), CV_8UC1);
  cv::bitwise_or(state.hidden_area, fresh, state.hidden_area);
  mono_count_hidden_hint(state, f.time);
  mono_apply_hidden_hint(state, f.image, f.gray, fresh);
}

// The board looks empty while something new is in view: the round ends at once.
void reset_with_new_object(OneCameraState& state, json& reply, const MonoStepFrame& f) {
  Camera& cam = state.camera;
  const bool in_takeout = state.takeout || state.hand_seen;
  const bool hidden_unresolved = mono_start_next_round(state);
  const bool fresh_empty = !state.empty_candidate_frame.empty() && state.empty_candidate_time >= 0.0 &&
                           f.time - state.empty_candidate_time <= kEmptyCandidateAgeS;
  if (fresh_empty) {
    cam.reference_bgr = state.empty_candidate_frame;
    cam.reference_gray = state.empty_candidate_gray;
  }
  cam.frame_bgr = cam.reference_bgr;
  cam.background_gray = cam.reference_gray;
  cam.change_mask = cv::Mat::zeros(f.gray.size(), CV_8UC1);
  // Darts gone at once with something in view are a pull too: once the view has settled,
  // what is left of that change is the board's.
  const bool settle = path_enabled(kSettleAfterResetPath);
  if (settle) state.settle_view_since = f.time;
  state.settle_reset_at = settle ? f.time : -1.0;
  // What a pull leaves is no thrown dart (nobody throws while pulling) but what the
  // reference held: darts on the board when it was taken. Kept until the board shows it
  // alone and still.
  state.takeout_leftover = cv::Mat();
  if ((in_takeout || settle) && path_enabled(kLeftoverPath)) {
    const cv::Mat norm = normalize_exposure(f.gray, masked_mean(cam.reference_gray, state.board_mask),
                                            masked_mean(f.gray, state.board_mask));
    cv::Mat left;
    cv::bitwise_and(change_mask(cam.reference_gray, norm), state.miss_mask, left);
    if (cv::countNonZero(left) >= kMinPixels) state.takeout_leftover = dilate_mask(left, kSupportGrowPx, false);
  }
  reply = {{"status", "EMPTY_RESET"},
           {"reason", fresh_empty ? "ALL_DARTS_GONE_NEW_OBJECT_PRESENT"
                                  : "ALL_DARTS_GONE_NEW_OBJECT_PRESENT_OLD_REFERENCE"},
           {"round_advanced", true},
           {"hidden_unresolved", hidden_unresolved}};
}

// One dart confirmed gone: it leaves the round and the darts' pixels.
void remove_dart(OneCameraState& state, size_t idx, int new_pixels, const MonoStepFrame& f) {
  Camera& cam = state.camera;
  if (idx < state.entries.size()) state.entries.erase(idx);
  state.dart_masks.erase(state.dart_masks.begin() + static_cast<std::ptrdiff_t>(idx));
  if (state.dart_frames.size() > idx)
    state.dart_frames.erase(state.dart_frames.begin() + static_cast<std::ptrdiff_t>(idx));
  for (size_t j = 0; j < state.entries.size(); ++j) state.entries[j]["id"] = static_cast<uint64_t>(j + 1);
  cv::Mat all = cv::Mat::zeros(f.gray.size(), CV_8UC1);
  for (const cv::Mat& m : state.dart_masks) cv::bitwise_or(all, m, all);
  cam.change_mask = all;
  if (new_pixels < kMinPixels) {
    cam.frame_bgr = f.image.clone();
    cam.background_gray = f.gray.clone();
  }
  state.pending_removal = nullptr;
  state.takeout = true;
}

// The board's change lost pixels that no dart missed: they were never a dart's (a shake,
// a passing shadow). They leave the change and the darts' masks, so that the round goes on.
void drop_stale_change(OneCameraState& state, MonoStepFrame& f) {
  Camera& cam = state.camera;
  const int tolerance = f.masks.summary.value("tolerance_px", 3);
  const cv::Mat still_changed = dilate_mask(f.board_change, 2 * tolerance + 1, false);
  cv::bitwise_and(cam.change_mask, still_changed, cam.change_mask);
  for (cv::Mat& m : state.dart_masks) {
    cv::Mat kept;
    cv::bitwise_and(m, still_changed, kept);
    m = kept;
  }
  f.masks = Masks(cam.change_mask, f.board_change, tolerance);
}

// The new-dart floor of the frame's scale.
int new_dart_floor_px(const OneCameraState& state, const MonoStepFrame& f) {
  return std::max(kMinNewDartPx, static_cast<int>(std::round(f.scale_px * state.new_dart_scale)));
}

// Whether a change with too few pixels (`own`) apart from the earlier darts' is a new dart
// hidden along one of them: no removal of theirs (the new dart may cover a little of them) and
// the change over them of a new dart's size.
bool hidden_along_earlier(const OneCameraState& state, const MonoStepFrame& f, int own) {
  if (state.entries.empty() || own < kHiddenOwnMinPx) return false;
  if (f.masks.summary.value("removed_fraction", 0.0) > kRemovedShare) return false;
  if (!path_enabled(kHiddenAlongEarlierPath)) return false;
  return count_in_dilated(f.event_change, state.camera.change_mask, kSupportGrowPx, false) >= new_dart_floor_px(state, f);
}

// Whether a change too small apart from the darts' that weighs a dart over their pixels comes
// right after the newest dart's judging (see kNewestDartSettlesPath).
bool settling_after_a_judging(const OneCameraState& state, const MonoStepFrame& f, int own) {
  const double age = f.time - state.newest_dart_time;
  return path_enabled(kNewestDartSettlesPath) && state.newest_dart_time >= 0.0 && age >= 0.0 &&
         age <= kNewestSettleS && hidden_along_earlier(state, f, own);
}

// Darts pulled out or gone. Returns true when the reply is written.
bool observe_removals(OneCameraState& state, json& reply, MonoStepFrame& f) {
  const json& summary = f.masks.summary;
  const int new_pixels = summary.value("new_pixels", 0);
  const bool candidate = !state.entries.empty() && summary.value("removed_pixels", 0) >= kMinPixels &&
                         summary.value("removed_fraction", 0.0) > kRemovedShare;
  if (!candidate) {
    if (state.takeout) {
      reply = {{"status", "WAIT"}, {"reason", "TAKEOUT_IN_PROGRESS"}};
    } else if (state.entries.size() > 2) {
      reply = {{"status", "ROUND_FULL"}};
    } else if (new_pixels < kMinPixels && !hidden_along_earlier(state, f, new_pixels)) {
      reply = {{"status", "READY"}};
    } else {
      return false;
    }
    return true;
  }

  json missing = json::array();
  json support = json::array();
  int considered = 0;
  int gone = 0;
  bool all_kept = true;  // every dart keeps most of its pixels
  const cv::Mat support_area = dilate_mask(f.board_change, kSupportGrowPx, false);
  // Lamp rays on the wall beside the board come and go with the light: a dart's pixels off
  // the board count as kept when telling stale change from a dart partly pulled.
  cv::Mat kept_area;
  if (path_enabled(kSupportOnBoardPath) && state.board_mask.size() == support_area.size()) {
    cv::bitwise_not(state.board_mask, kept_area);
    cv::bitwise_or(kept_area, support_area, kept_area);
  }
  for (size_t i = 0; i < state.dart_masks.size(); ++i) {
    const cv::Mat& m = state.dart_masks[i];
    const int c = cv::countNonZero(m);
    const int kept = count_and(m, support_area);
    support.push_back({{"pixels", c}, {"supported", kept}});
    if (c < kMinPixels) continue;
    ++considered;
    const int kept_here = kept_area.empty() ? kept : count_and(m, kept_area);
    if (kept_here < kStaleKeptShare * c) all_kept = false;
    if (kept < kGoneSupportShare * c) {
      ++gone;
      if (!state.takeout) missing.push_back(static_cast<uint64_t>(i));
    }
  }

  if (considered > 0 && gone == considered && new_pixels >= f.scale_px) {
    reset_with_new_object(state, reply, f);
    return true;
  }

  const json prev_removal = state.pending_removal;
  state.pending_removal = missing.empty() ? json(nullptr) : json{{"missing", missing}, {"time", f.time}};

  // Nothing missing, every dart still there: a removal seen alike on two frames in a row is
  // change that was never a dart's.
  const int removed = summary.value("removed_pixels", 0);
  if (missing.empty() && all_kept && !state.takeout && !state.hand_seen && path_enabled(kStalePath)) {
    const bool confirmed = prev_removal.is_object() && prev_removal.contains("stale") &&
                           f.time - prev_removal.value("time", -1e9) <= kConfirmWindowS &&
                           std::abs(prev_removal.value("stale", 0) - removed) <= kStaleSameShare * removed;
    const bool off_board = path_enabled(kOffBoardGonePath) && state.board_mask.size() == f.masks.removed.size() &&
                           count_and(f.masks.removed, state.board_mask) <= (1.0 - kOffBoardGoneShare) * removed;
    if (confirmed || off_board) {
      drop_stale_change(state, f);
      state.pending_removal = nullptr;
      if (!observe_removals(state, reply, f)) return false;
      reply["stale_change_dropped"] = removed;
      return true;
    }
    state.pending_removal = {{"missing", missing}, {"stale", removed}, {"time", f.time}};
  }

  if (missing.size() == 1 && mono_hidden_pending(state)) {
    state.takeout = true;
    state.pending_removal = nullptr;
    json revealed = mono_reveal_hidden_dart(state, f.image, f.gray, f.norm_empty, f.norm_last);
    reply = revealed.is_null() ? json{{"status", "WAIT"}, {"reason", "HIDDEN_DART_PENDING"}} : std::move(revealed);
    return true;
  }
  if (missing.size() == 1) {
    const bool confirmed = prev_removal.is_object() && prev_removal.value("missing", json()) == missing &&
                           f.time - prev_removal.value("time", 0.0) <= kConfirmWindowS;
    if (!confirmed) {
      reply = {{"status", "REMOVAL_PENDING"}, {"reason", "CONFIRM_MISSING_DART_SUPPORT"}};
      return true;
    }
    remove_dart(state, missing[0].get<size_t>(), new_pixels, f);
    reply = {{"status", "DART_REMOVED"}, {"reason", "CONFIRMED_DISAPPEARANCE_WITHOUT_HAND"}};
    return true;
  }
  reply = {{"status", "WAIT"},
           {"reason", "OLD_OBJECT_MOVED_OR_PARTLY_REMOVED"},
           {"removal",
            {{"removed_pixels", summary.value("removed_pixels", 0)},
             {"removed_fraction", summary.value("removed_fraction", 0.0)},
             {"new_pixels", new_pixels},
             {"darts", support}}}};
  return true;
}

// How much of the surroundings of a new change moved since the newest earlier request at
// least kSettleSpanS old (the oldest of the stream when none is that old): {"moving",
// "since_s", "settled"}. Requests more than kSettleStreamS apart are no stream and are not
// held back.
json settle_record(const OneCameraState& state, const MonoStepFrame& f, const cv::Mat& fresh, int n) {
  const auto& recent = state.recent_grays;
  const std::pair<double, cv::Mat>* before = nullptr;
  for (size_t i = recent.size(); i-- > 0;) {
    const double age = f.time - recent[i].first;
    if (recent[i].second.data == f.gray.data || !(age > 0.0)) continue;
    if (age > kSettleStreamS) break;
    before = &recent[i];
    if (age >= kSettleSpanS) break;
  }
  // A caller that sends frames only now and then has judged the stillness itself.
  if (before == nullptr) return {{"moving", 0}, {"since_s", nullptr}, {"settled", true}};
  if (before->second.size() != f.gray.size()) return {{"moving", n}, {"since_s", nullptr}, {"settled", false}};
  cv::Rect box;
  const cv::Mat near = dilate_mask_around(fresh, kSettleReachPx, kSettleMarginPx, box);
  // Brought to the earlier exposure inside the box only.
  const cv::Mat now = normalize_exposure(f.gray(box), masked_mean(before->second, state.board_mask),
                                         masked_mean(f.gray, state.board_mask));
  const cv::Mat moved = change_mask(before->second(box), now);
  const int moving = count_and(moved, near);
  return {{"moving", moving},
          {"since_s", f.time - before->first},
          {"settled", moving <= kSettleMovingShare * n}};
}

double distance_mm(const Point2d& a, const Point2d& b) { return std::hypot(a.first - b.first, a.second - b.second); }

// The labels of the change's pieces (8-connected, labelled within `box`) that reach within
// kAxisPieceReachPx of the image point `at`.
std::vector<int> pieces_at(const cv::Mat& labels, const cv::Rect& box, const Point2d& at) {
  const int r = kAxisPieceReachPx;
  const double ax = at.first - box.x, ay = at.second - box.y;
  std::vector<int> touching;
  for (int y = std::max(0, static_cast<int>(ay) - r); y <= std::min(box.height - 1, static_cast<int>(ay) + r); ++y)
    for (int x = std::max(0, static_cast<int>(ax) - r); x <= std::min(box.width - 1, static_cast<int>(ax) + r); ++x) {
      const int l = labels.at<int>(y, x);
      if (l > 0 && std::hypot(x - ax, y - ay) <= r && std::find(touching.begin(), touching.end(), l) == touching.end())
        touching.push_back(l);
    }
  return touching;
}

// The change's pixels within kAxisCorridorPx of the line fitted to its pieces that reach
// within kAxisPieceReachPx of the image point `at`; empty when none does.
cv::Mat along_axis_through(const cv::Mat& change, const Point2d& at) {
  cv::Mat out = cv::Mat::zeros(change.size(), CV_8UC1);
  const cv::Rect box = mask_bounds(change);
  if (box.empty()) return out;
  cv::Mat labels;
  cv::connectedComponents(change(box), labels, 8, CV_32S);
  const std::vector<int> touching = pieces_at(labels, box, at);
  if (touching.empty()) return out;
  std::vector<cv::Point> own;
  for (int y = 0; y < box.height; ++y) {
    const int* row = labels.ptr<int>(y);
    for (int x = 0; x < box.width; ++x)
      if (row[x] > 0 && std::find(touching.begin(), touching.end(), row[x]) != touching.end()) own.emplace_back(x, y);
  }
  if (own.size() < 2) return out;
  cv::Vec4f line;
  cv::fitLine(own, line, cv::DIST_L2, 0, 0.01, 0.01);
  for (int y = 0; y < box.height; ++y) {
    const uchar* c = change.ptr<uchar>(box.y + y) + box.x;
    uchar* o = out.ptr<uchar>(box.y + y) + box.x;
    for (int x = 0; x < box.width; ++x)
      if (c[x] != 0 && std::abs((x - line[2]) * line[1] - (y - line[3]) * line[0]) <= kAxisCorridorPx) o[x] = 255;
  }
  return out;
}

// Along each axis of the view observation whose corridor of kAxisCorridorPx holds some of
// the pieces at the image point `at`: the change's pixels in that corridor within reach_px
// of `at`. Of those, the one with the most pixels inside `board` (its count there in
// `inside_px`); empty when none.
cv::Mat along_view_axes_through(const cv::Mat& change, const json& observations, const Point2d& at,
                                const cv::Mat& board, double reach_px, int& inside_px) {
  inside_px = 0;
  cv::Mat best;
  const cv::Rect box = mask_bounds(change);
  if (box.empty() || !observations.is_array()) return best;
  cv::Mat labels;
  cv::connectedComponents(change(box), labels, 8, CV_32S);
  const std::vector<int> touching = pieces_at(labels, box, at);
  if (touching.empty()) return best;
  for (const json& axis : observations) {
    if (!axis.is_object() || !axis.contains("origin_px") || !axis.contains("direction_xy")) continue;
    const auto [ox, oy] = point_from_json(axis["origin_px"]);
    const auto [ux, uy] = point_from_json(axis["direction_xy"]);
    const double len = std::hypot(ux, uy);
    if (!(len > 0.5)) continue;
    const double dx = ux / len, dy = uy / len;
    cv::Mat out = cv::Mat::zeros(change.size(), CV_8UC1);
    bool meets = false;
    int in = 0;
    for (int y = 0; y < box.height; ++y) {
      const int* l = labels.ptr<int>(y);
      const uchar* b = board.ptr<uchar>(box.y + y) + box.x;
      uchar* o = out.ptr<uchar>(box.y + y) + box.x;
      for (int x = 0; x < box.width; ++x) {
        if (l[x] == 0 || std::abs((x + box.x - ox) * dy - (y + box.y - oy) * dx) > kAxisCorridorPx ||
            std::hypot(x + box.x - at.first, y + box.y - at.second) > reach_px)
          continue;
        o[x] = 255;
        if (b[x] != 0) ++in;
        if (std::find(touching.begin(), touching.end(), l[x]) != touching.end()) meets = true;
      }
    }
    if (meets && in > inside_px) inside_px = in, best = out;
  }
  return best;
}

// Directions of the view's valid axes that pass within kDartLineOffPx of the image point `at`
// with an end of their support within kDartLineEndPx of it.
std::vector<cv::Point2d> dart_lines_near(const json& observations, const cv::Point2d& at) {
  std::vector<cv::Point2d> out;
  if (!observations.is_array()) return out;
  for (const json& axis : observations) {
    if (!axis.is_object() || !axis.value("axis_valid", false) || !axis.contains("origin_px") ||
        !axis.contains("direction_xy") || !axis.contains("support_endpoints_px"))
      continue;
    const auto [ox, oy] = point_from_json(axis["origin_px"]);
    const auto [ux, uy] = point_from_json(axis["direction_xy"]);
    const double len = std::hypot(ux, uy);
    if (!(len > 0.5)) continue;
    const cv::Point2d d(ux / len, uy / len);
    if (std::abs((at - cv::Point2d(ox, oy)).cross(d)) > kDartLineOffPx) continue;
    double end = 1e9;
    for (const json& e : axis["support_endpoints_px"]) {
      const auto [ex, ey] = point_from_json(e);
      end = std::min(end, std::hypot(ex - at.x, ey - at.y));
    }
    if (end <= kDartLineEndPx) out.push_back(d);
  }
  return out;
}

// The change without the piece the image point `at` lies on, when that piece lies farther than
// `gap_px` from the change's largest piece and is much smaller, and no line through the point
// has support that far: the pieces of one dart broken on a bed of its colour share a line.
// Else empty.
cv::Mat without_streak_apart(const cv::Mat& change, const Point2d& at, double gap_px, const json& observations,
                             cv::Mat& largest_piece) {
  // The work is on the change's box, wide enough for the joining and for any distance up to
  // the gap (a step of the 3x3 chamfer is 0.955 at least), labelled as on the whole frame.
  const cv::Rect bounds = set_pixel_bounds(change);
  if (bounds.empty()) return cv::Mat();
  const int margin = kStreakJoinPx + static_cast<int>(std::ceil(gap_px / 0.95)) + 2;
  const cv::Rect box = label_box(bounds, margin, change.size());
  const cv::Mat inside = change(box);
  cv::Mat joined, labels;
  cv::dilate(inside, joined, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * kStreakJoinPx + 1, 2 * kStreakJoinPx + 1}));
  const int count = cv::connectedComponents(joined, labels, 8, CV_32S);
  if (count < 3) return cv::Mat();
  std::vector<int> pixels(static_cast<size_t>(count), 0);
  for (int y = 0; y < inside.rows; ++y)
    for (int x = 0; x < inside.cols; ++x)
      if (inside.at<uchar>(y, x) != 0) ++pixels[static_cast<size_t>(labels.at<int>(y, x))];
  int own = 0;
  double nearest = kStreakReachPx;
  const int r = static_cast<int>(kStreakReachPx);
  const int ax = static_cast<int>(std::lround(at.first)), ay = static_cast<int>(std::lround(at.second));
  for (int y = std::max(box.y, ay - r); y <= std::min(box.y + box.height - 1, ay + r); ++y)
    for (int x = std::max(box.x, ax - r); x <= std::min(box.x + box.width - 1, ax + r); ++x) {
      const double d = std::hypot(x - at.first, y - at.second);
      if (change.at<uchar>(y, x) != 0 && d <= nearest) nearest = d, own = labels.at<int>(y - box.y, x - box.x);
    }
  const int largest = static_cast<int>(std::max_element(pixels.begin() + 1, pixels.end()) - pixels.begin());
  if (own == 0 || own == largest || pixels[static_cast<size_t>(own)] > kStreakMaxShare * pixels[static_cast<size_t>(largest)])
    return cv::Mat();
  cv::Mat away, dist;
  cv::compare(labels, largest, away, cv::CMP_NE);
  cv::distanceTransform(away, dist, cv::DIST_L2, 3);
  double gap = std::numeric_limits<double>::infinity();
  for (int y = 0; y < labels.rows; ++y)
    for (int x = 0; x < labels.cols; ++x)
      if (labels.at<int>(y, x) == own) gap = std::min(gap, static_cast<double>(dist.at<float>(y, x)));
  if (!(gap > gap_px)) return cv::Mat();
  // Off the box a point lies farther than the gap from the largest piece.
  const auto near_largest = [&](double x, double y) {
    const int ix = static_cast<int>(std::lround(x)) - box.x, iy = static_cast<int>(std::lround(y)) - box.y;
    return ix >= 0 && iy >= 0 && ix < dist.cols && iy < dist.rows && dist.at<float>(iy, ix) <= gap_px;
  };
  for (const json& o : observations) {
    const json& ends = o.value("support_endpoints_px", json());
    if (!ends.is_array() || ends.size() != 2) continue;
    const auto [x0, y0] = point_from_json(ends[0]);
    const auto [x1, y1] = point_from_json(ends[1]);
    const cv::Point2d a(x0, y0), b(x1, y1), p(at.first, at.second);
    const double len = cv::norm(b - a);
    if (!(len > 0.0)) continue;
    const double t = std::clamp((p - a).dot(b - a) / (len * len), 0.0, 1.0);
    if (cv::norm(a + t * (b - a) - p) > kStreakReachPx) continue;
    if (near_largest(x0, y0) || near_largest(x1, y1)) return cv::Mat();
  }
  cv::Mat rest = change.clone();
  rest(box).setTo(0, labels == own);
  largest_piece = cv::Mat::zeros(change.size(), CV_8U);
  largest_piece(box).setTo(255, labels == largest);
  return rest;
}

// Whether the pixels of `part` lie, seen from the image point `at`, on the way away from the
// board normal's image point `image_normal` (the way from a flight to its tip).
bool ahead_of_the_flight(const cv::Mat& part, const Point2d& at, const Vector3& image_normal) {
  const cv::Moments m = cv::moments(part, true);
  const Point2d w = direction_from_vanishing_point(image_normal, at);
  if (!(m.m00 > 0.0) || (w.first == 0.0 && w.second == 0.0)) return false;
  const double dx = m.m10 / m.m00 - at.first, dy = m.m01 / m.m00 - at.second;
  const double len = std::hypot(dx, dy);
  return len > 0.0 && (dx * w.first + dy * w.second) / len > kInBoardAheadMinCos;
}

bool beyond_board(const json& decision) {
  if (decision.value("method", "UNRESOLVED") == "UNRESOLVED" || !decision.contains("point")) return false;
  const Point2d p = point_from_json(decision.at("point"));
  return std::hypot(p.first, p.second) > kDoubleRingOuterMm;
}

// A point past the double ring (with the lens term) that no line vote holds moves to the far
// end of the change along the axis through it, measured along the board normal's image, when
// that end lies on the board; null when the point is on the board or held by a line.
json far_end_on_board(const OneCameraState& state, json& decision, const cv::Mat& fresh) {
  if (decision.value("method", "UNRESOLVED") == "UNRESOLVED" || !decision.contains("point") ||
      decision.value("line_in_cluster", false))
    return nullptr;
  const Point2d p = point_from_json(decision.at("point"));
  const Point2d seen = mono_lens_board_point(state, p);
  if (!(std::hypot(seen.first, seen.second) > kDoubleRingOuterMm)) return nullptr;
  const Matrix3& h = state.camera.board_to_image;
  const Point2d at = project_point(h, p.first, p.second);
  const Point2d w = direction_from_vanishing_point(state.camera.image_normal, at);
  const FarEnd end = mono_far_end_of_change(along_axis_through(fresh, at), {at.first, at.second}, {w.first, w.second});
  json record = {{"applied", false}, {"from", decision.at("point")}};
  if (!end.found) return record;
  const Point2d b = project_point(invert_or_zero(h), end.px.x, end.px.y);
  const Point2d b_seen = mono_lens_board_point(state, b);
  record["span_px"] = end.span_px;
  record["point"] = point_to_json(b);
  if (!(std::hypot(b_seen.first, b_seen.second) < kDoubleRingOuterMm)) return record;
  record["applied"] = true;
  decision["point"] = point_to_json(b);
  decision["field"] = score_board_point(b.first, b.second, kFieldRadiusMm)["nominal_field"];
  return record;
}

// The weak readings of the previous step still inside the confirmation window, newest
// first, at most kWeakReadingsKept.
json earlier_weak_readings(const json& prev, double time) {
  json out = json::array();
  if (!prev.is_object()) return out;
  json all = json::array({{{"point", prev.value("point", json())}, {"field", prev.value("field", json())},
                           {"time", prev.value("time", -1e9)}}});
  for (const json& r : prev.value("earlier", json::array())) all.push_back(r);
  for (const json& r : all) {
    const double age = time - r.value("time", -1e9);
    if (age >= 0.0 && age <= kConfirmWindowS && out.size() < kWeakReadingsKept) out.push_back(r);
  }
  return out;
}

bool changed_near(const cv::Mat& change, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx, v = y + dy;
      if (u >= 0 && v >= 0 && u < change.cols && v < change.rows && change.at<uint8_t>(v, u)) return true;
    }
  return false;
}

// The newest earlier weak reading that the accepted point `p` fell short of on the same dart:
// the earlier point is changed in this frame, joined to `p` by changed pixels, farther from the
// mass of the fresh change than `p` by half the step at least and, unless `p` lies on that mass,
// on the line from the mass through `p`. Null when there is none.
json earlier_weak_tip_ahead(const json& earlier, const Point2d& p, const Matrix3& board_to_image,
                            const cv::Mat& change, const cv::Mat& fresh) {
  const Point2d at = project_point(board_to_image, p.first, p.second);
  // The mass of the change, on its box, once an earlier point is near enough to need it.
  bool weighed = false;
  Point2d mass{0.0, 0.0};
  double at_from_mass = 0.0;
  for (const json& r : earlier) {
    if (!r.contains("point")) continue;
    const Point2d q = point_from_json(r["point"]);
    if (distance_mm(q, p) <= kWeakConfirmMm) continue;
    const Point2d to = project_point(board_to_image, q.first, q.second);
    const double step = std::hypot(to.first - at.first, to.second - at.second);
    if (step > kTipAheadMaxPx) continue;
    if (!weighed) {
      const cv::Rect box = set_pixel_bounds(fresh);
      if (box.empty()) return nullptr;
      const cv::Moments m = cv::moments(fresh(box), true);
      mass = {(m.m10 + box.x * m.m00) / m.m00, (m.m01 + box.y * m.m00) / m.m00};
      at_from_mass = std::hypot(at.first - mass.first, at.second - mass.second);
      weighed = true;
    }
    const double to_from_mass = std::hypot(to.first - mass.first, to.second - mass.second);
    if (to_from_mass < at_from_mass + kTipAheadFartherShare * step) continue;
    // A later point on the change's mass (the flight) is no tip; one away from it has the
    // earlier point on the line from the mass through it, not off to a side.
    const double along_cos = ((at.first - mass.first) * (to.first - at.first) +
                              (at.second - mass.second) * (to.second - at.second)) /
                             std::max(1e-9, at_from_mass * step);
    if (at_from_mass >= kTipAheadOnMassShare * step && along_cos < kTipAheadMinCos) continue;
    if (!changed_near(change, int(std::lround(to.first)), int(std::lround(to.second)))) continue;
    const int samples = std::max(1, int(std::ceil(step)));
    int joined = 0;
    for (int i = 0; i <= samples; ++i) {
      const double t = double(i) / samples;
      const int x = int(std::lround(at.first + t * (to.first - at.first)));
      const int y = int(std::lround(at.second + t * (to.second - at.second)));
      if (changed_near(change, x, y)) ++joined;
    }
    const double share = double(joined) / (samples + 1);
    if (share < kTipAheadJoinedShare) continue;
    return {{"point", r["point"]}, {"field", r.value("field", json())}, {"step_px", step},
            {"joined_share", share}, {"along_cos", along_cos}, {"from", point_to_json(p)}};
  }
  return nullptr;
}

// After a take-out the board shows, still and alone, what it left: the board was not empty
// when the reference was taken. The frame is the empty board from now on. Returns true when
// the reply is written.
bool retake_reference(OneCameraState& state, json& reply, const MonoStepFrame& f, const cv::Mat& fresh, int n) {
  if (state.takeout_leftover.empty() || !state.entries.empty() || state.hand_seen) return false;
  const int within = count_and(fresh, state.takeout_leftover);
  if (within < kLeftoverShare * n) return false;
  mono_retake_empty_board(state, f);
  state.empty_candidate_frame = state.camera.reference_bgr;
  state.empty_candidate_gray = state.camera.reference_gray;
  state.empty_candidate_time = f.time;
  state.pending_weak = nullptr;
  reply = {{"status", "READY"}, {"reason", "EMPTY_BOARD_RETAKEN"}, {"leftover", {{"pixels", n}, {"within", within}}}};
  return true;
}

// Pieces of the change off the earlier darts' pixels yet within the tolerance of them (a new
// dart's point just past an earlier dart's it lies along), of at least kBesidePieceMinPx and
// about as thick as a point, join `fresh`. Returns the pixels added.
int add_pieces_beside_earlier(cv::Mat& fresh, const cv::Mat& change, const cv::Mat& earlier) {
  cv::Mat band;
  cv::bitwise_and(change, ~earlier, band);
  cv::subtract(band, fresh, band);
  const cv::Rect box = mask_bounds(band);
  if (box.empty()) return 0;
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(band(box), labels, stats, centroids, 8, CV_32S);
  int added = 0;
  for (int l = 1; l < count; ++l) {
    const int area = stats.at<int>(l, cv::CC_STAT_AREA);
    const int extent = std::max(stats.at<int>(l, cv::CC_STAT_WIDTH), stats.at<int>(l, cv::CC_STAT_HEIGHT));
    if (area < kBesidePieceMinPx || area > kBesidePieceMaxPx || area < kBesidePieceMinThickPx * extent) continue;
    cv::Mat piece = labels == l;
    // Apart from the new change: a piece beside it is that change's fringe along the earlier dart.
    if (cv::countNonZero(dilate_mask(piece, kBesideApartPx, true) & fresh(box)) > 0) continue;
    fresh(box).setTo(255, piece);
    added += area;
  }
  return added;
}

// The abstaining short dart's tip (its shaft sections' refined end) in place of the eyes'
// point when it lies ahead of that point along the board normal's image, the change about the
// eyes' point gives no axis of the dart's and the one about that tip does; the record, null
// when there is no such vote.
json short_dart_tip_on_its_axis(json& decision, const json& view, const cv::Mat& fresh, const Camera& cam,
                                const cv::Mat& current, double gain) {
  const Point2d from = point_from_json(decision.at("point"));
  const auto probe = [&](const Point2d& board, const cv::Point2d& px) {
    const std::vector<cv::Point2d> lines =
        path_enabled(kTipOnDartLinePath) ? dart_lines_near(view.value("observations", json::array()), px)
                                         : std::vector<cv::Point2d>();
    return mono_refine_tip_on_dart(cam.frame_bgr, current, gain, fresh, px, px_per_mm_at(cam.board_to_image, board),
                                   lines)
        .report.value("reason", "");
  };
  const Point2d at = project_point(cam.board_to_image, from.first, from.second);
  const cv::Point2d eyes_px(at.first, at.second);
  const json& votes = view.value("votes", json::array());
  for (const json& v : votes) {
    if (!v.value("abstention", false) || !v.value("short_dart", false) || v.value("method", "") != "SHAFT_SECTIONS" ||
        !v.contains("image_point") || !v.contains("point") ||
        !v.value("tip_refinement", json::object()).value("applied", false))
      continue;
    const Point2d ip = point_from_json(v.at("image_point"));
    const cv::Point2d tip_px(ip.first, ip.second);
    if (cv::norm(tip_px - eyes_px) < kShortDartTipMinApartPx) continue;
    // The tip lies on from the eyes' point the way from a flight to its tip.
    const Point2d w = direction_from_vanishing_point(cam.image_normal, at);
    const cv::Point2d way = (tip_px - eyes_px) * (1.0 / cv::norm(tip_px - eyes_px));
    if (!(way.x * w.first + way.y * w.second > kInBoardAheadMinCos)) continue;
    if (probe(from, eyes_px) != "AXES_DISAGREE") return nullptr;
    const Point2d board = point_from_json(v.at("point"));
    json record = {{"applied", false}, {"apart_px", cv::norm(tip_px - eyes_px)}, {"at_tip", probe(board, tip_px)}};
    if (record["at_tip"] == "ON_DART_AXIS") {
      record["applied"] = true;
      record["from"] = decision.at("point");
      record["from_field"] = decision.value("field", json());
      decision["point"] = v.at("point");
      decision["field"] = v.value("field", json());
    }
    return record;
  }
  return nullptr;
}

// Refusals of the tip's axis fit after which the walk along the axis goes on from the eyes.
bool axis_walk_after(const std::string& refused) {
  if (refused == "CHANGE_NOT_ELONGATED") return true;
  return path_enabled(kAxisWalkRefusedPath) &&
         (refused == "AXES_DISAGREE" || refused == "NO_POINT_ON_THE_LINE");
}

// Whether the election moved the point to a whole dart's end and walked on past its pieces.
bool whole_dart_walked_past_its_pieces(const json& decision) {
  const json& whole = decision.value("whole_dart", json::object());
  return whole.value("applied", false) &&
         (whole.value("walked_px", 0.0) > 0.0 || whole.value("point_past_gap_px", 0.0) > 0.0);
}

// The new-dart evaluation of a fresh change.
void observe_new_dart(OneCameraState& state, json& reply, MonoStepFrame& f) {
  Camera& cam = state.camera;
  f.timer.mark = now_ms();
  cv::Mat fresh;
  cv::bitwise_and(f.event_change, f.masks.added, fresh);
  const int n = cv::countNonZero(fresh);
  if (n < kMinPixels && settling_after_a_judging(state, f, n)) {
    cam.frame_bgr = f.image.clone();
    cam.background_gray = f.gray.clone();
    reply = {{"status", "READY"}, {"reason", "NEWEST_DART_SETTLING_AFTER_ITS_JUDGING"}};
    return;
  }
  const bool hidden = n < kMinPixels && hidden_along_earlier(state, f, n);
  if (n < kMinPixels && !hidden) {
    if (n >= kHintMinFreshPx) record_hidden_hint(state, f, fresh);
    reply = {{"status", "READY"}, {"reason", "INSUFFICIENT_FRESH_EVENT_PIXELS"}};
    return;
  }

  const int moved_support = count_in_dilated(f.event_change, cam.change_mask, kSupportGrowPx, false);
  const int min_pixels = new_dart_floor_px(state, f);
  // A new dart laid along an earlier one leaves most of its change over that dart's: with
  // the earlier darts' pixels all in place, that change counts for the new dart too.
  const bool in_place = f.masks.summary.value("removed_pixels", 0) < kMinPixels;
  const bool along_earlier =
      hidden || (n < min_pixels && in_place && n + moved_support >= min_pixels && path_enabled(kAlongEarlierPath));
  const bool rejected = n < min_pixels && !along_earlier;
  const json bouncer = {{"new", n},
                        {"moved_support", moved_support},
                        {"min_pixels", min_pixels},
                        {"new_ratio", n + moved_support > 0 ? static_cast<double>(n) / (n + moved_support) : 0.0},
                        {"old_support_displaced", false},
                        {"along_earlier", along_earlier},
                        {"rejected", rejected}};
  if (rejected) {
    if (n >= kHintMinRejectedPx) record_hidden_hint(state, f, fresh);
    reply = {{"status", "BOUNCER_CANDIDATE"}, {"reason", "INSUFFICIENT_NEW_SUPPORT"}, {"bouncer", bouncer}};
    return;
  }

  // Judged on all of its change since the frame before it, over the earlier dart too.
  if (along_earlier) fresh = f.event_change.clone();
  // A hidden one, on the change over the earlier darts alone.
  if (hidden) cv::bitwise_and(fresh, dilate_mask(cam.change_mask, kSupportGrowPx, false), fresh);

  if (path_enabled(kSettlePath)) {
    const json settle = settle_record(state, f, fresh, n);
    if (!settle.value("settled", false)) {
      reply = {{"status", "WAIT"}, {"reason", "NEW_DART_SETTLING"}, {"bouncer", bouncer}, {"settle", settle}};
      return;
    }
  }

  if (retake_reference(state, reply, f, fresh, n)) return;

  // The dart's shadow is the bed darkened: it leaves the evidence, so that no end of the
  // dart lies on it.
  const double gain = mono_exposure_gain(cam.background_gray, f.gray, state.board_mask);
  cv::Mat current = f.image;
  cv::Mat current_gray = f.norm_last;
  json shadow_record = nullptr;
  cv::Mat shadow;
  cv::Mat fresh_with_shadow;
  if (path_enabled(kShadowPath)) {
    shadow = mono_shadow_pixels(cam.frame_bgr, f.image, fresh, gain);
    const int shadowed = cv::countNonZero(shadow);
    shadow_record = {{"pixels", shadowed}};
    if (shadowed > 0) {
      current = mono_replace_pixels(f.image, cam.frame_bgr, shadow);
      current_gray = mono_replace_pixels(f.norm_last, cam.background_gray, shadow);
      cv::Mat dart_only;
      fresh_with_shadow = fresh.clone();
      cv::subtract(fresh, shadow, dart_only);
      fresh = dart_only;
    }
  }
  // A steel point blurred over the bed darkens it by about one ratio and passes as shadow:
  // the colour walks go on the frame itself, the shadow doubtful (the shadow of a point looks
  // the same).
  cv::Mat walk_on = current, doubtful;
  if (!fresh_with_shadow.empty() && path_enabled(kWalkOnFramePath)) {
    walk_on = f.image;
    doubtful = shadow;
  }

  // Along an earlier dart the eyes see the change over it too: the frame before holds that
  // dart, so it leaves no change of its own.
  cv::Mat eyes_known = along_earlier && path_enabled(kAlongEarlierEyesPath) ? cv::Mat() : cam.change_mask;
  // Axes, eyes and their election on the given part of the dart's change.
  auto elect = [&](const cv::Mat& part, json& view, json& eyes) {
    view = mono_points_and_axes(part, cam.board_to_image, cam.background_gray, current_gray, cam.image_normal,
                                g_tip_mode.load());
    f.timer.stage("points_and_axes");
    eyes = observe_event_region(cam.frame_bgr, current, part, eyes_known, cam.board_to_image, view["votes"],
                                nullptr, cam.image_normal);
    f.timer.stage("candidates");
    if (path_enabled(kPiecePath))
      mono_extend_to_pieces_in_line(view, part, cam.board_to_image, shadow, cam.frame_bgr, walk_on, gain, doubtful);
    if (path_enabled(kTipReachPath))
      mono_follow_tips(view, eyes, cam.frame_bgr, walk_on, gain, cam.board_to_image, doubtful);
    json decision = vote_eyes(view, eyes);
    if (path_enabled(kFarthestPath) && !mono_prefer_farthest_on_axis(decision, view, eyes, cam.board_to_image) &&
        path_enabled(kLineAheadPath))
      mono_prefer_line_ahead_of_line(decision, view, cam.board_to_image);
    if (path_enabled(kEyeWalkedOnPath)) mono_prefer_eye_walked_on_from_point(decision, view, eyes);
    if (path_enabled(kAbstainingAheadPath))
      mono_abstaining_tip_ahead_of_flight(decision, view, part, cam.board_to_image);
    mono_eye_at_abstaining_tip_ahead(decision, view, eyes, cam.board_to_image, cam.image_normal);
    if (path_enabled(kLineTipAheadPath))
      mono_prefer_line_tip_ahead_of_eyes(decision, view, cam.frame_bgr, current, gain, cam.board_to_image);
    if (path_enabled(kEyeBeyondPath))
      mono_prefer_eye_beyond_consensus(decision, eyes, part, cam.frame_bgr, current, gain, cam.board_to_image);
    if (path_enabled(kWholeDartPath))
      mono_tip_of_whole_dart(decision, view, part, shadow, cam.frame_bgr, walk_on, gain, cam.board_to_image, doubtful,
                             cam.image_normal);
    if (path_enabled(kBlobAheadPath))
      mono_tip_ahead_on_the_blob(decision, view, part, cam.board_to_image, cam.image_normal);
    if (path_enabled(kWalkOnPath))
      mono_walk_on_from_point_consensus(decision, view, cam.frame_bgr, walk_on, gain, cam.board_to_image, doubtful,
                                        cam.image_normal);
    if (path_enabled(kAcrossDartPath))
      mono_tip_across_earlier_dart(decision, view, part, cam.change_mask, shadow, cam.frame_bgr, walk_on, gain,
                                   cam.board_to_image, doubtful);
    if (path_enabled(kAxisEndBesidePath)) mono_axis_end_beside_the_point(decision, view, cam.board_to_image);
    if (path_enabled(kPastDarkGapPath))
      mono_tip_past_dark_gap(decision, view, part, shadow, cam.frame_bgr, walk_on, gain, cam.board_to_image, doubtful,
                             cam.image_normal);
    // The point moved by none of these, with no vote near it: a small piece apart ahead of the
    // flight holds the tip, or else the normal leads on from the flight. One off the board is
    // elected again on the change inside it.
    bool moved = decision.contains("walked_on");
    for (const char* key : {"beyond_on_axis", "line_ahead", "eye_walked_on", "abstaining_tip_ahead",
                            "eye_at_abstaining_tip", "line_tip_ahead", "eye_beyond", "whole_dart", "blob_ahead",
                            "across_earlier_dart", "axis_end_beside", "past_dark_gap"}) {
      const json& r = decision.value(key, json());
      moved = moved || (r.is_object() && r.value("applied", true));
    }
    bool on_piece = false;
    if (path_enabled(kPieceAheadPath) && !moved)
      moved = on_piece = mono_tip_on_piece_ahead(decision, view, part, shadow, cam.board_to_image, cam.image_normal);
    // The piece ahead may be the barrel's front, the point beyond it too faint a change.
    if (on_piece && path_enabled(kWalkOnFromPiecePath)) moved = false;
    if (path_enabled(kWalkOnNormalPath) && !moved && decision.value("field", json()) != json("MISS"))
      mono_walk_on_from_point_consensus(decision, view, cam.frame_bgr, walk_on, gain, cam.board_to_image, doubtful,
                                        cam.image_normal, true);
    if (path_enabled(kWalkStopsAtEyePath)) mono_walk_on_stops_at_passed_eye(decision, eyes, cam.board_to_image);
    f.timer.stage("election");
    return decision;
  };
  json view, eyes;
  json decision = elect(fresh, view, eyes);
  // A later election's reading, on its part of the change, takes the place of this one.
  auto adopt = [&](const cv::Mat& part, json& d, json& v, json& e) {
    fresh = part;
    decision = std::move(d);
    view = std::move(v);
    eyes = std::move(e);
  };
  json kept_shadow_record = nullptr;
  if (!fresh_with_shadow.empty() && decision.value("reason", "") == "NO_VIEW_VOTES" &&
      path_enabled(kShadowNoVotesPath)) {
    // Nothing left to vote on once the shadow went: a dark barrel passed as shadow. The
    // election runs again on the whole change.
    json view_all, eyes_all;
    const cv::Mat shadowed = shadow;
    shadow = cv::Mat();
    const cv::Mat walk_kept = walk_on, doubtful_kept = doubtful;
    current = f.image;
    current_gray = f.norm_last;
    walk_on = f.image;
    doubtful = cv::Mat();
    json decision_all = elect(fresh_with_shadow, view_all, eyes_all);
    kept_shadow_record = {{"method", decision_all.value("method", "UNRESOLVED")}, {"applied", false}};
    if (decision_all.value("method", "UNRESOLVED") != "UNRESOLVED") {
      kept_shadow_record["applied"] = true;
      adopt(fresh_with_shadow, decision_all, view_all, eyes_all);
    } else {
      shadow = shadowed;
      current = mono_replace_pixels(f.image, cam.frame_bgr, shadow);
      current_gray = mono_replace_pixels(f.norm_last, cam.background_gray, shadow);
      walk_on = walk_kept;
      doubtful = doubtful_kept;
    }
  }
  json along_record = nullptr;
  if (decision.value("reason", "") == "NO_VIEW_VOTES" && in_place && !along_earlier && moved_support > n &&
      path_enabled(kAlongEarlierNoVotesPath)) {
    // The part apart from the earlier darts gave the eyes nothing: all of the change since the
    // frame before, over the earlier dart too, is the new dart's.
    json view_all, eyes_all;
    const cv::Mat known = eyes_known;
    eyes_known = path_enabled(kAlongEarlierEyesPath) ? cv::Mat() : cam.change_mask;
    const cv::Mat all = f.event_change.clone();
    json decision_all = elect(all, view_all, eyes_all);
    along_record = {{"method", decision_all.value("method", "UNRESOLVED")}, {"applied", false}};
    if (decision_all.value("method", "UNRESOLVED") != "UNRESOLVED") {
      along_record["applied"] = true;
      adopt(all, decision_all, view_all, eyes_all);
    } else {
      eyes_known = known;
    }
  }
  json barrel_record = nullptr;
  if (!fresh_with_shadow.empty() && !shadow.empty() && !mono_line_votes(view) &&
      decision.value("method", "") == "MONO_POINT_CONSENSUS" && path_enabled(kBarrelNotShadowPath)) {
    const cv::Mat barrel = mono_shadow_hiding_grain(cam.frame_bgr, f.image, shadow, gain);
    const int pixels = cv::countNonZero(barrel);
    // Only a barrel ahead of the eyes' point, toward the tip, left them on the flight.
    const Point2d from = point_from_json(decision.at("point"));
    const Point2d at = project_point(cam.board_to_image, from.first, from.second);
    if (pixels > 0 && ahead_of_the_flight(barrel, at, cam.image_normal)) {
      const cv::Mat shadow_kept = shadow, walk_kept = walk_on, doubtful_kept = doubtful;
      const cv::Mat current_kept = current, gray_kept = current_gray;
      cv::subtract(shadow_kept, barrel, shadow);
      current = mono_replace_pixels(f.image, cam.frame_bgr, shadow);
      current_gray = mono_replace_pixels(f.norm_last, cam.background_gray, shadow);
      if (path_enabled(kWalkOnFramePath)) doubtful = shadow;
      else walk_on = current;
      cv::Mat part;
      cv::subtract(fresh_with_shadow, shadow, part);
      json view_b, eyes_b;
      json decision_b = elect(part, view_b, eyes_b);
      barrel_record = {{"pixels", pixels}, {"method", decision_b.value("method", "UNRESOLVED")}, {"applied", false}};
      if (decision_b.value("method", "UNRESOLVED") != "UNRESOLVED") {
        barrel_record["applied"] = true;
        adopt(part, decision_b, view_b, eyes_b);
      } else {
        shadow = shadow_kept;
        current = current_kept;
        current_gray = gray_kept;
        walk_on = walk_kept;
        doubtful = doubtful_kept;
      }
    }
  }
  json streak_record = nullptr;
  // A point beyond the board is elected again on the change inside it further on.
  if (decision.value("method", "") == "MONO_LINE_CONSENSUS" && !beyond_board(decision) &&
      path_enabled(kStreakApartPath)) {
    const Point2d from = point_from_json(decision.at("point"));
    const Point2d at = project_point(cam.board_to_image, from.first, from.second);
    cv::Mat largest;
    const cv::Mat rest =
        without_streak_apart(fresh, at, kStreakGapBoardShare * board_image_height_px(cam.board_to_image),
                             view.value("observations", json::array()), largest);
    if (!rest.empty()) {
      json view_s, eyes_s;
      json decision_s = elect(rest, view_s, eyes_s);
      streak_record = {{"pixels", cv::countNonZero(fresh) - cv::countNonZero(rest)},
                       {"method", decision_s.value("method", "UNRESOLVED")},
                       {"applied", false}};
      // The dart is the largest piece: the point elected again lies on it.
      bool on_largest = false;
      if (decision_s.value("method", "UNRESOLVED") != "UNRESOLVED" && decision_s.contains("point")) {
        const Point2d b = point_from_json(decision_s.at("point"));
        const Point2d q = project_point(cam.board_to_image, b.first, b.second);
        const int r = static_cast<int>(kStreakReachPx);
        const cv::Rect near = cv::Rect(static_cast<int>(std::lround(q.first)) - r, static_cast<int>(std::lround(q.second)) - r,
                                       2 * r + 1, 2 * r + 1) &
                              cv::Rect(0, 0, largest.cols, largest.rows);
        on_largest = !near.empty() && cv::countNonZero(largest(near)) > 0;
      }
      streak_record["on_largest"] = on_largest;
      if (on_largest) {
        streak_record["applied"] = true;
        streak_record["from"] = decision.at("point");
        adopt(rest, decision_s, view_s, eyes_s);
      }
    }
  }
  json in_board_record = nullptr;
  if (path_enabled(kInBoardPath) && beyond_board(decision)) {
    // The point lies beyond the board while part of the change lies on it: the flight or
    // the barrel stands out over the rim and the eyes ended on it. The part on the board
    // along the dart's axis, when it is the smaller one, holds the tip.
    const Point2d beyond = point_from_json(decision.at("point"));
    const Point2d beyond_px = project_point(cam.board_to_image, beyond.first, beyond.second);
    const cv::Mat dart = along_axis_through(fresh, beyond_px);
    const cv::Mat board = project_board_mask(fresh.size(), cam.board_to_image, kDoubleRingOuterMm);
    cv::Mat inside;
    cv::bitwise_and(dart, board, inside);
    int on_board = cv::countNonZero(inside);
    int all = cv::countNonZero(dart);
    in_board_record = {{"pixels", on_board}, {"of", all}, {"applied", false}};
    if (on_board < kMinNewDartPx && path_enabled(kInBoardOnAxesPath)) {
      int on_axes = 0;
      const double reach = kDartReachBoardShare * board_image_height_px(cam.board_to_image);
      const cv::Mat along = along_view_axes_through(fresh, view["observations"], beyond_px, board, reach, on_axes);
      if (on_axes > on_board) {
        cv::bitwise_and(along, board, inside);
        on_board = on_axes;
        all = cv::countNonZero(along);
        in_board_record["on_view_axis"] = {{"pixels", on_board}, {"of", all}};
      }
    }
    bool off_the_line = false;
    if (on_board < kMinNewDartPx && path_enabled(kInBoardOffTheLinePath)) {
      // Nothing of the change on the board lies along the line beyond it (a ray of light or
      // shade on the wall): the change on the board is the dart.
      cv::Mat on;
      cv::bitwise_and(fresh, board, on);
      const int pixels = cv::countNonZero(on);
      if (pixels > on_board) {
        off_the_line = true;
        inside = on;
        on_board = pixels;
        all = cv::countNonZero(fresh);
        in_board_record["off_the_line"] = {{"pixels", on_board}, {"of", all}};
      }
    }
    const bool ahead = on_board >= kMinNewDartPx && on_board >= kInBoardMaxShare * all &&
                       path_enabled(kInBoardAheadPath) && ahead_of_the_flight(inside, beyond_px, cam.image_normal);
    if (ahead) in_board_record["ahead_of_the_point"] = true;
    if (on_board >= kMinNewDartPx && (off_the_line || on_board < kInBoardMaxShare * all || ahead)) {
      json view_in, eyes_in;
      json decision_in = elect(inside, view_in, eyes_in);
      in_board_record["decision"] = decision_in;
      if (decision_in.value("method", "UNRESOLVED") != "UNRESOLVED" && !beyond_board(decision_in)) {
        in_board_record["applied"] = true;
        in_board_record["beyond_point"] = decision.at("point");
        decision = std::move(decision_in);
        view = std::move(view_in);
        eyes = std::move(eyes_in);
      }
    }
  }

  // Still beyond the board with nothing of the change on it: the dark barrel crossed the dark
  // number ring and the thin steel point ahead left too little change of its own.
  const auto on_board_px = [&](const json& r) {
    int px = r.value("pixels", 0);
    for (const char* key : {"on_view_axis", "off_the_line"})
      if (r.contains(key)) px = std::max(px, r[key].value("pixels", 0));
    return px;
  };
  if (path_enabled(kPastTheRimPath) && beyond_board(decision) && in_board_record.is_object() &&
      !in_board_record.value("applied", false) && on_board_px(in_board_record) < kMinNewDartPx &&
      mono_tip_past_the_rim(decision, fresh, cam.frame_bgr, walk_on, gain, cam.board_to_image, doubtful,
                            cam.image_normal))
    in_board_record["past_the_rim"] = decision["past_the_rim"];

  json beside_record = nullptr;
  if (in_place && !along_earlier && !cam.change_mask.empty() &&
      (decision.value("method", "UNRESOLVED") == "UNRESOLVED" || beyond_board(decision)) &&
      path_enabled(kBesideEarlierPath)) {
    // Unresolved, or beyond the board: the point may lie just past an earlier dart's, its
    // change too near that dart's pixels to count as new. Elected again with those pieces.
    cv::Mat with_beside = fresh.clone();
    const int added = add_pieces_beside_earlier(with_beside, f.event_change, cam.change_mask);
    if (added > 0) {
      json view_b, eyes_b;
      json decision_b = elect(with_beside, view_b, eyes_b);
      beside_record = {{"pixels", added}, {"method", decision_b.value("method", "UNRESOLVED")}, {"applied", false}};
      if (decision_b.value("method", "UNRESOLVED") != "UNRESOLVED" && !beyond_board(decision_b)) {
        beside_record["applied"] = true;
        adopt(with_beside, decision_b, view_b, eyes_b);
      }
    }
  }

  json short_record = nullptr;
  if (path_enabled(kShortDartTipPath) && decision.value("method", "") == "MONO_POINT_CONSENSUS" &&
      decision.contains("point"))
    short_record = short_dart_tip_on_its_axis(decision, view, fresh, cam, current, gain);
  json far_end_record = path_enabled(kFarEndPath) ? far_end_on_board(state, decision, fresh) : json();
  json report = {{"decision", decision},
                 {"bouncer", bouncer},
                 {"camera_guard", f.camera_guard},
                 {"diagnostics",
                  {{"CAM_1", {{"votes", view["votes"]}, {"observations", view["observations"]}, {"candidates", eyes}}}}},
                 {"timing", {{"stages_ms", f.timer.stages}}}};
  if (!shadow_record.is_null()) report["shadow"] = shadow_record;
  if (!in_board_record.is_null()) report["in_board"] = in_board_record;
  if (!kept_shadow_record.is_null()) report["shadow_kept"] = kept_shadow_record;
  if (!beside_record.is_null()) report["beside_earlier"] = beside_record;
  if (!along_record.is_null()) report["along_earlier_no_votes"] = along_record;
  if (!barrel_record.is_null()) report["barrel_not_shadow"] = barrel_record;
  if (!streak_record.is_null()) report["streak_apart"] = streak_record;
  if (!far_end_record.is_null()) report["far_end"] = far_end_record;
  if (!short_record.is_null()) report["short_dart_tip"] = short_record;
  const std::string method = decision.value("method", "UNRESOLVED");
  if (method == "UNRESOLVED") {
    record_hidden_hint(state, f, fresh);
    reply = mark_position_unresolved(report, decision.value("reason", ""));
    return;
  }

  const Point2d p = point_from_json(decision.at("point"));
  const json local = check_local_new_support(cam.frame_bgr, current, fresh, cam.board_to_image,
                                             view["observations"], p);
  report["view_checks"] = {{"CAM_1", local}};
  const bool supported = local.value("supported", false);
  const int members = decision.value("members", 0);
  // A point walked past the rim stands on colour alone: a later frame confirms it.
  const bool strong = method != "MONO_SINGLE_VIEW" && method != "MONO_LINE_BEYOND_GAP" &&
                      !decision.contains("past_the_rim") && (supported || members >= kStrongMembers);
  const json earlier = earlier_weak_readings(f.prev_weak, f.time);
  if (!strong && f.camera_guard.value("median_shift_px", 0.0) > kShiftedBoardPx && path_enabled(kWeakOnShiftedBoardPath)) {
    report["shifted_board"] = {{"median_shift_px", f.camera_guard.value("median_shift_px", 0.0)}};
    reply = mark_position_unresolved(report, "WEAK_READING_ON_A_SHIFTED_BOARD");
    return;
  }
  if (!strong) {
    const json nominal = score_board_point(p.first, p.second, kFieldRadiusMm)["nominal_field"];
    bool confirmed = false;
    int same_field = 0;
    for (const json& r : earlier) {
      if (r.value("field", json()) != nominal) continue;
      ++same_field;
      if (r.contains("point") && distance_mm(point_from_json(r["point"]), p) <= kWeakConfirmMm) confirmed = true;
    }
    // Weak readings that scatter more along the dart still name one field, frame after frame.
    const bool field_held = same_field >= kWeakSameFieldReadings - 1 && path_enabled(kWeakFieldPath);
    if (field_held && !confirmed) report["weak_confirmation"] = {{"readings", same_field + 1}, {"field", nominal}};
    confirmed = confirmed || field_held;
    state.pending_weak = {{"point", point_to_json(p)}, {"field", nominal}, {"time", f.time}, {"earlier", earlier}};
    if (!confirmed) {
      reply = mark_position_unresolved(report, "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION");
      return;
    }
  }

  Point2d found = p;
  if (path_enabled(kWeakTipAheadPath)) {
    const json ahead = earlier_weak_tip_ahead(earlier, p, cam.board_to_image, f.event_change, fresh);
    if (!ahead.is_null()) {
      report["earlier_weak_tip_ahead"] = ahead;
      found = point_from_json(ahead["point"]);
    }
  }
  // The point's pixel, and the point moved to a refined pixel.
  const auto found_px = [&] {
    const Point2d px = project_point(cam.board_to_image, found.first, found.second);
    return cv::Point2d(px.first, px.second);
  };
  const auto move_found_to = [&](const cv::Point2d& px) {
    const Point2d b = project_point(invert_or_zero(cam.board_to_image), px.x, px.y);
    if (std::isfinite(b.first) && std::isfinite(b.second)) found = b;
  };
  bool off_shade = false;
  if (path_enabled(kOffShadedRingPath)) {
    const cv::Point2d px = found_px();
    const TipOffShade off = mono_tip_off_the_shaded_ring(cam.frame_bgr, f.image, gain, fresh, px,
                                                         px_per_mm_at(cam.board_to_image, found),
                                                         dart_lines_near(view.value("observations", json::array()), px));
    report["tip_off_shaded_ring"] = off.report;
    if (off.report.value("applied", false)) move_found_to(off.tip);
    off_shade = off.report.value("applied", false);
  }
  std::optional<cv::Point2d> near_up, fitted_up;
  if (path_enabled(kTipOnDartPath)) {
    const cv::Point2d px = found_px();
    std::vector<cv::Point2d> lines;
    if (path_enabled(kTipOnDartLinePath)) lines = dart_lines_near(view.value("observations", json::array()), px);
    const TipOnDart on =
        mono_refine_tip_on_dart(cam.frame_bgr, current, gain, fresh, px, px_per_mm_at(cam.board_to_image, found), lines);
    report["tip_on_dart"] = on.report;
    near_up = on.near_up;
    if (on.report.value("applied", false)) {
      fitted_up = on.up;
      move_found_to(on.tip);
      // A tip moved back up off a shaded ring does not go down onto it again.
      if (!off_shade && path_enabled(kTipPastGapPath)) {
        const TipPastGap past = mono_tip_past_gap_on_axis(cam.frame_bgr, f.image, gain, fresh, shadow, on.tip, on.up,
                                                          px_per_mm_at(cam.board_to_image, found), cam.board_to_image);
        report["tip_on_dart"]["past_gap"] = past.report;
        if (past.report.value("applied", false)) move_found_to(past.tip);
      }
    }
  }
  bool up_the_line = false;
  if (path_enabled(kUpTheLinePath) &&
      report.value("tip_on_dart", json::object()).value("reason", "") == "AXES_DISAGREE") {
    json unused;
    cv::Point2d w;
    const std::optional<cv::Point2d> normal =
        mono_normal_direction_at(cam.image_normal, found_px(), unused, w) ? std::optional<cv::Point2d>(w) : std::nullopt;
    const TipUpTheLine up = mono_tip_up_a_line_off_the_dart(cam.frame_bgr, current, gain, fresh, found_px(),
                                                            px_per_mm_at(cam.board_to_image, found), near_up, normal);
    report["up_the_line"] = up.report;
    up_the_line = up.report.value("applied", false);
    if (up_the_line) move_found_to(up.tip);
  }
  if (path_enabled(kBarrelGapPath) && decision.value("method", "") == "MONO_POINT_CONSENSUS" &&
      report.value("tip_on_dart", json::object()).value("reason", "") == "AXES_DISAGREE" && !mono_line_votes(view) &&
      !up_the_line) {
    json record = {{"applied", false}, {"reason", "CHANGE_NOT_ELONGATED"}};
    if (near_up) {
      const TipPastGap past =
          mono_tip_past_gap_on_axis(cam.frame_bgr, f.image, gain, fresh, shadow, found_px(), *near_up,
                                    px_per_mm_at(cam.board_to_image, found), cam.board_to_image, true);
      record = past.report;
      if (past.report.value("applied", false)) {
        record["from"] = point_to_json(found);
        move_found_to(past.tip);
      }
    }
    report["barrel_gap"] = record;
  }
  if (path_enabled(kBarrelInShadowPath) && decision.value("method", "") == "MONO_POINT_CONSENSUS" &&
      report.value("tip_on_dart", json::object()).value("reason", "") == "CHANGE_NOT_ELONGATED" &&
      !mono_line_votes(view)) {
    const ShadowBarrel barrel =
        mono_tip_on_barrel_in_shadow(fresh, shadow, found_px(), cam.board_to_image, cam.image_normal);
    json record = barrel.report;
    if (record.value("applied", false)) {
      // The steel point beyond the barrel is followed on along the frame's colour change.
      const cv::Point2d from = found_px(), d = barrel.tip - from;
      const double len = cv::norm(d);
      const TipWalk w = mono_tip_walk(cam.frame_bgr, walk_on, gain, barrel.tip, d * (1.0 / len),
                                      kBarrelWalkBoardShare * board_image_height_px(cam.board_to_image), doubtful);
      record["walked_px"] = w.reach_px;
      move_found_to(w.end);
    }
    report["barrel_in_shadow"] = record;
  }
  const std::string fit_refusal = report.value("tip_on_dart", json::object()).value("reason", "");
  const bool weak_fit = fit_refusal == "AXIS_FIT_WEAK" &&
                        !report.value("far_end", json::object()).value("applied", false) &&
                        path_enabled(kAxisWalkWeakFitPath);
  // Eyes agreed on the barrel's end, the steel point beyond left no change of its own: the
  // colour walk goes on along the dart's axis.
  const bool whole_dart_at_its_walked_tip =
      whole_dart_walked_past_its_pieces(decision) && path_enabled(kNoWalkPastWholeDartPath);
  if (path_enabled(kAxisWalkPath) && decision.value("method", "") == "MONO_POINT_CONSENSUS" &&
      (axis_walk_after(fit_refusal) || weak_fit) && !up_the_line &&
      !mono_line_votes(view) && !report.value("barrel_in_shadow", json::object()).value("applied", false) &&
      !report.value("barrel_gap", json::object()).value("applied", false) &&
      !decision.value("walked_on", json::object()).value("applied", false) &&
      !whole_dart_at_its_walked_tip) {
    const cv::Point2d from = found_px();
    AxisWalk walk = mono_tip_walked_on_along_the_axis(view, cam.frame_bgr, walk_on, gain, doubtful, fresh, from,
                                                      cam.board_to_image, cam.image_normal);
    if (weak_fit && walk.report.value("applied", false)) {
      const std::optional<cv::Point2d> middle = mono_mask_mean(fresh, from, kWholeDartReachPx);
      if (!middle || (*middle - from).dot(walk.tip - from) >= 0.0) {
        walk.report["applied"] = false;
        walk.report["reason"] = "WALK_TOWARD_THE_CHANGE";
      }
    }
    report["axis_walk"] = walk.report;
    if (walk.report.value("applied", false)) move_found_to(walk.tip);
  }
  if (path_enabled(kBlobEndPath) &&
      report.value("tip_on_dart", json::object()).value("reason", "") == "CHANGE_NOT_ELONGATED" &&
      !report.value("barrel_in_shadow", json::object()).value("applied", false) &&
      !report.value("axis_walk", json::object()).value("applied", false) &&
      !report.value("far_end", json::object()).value("applied", false)) {
    const BlobEnd end = mono_tip_at_the_blobs_end_along_the_normal(fresh, found_px(), cam.image_normal,
                                                                      path_enabled(kBlobThinEndPath));
    report["blob_end"] = end.report;
    if (end.report.value("applied", false)) move_found_to(end.tip);
  }
  // Eyes at the front of the flight's change, the dart ahead of it left none: the colour walk
  // goes on from there the way from a flight to its tip.
  if (path_enabled(kFrontWalkPath) &&
      report.value("blob_end", json::object()).value("reason", "") == "POINT_AT_THE_END" &&
      !decision.value("walked_on", json::object()).value("applied", false) && !whole_dart_at_its_walked_tip) {
    const FrontWalk walk = mono_tip_walked_on_from_the_flights_front(cam.frame_bgr, walk_on, gain, doubtful, fresh,
                                                                     found_px(), cam.board_to_image, cam.image_normal);
    report["front_walk"] = walk.report;
    if (walk.report.value("applied", false)) move_found_to(walk.tip);
  }
  // The normal's image pointed at a wing of a dart seen end on: the steel point is a thin run
  // at another end of the change.
  if (path_enabled(kThinEndOffWingPath) && decision.value("method", "") == "MONO_POINT_CONSENSUS" &&
      !mono_line_votes(view) && report.value("blob_end", json::object()).value("reason", "") == "POINT_AT_THE_END" &&
      !report.value("front_walk", json::object()).value("applied", false)) {
    const BlobEnd end = mono_tip_at_the_compact_changes_thin_end(fresh, found_px());
    report["thin_end"] = end.report;
    if (end.report.value("applied", false)) move_found_to(end.tip);
  }
  if (path_enabled(kUpItsShadowPath)) {
    const cv::Point2d px = found_px();
    // The first of the tip's axes, the one about it and the way to the dart's mass that rises.
    const auto rising = [](const std::optional<cv::Point2d>& w) {
      return w && cv::norm(*w) > 0.0 && -w->y >= kUpItsShadowMinRise * cv::norm(*w);
    };
    std::optional<cv::Point2d> up = rising(fitted_up) ? fitted_up : near_up;
    if (!rising(up)) {
      const std::optional<cv::Point2d> middle = mono_mask_mean(fresh, px, kWholeDartReachPx);
      up = middle ? std::optional<cv::Point2d>(*middle - px) : std::nullopt;
    }
    if (rising(up)) {
      const TipUpItsShadow climb = mono_tip_up_its_shadow_keeping_the_grain(
          cam.frame_bgr, f.image, gain, fresh_with_shadow.empty() ? fresh : fresh_with_shadow, px, *up);
      report["up_its_shadow"] = climb.report;
      if (climb.report.value("applied", false)) move_found_to(climb.tip);
    }
  }
  bool off_pale_shade = false;
  if (path_enabled(kTipOffPaleShadePath) && (fitted_up || near_up)) {
    const TipOffPaleShade pale =
        mono_tip_up_off_a_pale_shade(cam.frame_bgr, f.image, gain, found_px(), fitted_up ? *fitted_up : *near_up,
                                     fitted_up ? kPaleFittedAcrossPx : kPaleLooseAcrossPx);
    (report.contains("tip_on_dart") ? report["tip_on_dart"]["pale_shade"] : report["pale_shade"]) = pale.report;
    if (pale.report.value("applied", false)) {
      move_found_to(pale.tip);
      off_pale_shade = true;
    }
  }
  // A tip taken off the pale shade already sits in the point's own blur: the bed's shift is for
  // the change's end.
  if (path_enabled(kTipAlongBedPath) && !off_pale_shade) {
    const TipAlongBed along = mono_tip_along_bed(cam.frame_bgr, fresh, found_px());
    report["tip_along_bed"] = along.report;
    if (along.report.value("applied", false)) move_found_to(along.tip);
  }
  if (hidden) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const json& e : state.entries)
      nearest = std::min(nearest, distance_mm(point_from_json(e.at("board_xy_nominal_mm")), found));
    if (nearest > kHiddenPointReachMm) {
      reply = {{"status", "READY"}, {"reason", "HIDDEN_DART_POINT_APART"}, {"nearest_dart_mm", nearest}};
      return;
    }
  }
  json result = locate_single_view_dart(state, report, view, decision, fresh, f.image, f.gray, f.board_change,
                                        found, strong, supported, members, true, in_place);
  if (result.value("status", "") == "POSITION_UNRESOLVED" && result.value("reason", "") == "NO_DART_SHAFT")
    record_hidden_hint(state, f, fresh);
  if (result.value("status", "") == "DART_CANDIDATE") {
    state.takeout_leftover = cv::Mat();
    state.newest_dart_time = f.time;
  }
  reply = std::move(result);
}

}  // namespace

void mono_observe_event(OneCameraState& state, json& reply, MonoStepFrame& f) {
  state.empty_count = 0;
  // A hand at a board without darts of the round pulls what the reference held.
  if (state.entries.empty() && state.hand_seen && path_enabled(kLeftoverPath)) {
    state.takeout_leftover = dilate_mask(f.board_change, kSupportGrowPx, false);
    reply = {{"status", "WAIT"}, {"reason", "TAKEOUT_IN_PROGRESS"}};
    return;
  }
  if (mono_hidden_pending(state) && (state.takeout || state.hand_seen)) {
    json revealed = mono_reveal_hidden_dart(state, f.image, f.gray, f.norm_empty, f.norm_last);
    if (!revealed.is_null()) {
      reply = std::move(revealed);
      return;
    }
  }
  if (observe_removals(state, reply, f)) return;
  if (state.settle_view_since >= 0.0) {
    reply = {{"status", "WAIT"}, {"reason", "VIEW_SETTLING_AFTER_RESET"}};
    return;
  }
  observe_new_dart(state, reply, f);
  // A reading of the same change that resolved nothing keeps the weak readings before it for
  // the next frame to confirm, and says so (the session then asks for that frame soon).
  if (reply.value("status", "") == "POSITION_UNRESOLVED" && state.pending_weak.is_null() &&
      path_enabled(kWeakKeptPath)) {
    const json earlier = earlier_weak_readings(f.prev_weak, f.time);
    if (!earlier.empty()) {
      state.pending_weak = f.prev_weak;
      reply["weak_readings_kept"] = earlier.size();
    }
  }
}

}  // namespace arwk
