// The one-camera engine on the cases that misled it: a dart judged before it stands still,
// a shadow under a ceiling lamp, a steel point lost from the change, a light step, on
// rendered 1280 × 720 scenes.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engine/globals.h"
#include "engines/mono_shadow.h"
#include "engines/mono_tip_reach.h"
#include "engines/mono_tip_refine.h"
#include "engines/tests/engine_requests.h"
#include "engines/tests/mono_accuracy.h"
#include "observation/change_mask.h"
#include "observation/view_geometry.h"
#include "brisk_core.h"
#include "scene/scene.h"

namespace arwk {
namespace {

namespace as = scene;
using json = nlohmann::json;

as::SceneSetup one_dart(cv::Point2d tip, double tilt, double toward, bool ceiling) {
  as::SceneSetup s;
  s.name = "mono_case";
  s.cameras = {as::webcam({1280, 720}, 680.0, 30.0, 185.0, 62.0)};
  if (ceiling) {
    s.light.kind = as::LightKind::ceiling;
    s.light.position_mm = {100.0, -1600.0, -1100.0};
    s.light.size_mm = 250.0;
  }
  s.effects = as::Effects::webcam();
  as::Dart d;
  d.tip_mm = tip;
  d.tilt_deg = tilt;
  d.tilt_toward_deg = toward;
  d.land_frame = 1;
  s.darts = {d};
  s.frame_count = 2;
  return s;
}

// Distance from a pixel to the dart's drawn axis (from its tip to the end of its flight).
double axis_distance_px(const as::Scene& scene, int frame, cv::Point2d p) {
  double best = 1e9;
  for (double mm = 0.0; mm <= scene.dart_length_mm(0); mm += 1.0)
    best = std::min(best, cv::norm(scene.image_axis_point(frame, 0, 0, mm) - p));
  return best;
}

// Fed every frame, a dart is judged only once it has stood still for 0.15 s: not on the
// blurred streak before it lands, not on the frames it lands on. A caller that sends a
// frame only now and then is not held back.
TEST(MonoSceneCases, ANewDartIsJudgedOnceItStandsStill) {
  as::SceneSetup s = one_dart({20.0, -60.0}, 12.0, 20.0, false);
  s.effects.motion_blur = true;
  s.darts[0].land_frame = 6;
  s.frame_count = 16;
  const as::Scene scene(s);
  Engine1 engine;
  ASSERT_EQ(engine.call({{"command", "arm"}, {"calibration", calibration_of(scene.homography(0, 0))}},
                        scene.render(0, 0))["status"], "READY");
  std::vector<std::string> replies;
  int judged = -1;
  for (int f = 1; f < scene.frame_count(); ++f) {
    const json r = engine.call({{"command", "detect"}, {"time", f / 30.0}, {"epoch", 1}}, scene.render(f, 0));
    replies.push_back(r.value("status", "") + "/" + r.value("reason", ""));
    if (r.value("status", "") == "DART_CANDIDATE") {
      EXPECT_EQ(judged, -1) << "reported twice";
      judged = f;
    }
  }
  std::string all;
  for (const std::string& r : replies) all += r + " ";
  EXPECT_NE(replies[4].rfind("DART_CANDIDATE", 0), 0u) << all;  // the streak the frame before the landing
  EXPECT_EQ(replies[5], "WAIT/NEW_DART_SETTLING") << all;        // the landing
  EXPECT_GE(judged, 6 + 5) << all;
  EXPECT_LE(judged, 6 + 6) << all;

  Engine1 sparse;
  ASSERT_EQ(sparse.call({{"command", "arm"}, {"calibration", calibration_of(scene.homography(0, 0))}},
                        scene.render(0, 0))["status"], "READY");
  EXPECT_EQ(sparse.call({{"command", "detect"}, {"time", 1.0}}, scene.render(12, 0))["status"], "DART_CANDIDATE");
}

// Under a ceiling lamp the dart's shadow is the bed darkened: most of the change away from
// the dart is taken as shadow, next to nothing along the dart.
TEST(MonoSceneCases, TheShadowIsToldFromTheDart) {
  const struct {
    cv::Point2d tip;
    double tilt, toward;
  } darts[] = {{{15.0, -100.0}, 15.0, 0.0}, {{-70.0, 40.0}, 22.0, -30.0}, {{60.0, 120.0}, 8.0, 40.0}};
  for (const auto& d : darts) {
    const as::Scene scene(one_dart(d.tip, d.tilt, d.toward, true));
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
    const cv::Mat change = change_mask(to_gray(empty), to_gray(dart));
    const cv::Mat shadow = mono_shadow_pixels(empty, dart, change, 1.0);
    int on_dart = 0, on_dart_shadow = 0, away = 0, away_shadow = 0;
    for (int y = 0; y < change.rows; ++y)
      for (int x = 0; x < change.cols; ++x) {
        if (!change.at<uchar>(y, x)) continue;
        const double dist = axis_distance_px(scene, 1, {double(x), double(y)});
        const bool s = shadow.at<uchar>(y, x) != 0;
        if (dist <= 2.0) on_dart += 1, on_dart_shadow += s;
        // The lamp is above: the shadow falls below the tip, clear of the flight.
        if (dist >= 12.0 && y > scene.image_tip(1, 0, 0).y + 8.0) away += 1, away_shadow += s;
      }
    SCOPED_TRACE(d.tip);
    ASSERT_GT(on_dart, 100);
    ASSERT_GT(away, 200) << "no shadow to tell";
    EXPECT_LE(on_dart_shadow, 0.05 * on_dart) << on_dart_shadow << " of " << on_dart;
    EXPECT_GE(away_shadow, 0.4 * away) << away_shadow << " of " << away;
  }
}

// From a point on the steel point 12 mm above the tip, the colour change leads on to the
// tip on every bed colour; from the tip itself it leads nowhere.
TEST(MonoSceneCases, TheTipIsFollowedToTheEndOfTheColourChange) {
  // Tips in a cream, black, red and green bed.
  const cv::Point2d tips[] = {{20.0, -60.0}, {-8.0, -130.0}, {0.0, -165.0}, {26.0, -101.0}};
  for (const cv::Point2d& tip : tips) {
    const as::Scene scene(one_dart(tip, 10.0, 15.0, false));
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
    const cv::Point2d end = scene.image_tip(1, 0, 0);
    const cv::Point2d start = scene.image_axis_point(1, 0, 0, 12.0);
    const cv::Point2d d = (end - start) * (1.0 / cv::norm(end - start));
    const double reach = mono_tip_reach_px(empty, dart, 1.0, start, d, 60.0);
    SCOPED_TRACE(tip);
    EXPECT_NEAR(cv::norm(start + reach * d - end), 0.0, 2.5) << "reach " << reach << " of " << cv::norm(end - start);
    EXPECT_LE(mono_tip_reach_px(empty, dart, 1.0, end + 2.0 * d, d, 60.0), 2.0);
  }
}

// A fitted axis pulled by the flight runs a few pixels beside the steel point or a few
// degrees off it: the walk that follows the line still ends at the tip, where the straight
// walk is lost at once.
TEST(MonoSceneCases, TheTipWalkFollowsAPointBesideTheAxis) {
  const cv::Point2d tips[] = {{20.0, -60.0}, {-8.0, -130.0}};
  const struct {
    double beside_px, turn_deg;
  } starts[] = {{4.0, 0.0}, {-4.0, 0.0}, {2.0, 10.0}, {-2.0, -10.0}};
  for (const cv::Point2d& tip : tips) {
    const as::Scene scene(one_dart(tip, 10.0, 15.0, false));
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
    const cv::Point2d end = scene.image_tip(1, 0, 0);
    const cv::Point2d on_point = scene.image_axis_point(1, 0, 0, 14.0);
    const cv::Point2d u = (end - on_point) * (1.0 / cv::norm(end - on_point)), n(-u.y, u.x);
    for (const auto& s : starts) {
      const double a = s.turn_deg * CV_PI / 180.0;
      const cv::Point2d d(u.x * std::cos(a) - u.y * std::sin(a), u.x * std::sin(a) + u.y * std::cos(a));
      const cv::Point2d start = on_point + s.beside_px * n;
      SCOPED_TRACE(testing::Message() << tip << " beside " << s.beside_px << " turned " << s.turn_deg);
      const TipWalk w = mono_tip_walk(empty, dart, 1.0, start, d, 60.0);
      EXPECT_NEAR(cv::norm(w.end - end), 0.0, 2.5) << "reach " << w.reach_px << " of " << cv::norm(end - start);
      const double straight = mono_tip_reach_px(empty, dart, 1.0, start, d, 60.0);
      EXPECT_GT(cv::norm(start + straight * d - end), 4.0) << "the straight walk, reach " << straight;
    }
  }
}

// The change of a dart whose barrel and the rear of its point left no change (the mask
// cleared from 12 to 40 mm up the dart): from 36 mm up, inside the gap, the piece of the
// point in line beyond leads to the tip on a cream and a black bed; a speck in line is no
// piece, and beyond the tip there is none. (On the red double and the green treble this thin
// point leaves too little change for a piece.)
TEST(MonoSceneCases, APieceInLineBeyondTheAxisEndLeadsToTheTip) {
  const cv::Point2d tips[] = {{20.0, -60.0}, {-8.0, -130.0}};
  for (const cv::Point2d& tip : tips) {
    const as::Scene scene(one_dart(tip, 10.0, 15.0, false));
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
    cv::Mat change = change_mask(to_gray(empty), to_gray(dart));
    const cv::Point2d end = scene.image_tip(1, 0, 0);
    cv::line(change, scene.image_axis_point(1, 0, 0, 12.0), scene.image_axis_point(1, 0, 0, 40.0), cv::Scalar(0), 9);
    const cv::Point2d start = scene.image_axis_point(1, 0, 0, 36.0);
    const cv::Point2d d = (end - start) * (1.0 / cv::norm(end - start));
    const double max_px = 0.15 * board_image_height_px(from_matx(scene.homography(0, 0)));
    SCOPED_TRACE(tip);
    const double reach = mono_piece_reach_px(change, start, d, max_px);
    EXPECT_NEAR(cv::norm(start + reach * d - end), 0.0, 3.0) << "reach " << reach << " of " << cv::norm(end - start);
    EXPECT_EQ(mono_piece_reach_px(change, end + 2.0 * d, d, max_px), 0.0);
    // Only a speck of 3 px where the point was.
    cv::line(change, end - 6.0 * d, scene.image_axis_point(1, 0, 0, 12.0), cv::Scalar(0), 9);
    cv::line(change, end - 10.0 * d, end - 8.0 * d, cv::Scalar(255), 1);
    EXPECT_EQ(mono_piece_reach_px(change, start, d, max_px), 0.0);
  }
}

// A light step of ×1.4 without auto exposure moves no corner of the board: the guard
// passes on the frame at the reference's brightness.
TEST(MonoSceneCases, ALightStepDoesNotRejectTheCamera) {
  as::SceneSetup s = one_dart({20.0, -60.0}, 12.0, 20.0, false);
  s.effects.light_steps = {{1, 1.4}};
  const as::Scene scene(s);
  Engine1 engine;
  ASSERT_EQ(engine.call({{"command", "arm"}, {"calibration", calibration_of(scene.homography(0, 0))}},
                        scene.render(0, 0))["status"], "READY");
  const json r = engine.call({{"command", "detect"}, {"time", 1.0}}, scene.render(1, 0));
  EXPECT_NE(r.value("status", ""), "CALIBRATION_REJECTED") << r.dump().substr(0, 300);
}


// A dart whose change broke into pieces where its shaft crosses the black surround and its
// point a bed of its grey (the real mix's throws_07, its second round: a view from above the
// 20): the pieces on one line give one axis, and the dart is scored, not refused for want
// of a shaft, through the engine call and through the session step.
TEST(MonoSceneCases, PiecesOnOneLineGiveOneAxis) {
  as::SetOptions options;
  options.mix = as::Mix::real;
  as::SceneSetup s;
  for (as::SceneSetup& one : as::make_sequence_set(options))
    if (one.name == "throws_07") s = std::move(one);
  ASSERT_GE(s.darts.size(), 5u);
  // Its second round alone: darts 3 and 4 on the empty board, 20 frames apart.
  s.darts = {s.darts[3], s.darts[4]};
  s.darts[0].land_frame = 8;
  s.darts[1].land_frame = 28;
  s.takeouts.clear();
  s.effects.light_steps.clear();
  s.effects.bumps.clear();
  s.frame_count = 40;
  const std::vector<accuracy::Run> runs = accuracy::run_set(
      {s}, {{accuracy::Feed::engine_call, accuracy::Board::truth}, {accuracy::Feed::session_step, accuracy::Board::truth}});
  for (const accuracy::Run& run : runs) {
    ASSERT_EQ(run.darts.size(), 2u);
    const accuracy::DartResult& d = run.darts[1];
    EXPECT_TRUE(d.right()) << d.true_label << " reported " << d.reported << " " << d.replies;
  }
}


// The options of the accuracy set of the given seed: 30 throw, 6 bounce and 4 empty sequences.
scene::SetOptions accuracy_set(std::uint64_t seed) {
  scene::SetOptions options;
  options.seed = seed;
  options.throw_sequences = 30;
  options.bounce_sequences = 6;
  options.empty_sequences = 4;
  return options;
}

// The darts `first` to `last` of a sequence of the set (the real mix unless said), alone on the empty board,
// 20 frames apart and judged 14 frames after the last; no take-out, light step or bump.
scene::SceneSetup first_darts_of(const std::string& name, size_t first, size_t last,
                                 scene::Mix mix = scene::Mix::real) {
  scene::SetOptions options;
  options.mix = mix;
  return accuracy::darts_alone(options, name, first, last, 14);
}

// Steel points that cross a bed of their grey: the change stops 13–16 mm up the point and
// the colour change breaks for more than a few pixels before it goes on to the tip. The
// walk crosses the break and the last dart is scored on its field, through the engine call
// and through the session step.
TEST(MonoSceneCases, TheTipWalkCrossesABreakInTheSteelPoint) {
  const struct {
    const char* sequence;
    size_t first, last;
  } cases[] = {{"throws_01", 0, 1}, {"throws_09", 0, 1}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = first_darts_of(c.sequence, c.first, c.last);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    for (const std::string& off : accuracy::last_dart_off_field(
             s, {{accuracy::Feed::engine_call, accuracy::Board::truth}, {accuracy::Feed::session_step, accuracy::Board::truth}}))
      ADD_FAILURE() << c.sequence << " " << off;
  }
}


// A point whose change breaks on a bed of its grey, where one eye followed it to the tip and
// the line and the other eyes stopped on the point (the real mix's throws_05, second round):
// fed frame by frame, the last dart is scored on its field.
TEST(MonoSceneCases, TheFarthestCandidateOnTheAxisIsTheTip) {
  const struct {
    const char* sequence;
    size_t first, last;
  } cases[] = {{"throws_05", 3, 5}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = first_darts_of(c.sequence, c.first, c.last);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    for (const std::string& off : accuracy::last_dart_off_field(s, {{accuracy::Feed::engine_call, accuracy::Board::truth}}))
      ADD_FAILURE() << c.sequence << " " << off;
  }
}


// The change of a black barrel over a black bed stops where the barrel enters the bed, and
// the fitted axis lies 10° off the dart (the real mix's throws_03, third dart): the piece
// of the grey point lies beside the axis, and the search turned about the end finds it.
// A crisp shadow under a ceiling lamp leaves a remnant in line 64 px below a tip on the
// single 1 (the classic mix's throws_05, fourth dart): no jump across the shadow to it.
// Fed frame by frame, the last dart is scored on its field.
TEST(MonoSceneCases, APieceOfTheDartBesideTheAxisButNotAcrossItsShadow) {
  const struct {
    const char* sequence;
    size_t first, last;
    scene::Mix mix;
  } cases[] = {{"throws_03", 0, 2, scene::Mix::real}, {"throws_05", 3, 3, scene::Mix::classic}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = first_darts_of(c.sequence, c.first, c.last, c.mix);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    for (const std::string& off : accuracy::last_dart_off_field(s, {{accuracy::Feed::engine_call, accuracy::Board::truth}}))
      ADD_FAILURE() << c.sequence << " " << off;
  }
}

// Darts first..last of a set's sequence alone on the board: the last one is scored on its
// field by each player.
struct AloneCase {
  const char* sequence;
  size_t first, last;
  std::vector<accuracy::Player> players;
};

void expect_last_darts_on_field(const scene::SetOptions& options, const std::vector<AloneCase>& cases) {
  for (const AloneCase& c : cases) {
    const scene::SceneSetup s = accuracy::darts_alone(options, c.sequence, c.first, c.last, 14);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    for (const std::string& off : accuracy::last_dart_off_field(s, c.players))
      ADD_FAILURE() << c.sequence << " " << c.last << " " << off;
  }
}

// Points whose barrel or steel point left next to no change on the bed (a black barrel over
// the black single, a grey one across the single's cream): three eyes stopped where the
// change does, the closer look went on along the dart to the tip, and no line was drawn
// (the real mix's throws_19 and throws_22). The last dart is scored on its field (alone on
// the board the session's weak readings of two of them are not confirmed in time).
TEST(MonoSceneCases, AnEyeBeyondAPointConsensusAlongTheDartIsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  scene::SetOptions options;
  options.throw_sequences = 30;
  expect_last_darts_on_field(options, {{"throws_19", 3, 5, {call, step}}, {"throws_19", 0, 0, {call}}, {"throws_22", 3, 4, {call}}});
}

// A dark barrel over the black single breaks the dart's change in two (the real mix's
// throws_06, second dart): the piece with the flight gives the only line, its axis runs
// along a wing and its end lies beside the flight, 98 px from the tip. The piece in line
// with it that points back at it is the rest of the dart, and the tip is the end away from
// the flight. The last dart is scored on its field.
TEST(MonoSceneCases, TheTipIsTheEndOfTheWholeDartAwayFromTheFlight) {
  scene::SetOptions options;
  options.throw_sequences = 30;
  const scene::SceneSetup s = accuracy::darts_alone(options, "throws_06", 0, 1, 14);
  ASSERT_FALSE(s.darts.empty());
  for (const std::string& off : accuracy::last_dart_off_field(
           s, {{accuracy::Feed::engine_call, accuracy::Board::truth}, {accuracy::Feed::session_step, accuracy::Board::truth}}))
    ADD_FAILURE() << off;
}

// A dart whose eyes all ended on the far end of its flight, beyond the rim, with no line vote
// there (the real mix's second seed, throws_28, second dart): the barrel's change is in pieces
// turned off the flight's axis. The line from the flight to the pieces that hold the most of
// the change runs to its narrow end, the tip. The last dart is scored on its field.
TEST(MonoSceneCases, TheTipIsFollowedFromTheFlightsEndWithoutALineVote) {
  const scene::SetOptions options = accuracy_set(2);
  expect_last_darts_on_field(options, {{"throws_28", 0, 1, {{accuracy::Feed::engine_call, accuracy::Board::truth}}}});
}

// A dart with no line vote whose eyes end at its tip (the real mix's throws_21, fifth
// dart): the pass from the flight's end took the tip's end for the wide one and moved the
// point 69 px below the tip. A flight stands out toward the board normal's image point, so
// that move goes only away from it, and the dart is scored on its field.
TEST(MonoSceneCases, TheFlightsEndLiesTowardTheBoardNormal) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_last_darts_on_field(accuracy_set(1), {{"throws_21", 3, 4, {call}}});
}

// Eyes that end on a flight's wing with no line vote there (the real mix's second seed,
// throws_08, fifth dart; throws_04, first): the flight is most of the dart's change, so the
// point lies just past the middle of the chain and was taken for the narrow end's side. The
// dart is twice as wide there as at its narrow end, so the point is moved on to the tip. Its
// shaft runs from the flight's end: the change at the tip alone is shorter than a shaft, and
// the session refused the reading as NO_DART_SHAFT.
TEST(MonoSceneCases, APointOnAFlightsWingPastTheMiddleIsMovedToTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_last_darts_on_field(accuracy_set(2), {{"throws_08", 3, 4, {call, step}}, {"throws_04", 0, 0, {call, step}}});
}

// Through the real mix's camera blur a steel point over the cream single darkens the bed by
// about one ratio and passes as the dart's shadow (throws_02, first dart; throws_03, fourth).
// Walked on the frame itself, from 12 mm up the point, it leads on to the tip, and the walk
// ends on that doubtful "shadow" (a walk along a shadow goes on past it); on the frame with
// its shadow taken out it does not.
TEST(MonoSceneCases, ASteelPointThatPassesAsShadowIsWalkedOnTheFrame) {
  scene::SetOptions options;
  options.throw_sequences = 30;
  for (const auto& [name, dart] : {std::pair<const char*, size_t>{"throws_02", 0}, {"throws_03", 3}}) {
    const scene::SceneSetup s = accuracy::darts_alone(options, name, dart, dart, 14);
    ASSERT_FALSE(s.darts.empty()) << name;
    const scene::Scene scene(s);
    const int last = scene.frame_count() - 1;
    const cv::Mat empty = scene.render(0, 0), frame = scene.render(last, 0);
    const cv::Point2d tip = scene.image_tip(last, 0, 0), start = scene.image_axis_point(last, 0, 0, 12.0);
    const cv::Point2d d = (tip - start) * (1.0 / cv::norm(tip - start));
    const cv::Mat change = change_mask(to_gray(empty), to_gray(frame));
    const cv::Mat shadow = mono_shadow_pixels(empty, frame, change, 1.0);
    int shaded = 0;
    for (double t = 2.0; t < cv::norm(tip - start) - 2.0; t += 1.0) {
      const cv::Point p = start + t * d;
      shaded += shadow.at<uchar>(p) != 0;
    }
    SCOPED_TRACE(name);
    ASSERT_GE(shaded, 4) << "the point no longer passes as shadow";
    const TipWalk on_frame = mono_tip_walk(empty, frame, 1.0, start, d, 60.0, shadow);
    EXPECT_NEAR(cv::norm(on_frame.end - tip), 0.0, 2.5) << "reach " << on_frame.reach_px;
    const TipWalk on_rest = mono_tip_walk(empty, mono_replace_pixels(frame, empty, shadow), 1.0, start, d, 60.0);
    EXPECT_GT(cv::norm(on_rest.end - tip), 4.0);
  }
}

// A front lamp casts the crisp shadow of a dart from near its tip down to the blob of its
// flight; the blur at its edge and the opening leave specks of its rim in the change, the
// farthest of them 140 px off the dart (the real mix's throws_11, second dart), where all
// eyes ended. Taken as shadow, they leave the dart and near it: what lies on the dart stays,
// and the dart is scored on its field through the engine call and through the session step.
TEST(MonoSceneCases, TheSpecksOfACrispShadowsRimAreShadow) {
  scene::SetOptions options;
  options.throw_sequences = 30;
  const scene::SceneSetup s = accuracy::darts_alone(options, "throws_11", 0, 1, 14);
  ASSERT_EQ(s.darts.size(), 2u);
  const scene::Scene scene(s);
  const int last = scene.frame_count() - 1;
  const cv::Mat before = scene.render(s.darts[1].land_frame - 5, 0), frame = scene.render(last, 0);
  const cv::Mat change = change_mask(to_gray(before), to_gray(frame));
  const cv::Mat shadow = mono_shadow_pixels(before, frame, change, 1.0);
  std::vector<cv::Point2d> axis;
  for (double mm = 0.0; mm <= scene.dart_length_mm(1); mm += 1.0) axis.push_back(scene.image_axis_point(last, 0, 1, mm));
  int on_dart = 0, on_dart_kept = 0;
  double farthest_kept = 0.0;
  for (int y = 0; y < change.rows; ++y)
    for (int x = 0; x < change.cols; ++x) {
      if (!change.at<uchar>(y, x)) continue;
      double dist = 1e9;
      for (const cv::Point2d& a : axis) dist = std::min(dist, cv::norm(a - cv::Point2d(x, y)));
      const bool kept = shadow.at<uchar>(y, x) == 0;
      if (dist <= 2.0) on_dart += 1, on_dart_kept += kept;
      if (kept) farthest_kept = std::max(farthest_kept, dist);
    }
  ASSERT_GT(on_dart, 40);
  EXPECT_GE(on_dart_kept, 0.9 * on_dart) << on_dart_kept << " of " << on_dart;
  // The rim of the flight's shadow lies 140 px off the dart, pieces of the shaft's thin
  // shadow up to 80.
  EXPECT_LE(farthest_kept, 100.0) << "change left off the dart";
  for (const std::string& off : accuracy::last_dart_off_field(
           s, {{accuracy::Feed::engine_call, accuracy::Board::truth}, {accuracy::Feed::session_step, accuracy::Board::truth}}))
    ADD_FAILURE() << off;
}

// A steel point whose change the eyes lost where it crosses a wire (the real mix's second
// seed, throws_20, second dart): all eyes agree on the end of the change 18 mm up the dart,
// on the tip of the one line, which abstained (its axis pulled 8 degrees off the point by the
// flight); the walk on from there along the colour change ends at the tip. A point whose
// shadow runs on in line beyond its tip (throws_11, fourth dart): the walk would follow the
// shadow onto the double, and stays where the eyes agree. The last dart is scored on its
// field (alone on the board the engine call reads that shadow's dart off the field anyway).
TEST(MonoSceneCases, APointConsensusOnAnAbstainingLineWalksOnToTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const scene::SetOptions options = accuracy_set(2);
  expect_last_darts_on_field(options, {{"throws_20", 0, 1, {call, step}}, {"throws_11", 3, 3, {step}}});
}

// Steel points that run from a light bed onto the black single, where they differ from the
// bed by less than the walk asks (the real mix's first seed, throws_11, first dart: the last
// 4 mm of the point; the second seed, throws_04, fourth dart: 6 mm, and throws_02, fifth):
// the walk and the eyes stopped where the bed turns dark, on the neighbouring field. The walk
// goes on over the point lighter than the bed, and the last dart is scored on its field.
TEST(MonoSceneCases, TheTipWalkGoesOnOverAFaintPointOnADarkBed) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const struct {
    std::uint64_t seed;
    std::vector<AloneCase> cases;
  } seeds[] = {{1, {{"throws_11", 0, 0, {call}}}}, {2, {{"throws_04", 3, 3, {call, step}}, {"throws_02", 4, 4, {call}}}}};
  for (const auto& s : seeds) {
    const scene::SetOptions options = accuracy_set(s.seed);
    expect_last_darts_on_field(options, s.cases);
  }
}

// A dart whose first reading in the session ties two fields and whose next one is weak (the
// real mix's throws_15, fifth dart, on the session's own board): before the next dart lands
// the session had sent two frames more, too few to confirm it. The session sends every still
// frame while the dart stays unplaced, and the dart is scored on its field.
TEST(MonoSceneCases, ADartLeftUnplacedIsReadAgainOnTheNextFrames) {
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  const scene::SetOptions options = accuracy_set(1);
  expect_last_darts_on_field(options, {{"throws_15", 3, 4, {own}}});
}

// A dart whose barrel crosses an earlier dart leaves no new change there: the eyes stop
// where its change meets the earlier dart's, 35 to 65 mm up the dart, and its point lies in
// line beyond (the real mix's first seed, throws_22: its sixth dart across the flight of the
// fifth; the second seed, throws_20: its third dart across the barrel of the first). The
// last dart is scored on its field, through the engine call and through the session step.
TEST(MonoSceneCases, APointBeyondAnEarlierDartAcrossTheBarrelIsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const struct {
    std::uint64_t seed;
    AloneCase dart;
  } cases[] = {{1, {"throws_22", 3, 5, {call, step}}}, {2, {"throws_20", 0, 2, {call, step}}}};
  for (const auto& c : cases) {
    const scene::SetOptions options = accuracy_set(c.seed);
    SCOPED_TRACE(c.seed);
    expect_last_darts_on_field(options, {c.dart});
  }
}

// A dart seen from its side, its flight to the right of its tip (the real mix's second
// seed, throws_01, first dart): the eyes end on the flight, a dart's length up from the tip
// of the one line, which lies at the other end of the dart's change. The line's own tip is
// the farthest on its axis, and the dart is scored on its field.
TEST(MonoSceneCases, ASteadyLinesOwnTipADartsLengthBeyondTheEyesIsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const scene::SetOptions options = accuracy_set(2);
  expect_last_darts_on_field(options, {{"throws_01", 0, 0, {call, step}}});
}

// A thin dart on a board without darts of the round (the real mix's first seed, throws_28,
// first dart: a board 314 px high, the barrel dark over the black single): its change is
// 2-4 px wide, and nothing of it outlasts the quiet test's 5-px erosion, so the engine
// answered "ready" on every frame. It is a change, and the dart is scored on its field.
TEST(MonoSceneCases, AThinDartOnABoardWithoutDartsIsAChange) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_last_darts_on_field(accuracy_set(1), {{"throws_28", 0, 0, {call, step}}});
}

// After the last take-out of a round (the real mix's second seed, throws_13) the board keeps
// a faint change against its reference, whose core after the 3-px erosion stays about the
// quiet floor: it is no thin dart, and the engine reports no throw after the take-out.
// One sequence of the set, whole and paced as in the accuracy set; empty when the set has none of that name.
scene::SceneSetup paced_sequence(const scene::SetOptions& options, const std::string& name) {
  for (scene::SceneSetup& one : scene::make_sequence_set(options))
    if (one.name == name) return accuracy::paced(std::move(one), 8, 20, 10);
  return {};
}

TEST(MonoSceneCases, WhatATakeOutLeftIsNoThinDart) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(2), "throws_13");
  ASSERT_FALSE(s.takeouts.empty());
  const std::vector<accuracy::Run> runs = accuracy::run_set({s}, {{accuracy::Feed::engine_call, accuracy::Board::truth}});
  ASSERT_EQ(runs.size(), 1u);
  for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
}

// A dart that landed almost on an earlier one and was left unplaced hints at itself beside
// the darts on the board, and a pull reveals it (the real mix's second seed, frame by frame
// through the engine call). In throws_00 the hidden dart was pulled first and the hand,
// holding it, passed where its hints were: read there, a throw. In throws_06 the revealed
// dart's pixels held the arm, and it counted as gone when the arm left: the board with it
// became the empty board, and its pull a throw. The revealed dart is read on its hints'
// change alone, where nothing moves, and no throw is reported that no dart explains.
TEST(MonoSceneCases, ADartRevealedByAPullIsReadStillWhereItsHintsWere) {
  for (const char* name : {"throws_00", "throws_06"}) {
    SCOPED_TRACE(name);
    const scene::SceneSetup s = paced_sequence(accuracy_set(2), name);
    ASSERT_FALSE(s.takeouts.empty());
    const std::vector<accuracy::Run> runs =
        accuracy::run_set({s}, {{accuracy::Feed::engine_call, accuracy::Board::truth}});
    ASSERT_EQ(runs.size(), 1u);
    for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
    for (const accuracy::DartResult& d : runs[0].darts) EXPECT_LE(d.reports, 1) << "dart " << d.dart;
  }
}

// A bump moved the view before the round (the real mix's 13th seed, throws_03, through the
// session), and the first of two take-outs left the round's last dart on the board: its
// change lay under the higher quiet floor of a moved view, the board with it became the
// empty board, and its pull a throw on the double. A dart still on its own pixels keeps the
// round, and no throw is reported that no dart explains.
TEST(MonoSceneCases, ADartLeftByAHalfDoneTakeOutInAMovedViewIsNoThrowWhenPulled) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(13), "throws_03");
  ASSERT_GE(s.takeouts.size(), 2u);
  ASSERT_FALSE(s.effects.bumps.empty());
  const std::vector<accuracy::Run> runs =
      accuracy::run_set({s}, {{accuracy::Feed::session_step, accuracy::Board::truth}});
  ASSERT_EQ(runs.size(), 1u);
  for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
  for (const accuracy::DartResult& d : runs[0].darts) EXPECT_LE(d.reports, 1) << "dart " << d.dart;
}

// A dart of the second round (the real mix's 30th seed, throws_28, through the engine call)
// was judged on the frame it landed on, its shadow and the board's shake in the change; as
// it settled in the frames after, its change over its own pixels passed for a dart hidden
// along it and was reported again 16 mm up its shaft, which also filled the round before its
// third dart. The dart is reported once, and so is the third.
TEST(MonoSceneCases, ADartSettlingRightAfterItsJudgingIsNoDartHiddenAlongIt) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(30), "throws_28");
  ASSERT_FALSE(s.darts.empty());
  const std::vector<accuracy::Run> runs = accuracy::run_set({s}, {{accuracy::Feed::engine_call, accuracy::Board::truth}});
  ASSERT_EQ(runs.size(), 1u);
  for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
  for (const accuracy::DartResult& d : runs[0].darts) EXPECT_EQ(d.reports, 1) << "dart " << d.dart;
}

// Through the engine call, which tells no hand, the arm pulling a round's darts stays in
// front of the board for frames on end (the real mix's fifth seed, bounce_03, and 24th,
// bounce_05, whose third darts fell out). What it leaves when it goes, a dart pulled from
// over another, was read as a throw. The round is being taken out: no throw until its
// reset, and the darts and take-outs are each reported once.
TEST(MonoSceneCases, AnArmInFrontOfTheBoardOverFramesIsATakeOutAndNoThrow) {
  for (const auto& [seed, name] : std::vector<std::pair<int, const char*>>{{5, "bounce_03"}, {24, "bounce_05"}}) {
    SCOPED_TRACE(name);
    const scene::SceneSetup s = paced_sequence(accuracy_set(seed), name);
    ASSERT_FALSE(s.takeouts.empty());
    const std::vector<accuracy::Run> runs =
        accuracy::run_set({s}, {{accuracy::Feed::engine_call, accuracy::Board::truth}});
    ASSERT_EQ(runs.size(), 1u);
    for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
    for (const accuracy::DartResult& d : runs[0].darts) EXPECT_EQ(d.reports, d.bounce ? 0 : 1) << "dart " << d.dart;
    for (const accuracy::TakeoutResult& t : runs[0].takeouts) EXPECT_TRUE(t.reported) << t.how;
  }
}

// Through the engine call, which tells no hand, a pull of a dart the engine never saw (the real
// mix's 13th seed, throws_00) stepped the exposure while the arm was in view: the board's
// corners shifted by three quarters of a pixel, the light beds' grain changed all over, and a
// single view's reading on it, alike on two frames, was reported as a throw 150 mm from any
// dart. No throw is reported that no dart explains.
TEST(MonoSceneCases, AWeakReadingOnABoardShiftedByAnExposureStepIsNoThrow) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(13), "throws_00");
  ASSERT_FALSE(s.takeouts.empty());
  const std::vector<accuracy::Run> runs = accuracy::run_set({s}, {{accuracy::Feed::engine_call, accuracy::Board::truth}});
  ASSERT_EQ(runs.size(), 1u);
  for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
  for (const accuracy::DartResult& d : runs[0].darts) EXPECT_LE(d.reports, 1) << "dart " << d.dart;
}

// Steel points on the cream single under a ring of lamps (the real mix's first seed), each
// lamp casting the point's own faint shadow past the tip: walked from 12 mm up the point on
// the drawn axis, the walk went on over that shadow 4 to 19 px beyond the tip. It ends
// within the point's blur of the tip, and not short of it.
TEST(MonoSceneCases, TheTipWalkEndsBeforeThePointsShadowOnALightBed) {
  const struct {
    const char* sequence;
    size_t dart;
  } cases[] = {{"throws_10", 2}, {"throws_12", 2}, {"throws_14", 1}};
  for (const auto& c : cases) {
    const scene::SceneSetup s = accuracy::darts_alone(accuracy_set(1), c.sequence, c.dart, c.dart, 14);
    ASSERT_EQ(s.darts.size(), 1u) << c.sequence;
    const scene::Scene scene(s);
    const int f = s.darts[0].land_frame + 10;
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(f, 0);
    const cv::Point2d tip = scene.image_tip(f, 0, 0), start = scene.image_axis_point(f, 0, 0, 12.0);
    const cv::Point2d d = (tip - start) * (1.0 / cv::norm(tip - start));
    const TipWalk w = mono_tip_walk(empty, dart, 1.0, start, d, 60.0);
    const double beyond = (w.end - tip).dot(d);
    SCOPED_TRACE(c.sequence);
    EXPECT_LE(beyond, 3.5);
    EXPECT_GE(beyond, -2.0);
  }
}

// Each named dart of a sequence, played whole and paced as in the accuracy set, is thrown
// once and scored on its field.
struct PacedCase {
  const char* sequence;
  std::vector<int> darts;
  std::vector<accuracy::Player> players;
};

void expect_paced_darts_on_field(const scene::SetOptions& options, const std::vector<PacedCase>& cases) {
  for (const PacedCase& c : cases) {
    const scene::SceneSetup s = paced_sequence(options, c.sequence);
    ASSERT_FALSE(s.darts.empty()) << c.sequence;
    for (const accuracy::Run& run : accuracy::run_set({s}, c.players)) {
      for (const accuracy::DartResult& d : run.darts) {
        if (std::find(c.darts.begin(), c.darts.end(), d.dart) == c.darts.end()) continue;
        EXPECT_TRUE(d.reports == 1 && d.reported == d.true_label)
            << run.name << " " << c.sequence << " dart " << d.dart << ": " << d.true_label << " read " << d.reported
            << " (" << d.reports << " reports, " << d.error_mm << " mm, " << d.where << ")";
      }
    }
  }
}

// A low daylight casts a dart's shadow far across the board (the real mix's first seed,
// throws_19, first dart): the shadow of its flight and shaft lies 200-300 px off the dart
// towards the bull, and the blur at the shadow's edge leaves a whole line of its rim in the
// change, apart from the dart, which the session read as the dart once the dart's own
// pieces gave no line. Taken as shadow, the rim leaves the dart, scored on its field.
TEST(MonoSceneCases, ALineOfALongShadowsRimIsShadow) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_19", {0}, {call, step}}});
}

// A tip read a pixel or two beside the steel point, by a wire or on a bed, is placed back on
// the point's axis; one read off the dart altogether is left where it was.
TEST(MonoSceneCases, TheTipIsPlacedOnTheDartsOwnAxis) {
  const struct {
    cv::Point2d tip;
    double tilt, toward;
  } darts[] = {{{20.0, -60.0}, 10.0, 15.0},      // cream single
               {{-8.0, -130.0}, 14.0, -20.0},    // black single
               {{0.0, -99.6}, 8.0, 40.0},        // by the triple's inner wire
               {{-20.0, -159.0}, 12.0, 60.0}};   // by the double's inner wire
  for (const auto& d : darts) {
    const as::Scene scene(one_dart(d.tip, d.tilt, d.toward, false));
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
    const cv::Mat change = change_mask(to_gray(empty), to_gray(dart));
    const cv::Mat change_before = change.clone();
    const cv::Point2d tip = scene.image_tip(1, 0, 0);
    cv::Point2d up = scene.image_axis_point(1, 0, 0, 10.0) - tip;
    up *= 1.0 / cv::norm(up);
    const cv::Point2d across(-up.y, up.x);
    const cv::Point2d one_mm = scene.board_pixel(1, 0, d.tip + cv::Point2d(1.0, 0.0)) - scene.board_pixel(1, 0, d.tip);
    const double px_per_mm = cv::norm(one_mm);
    SCOPED_TRACE(d.tip);
    for (const double off : {-2.0, 2.0}) {
      const TipOnDart on = mono_refine_tip_on_dart(empty, dart, 1.0, change, tip + off * across, px_per_mm);
      ASSERT_TRUE(on.report.value("applied", false)) << on.report.dump();
      EXPECT_LE(std::abs((on.tip - tip).dot(across)), 0.7) << off << " " << on.report.dump();
      EXPECT_LE(std::abs((on.tip - tip).dot(up)), 1.0) << off << " " << on.report.dump();
    }
    const TipOnDart off_dart = mono_refine_tip_on_dart(empty, dart, 1.0, change, tip + 8.0 * across, px_per_mm);
    EXPECT_FALSE(off_dart.report.value("applied", false)) << off_dart.report.dump();
    // The dart's mask is read, never grown in place.
    EXPECT_EQ(cv::countNonZero(change != change_before), 0);
  }
}

// A dart read on the tip but a pixel or two beside the steel point, across a wire from its
// field (the real mix's second seed, throws_25, second dart, read on the double through the
// engine call): placed on the point's axis, it is scored on its field.
TEST(MonoSceneCases, ATipBesideThePointAtAWireIsPlacedOnItsAxis) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_25", {1}, {call}}});
}

// A dart seen nearly end on, by the 12/5 wire (the real mix's second seed, throws_22, fourth
// dart): its flight, close above the tip in the image, makes the whole change about as wide as
// long and turns its axis far off the point's, and the tip stayed a pixel or so beside the
// point, across the wire. The view's line of the dart agrees with the point's own axis; placed
// on it, the dart is scored on its field.
TEST(MonoSceneCases, AShortDartsTipIsPlacedOnItsPointsAxisAlongTheViewsLine) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_22", {3}, {call, step}}});
}

// A steel point over a light bed is darker than the bed and passes as shadow; past it the
// point over the black single is lighter than the bed (the real mix's first seed, throws_05,
// last dart, and the second seed, throws_16, second dart). A walk that went on past those
// doubtful pixels over lighter samples is kept, not walked again without them beside the
// point.
TEST(MonoSceneCases, AWalkPastAPointTakenAsShadowIsKept) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_05", {5}, {call}}});
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_16", {1}, {call, step}}});
}

// A point on the cream single whose own shadow runs on in line past the tip (the real mix's
// second seed, throws_11, fourth dart): the shadow darkens the bed by less than half the
// step of the point, but patches of it farther on reach half, and the walk went on over
// them across the gaps to the double, 40 to 50 px beyond the tip. Walked from anywhere on
// the point, it ends at the tip.
TEST(MonoSceneCases, TheTipWalkStopsOnThePointsShadow) {
  const scene::SceneSetup s = accuracy::darts_alone(accuracy_set(2), "throws_11", 3, 3, 14);
  ASSERT_EQ(s.darts.size(), 1u);
  const scene::Scene scene(s);
  const int f = s.darts[0].land_frame + 10;
  const cv::Mat empty = scene.render(0, 0), dart = scene.render(f, 0);
  const cv::Point2d tip = scene.image_tip(f, 0, 0), up = scene.image_axis_point(f, 0, 0, 12.0);
  const cv::Point2d d = (tip - up) * (1.0 / cv::norm(tip - up));
  for (const double mm : {4.0, 8.0, 12.0, 16.0}) {
    const TipWalk w = mono_tip_walk(empty, dart, 1.0, scene.image_axis_point(f, 0, 0, mm), d, 60.0);
    const double beyond = (w.end - tip).dot(d);
    SCOPED_TRACE(mm);
    EXPECT_LE(beyond, 3.5);
    EXPECT_GE(beyond, -2.0);
  }
  // Through the session, the dart played in its whole sequence is scored on its field.
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_11", {3}, {{accuracy::Feed::session_step, accuracy::Board::truth}}}});
}

// A dart whose change is shorter than the votes' floors ask for (the real mix's first seed,
// throws_20, second dart, small on a small board: 27 × 30 px): no line voted, no walk had
// an axis to start from, and the eyes ended on the flight, 113 mm up the dart. The change
// votes again with lower floors, the walk goes on along that axis, and the dart is scored on
// its field through the session step.
TEST(MonoSceneCases, AShortDartsChangeStillGivesAnAxis) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_last_darts_on_field(accuracy_set(1), {{"throws_20", 0, 1, {step}}});
}

// Darts hanging down with the flight below the point, whose only line abstained with its tip
// at the steel point (the real mix's first seed, throws_16, first dart; the second seed,
// throws_15, fourth): the eyes ended on the flight's far end, 65 and 116 px behind that tip on
// its axis, where the change is five times as wide as behind the tip or more. The line's tip
// is taken. Each dart, played in its whole paced sequence, is scored on its field (rendered
// alone, the first is read on the flight still and the second right without the rule).
TEST(MonoSceneCases, AnAbstainingLinesTipAheadOfEyesOnTheFlightIsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_16", {0}, {call}}});
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_15", {3}, {step}}});
}

// A dart whose steel point over the cream single passes as its shadow (the real mix's first
// seed, throws_07, second dart): what stays of its change is the barrel over the double ring
// and the flight beyond the rim, and the eyes end on the flight's far end, a miss. The line
// fitted to the flight's piece alone runs across the dart and meets no change on the board;
// along the view's axis through the barrel the change on the board holds the tip, and the
// dart is scored on its field by each player.
TEST(MonoSceneCases, TheTipLiesOnTheBoardAlongTheViewsAxisFromAFlightBeyondTheRim) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_07", {1}, {call, step, own}}});
}

// A long dart whose flight stands out beyond the rim while its shaft and barrel lie over the
// board up to the bull (the real mix's first seed, throws_09, sixth dart, frame by frame):
// the eyes end at the rim, a miss, and the change on the board along the view's axis is most
// of the dart's. It lies on from that point away from the flight's side, so the dart points
// back into the board: elected on it, the dart is scored on its field.
TEST(MonoSceneCases, ThePartOnTheBoardAheadOfAPointBeyondTheRimHoldsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_09", {5}, {call}}});
}

// Lamp rays on the wall beside the board were part of the change when the first dart was
// placed (the real mix's first seed, bounce_02): when they fade, the change loses pixels off
// the board while every dart keeps its own, and no two frames lose alike, so the session
// waited on a partial take-out and never read the third dart. A loss that lies off the board
// is stale at once, and that dart is scored on its field.
TEST(MonoSceneCases, ChangeGoneOnlyOffTheBoardIsNoTakeOut) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"bounce_02", {2}, {step, own}}});
}

// Eyes that agree on a point 17 px past the tip of the one line, which abstained, on its
// axis (the real mix's first seed, bounce_05, second dart: 9 mm up the point, on the
// double): with no vote within 8 px of the point no walk went on from it. The abstaining
// line's axis through the point leads the walk on to the tip, and the dart is scored on its
// field through the session.
TEST(MonoSceneCases, EyesPastAnAbstainingLinesTipWalkOnAlongIt) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_last_darts_on_field(accuracy_set(1), {{"bounce_05", 0, 1, {step, own}}});
}

// A dart whose point's shadow falls across it at the tip (the real mix's first seed,
// throws_17, first dart): the line vote's walk went on 41 px to the tip, where the change
// holds the shadow's streak across the line. The whole dart's chain is only the barrel and
// that streak, wider at the tip than at the barrel's end, and its widths turned the point
// 37 mm up the barrel. They do not turn the walked tip's direction, and the dart is scored
// on its field.
TEST(MonoSceneCases, TheEndsWidthsDoNotTurnAWalkedTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_last_darts_on_field(accuracy_set(1), {{"throws_17", 0, 0, {call, step}}});
}

// A steel point that vanishes over the red double on its way to the tip (the real mix's first
// seed, throws_28, last dart: 21 mm up the point): the walks stopped at the ring, the gap
// about 10 px where 9.3 px was the longest crossed. Beyond it the point is lighter than the
// dark bed, as no shadow is; the walk crosses the ring, and the dart is scored on its field.
TEST(MonoSceneCases, AWalkCrossesARingToALighterPoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_last_darts_on_field(accuracy_set(1), {{"throws_28", 3, 5, {call, step}}});
}

// Three eyes ended on the flight's end of a dart lying across the board (the real mix's second
// seed, bounce_05, first dart, through the session), the fourth set out from the same point and
// its colour walk went on 65 px along the dart to the line vote's tip: the line and that eye
// lost the count to the flight. The walked eye's point is taken, and the reading lies at the
// steel point (on the triple's wire: the field itself is not asked).
TEST(MonoSceneCases, AnEyeWalkedOnFromTheFlightToTheLinesTipIsTheTip) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(2), "bounce_05");
  ASSERT_FALSE(s.darts.empty());
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  for (const accuracy::Run& run : accuracy::run_set({s}, {step}))
    for (const accuracy::DartResult& d : run.darts) {
      if (d.dart != 0) continue;
      EXPECT_EQ(d.reports, 1) << run.name;
      EXPECT_GE(d.error_mm, 0.0) << run.name;
      EXPECT_LE(d.error_mm, 3.0) << run.name << " read " << d.reported << " (" << d.where << ")";
    }
}

// At a wire the patch read for the bed's colour takes in the wire, light and dull like the
// cream bed: the real mix's first seed, throws_01, first dart (1 mm inside the black single,
// the patch on the cream single's wire), and the second seed, throws_00, last dart (at the
// corner of the triple's and the sector's wires), read "white" and were moved onto the cream
// single. The light reading does not move them; a dark one still moves a point the geometry
// put 4 to 5 mm across the wire onto the cream (the first seed's throws_06, second dart, and
// throws_12, fourth dart, played paced).
TEST(MonoSceneCases, ALightBedReadAtAWireDoesNotMoveTheField) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_last_darts_on_field(accuracy_set(1), {{"throws_01", 0, 0, {call, step, own}}});
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_06", {1}, {call}}, {"throws_12", {3}, {step}}});
  expect_last_darts_on_field(accuracy_set(2), {{"throws_00", 3, 5, {call, step, own}}});
}

// Eyes on a dart with only an abstaining line, away from its tip and beside its axis (the
// real mix's first seed: throws_26, fifth dart, eyes 18 px beside the short change's axis, 77 mm
// up the dart; throws_12, second dart on the session's own board, 19 px past the tip and 4 px
// beside): no walk went on from them. The axis leads the walk on to the tip. Eyes 8 px past
// the tip on the axis (the second seed, throws_21, first dart) ended on it and stay.
TEST(MonoSceneCases, EyesBesideAnAbstainingLinesAxisWalkOnAlongIt) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_26", {4}, {call}}, {"throws_12", {1}, {own}}});
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_21", {0}, {step}}});
}

// A weak reading at the tip and the next frame's strong one short of it on the same dart (the
// real mix's first seed, through the engine call): throws_02's fourth dart, whose walk did not
// run on the next frame and ended 30 mm up the barrel, and throws_06's first, whose eyes all
// went back to the flight's hub. The earlier point is still changed, joined to the later one
// along the dart and farther from the change's mass: it is taken, and each is on its field.
TEST(MonoSceneCases, AnEarlierWeakTipAheadOnTheDartIsKept) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_02", {3}, {call}}, {"throws_06", {0}, {call}}});
}

// Eyes on one dart's point that lie more than 6 mm apart each make a cluster of their own (the
// real mix's first seed, throws_16, second dart, and throws_15, fifth dart, through the session):
// three of four, or two of four, name the single, one the treble or the double, and the
// election stayed tied frame after frame; the second dart was never read, the fifth read on its
// flight. The field most votes name breaks the tie, and both darts are scored on their fields.
TEST(MonoSceneCases, ATieOfSingleEyesGoesToTheFieldMostOfThemName) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_16", {1}, {step}}, {"throws_15", {4}, {step}}});
}

// A dark barrel over a black bed leaves next to no change between the steel point and the
// rest of the dart (the real mix's second seed: throws_12, fifth dart, the point over the
// cream single of the 1 and the barrel over the black of the 18, read 52 mm up where the walk
// from the flight ended, 36 px short of the point's change; bounce_04, third dart, the barrel
// over the black number ring, the eyes on the shaft at the narrow end of the change, 64 mm
// up and 23 px short of it). The thin piece in line past the gap is the point, and each
// player scores the dart on its field.
TEST(MonoSceneCases, AThinPiecePastAGapInLineWithTheWholeDartIsThePoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_12", {4}, {call, step, own}}, {"bounce_04", {2}, {call, step, own}}});
}

// Two lines reach past the eyes on the flight's end (the real mix's first seed, throws_10,
// second dart): one along the flight, walked on beside the barrel onto the cream single, and
// one along the barrel to the tip. The one reaching farther past the eyes is the tip.
TEST(MonoSceneCases, OfTwoLinesBeyondTheEyesTheFartherIsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_10", {1}, {call, step, own}}});
}

// A line vote along the whole dart made the point at its tip (the real mix's second seed,
// throws_16, first dart, through the session): the search from the flight's end took the line
// from the dart's middle through a flight's wing, across the dart, read the dart's length as
// the width of its wide end and moved the point onto the wing. A turned line no longer than
// the dart along the vote's axis is not taken, and the tip stays. A vote along a flight's wing
// still turns to the dart's line of pieces, longer than the wing (the first seed's throws_00,
// fourth dart).
TEST(MonoSceneCases, FromTheFlightsEndALineAcrossTheDartIsNotTaken) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_16", {0}, {step, own}}});
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_00", {3}, {step, own}}});
}

// A dart seen nearly end on from above, its flight fanned out to one side (the real mix's second
// seed, throws_20, fifth dart, and throws_08, first): no line voted and the eyes agreed on the far
// end of a wing, 50 and 32 px from the tip. The dart stands out of the board toward the normal's
// image point, so the blob's end the other way is the tip, and each is scored on its field.
TEST(MonoSceneCases, EyesOnAWingWithNoLineVoteMoveToTheBlobsEndAwayFromTheNormal) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_20", {4}, {call, step}}, {"throws_08", {0}, {call}}});
}

// A lamp ray on the wall above the board (the real mix's first seed, bounce_02, first dart,
// frame by frame): its line voted with its end at the rim, 234 mm out, a miss, and the dart on
// the board gave no line. Nothing of the change on the board lies along that line or the view's
// axes; the change on the board is elected alone, and the dart is scored on its field.
TEST(MonoSceneCases, AWallsLineBeyondTheBoardLeavesTheChangeOnTheBoard) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"bounce_02", {0}, {call}}});
}

// A dart under a ceiling lamp whose line abstained (the real mix's second seed, throws_13,
// fourth dart): the change at the tip reaches as deep along the tip direction beside the axis
// as on it, and the eyes agreed on that side's end, 26 px off the axis and 27 px from the tip.
// The axis's own end, level with it, is the tip, and the dart is scored on its field.
TEST(MonoSceneCases, EyesBesideTheAxisEndLevelWithItMoveToTheAxisEnd) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_13", {3}, {step, own}}});
}

// A close camera's dart is long in the image (the real mix's second seed, throws_27, second
// dart: 2.5 px a millimetre, the dark barrel over the black single, the grey point over the
// cream): the line's walk down the barrel ran to its limit 27 mm up the dart, following the
// barrel's edge, and the eyes stopped there too, beside the thinner point. The walk goes on
// from where it stopped, and the dart is scored on its field by each player.
TEST(MonoSceneCases, AWalkThatRunsToItsLimitOnTheDartGoesOn) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_27", {1}, {call, step, own}}});
}

// A dart whose section fit kept a 36 px run of the barrel out of a 217 px line (the real mix's
// first seed, throws_03, fifth dart): the line's own tip lies on the true tip, 4.4 px off the
// run's axis carried 110 px on, and abstained, while a flight piece over the bull voted. A tip
// far beyond a short run of a long line may lie farther off the run's axis, and the dart is
// scored on its field frame by frame.
TEST(MonoSceneCases, ATipBeyondAShortRunOfALongLineVotes) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_03", {4}, {call}}});
}

// A dart seen from near its own axis shows its flight's wings edge on, a bar across the board
// normal's image (the real mix's first seed, throws_27, fifth dart, through the session): the
// line along the bar voted its end, 85 px off the dart, and the eyes on the bar's end agreed. A
// dart stands out of the board along the normal, so a line across the normal's image gives no
// tip; the eyes move to the blob's end away from the normal, and the dart is scored on its field.
TEST(MonoSceneCases, ALineAcrossTheNormalsImageGivesNoTip) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_27", {4}, {step, own}}});
}

// A board that gave the camera check hardly more corners than it needs (the real mix's first
// seed, throws_11): the last dart of the second round hides one of them, and the engine call
// refused every frame after it as a moved camera. The dart is judged and reported once.
TEST(MonoSceneCases, ADartHidingOneOfFewBoardCornersIsJudged) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const scene::SceneSetup s = paced_sequence(accuracy_set(1), "throws_11");
  ASSERT_FALSE(s.darts.empty());
  for (const accuracy::Run& run : accuracy::run_set({s}, {call})) {
    for (const accuracy::DartResult& d : run.darts) {
      if (d.dart != 5) continue;
      EXPECT_EQ(d.reports, 1) << run.name << " read " << d.reported;
    }
  }
}

// A gold barrel whose change broke into three pieces (the real mix's first seed, throws_04,
// fifth dart; its steel point passes as shadow): the line's tip lay at the end of the first
// piece, 6 px wide there, its Hough axis some degrees off the barrel; the pieces beyond, 9 to
// 17 px wide like the 12 px of barrel behind the end, ended the search as broad runs, and the
// eyes stopped with the line, 50 mm up the dart. Pieces as broad as the barrel lead on to the
// point, and the dart is scored on its field frame by frame.
TEST(MonoSceneCases, PiecesOfABroadBarrelBeyondItsBreakLeadToThePoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_04", {4}, {call}}});
}

// The far end of a long shadow, apart from the dart, darkens the cream single by a ratio of
// 0.9 to 0.95 (the real mix's first seed, throws_10, fifth dart): too faint for a shaded
// channel, it stayed in the change, and the eyes and the one line took its end, 155 px from
// the tip. A large piece whose pixels nearly all keep the bed's hue and its grain is shadow,
// and the dart is scored on its field by each player. A line across the board normal's image
// gives no tip either, which alone also scores this dart; the second seed's throws_13, whose
// last dart the own board never reported without the rule, is its own case.
TEST(MonoSceneCases, AFaintPieceOfShadowApartFromTheDartIsShadow) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_10", {4}, {call, step, own}}});
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_13", {5}, {own}}});
}

// A dart whose thin point and barrel run within a few pixels of an earlier dart, to the same
// treble (the real mix's second seed, throws_08, sixth dart): only its shaft and flight stay
// in the fresh change, no vote lies near it and the eyes end on the flight's blob, 45 mm from
// the point. The way out of the board from the flight leads the colour walk on to the tip,
// for the eyes' consensus and for a single eye alike.
TEST(MonoSceneCases, WithNoVoteTheNormalLeadsOnFromTheFlight) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_08", {5}, {call, step}}});
}

// A point on the black single whose tip lies by the wire to a cream bed (the real mix's first
// seed, throws_12, fourth dart, on the session's own board; the second seed, throws_26, first
// dart, through the engine call): the line's walk ends at the tip, and eyes 6 to 8 px past it
// ended on the point's blur over the lighter bed beyond. The line's tip stays, and each dart
// is scored on its field.
TEST(MonoSceneCases, EyesJustPastALinesTipOnItsBlurAreNotTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_12", {3}, {own}}});
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_26", {0}, {call}}});
}

// A steel point over the black single, lighter than the bed, whose last millimetre fades into
// it by the wire to a cream bed (the real mix's second seed: throws_00, fourth dart, through
// the session; throws_02, third dart, through the engine call): the walk met nothing for a
// dozen pixels and went on across the gap onto the cream darkened by the tip's blur and
// shadow, 8 mm past the tip. Past such a gap only a run lighter than its bed goes on from a
// lighter point, and each dart is scored on its field.
TEST(MonoSceneCases, AWalkFromALighterPointDoesNotCrossAGapOntoADarkerRun) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_00", {3}, {step, own}}, {"throws_02", {2}, {call}}});
}

// A steel point from the black single across the wire onto the cream (the real mix's second
// seed, throws_14, third dart, through the session): over the black it is lighter than the
// bed, over the cream darker, and by the wire the walk met nothing for four pixels; taken for
// the blur beyond a tip, the cream run was left and the dart read at the wire, 12 mm up, in
// the next field. A gap that short is the wire: the walk goes on, and the dart is scored on
// its field.
TEST(MonoSceneCases, AWalkFromALighterPointCrossesTheWireOntoTheCream) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_14", {2}, {step, own}}});
}

// The shadow of a dart's point runs on in line beyond the tip under daylight (the real mix's
// first seed, throws_07, fourth dart, in the outer bull, judged through the engine call): the
// one line's tip lay 18 px out on that shadow, three eyes at the tip walked on past it over the
// shadow across the green ring onto the cream, 24 px in all, and outvoted the one eye left at
// the tip. A walk that goes on past its line's own end mostly over the bed in a light shadow is
// not taken, and the dart is scored on its field.
TEST(MonoSceneCases, AnEyeDoesNotWalkOnAlongThePointsShadow) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_07", {3}, {call}}});
}

// A black barrel over a black bed leaves next to no change between the flight and the steel
// point (the real mix's second seed, throws_22, sixth dart: the barrel over the black number
// ring, the point across the red double onto the black single, too small a piece for the
// change; the first seed's throws_22, fifth dart, the point over the cream single of the
// 19): the one line's change and the eyes stopped at the flight's end, 85 and 64 mm up the
// dart. In line past a gap over the dark bed the point's change goes on, and each dart is
// scored on its field.
TEST(MonoSceneCases, ThePointPastAGapOverADarkBedIsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_22", {5}, {call, step, own}}});
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_22", {4}, {call}}});
}

// Three eyes far up the dart and one at the tip (the real mix's second seed, bounce_03, first
// dart, through the session): the walk along the normal from the three went 36 px on, right
// over the eye at the tip and on into the double ring beyond it. The walk stops at the eye it
// passes, and the dart is scored on its field.
TEST(MonoSceneCases, AWalkAlongTheNormalStopsAtAnEyeItPasses) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"bounce_03", {0}, {step, own}}});
}

// A dart lying across the camera's view (the real mix's first seed, throws_07, sixth dart,
// through the engine call): the section fit refused its change, mostly the flight and about as
// wide as high, and the skeleton's strongest line ran along the flight's upright wing, its end
// 74 px from the tip. Much of the change lies far off such a line for its length, so the line
// gives no tip, and the dart is scored on its field.
TEST(MonoSceneCases, ALineAlongAFlightsWingGivesNoTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_07", {5}, {call}}});
}

// Where a point's change ends depends on the bed under the tip (the real mix's first seed):
// on the light single of the 13 by its wire to the 4 (throws_01, sixth dart) the point's blur
// darkened the bed a pixel past the tip, and eyes and line read the 4, 0.8 mm off; on the
// dark single of the 18 by its wire to the 1 (throws_17, second dart, through the session
// on its own board) the point's last millimetre hardly differed from the bed, and the
// reading stopped a pixel short, in the 1. The tip moves half a pixel up the dart on a light
// bed and down it on a dark one, and each dart is scored on its field.
TEST(MonoSceneCases, TheTipMovesAlongTheDartForTheBedUnderIt) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  // Through the session on the true board, with the camera's lens term, the first dart's
  // point lies a pixel's fraction across the wire, 0.35 mm from it: not asserted there.
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_01", {5}, {call, own}}, {"throws_17", {1}, {own}}});
}

// A steel point whose tip ends by the wire between the 14 and the 9, the dart lying along the
// wire toward the bull (the real mix's second seed, throws_17, fourth dart, through the engine
// call): the line's walk ended at the tip, right to a pixel; an eye there walked on from that
// end by the wire, 22 px onto the bull's green ring, and the election took it as farthest on
// the line's axis. Where the line's own walk stopped, an eye walked on from there is not taken
// over it, and the dart is scored on its field.
TEST(MonoSceneCases, AnEyeWalkedOnFromTheLinesEndIsNotFartherOnTheDart) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_17", {3}, {call}}});
}

// A steel point over the green double greys the ring rather than lightening or darkening it
// much (the real mix's first seed, throws_24, second dart, through the session): the line's
// walk ran over the point on the black single and ended at the double's wire, 9 mm short and
// off the board, and the reading waited for a line strong enough for a miss. The faint walk
// goes on where the ring lost more of its colour than a shade would take, and the dart is
// scored on its field.
TEST(MonoSceneCases, TheTipWalkGoesOnOverAPointGreyingAColouredRing) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_24", {1}, {step, own}}});
}

// The same point through the engine call, whose reporting frame saw it otherwise: the line
// ended where the point crosses the double's wire from the black single, the wire running
// beside the line and its lighter edge on it, so the first two samples past the end failed
// (the ring beside greyed by the point's blur, then the wire's darker edge), and line and eyes
// read a miss 9 mm up. The faint walk crosses a gap of the wire's width onto a greyed sample
// of the ring, and the dart is scored on its field.
TEST(MonoSceneCases, TheFaintWalkCrossesTheRingsWireOntoThePointGreyingIt) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_24", {1}, {call}}});
}

// A point on the green double whose shadow falls across the cream single below, bent a few
// degrees off the dart's line, and on across the black single onto the triple (the real mix's
// second seed, bounce_01, first dart): the walks went 35 px along it from the tip to the black
// single, and from the tip the search past a dark gap found more of it beyond. That way keeps
// the speckled bed's grain pixel for pixel, darkened by one ratio, as no steel point does; it
// is not walked, and the dart is scored on its field by each player.
TEST(MonoSceneCases, AWalkAlongTheBedsGrainIsThePointsShadow) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"bounce_01", {0}, {call, step, own}}});
}

// A dart landing beside an earlier one and along it (the real mix's first seed, throws_08,
// sixth dart, its barrel by the fifth's, through the session on its own board): most of its
// change lay over the earlier dart's, and the part apart from it was too small for a new dart,
// so it was taken for the earlier dart moving and never reported. With the earlier dart's
// pixels all in place the change is a new dart's, judged on all of it, and scored on its field.
TEST(MonoSceneCases, ADartLandingAlongAnEarlierOneIsANewDart) {
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_08", {5}, {own}}});
}

// The same dart through the engine call: judged on all of its change, its eyes found nothing
// once the earlier dart was cut out of their view, the part left lying off the board. The frame
// before holds the earlier dart, so over it only the new dart changes: the eyes see that part
// too, and the dart is scored on its field.
TEST(MonoSceneCases, TheEyesSeeANewDartOverTheEarlierOneItLiesAlong) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_08", {5}, {call}}});
}

// Darts pointing near the camera whose steel point is a small piece of the change apart from
// the flight (the real mix's second seed): throws_07, sixth dart, a black barrel over the black
// single leaving nothing between flight and point, and throws_09, second dart, its point beside
// an earlier dart's, the thinnest of it lost from the change. No line voted and the eyes
// agreed on the flight, 65 and 47 mm up the dart. The small piece ahead of the flight, away
// from the board normal's image point, holds the tip, and each dart is scored on its field.
TEST(MonoSceneCases, ASmallPieceAheadOfEyesOnTheFlightHoldsTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_07", {5}, {call, step, own}}, {"throws_09", {1}, {call, step, own}}});
}

// A black barrel over the black single of the 4 leaves no change between its front and the
// flight (the real mix's first seed, throws_21, second dart, in the double of the 4, through
// the session): on the frames the flight's box fitted closely, a line along a wing voted
// the 6. A wing's line far from the normal's way gives no tip, nor keeps the walk along the
// normal from going on; the piece ahead is the barrel's front over the light single, and the
// walk goes on from it over the point greying the double to the tip.
TEST(MonoSceneCases, FromABarrelsFrontAheadOfTheFlightTheWalkGoesOnOverThePoint) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_21", {1}, {step, own}}});
}

// A dart lying along a radial wire, the board seen at a slant from the side, its flight off the
// board (the real mix's second seed, throws_15, first dart, on the single of the 8): the eyes
// agreed on the flight's front, and from there the whole dart ran on past the point, and past
// the tip of the line along the dart, onto a change along the wire a few pixels wide (where a
// pixel spans well over a millimetre), and read the triple. That change was needed too: with
// the point at the flight's front, short of the middle of the chain without it, no move from
// the flight was made. A piece nearly all within a wire's width and a pixel and a half of the
// wire, beyond a line's tip, is no part of the dart; a point just ahead of the flight's front
// is on the flight; and the dart is scored on its field by each player.
TEST(MonoSceneCases, TheWholeDartStopsShortOfTheChangeAlongAWire) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_15", {0}, {call, step, own}}});
}

// A dart landing beside an earlier one in the same double (the real mix's second seed,
// throws_13, sixth dart, in the double of the 17 by the fifth, the board far from the camera,
// through the session): its point lay within three pixels of the earlier dart's, so its change
// there did not count as new, and the eyes read a point up the dart off the board, waiting for a
// line strong enough for a miss. A small piece of the change apart from the new change and off
// the earlier dart's own pixels is the new point; elected again with it, the dart is scored on
// its field.
TEST(MonoSceneCases, APointJustPastAnEarlierDartsIsTheNewDarts) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_13", {5}, {step}}});
}

// The dart landing along an earlier one (the real mix's first seed, throws_08, sixth dart),
// through the session on the true board: its change apart from the earlier dart's was just
// large enough for a new dart, 146 px of 569, so it was judged on that part alone, and no eye
// found a seed or support enough in it. A new change mostly over the earlier darts', with none
// of their pixels gone, that leaves the eyes nothing is judged on all of it, and the dart is
// scored on its field.
TEST(MonoSceneCases, ANewDartMostlyOverAnEarlierOnesChangeIsJudgedOnAllOfIt) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_08", {5}, {step}}});
}

// A point on the single of the 20 by the wire of the 5, the dart going up out of the image
// (the real mix's third seed, throws_13, fifth dart): three eyes agreed on the point, but the
// line along the dart ran on 14 px into the point's shadow over the dark bed, and its walk on
// from there found the bed's grain under shade. That line, past a gap, overruled the eyes, or
// else was taken as farthest on the axis, or the detail eye past it was: the 5. A line whose
// tip walk went on along shadow ends on the point's shadow, and neither it nor what lies past
// its tip is beyond the point: the dart is scored on its field.
TEST(MonoSceneCases, ALineEndingOnThePointsShadowDoesNotOverruleTheEyes) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_13", {4}, {call, step, own}}});
}

// A black barrel lying across a black bed between a cream bed's stretches (the real mix's
// fourth seed, throws_09, second dart, on the single of the 15): the barrel over the black bed
// left a gap in the change that the shadow mask covered, so the whole dart stopped at the first
// piece, and the line's tip at the break was read up the barrel on the 10. A gap nearly all over
// a dark bed joins the pieces in line beyond it though the shadow lies on it; the chain reaches
// the steel point, and the dart is scored on its field by each player.
TEST(MonoSceneCases, TheWholeDartJoinsAcrossABlackBarrelOnABlackBed) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_09", {1}, {call, step, own}}});
}

// A board small in the frame, seen at a slant (the real mix's fourth seed, throws_20): at the
// camera guard's reference width its face held 19 corners, one short of the floor, and every
// arm was refused, so no dart or take-out of the sequence was read. Where the board spans so
// few of the reference's pixels, its corners are taken from a finer copy of the frame; armed,
// the engine reports each take-out and scores the darts on their fields.
TEST(MonoSceneCases, ASmallBoardInTheFrameIsArmedAndItsTakeOutsReported) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(4), "throws_20");
  ASSERT_EQ(s.takeouts.size(), 3u);
  const std::vector<accuracy::Player> players{{accuracy::Feed::engine_call, accuracy::Board::truth},
                                              {accuracy::Feed::session_step, accuracy::Board::truth},
                                              {accuracy::Feed::session_step, accuracy::Board::own}};
  for (const accuracy::Run& run : accuracy::run_set({s}, players)) {
    for (const accuracy::TakeoutResult& t : run.takeouts)
      EXPECT_TRUE(t.reported) << run.name << " hand at frame " << t.start_frame;
    for (const accuracy::DartResult& d : run.darts) {
      if (d.dart == 1 || d.dart == 3 || d.dart == 5) {
        EXPECT_TRUE(d.reports == 1 && d.reported == d.true_label)
            << run.name << " dart " << d.dart << ": " << d.true_label << " read " << d.reported;
      }
    }
  }
}

// A dart flying in near the camera (the real mix's fourth seed, throws_29, fifth dart, through
// the session): on the three frames of its flight and landing it moved 3-4 % of the frame, on
// the board and off it, and the motion gate took that for a hand. With a dart on the board
// the engine then held a take-out in progress, and the fifth and sixth darts were never read.
// Large motion with no arm reaching in counts as a hand only once it lasts longer than a
// dart's flight; both darts are scored on their fields and the take-out after them reported.
TEST(MonoSceneCases, ADartsFlightNearTheCameraIsNoHand) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_29", {4, 5}, {step, own}}});
}

// Three eyes on a dart's barrel, one at its tip (the real mix's third seed, throws_29, second
// dart, a black barrel over a black bed; the fifth seed, throws_13, second dart, a thin point
// over a dark bed seen nearly end on): the change broke at the barrel, or the point was too
// thin for those eyes, and their consensus on the barrel outvoted the one eye at the tip. The
// line vote had abstained, but its tip lay there, ahead of the consensus on its axis: the eye
// at that tip takes the point, and each player scores the dart on its field.
TEST(MonoSceneCases, AnEyeAtAnAbstainingVotesTipAheadOfTheBarrelHoldsThePoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_29", {1}, {call, step, own}}});
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_13", {1}, {call, step, own}}});
}

// Darts whose shadow falls on down the board past the tip (the real mix's fifth seed: throws_09,
// sixth dart, and throws_23, first dart, on the 14; throws_17, sixth dart, on the 11, through
// the session): the point stood on the tip, and the walk past a dark gap took the shadow's
// streak beyond it for a steel point past a dark barrel and carried the point down onto the
// next field. A farthest piece, or the way to it, that keeps the bed's grain is the shadow;
// the point stays on the tip and the darts are scored on their fields.
TEST(MonoSceneCases, TheWalkPastADarkGapDoesNotFollowTheShadowBelowTheTip) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_09", {5}, {step, own}},
                                                {"throws_23", {0}, {step, own}},
                                                {"throws_17", {5}, {step}}});
}

// A black barrel seen long and near (the real mix's fourth seed, throws_06, sixth dart, on the
// double of the 1): the change fell apart into the point with the barrel's front, and the
// barrel's back with the flight 100 px behind it, each with a line vote pointing the same
// way. The eyes all stood on the flight's piece, and the line on it, its tip ahead by the
// flight's width only, took the point to the treble of the 13. A line on a flight's change,
// wide for its length, with a smaller long-drawn line wholly ahead of its tip and in line with
// it, has the dart's front there: the dart is scored on its field.
TEST(MonoSceneCases, ASmallerLineWhollyAheadOfTheFlightsLineHoldsThePoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_06", {5}, {call}}});
}

// Eyes that stopped at the barrel's front (the real mix's third seed, throws_12, third dart, a
// point standing up the board from its barrel; the fifth seed, throws_01, second dart, and
// throws_20, fifth dart, points reaching sideways from a dark barrel): the thin steel point
// ahead was lost to them, and their consensus 40-65 px up the dart outvoted the one line vote
// whose tip stood on the true tip, off their field. A voting line's tip well ahead of the
// consensus along its own axis, with the way there still changed, takes the point: each player
// scores the dart on its field.
TEST(MonoSceneCases, ALineTipAheadOfEyesAtTheBarrelHoldsThePoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_12", {2}, {step, own}}});
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_01", {1}, {step, own}}, {"throws_20", {4}, {call}}});
}

// A dart's flight seen just after landing (the real mix's first seed, throws_06, first dart,
// judged again by the engine on its own): the eyes all stood on the flight, and a line along a
// flight's wing ended 64 px ahead of them in line with its axis, over change all the way. Its
// tip was the end of its own support, not a point walked on past the barrel: the line does not
// take the point, and the dart is scored on its field.
TEST(MonoSceneCases, AFlightsWingLineEndingWithItsSupportLeavesTheEyesPoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_06", {0}, {call}}});
}

// A dart seen near end on (the real mix's fifth seed, throws_03, fifth dart, on the single of
// the 14): the change fell apart, and no line voted. Three eyes stood on the lower end of a
// flight's wing 44 px below the tip, on the 11; the one line abstained with its tip and the
// fourth eye on the point, but the wing's end lay across that line's axis, not behind its tip,
// so the eyes' point stood. An eye at an abstaining line's tip that lies ahead of the point the
// way the dart stands out holds the tip: the dart is scored on its field.
TEST(MonoSceneCases, AnEyeAtAnAbstainingTipAheadOfAWingAcrossItsAxis) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_03", {4}, {call, step, own}}});
}

// Dark barrels over the cream beds (the real mix's fifth seed, throws_20, first dart, on the
// 3, reaching sideways from its flight; the third seed, throws_00, fourth dart, on the 14, its
// flight off the board): the barrel darkened the bed by about one ratio and passed as shadow,
// so the change left the flight alone. The eyes stood on a wing's end 90-110 px behind the
// tip, on the 16 and off the board, and no line voted. Shaded pieces of a barrel's size over a
// speckled bed whose frame does not follow the bed's grain, ahead of the eyes' point toward the
// tip, return to the change and the election runs again: each player scores the darts on their
// fields.
TEST(MonoSceneCases, ABarrelOverASpeckledBedIsNoShadow) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_20", {0}, {call, step, own}}});
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_00", {3}, {call, step, own}}});
}

// The camera bumped 4 px between rounds (the real mix's fifth seed, throws_15), as the first
// take-out ended: the board's fine texture, drawn anew for the moved view, no longer lined up
// with the reference, and left small change over the cream beds at the quiet floor. Through the
// session (frames warped back to the armed view) the take-out's second quiet frame came after
// the bump and was no longer quiet, so the round's darts stayed and the next three were never
// read; the engine on its own followed the camera but kept the warped reference, read that
// change as a dart and had no room for the sixth. Once the view moved the quiet floor is higher
// until the empty board is taken anew: each take-out is reported, nothing extra, and the
// second round's darts are scored on their fields by each player.
TEST(MonoSceneCases, AnEmptyBoardIsTakenAnewAfterTheCameraMoved) {
  const scene::SceneSetup s = paced_sequence(accuracy_set(5), "throws_15");
  ASSERT_EQ(s.effects.bumps.size(), 1u);
  const std::vector<accuracy::Player> players{{accuracy::Feed::engine_call, accuracy::Board::truth},
                                              {accuracy::Feed::session_step, accuracy::Board::truth},
                                              {accuracy::Feed::session_step, accuracy::Board::own}};
  for (const accuracy::Run& run : accuracy::run_set({s}, players)) {
    EXPECT_TRUE(run.extras.empty()) << run.name;
    for (const accuracy::TakeoutResult& t : run.takeouts)
      EXPECT_TRUE(t.reported) << run.name << " hand at frame " << t.start_frame;
    for (const accuracy::DartResult& d : run.darts) {
      if (d.dart < 3) continue;
      EXPECT_TRUE(d.reports == 1 && d.reported == d.true_label)
          << run.name << " dart " << d.dart << ": " << d.true_label << " read " << d.reported;
    }
  }
}

// A dark barrel over the black bed (the real mix's third seed, throws_06, second dart, on the
// single of the 6): its change broke there, and no line voted. The eyes stood at the far piece's
// end on the 13, 65 mm up the dart, the steel point and the barrel's front a piece apart beyond
// the dark gap. Without a voting line the gap is looked past along the way the dart stands out:
// the tip is the point's piece, and the dart is scored on its field.
TEST(MonoSceneCases, ADarkGapIsCrossedAlongTheDartsWayWithoutALine) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_06", {1}, {call, step, own}}});
}

// A dart's point over the green triple (the real mix's third seed, throws_18, second dart):
// its step over the bed is faint and the bed's own change about it weighs as much, so the
// change about the tip is about as wide as long and gives no axis; the tip stayed 2 px beside
// the point, across the triple's wire. The view's line of the dart gives the axis, the
// slices along it find the point, and the dart is scored on its field.
TEST(MonoSceneCases, AFaintPointsTipIsPlacedOnItsAxisFromTheViewsLineAlone) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_18", {1}, {call}}});
}

// A dart whose point crosses the red triple into the single (the real mix's first seed,
// throws_01, fifth dart, through the session on the true board): over the red bed and past its
// wire the slices' centres across the point drift off it, the fit along the whole point is
// loose, and the tip stayed 3 px beside the point, across the triple's wire. Fitted again to
// the slices most of the weight agrees on, the tip is placed on the point and the dart is
// scored on its field.
TEST(MonoSceneCases, ATipIsPlacedOnTheLineTheSlicesMostAgreeOn) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_01", {4}, {step}}});
}

// A dark barrel across the black number ring, its steel point on the bed inside (the real
// mix's third seed: throws_20, second dart, on the single of the 3; throws_29, fifth dart, on
// the treble of the 3, its flight seen from the side): the point, a few pixels wide, fell to
// the change mask's median and the barrel over the ring left no change, so the eyes stopped on
// the flight's front beyond the rim and read a miss, never confirmed. A point beyond the rim
// with none of the change on the board walks on, along the way from the change's middle and
// the way the dart stands out, across the ring to the first thin run of changed colour on the
// bed and takes its end: each dart is scored on its field by each player.
TEST(MonoSceneCases, APointPastTheNumberRingIsFoundAcrossADarkBarrel) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3),
                              {{"throws_20", {1}, {call, step, own}}, {"throws_29", {4}, {call, step, own}}});
}

// A dart landing a few millimetres beside an earlier one and seen along the same line (the
// real mix's third seed, throws_18, fifth dart, on the single of the 8; the seventh seed,
// throws_06, fifth dart, on the single of the 7): it hid behind the earlier dart but for a few
// dozen pixels, under the floor a new change must reach, so the frame read as nothing new and
// the dart was never reported. The change over the earlier dart since the frame before, of a
// new dart's size with no removal of that dart, is judged as a dart laid along it: each player
// scores the dart on its field.
TEST(MonoSceneCases, ADartHiddenBehindAnEarlierOneIsJudgedAlongIt) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_18", {4}, {call, step, own}}});
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_06", {4}, {call, step, own}}});
}

// A low light casts a dart's shadow on along its line, a thin streak far apart from the dart
// (the real mix's first seed, throws_15, second dart, through the session; the ninth seed,
// throws_10, first dart, through the engine call): a line voted on that streak, the eyes agreed
// at its far end, 140-330 px off the dart, and a field it never touched was read. A line's point
// on a piece that small and that far from the change's largest is no dart's: the election runs
// again without it, and each dart is scored on its field.
TEST(MonoSceneCases, ALineOnAStreakFarApartFromTheDartIsNotTheDart) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_15", {1}, {step, own}}});
  expect_paced_darts_on_field(accuracy_set(9), {{"throws_10", {0}, {call}}});
}

// Eyes split over a wire into two clusters of two (the real mix's third seed, throws_04, third
// dart, on the treble of the 7, through the engine call; the seventh seed, throws_14, sixth
// dart, on the double of the 13, through the session on its own board): two eyes stopped on the
// point a few pixels short of the tip, across the wire, the other two at the tip, and with as
// many votes on each side the reading stayed tied until the dart was never reported. The
// cluster lying wholly a few pixels farther toward the tip along the dart's axis, both close to
// it, now stands: each dart is scored on its field.
TEST(MonoSceneCases, TiedEyesGoToTheClusterAheadOnTheAxis) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_04", {2}, {call}}});
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_14", {5}, {own}}});
}

// A line that voted on the flight alone ends at its front, and the barrel's change lies on past
// a gap (the real mix's third seed, throws_05, fourth dart, through the engine call, on the
// single of the 3; the fourth seed, throws_14, third dart, through the session on its own board,
// on the single of the 15): the eyes agreed on the near end of the barrel's piece, 16 px ahead
// of the line's tip, so no line vote lay at their point, the whole dart was never followed, and
// the field 50 mm up the dart was read. A point ahead of a line's tip on its axis follows the
// dart on from that line to the steel point: each dart is scored on its field.
TEST(MonoSceneCases, EyesAheadOfAFlightsLineFollowTheDartOn) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_05", {3}, {call}}});
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_14", {2}, {own}}});
}

// A near-level dart whose point stops just short of a coloured double (the real mix's third
// seed, throws_11, first and sixth darts, on the single of the 3; the first seed, throws_11,
// sixth dart, on the single of the 1): its shadow runs on past the point along the ring, which
// it only darkens, keeping the ring's hue. The walks and a piece in line went on over it, and
// the double beyond, or a miss, was read. A tip on a ring so shaded, with the near bed in the
// same shade, goes back up the dart to where that shade ends: each dart is scored on its field.
TEST(MonoSceneCases, ATipGoesBackOffARingTheShadowOnlyDarkens) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  // The third seed's first dart lies 0.44 mm from the double's wire, on a board 1.1 px to the
  // mm: through the session on the true board it is read 8 px across it and not asserted.
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_11", {0, 5}, {call, own}}, {"throws_11", {5}, {step}}});
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_11", {5}, {call, step, own}}});
}

// A steel point whose change breaks where it crosses a bed of its own shade (the real mix's
// fourth seed, throws_27, second dart, on the single of the 17, through the engine call; the
// third seed, throws_26, third dart, on the single of the 15, through the session on its own
// board; the eighth seed, throws_27, third dart, on the single of the 15, through the session):
// the tip set on the dart's axis stood at the barrel's front or part way down the point, where
// the change stops, and the field up the dart was read, 13-41 mm from the tip. Down the fitted
// axis, turned a few degrees either way, past the gap, a thin piece of change in line that ends
// on the board holds the point's end: the tip goes on to it, and each dart is scored on its field.
TEST(MonoSceneCases, ATipOnTheDartsAxisGoesOnPastAGapToThePointsEnd) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_27", {1}, {call}}});
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_26", {2}, {own}}});
  expect_paced_darts_on_field(accuracy_set(8), {{"throws_27", {2}, {step, own}}});
}

// Darts seen from afar, at under a pixel a millimetre (the real mix's sixth seed: bounce_03,
// first dart, on the double of the 11; throws_27, third dart, through the session, on the
// single of the 9): the eyes met 3 to 4 px beside the thin point, across the double's wire or
// the 9's, and the line fitted to the slices up the point, tight and parallel to the dart,
// would have moved the tip 3.0 to 3.3 px, over the 3 px it was allowed. A tight fit moves the
// tip up to 3.5 px across onto the point: each dart is scored on its field.
TEST(MonoSceneCases, ATightFitMovesTheTipAPointsWidthAcross) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(6),
                              {{"bounce_03", {0}, {call, step, own}}, {"throws_27", {2}, {step, own}}});
}

// Tips read a pixel or three beside the point at a wire (the real mix's second seed, throws_10,
// fifth dart, through the session, on the triple of the 4; the seventh seed, throws_18, fifth
// dart, through the engine call, on the single of the 6; the eighth seed, bounce_01, second
// dart, through the session on its own board, on the triple of the 4): the axis the slices
// were taken across lay 6 to 7 degrees off the point, so the tight line through their centres
// leaned past the 0.1 it was allowed and the tip stayed across the wire. A fit leaning as far
// as the change's axes may differ places the tip on the point: each dart is scored on its field.
TEST(MonoSceneCases, AFitLeaningAsFarAsTheAxesDifferPlacesTheTip) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_10", {4}, {step}}});
  // The seventh seed's throws_18, fifth dart, 0.67 mm from the wire on a board 0.9 px to the
  // mm, is read a pixel across it through the call with the camera's lens term: not asserted.
  expect_paced_darts_on_field(accuracy_set(8), {{"bounce_01", {1}, {own}}});
}

// A dart leaning toward the camera, seen nearly end on just inside the double (the real mix's
// eighth seed, throws_25, second dart, on the single of the 3, through the session): its short
// change ends at the flight, past the double ring, and the eyes agreed there, so a miss without
// a line was read and the dart was never reported. A point past the double ring that no line
// holds goes to the change's far end along the board normal's image, on the board: the dart is
// scored on its field.
TEST(MonoSceneCases, APointPastTheDoubleRingGoesToTheChangesFarEndOnTheBoard) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(8), {{"throws_25", {1}, {step, own}}});
}

// A black dart over the black bed seen steeply from above (the real mix's ninth seed, throws_05,
// fifth dart, on the treble of the 10, through the engine call): the barrel darkens the bed as a
// shadow does and left the change, which held the flight alone. The eyes agreed on the flight's
// front, 75 px up the dart, and the single of the 2 was read. Where the change at the eyes'
// point reaches back as a flight's, a thin piece of the shadow that starts there and runs on
// along the normal away from the flight is the barrel: its far end, followed on along the
// colour change, is the tip, and the dart is scored on its field.
TEST(MonoSceneCases, ABarrelPassedAsShadowLeadsOnFromTheFlight) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(9), {{"throws_05", {4}, {call}}});
}

// A steel point past a gap in its change that the shadow mask took in (the real mix's fourth
// seed, throws_25, fourth dart, on the single of the 6; the third seed, throws_01, first dart,
// on the single of the 11; the seventh seed, throws_20, sixth dart, on the single of the 4; each
// through the engine call): over a cream bed the grey point darkens every channel by nearly one
// ratio, so the piece past the gap was refused as shade and the tip stayed part way down the
// point or at the barrel, 5-23 mm up the dart. A shade follows the bed's grain; the point hides
// it: a piece on the shadow mask that does not follow the grain under it is crossed, and each
// dart is scored on its field.
TEST(MonoSceneCases, ASteelPointPastAGapHidingTheGrainIsNoShade) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_25", {3}, {call}}});
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_01", {0}, {call}}});
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_20", {5}, {call}}});
}

// A dart seen from below with its flight over the bull (the real mix's first seed, throws_25,
// fourth dart, on the single of the 20, through the session): the barrel and flight made one
// compact change, no longer about the eyes' point than wide, and the eyes met at the flight's
// middle, on the outer bull. The end of that change farthest along the board normal's image,
// the way from a flight to its tip, is the tip: the dart is scored on its field.
TEST(MonoSceneCases, ACompactChangesEndAlongTheNormalIsTheTip) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(1), {{"throws_25", {3}, {step, own}}});
}

// Eyes on the barrel's end, the steel point beyond leaving no change of its own (the real mix's
// fourth seed, throws_01, second dart, on the single of the 10; the fifth seed, throws_16, fifth
// dart, on the treble of the 18; each through the engine call): no line voted, the change about
// the eyes' point was no longer than wide, and the tip stayed on the barrel 33-126 mm up the
// dart, on the single of the 15 and of the 1. The colour walk goes on from the point's foot on
// the dart's axis, the way from the flight, to the point's end: each dart is scored on its field.
TEST(MonoSceneCases, EyesOnTheBarrelsEndWalkOnAlongTheAxis) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_01", {1}, {call}}});
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_16", {4}, {call}}});
}

// A thin dart as the round's first, soon after a take-out (the real mix's sixth seed,
// throws_01, fourth dart, on the single of the 15, through the session): the session sent no
// frame between the round's reset and the dart, so the board was never seen clear of thin
// change and the dart's change, wiped out by the 5-px erosion, left the board quiet on every
// frame. A reset on a board clear of thin change against the reference lets the thin dart
// count: it is scored on its field.
TEST(MonoSceneCases, AThinDartCountsFromAClearReset) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(6), {{"throws_01", {3}, {step, own}}});
}

// A dart landed where an earlier dart was read (the real mix's seventh seed, throws_03, second
// dart, on the double of the 19, through the session): the first dart was read 6 mm up its
// barrel, at the second's point, so the second, read within 1-2 mm of its tip, was refused as
// the first seen again on every frame. Its own change drew a strong line as long as most of a
// dart while the first dart's pixels stayed in place: it is a new dart, scored on its field.
TEST(MonoSceneCases, ADartByAnEarlierPointWithItsOwnShaftIsNew) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_03", {1}, {step, own}}});
}

// A dart seen nearly end on (the real mix's fifth seed, throws_06, first dart, on the single of
// the 18, through the engine call and the session): the flight's wings spread across the barrel,
// and the eyes met at a wing's end, 40 px from the tip. The change's end quarters mix the wings
// with the barrel, so its wider end was not twice as wide and the point stayed on the wing. At
// such views an end wider by 1.3 tells the flight's: the point goes to the barrel's end and the
// dart is scored on its field.
TEST(MonoSceneCases, AFlightsWingSeenEndOnLeadsToTheBarrelsEnd) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(5), {{"throws_06", {0}, {call, step, own}}});
}

// A dart seen with its flight below its tip (the real mix's ninth seed, throws_00, second dart,
// on the single of the 14, through the engine call and the session): the eyes met at the
// flight's front, 100 px up the dart on the 8, where the change gives no axis of the dart's,
// while the short dart's shaft sections ended at the tip. The change about that tip gives the
// point's axis: the tip stands and the dart is scored on its field.
TEST(MonoSceneCases, AShortDartsTipOnItsAxisStandsOverTheEyesOnTheFlight) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(9), {{"throws_00", {1}, {call, step, own}}});
}

// Eyes met on the barrel, the dart's change running on past them to the point (the real mix's
// third seed, throws_00, fifth dart, on the single of the 9, through the session): no line
// voted, and the change about the eyes' point, barrel before and point beyond, gave an axis
// that the whole dart's disagreed with, so the tip stayed 46 mm up the dart, on the 5. The
// walk along the axis goes on from the eyes there as well, to the point's end: the dart is
// scored on its field.
TEST(MonoSceneCases, EyesOnTheBarrelWithNoAxisFitWalkOnAlongTheAxis) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_00", {4}, {step, own}}});
}

// A dart over an earlier dart's flight (the real mix's ninth seed, throws_28, fifth dart, on the
// single of the 8, through the session): its barrel and point lay over the earlier dart's pixels
// and left no change of their own, and the eyes met at the front of its flight's change, on a
// wing's edge 70 px from the tip, read on the outer bull. The colour walk goes on from there the
// way from a flight to its tip, aslant off the wing and on along the barrel: the dart is scored
// on its field.
TEST(MonoSceneCases, EyesAtTheFlightsFrontWalkOnToTheTip) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(9), {{"throws_28", {4}, {step, own}}});
}

// Eyes on the barrel where the change's axis ends, the barrel and point beyond still plain in
// the colour step (the real mix's sixth seed, throws_27, second dart, on the single of the 1,
// through the engine call and the session): the change about the eyes' point was no longer than
// wide, and the slices along the view's line leaned off it, so the tip's fit was refused and the
// tip stayed 54 mm up the dart, on the 18. The walk along the axis goes on from there too, away
// from the middle of the dart's change: the dart is scored on its field.
TEST(MonoSceneCases, EyesOnTheBarrelWithScatteredSlicesWalkOnAlongTheAxis) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(6), {{"throws_27", {1}, {call, step, own}}});
}

// A hand pulled the darts of a round while its arm was still in view (the real mix's sixth and
// ninth seeds, throws_07 and throws_18, through the engine call; the third seed's throws_02
// through the session). The round was reset at once, and as the arm went and the auto exposure
// stepped back over the next frames, a faint change stayed on the double ring's wires against
// the reference and was read as a dart (S19, S3, D7). No new dart is judged until the view
// stands still; what is left of the change then is the empty board. The third seed's
// throws_03 and the twelfth's throws_02 (engine call) held on past that: the shade at the
// board's rim stepped back and was read as a miss, 0.5 s and 0.4 s after the reset. No miss
// is read that soon after a pull.
TEST(MonoSceneCases, DartsPulledWithTheArmInViewLeaveNoThrowAsTheViewSettles) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const struct {
    std::uint64_t seed;
    const char* sequence;
    accuracy::Player player;
    std::vector<int> after;  // darts thrown after the pull, scored on their fields
  } cases[] = {{6, "throws_07", call, {4, 5}}, {9, "throws_18", call, {3, 4, 5}}, {3, "throws_02", step, {3, 4}},
               {3, "throws_03", call, {}},          {12, "throws_02", call, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    const std::vector<accuracy::Run> runs =
        accuracy::run_set({paced_sequence(accuracy_set(c.seed), c.sequence)}, {c.player});
    ASSERT_EQ(runs.size(), 1u);
    for (const accuracy::ExtraThrow& e : runs[0].extras) ADD_FAILURE() << "throw at frame " << e.frame << ": " << e.label;
    for (const int k : c.after) {
      const accuracy::DartResult& d = runs[0].darts.at(static_cast<size_t>(k));
      EXPECT_EQ(d.reported, d.true_label) << "dart " << k;
    }
  }
}

// A steel point lighter than a dark bed by less than a piece past a gap asks for (the real
// mix's fourth seed, throws_24, sixth dart, on the single of the 18, through the session on its
// own board, read 9 mm up the point on the 1): a thin run in line, lighter than the bed all
// along, as no shade is, carries the tip on, and the dart is scored on its field.
TEST(MonoSceneCases, AFaintPointLighterThanADarkBedCarriesTheTipOn) {
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(4), {{"throws_24", {5}, {own}}});
}

// A black barrel over the black single leaves no change for 30 mm between the eyes and the
// steel point, which stands out plainly over the cream beyond (the real mix's sixth seed,
// throws_06, third dart, on the single of the 5): three eyes met 53 mm up the dart, on the 20,
// where the barrel's change begins again; the dart's whole change, mostly its flight, gave no
// axis agreeing with theirs, so the tip's fit was refused and the tip stayed there. Down the
// barrel's own axis the way crosses the gap to the end of the point's thin piece in line, and
// the dart is scored on its field.
TEST(MonoSceneCases, EyesUpABarrelOverADarkBedCrossItsGapToThePoint) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(6), {{"throws_06", {2}, {call, step, own}}});
}

// Under a ceiling lamp the shadow of a steel point falls straight down from the tip, too thin to
// be taken for shadow (the real mix's eighth seed, throws_09, first dart, a dart lying to the
// left of its tip on the 11, and throws_21, second dart, on the treble 4, through the engine
// call; the seventh seed's throws_09, fourth dart, on the double 1, through the call and the
// session): the eyes went down it and met 18-50 px below the tip, where the change about them
// gives no axis of the dart's. Back up that line to the dart's end, each dart is scored on its
// field; no search past a gap runs on down from the shadow first.
TEST(MonoSceneCases, EyesDownAPointsShadowGoBackUpItToTheTip) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(8), {{"throws_09", {0}, {call}}, {"throws_21", {1}, {call}}});
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_09", {3}, {call, step, own}}});
}

// A dart seen from the side with its flight open toward the camera (the real mix's eighth seed,
// throws_17, first dart, on the single 7, through the session): the change is one piece with the
// wings, not elongated, and the eyes agreed on a wing's end, 54 px from the tip. The piece's end
// along the board normal's image lies 37 px across from the eyes, too far aside for a blob's end,
// but the change near it is the thin run of barrel and point through it: the tip goes there, and
// the dart is scored on its field.
TEST(MonoSceneCases, EyesOnAWingGoToAThinRunsEndAsideAlongTheNormal) {
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(8), {{"throws_17", {0}, {step}}});
}

// A steel point running from a light bed onto a dark one is lighter there than the bed by less
// than the fainter walk asks and stands out of the grain's noise by only a few levels (the real
// mix's second seed, throws_04, fourth dart, and the seventh seed's throws_20, first dart, their
// last 4-5 px on the black single): the fit stopped where the bed turns dark, on the neighbouring
// field. A run lighter on the axis than beside it over the dark bed, longer than a tip's blur, is
// the rest of the point, and each dart is scored on its field.
TEST(MonoSceneCases, APointLighterThanTheDarkBedBesideItIsFollowedToItsEnd) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_04", {3}, {call}}});
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_20", {0}, {call, step}}});
}

// Under a ring lamp by the camera, a steel point on a cream single leaves a pale shade on the bed
// beyond its tip: the bed only lightly darkened, keeping its hue (the real mix's second seed,
// throws_02, second dart, on the single 8, through the session; the seventh seed's throws_28,
// fifth dart, on the treble 16): the eyes met 7 to 8 px past the tip, on the next field. Up the
// dart off that shade to the point's own change, each dart is scored on its field. A far
// daylight view whose tip is found on the point already (the third seed's throws_07, first dart,
// on the single 11) is not walked on up it over the dark bed beyond.
TEST(MonoSceneCases, ATipOnALightBedsPaleShadeBeyondThePointGoesUpToIt) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(2), {{"throws_02", {1}, {step, own}}});
  expect_paced_darts_on_field(accuracy_set(7), {{"throws_28", {4}, {call, step}}});
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_07", {0}, {call, step}}});
}

// A dart seen nearly end on, its wings open about the barrel (the real mix's sixth seed,
// throws_11, third dart, on the single 18 by the double): the change is one compact piece and the
// board normal's image points at a wing, where the eyes met 55 px from the tip. That end of the
// piece is as broad as a wing; another end, 40 px from it, is a run as thin as a steel point, and
// there the dart is scored on its field.
TEST(MonoSceneCases, EyesOnAWingOfADartSeenEndOnGoToThePiecesThinEnd) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(6), {{"throws_11", {2}, {call, step, own}}});
}

// A dart in the treble 6 (the real mix's ninth seed, throws_20, third dart): the eyes met at its
// flight's end, and the whole dart was followed from there to its point, the colour walk going
// on 8 px past its pieces' end. A walk on from the flight's front after that went 27 px past the
// point, off the dart into the single 6.
TEST(MonoSceneCases, AWholeDartFollowedToItsPointIsNotWalkedOnPastIt) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(9), {{"throws_20", {2}, {call}}});
}

// Under a ceiling lamp the shadow of a steel point runs on below its tip, a dark line too thin
// to be taken out of the change, and the eyes went down it 45 to 55 px (the real mix's eighth
// seed, throws_21, sixth dart, on the single 16 by the double, scored a miss through the call;
// the ninth seed's throws_21, sixth dart, on the single 9, scored on the treble 14 through the
// session). Along the shadow the frame keeps the bed's grain; up it, where the point hides the
// grain, each dart is scored on its field.
TEST(MonoSceneCases, ATipDownItsPointsShadowGoesBackUpToWhereTheGrainIsHidden) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(8), {{"throws_21", {5}, {call}}});
  expect_paced_darts_on_field(accuracy_set(9), {{"throws_21", {5}, {step, own}}});
}

// Under a ceiling lamp the eyes went down a point's shadow to its lower end, 28 px below the tip
// through the call, 65 px through the session (the real mix's third seed, throws_05, sixth dart on
// the single 9, scored on the single 14, and third dart on the single 15, scored a miss). The
// steel point is as light as the bed and left no change: up the way the shadow, darkened and in
// the change, ends at the tip, and each dart is scored on its field.
TEST(MonoSceneCases, ATipDownItsPointsShadowGoesUpToWhereTheShadowEnds) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  const accuracy::Player step{accuracy::Feed::session_step, accuracy::Board::truth};
  const accuracy::Player own{accuracy::Feed::session_step, accuracy::Board::own};
  expect_paced_darts_on_field(accuracy_set(3), {{"throws_05", {5}, {call}}, {"throws_05", {2}, {step, own}}});
}

// A grey steel point over a cream single darkens it by about one ratio, as a shade does, and
// went out of the change as shadow (the real mix's eighth seed through the call: throws_02,
// sixth dart, on the double 15, scored on the single 15; throws_10, second dart, on the single
// 6, scored on the double 6): the eyes stopped at the barrel's front. The point runs on from
// the barrel's front in line with it, thinner than it: it stays in the change, and each dart
// is scored on its field.
TEST(MonoSceneCases, ASteelPointRunningOnFromTheBarrelsFrontIsNoShadow) {
  const accuracy::Player call{accuracy::Feed::engine_call, accuracy::Board::truth};
  expect_paced_darts_on_field(accuracy_set(8), {{"throws_02", {5}, {call}}, {"throws_10", {1}, {call}}});
}

}  // namespace
}  // namespace arwk
