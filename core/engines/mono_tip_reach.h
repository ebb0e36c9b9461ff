#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

// How far the dart goes on past an end found in the change mask: along the unit tip
// direction, the colour of the frame (at the reference's exposure through `gain`) still
// differs from the reference on a narrow line about the axis, across gaps of a few pixels
// (longer ones where the change goes on beyond for a few pixels in a row).
// Returns the extension in pixels (0 when the dart ends there).
double mono_tip_reach_px(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                         const cv::Point2d& tip, const cv::Point2d& direction, double max_px);

// The same walk, following the line where it runs a few pixels beside the given axis or a
// few degrees off it (a fitted axis pulled by the flight misses a steel point 3 px wide).
// Pixels of `doubtful` may be a steel point or a thin shadow: a walk that starts on them and
// goes on past them may have run along the shadow, and is walked again with them taken for
// the reference. Returns where the dart ends and how far along the direction that is.
struct TipWalk {
  cv::Point2d end;
  double reach_px = 0.0;
};
TipWalk mono_tip_walk(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Point2d& tip,
                      const cv::Point2d& direction, double max_px, const cv::Mat& doubtful = cv::Mat());

// The farthest of the walks (as mono_tip_walk) from `from` along the unit `direction` turned by
// 0, +-step_deg, ... up to +-max_deg degrees; ties keep the smaller turn, which `turn_deg` gets.
TipWalk mono_farthest_turned_walk(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                  const cv::Point2d& from, const cv::Point2d& direction, double max_px, double max_deg,
                                  double step_deg, const cv::Mat& doubtful, double& turn_deg);

// Whether a walk from `from` gives the tip: it reached `min_reach_px` or more and runs on
// `doubtful` pixels from its start for no more than `max_doubt_px`. Writes "reach_px", and
// "doubtful_px" once reached, into `report`; when refused, "reason" "NO_WALK_ON" or
// "WALK_ON_SHADOW".
bool mono_walk_gives_tip(const TipWalk& walk, const cv::Point2d& from, const cv::Mat& doubtful, double min_reach_px,
                         double max_doubt_px, json& report);

// The board normal's unit image direction at `at` (towards the vanishing point `image_normal`)
// into `u`; false, with report["reason"] "NO_NORMAL", when it is undefined there.
bool mono_normal_direction_at(const Vector3& image_normal, const cv::Point2d& at, json& report, cv::Point2d& u);

// How far, in whole pixels up to `reach_px`, the way from `from` toward `to` runs on `doubtful`
// (within 1 px of the line) from its start on; 0 for an empty mask.
double mono_doubtful_run_px(const cv::Mat& doubtful, const cv::Point2d& from, const cv::Point2d& to, double reach_px);

// How far a piece of the change mask lies on in line past an end: along the unit tip
// direction, runs of mask within 2 px of the axis (holes of up to 2 px) that stay mostly
// clear 6 px beside it; past the runs next to the end, the first run of at least 6 px up to
// max_px away, and what joins it within 4 px. Returns the far end in pixels (0 when there
// is no such run, or when a broad run comes first). With a shadow mask, a run beyond a gap
// that lies on the dart's shadow is no piece of it. With `body_px` (a barrel's width behind
// the end) a run is broad only where the change across it is wider than that, by 4 px.
double mono_piece_reach_px(const cv::Mat& change, const cv::Point2d& tip, const cv::Point2d& direction, double max_px,
                           const cv::Mat& shadow = cv::Mat(), double body_px = 0.0);

// Moves the tip of every line vote of the view observation to the far end of a piece of
// the change in line beyond it (a steel point whose barrel crossed a bed of its colour, its
// small piece dropped by the size rule); each moved vote gets "piece_reach_px". Returns how
// many moved. With the frames (as for mono_tip_walk), a barrel's end that no colour walk
// leaves reaches pieces as broad as the barrel behind it.
int mono_extend_to_pieces_in_line(json& view, const cv::Mat& change, const Matrix3& board_to_image,
                                  const cv::Mat& shadow = cv::Mat(), const cv::Mat& reference_bgr = cv::Mat(),
                                  const cv::Mat& current_bgr = cv::Mat(), double gain = 1.0,
                                  const cv::Mat& doubtful = cv::Mat());

// Follows the tip of every line vote of the view observation (and every eye candidate on
// its axis) to the end of the colour change, and moves its image point, board point and
// field there; each moved record gets "tip_reach_px". `doubtful` as for mono_tip_walk.
// A vote's walk that ran to its limit goes on once from its end, and so do the eyes' walks on
// its axis, unless the way on is mostly the bed darkened by one ratio (path
// MONO_TIP_WALK_GOES_ON_PAST_ITS_LIMIT). Returns how many moved.
int mono_follow_tips(json& view, json& eyes, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                     double gain, const Matrix3& board_to_image, const cv::Mat& doubtful = cv::Mat());

// Where a line vote or eye candidate lies on the axis of a line vote that the decision's
// point lies on, 6 px up to a fifth of the board's image height beyond that point in the
// tip direction, the decision takes the farthest of them (point and field), recorded as
// "beyond_on_axis": the steel point's change went on past where the others stopped.
// Returns whether the decision moved.
bool mono_prefer_farthest_on_axis(json& decision, const json& view, const json& eyes, const Matrix3& board_to_image);

// A decision on the tip of a line vote whose change is no more than 3 times as long as wide
// (the flight) where another, smaller and longer-drawn line vote lies wholly ahead of that
// tip, both pointing the same way (within 15 degrees) and the way from one tip to the other
// along both: the pieces of one dart apart over a gap, the point on the far one. The decision
// takes the farthest such line's point and field, recorded as "line_ahead". Returns whether
// the decision moved.
bool mono_prefer_line_ahead_of_line(json& decision, const json& view, const Matrix3& board_to_image);

// A point consensus of eyes that stopped where another eye's colour walk set out from (within
// 1.5 px), when that walk went on 12 px or more and ended on a line vote's tip: the walked
// eye's point and field are taken, recorded as "eye_walked_on". Returns whether the decision
// moved.
bool mono_prefer_eye_walked_on_from_point(json& decision, const json& view, const json& eyes);

// A point consensus without a line, on an eye's own point: where an eye candidate lies beyond
// that point along the long axis of the dart's change, away from its middle, and the colour
// still differs from the reference along most of the way there (a steel point or barrel whose
// change the other eyes lost), the decision takes the farthest such eye, recorded as
// "eye_beyond" with the point it came from. Returns whether the decision moved.
bool mono_prefer_eye_beyond_consensus(json& decision, const json& eyes, const cv::Mat& change,
                                      const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                      const Matrix3& board_to_image);

// A point consensus without a line: where a voting line's tip lies 30 px or more ahead of the
// point along its own axis (up to a fifth of the board's image height, off the axis by up to
// 0.3 of the way) and the colour differs from the reference along most of the way there, the
// eyes stopped at the barrel's front: the decision takes the farthest such line's tip, recorded
// as "line_tip_ahead". Returns whether the decision moved.
bool mono_prefer_line_tip_ahead_of_eyes(json& decision, const json& view, const cv::Mat& reference_bgr,
                                        const cv::Mat& current_bgr, double gain, const Matrix3& board_to_image);

// A point consensus on a dart whose line votes all abstained: where a vote's tip lies ahead
// of the point along its axis (8 % up to 40 % of the board's image height, the point off the
// axis by up to 0.4 of that) and the change about the axis at the point is at least twice as
// wide as behind the vote's tip, the eyes took the flight's end: the decision takes the
// farthest such tip (point and field), recorded as "abstaining_tip_ahead". Returns whether
// the decision moved.
bool mono_abstaining_tip_ahead_of_flight(json& decision, const json& view, const cv::Mat& change,
                                         const Matrix3& board_to_image);

// A point consensus on a dart whose line votes all abstained, lying behind a vote's tip on its
// axis (by 8 px up to 40 % of the board's image height, off the axis by up to 3 px or 0.45 of
// that), with an eye at that tip (within 4 px) and the tip leading away from the flight, as
// the normal leads: the other eyes ended on the barrel, short of a thin point, or on the far
// piece of a change broken by a dark barrel over a dark bed. The decision takes that eye's
// point and field, recorded as "eye_at_abstaining_tip". A point off that axis (on a flight's
// wing) counts too when the tip lies 12 px or more ahead of it along the normal, within 60
// degrees of it. Returns whether the decision moved.
bool mono_eye_at_abstaining_tip_ahead(json& decision, const json& view, const json& eyes,
                                      const Matrix3& board_to_image, const Vector3& image_normal);

// A point consensus with no line vote at its point, on the tip of a vote that abstained (the
// eyes agree where the dart's change stops): from that point the colour walk goes on along
// the vote's axis (which may lie some degrees off the steel point), turned by up to 15
// degrees either way, and the decision takes the end of the farthest walk of 6 px or more,
// recorded as "walked_on"; not where the walk runs on `doubtful` pixels from the point for
// more than 6 % of the board's image height (a steel point is shorter: that is the dart's
// shadow in line beyond the tip). Returns whether the decision moved.
// An abstaining vote whose tip lies more than 12 px behind the point on its axis (within 3 px
// across) leads the walk too, when the way on points away from the flight's side
// (`image_normal`; all zero, unknown, leaves such a vote out).
// With `along_the_normal`, only when no vote lies within 20 % of the board's image height of
// the point: the way away from the flight's side leads the walk, for a single eye's point
// too, and a walk to its limit goes on.
bool mono_walk_on_from_point_consensus(json& decision, const json& view, const cv::Mat& reference_bgr,
                                       const cv::Mat& current_bgr, double gain, const Matrix3& board_to_image,
                                       const cv::Mat& doubtful = cv::Mat(), const Vector3& image_normal = {},
                                       bool along_the_normal = false);
// A walk along the normal that passed over another eye on its way (within 4 px across,
// 6 px or more from either end) went on past the tip there: the point is the first such
// eye's, recorded as "stopped_at_eye" in "walked_on". Returns whether the decision moved.
bool mono_walk_on_stops_at_passed_eye(json& decision, const json& eyes, const Matrix3& board_to_image);
// A point consensus with every line vote abstaining, beside the end of a vote's axis (4 to
// 30 px across it) and at that end's depth along the tip direction (up to 2 px beyond it or
// 6 px behind it), the vote's own tip lying more than 4 px off the axis too: the change
// reaches as deep beside the dart as on it, and the eyes took that wing's or shadow's end.
// The decision takes the axis's end (the nearest such one), recorded as "axis_end_beside".
// Returns whether the decision moved.
bool mono_axis_end_beside_the_point(json& decision, const json& view, const Matrix3& board_to_image);
// A point where the dart's change stops against the change of an earlier dart (a barrel or
// point crossing over or behind it leaves no new change there): along a tip direction of the
// line votes (or the way the whole dart moved the point), turned by up to 12 degrees either
// way, past the point's own piece and a gap with at least 6 samples on `known` (the earlier
// darts' change) and no more than 6 % of the board's image height off it, the far end of a
// thin run of `change` or `shadow` of 8 px or more in line; from the farthest such end the
// colour walk goes on to the tip. The decision takes it, recorded as "across_earlier_dart".
// Returns whether the decision moved.
bool mono_tip_across_earlier_dart(json& decision, const json& view, const cv::Mat& change, const cv::Mat& known,
                                  const cv::Mat& shadow, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                  double gain, const Matrix3& board_to_image, const cv::Mat& doubtful = cv::Mat());
// A point where the dart's change stops on a line's axis (within 4 px across, at most 8 px
// behind the end of the line's change on its tip side), when past a gap of 6 px or more,
// mostly over a dark bed, a thin piece of the change of 6 px or more lies in line (the axis
// turned by up to 15 degrees either way, up to 20 % of the board's image height on): a dark
// barrel crossed the dark bed. Past the gap, samples whose colour differs on the line and not
// as much beside it count as the change too. The decision takes the piece's far end, walked
// on by colour and then over a dark bed while the line is a little lighter than it (a steel
// point), recorded as "past_dark_gap". A farthest piece that keeps the bed's grain, or whose
// whole way from the point does, is the dart's shadow: the point stays. A point consensus with
// no line that votes, not moved to its blob's far end, is looked past the same way along the
// way the dart stands out (away from the board normal's image point `image_normal`), turned as
// far, the samples before the first run of the change counted in the gap (path
// MONO_TIP_DARK_GAP_ALONG_THE_DARTS_WAY_WITHOUT_A_LINE). Returns whether the decision moved.
bool mono_tip_past_dark_gap(json& decision, const json& view, const cv::Mat& change, const cv::Mat& shadow,
                            const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                            const Matrix3& board_to_image, const cv::Mat& doubtful = cv::Mat(),
                            const Vector3& image_normal = {});
// A point beyond the double ring (when none of the dart's change lies on the bed): along the
// way from the middle of the change within 30 % of the board's image height to the point, and
// along the way the dart stands out (`image_normal`), each turned by up to 20 degrees either
// way, past the number ring and a gap where the frame keeps the reference's colour (a dark
// barrel over the dark ring), the first thin sample on the bed that differs starts a colour
// walk. Of the walks of 5 px or more that end on the bed and are no light shadow of the bed,
// the farthest from the point gives the point and field, recorded as "past_the_rim" with the
// point it came from. Returns whether the decision moved.
bool mono_tip_past_the_rim(json& decision, const cv::Mat& change, const cv::Mat& reference_bgr,
                           const cv::Mat& current_bgr, double gain, const Matrix3& board_to_image,
                           const cv::Mat& doubtful, const Vector3& image_normal);
// Whether a line of the view votes (a vote that does not abstain).
bool mono_line_votes(const json& view);
}  // namespace arwk
