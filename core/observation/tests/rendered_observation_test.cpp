// Observation steps on rendered board frames with known truth.
#include <cmath>
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "calibration/scoring.h"
#include "engine/names.h"
#include "observation/bed_colour.h"
#include "observation/change_mask.h"
#include "observation/dart_votes.h"
#include "observation/event_region.h"
#include "observation/local_support.h"
#include "observation/tip_candidates.h"
#include "observation/tip_mode.h"
#include "observation/view_geometry.h"
#include "observation/wire_distance.h"
#include "scene/scene.h"

namespace arwk {
namespace {

namespace as = arwk::scene;

// Builds a two-frame scene for one webcam, with no darts or light steps. The tests add those
// before making the Scene. Frame 0 serves as the empty reference and frame 1 as the frame after
// the event, which is why dart_at lands its darts at frame 1.
as::SceneSetup single_camera(as::LightKind light, std::uint64_t seed) {
  as::SceneSetup setup;
  setup.cameras = {as::webcam({1280, 720}, 640.0, 32.0, 180.0, 62.0)};
  setup.light.kind = light;
  setup.effects = as::Effects::webcam();
  setup.seed = seed;
  setup.frame_count = 2;
  return setup;
}

// One camera's frames before and after frame 1, with what the engines derive from them.
struct Shot {
  // All of these describe the same pair of frames: reference is frame 0, current is frame 1, and
  // change is the mask between their gray versions.
  cv::Mat reference, current, reference_gray, current_gray, change;
  Matrix3 board_to_image{};
  std::array<double, 3> vanishing_point{};
  json votes;

  // The steps build on one another: the mask needs both gray frames, the vanishing point needs the
  // homography, and the votes need all of them. The scene is read only here and no reference to it
  // is kept, so a temporary Scene may be passed in.
  explicit Shot(const as::Scene& scene) {
    reference = scene.render(0, 0);
    current = scene.render(1, 0);
    reference_gray = to_gray(reference);
    current_gray = to_gray(current);
    change = change_mask(reference_gray, current_gray);
    board_to_image = from_matx(scene.homography(1, 0));
    // The camera matrix is written out row by row as nine numbers, next to the "ok" flag, to form
    // the calibration record that the vanishing point is computed from.
    const cv::Matx33d k = scene.camera(1, 0).K;
    const json calibration = {{"ok", true},
                              {"K", {k(0, 0), k(0, 1), k(0, 2), k(1, 0), k(1, 1), k(1, 2), k(2, 0),
                                     k(2, 1), k(2, 2)}}};
    vanishing_point = board_normal_vanishing_point(board_to_image, calibration);
    votes = vote_dart_in_view(change, board_to_image, reference_gray, current_gray, vanishing_point,
                              kTipModeThinEnd);
  }

  // Runs the event region step on the stored frames. It uses the votes made in the constructor, so
  // the eyes and best_vote() rest on the same vote list.
  json observe() const {
    return observe_event_region(reference, current, change, cv::Mat(), board_to_image,
                                votes["votes"], nullptr, vanishing_point);
  }

  // The voting component with the most pixels, or null.
  json best_vote() const {
    // Abstaining votes are passed over, and null is returned when no other vote exists, so callers
    // must check for it. The null test comes before the pixel comparison because best has no
    // "pixels" until a first vote is taken. The strict comparison keeps the earlier of two votes
    // with equal pixels.
    json best = nullptr;
    for (const json& v : votes["votes"])
      if (!v["abstention"].get<bool>() && (best.is_null() || v["pixels"] > best["pixels"])) best = v;
    return best;
  }
};

// Gives a dart whose pose and style depend only on the seed, with a tilt of 4 to 20 degrees, a
// tilt direction of -50 to 50 and a spin of 0 to 90. The draws come from one generator in
// sequence, so reordering them changes the dart that a seed gives.
as::Dart dart_at(cv::Point2d tip_mm, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  as::Dart d;
  d.tip_mm = tip_mm;
  d.land_frame = 1;
  d.tilt_deg = 4.0 + 16.0 * u(rng);
  d.tilt_toward_deg = -50.0 + 100.0 * u(rng);
  d.spin_deg = 90.0 * u(rng);
  d.style = as::random_dart_style(seed);
  return d;
}

double distance(const Point2d& a, cv::Point2d b) { return std::hypot(a.first - b.x, a.second - b.y); }

// Each light is checked at 101 points: the bull, then the 25 ring and four bed radii in each of
// the 20 sectors.
TEST(RenderedBedColour, ReadsEveryBedTypeUnderRingAndCeilingLight) {
  struct Bed {
    const char* ring;
    double radius_mm;
  } beds[] = {{"S", 60.0}, {"T", 102.0}, {"S", 133.0}, {"D", 165.0}};
  for (as::LightKind light : {as::LightKind::ring, as::LightKind::ceiling}) {
    const as::Scene scene(single_camera(light, 3));
    const cv::Mat frame = scene.render(0, 0);
    int read = 0, total = 0, cream_unread = 0;
    // Projects a board point into the frame and compares the colour read there with the one its
    // label calls for. A cream point that reads no colour leaves before total is raised, so it
    // counts neither for nor against the result. A cream point read as some other colour is still
    // a failure.
    auto check = [&](cv::Point2d p, const std::string& label) {
      const cv::Point2d px = scene.camera(0, 0).project(p);
      const std::string colour = sample_bed_colour(frame, px.x, px.y, 2).first;
      const std::string expected = expected_bed_colour(label);
      // The fixture's cream (HSV saturation about 83) is beyond the white rule (S < 70): it
      // reads as no colour, never as another bed's colour.
      if (expected == "white" && colour.empty()) {
        ++cream_unread;
        return;
      }
      ++total;
      if (colour == expected) ++read;
      else ADD_FAILURE() << label << " at " << p << ": read '" << colour << "'";
    };
    check({0.0, 0.0}, "BULL");
    for (int k = 0; k < 20; ++k) {
      // The sector wires lie at 9 + 18n degrees, so multiples of 18 are sector middles. For k = 1
      // the angle is 18, halfway between the wires at 9 and 27.
      const double angle = 18.0 * k;
      check(as::board_point(12.0, angle), "25");
      for (const auto& bed : beds)
        check(as::board_point(bed.radius_mm, angle),
              bed.ring + std::to_string(as::kSectorOrder[static_cast<size_t>(k)]));
    }
    // Misread points have already been reported one by one. This adds which light they belong to,
    // and the lower bound below keeps the test from passing when too many points were skipped as
    // cream.
    EXPECT_EQ(read, total) << (light == as::LightKind::ring ? "ring" : "ceiling") << " light";
    EXPECT_GE(total, 61);  // bull, every 25, treble, double and black single
    std::printf("%s light: %d of %d beds read, %d cream points read no colour\n",
                light == as::LightKind::ring ? "ring" : "ceiling", read, total, cream_unread);
  }
}

TEST(RenderedEventRegion, DartGivesFourEyesAtItsTip) {
  const cv::Point2d tips[] = {{20.0, -80.0}, {-60.0, 40.0}, {90.0, 50.0}};
  std::uint64_t seed = 11;
  for (const auto& tip : tips) {
    as::SceneSetup setup = single_camera(as::LightKind::ring, seed);
    // The increment comes after the scene has taken its seed, so scene and dart share one number
    // per tip: 11, 12 and 13.
    setup.darts = {dart_at(tip, seed++)};
    const as::Scene scene(setup);
    const Shot shot(scene);
    const json r = shot.observe();
    SCOPED_TRACE(r.dump());
    // Stops the test on a wrong count, because the checks below look the eyes up by name.
    ASSERT_EQ(r.size(), 4u);
    for (const auto& eye : g_eye_names) EXPECT_EQ(r[eye]["kind"], eye);
    EXPECT_EQ(r["normal"]["status"], "CANDIDATE");
    // The bound is coarse on purpose of the check: 25 mm is wider than the 10 mm between the ring
    // wires at 97 and 107 mm, so this shows that the eye is near the dart, not that it could name
    // the field.
    const double off_mm = distance(point_from_json(r["normal"]["point"]), tip);
    std::printf("event region: normal eye %.1f mm from the true tip\n", off_mm);
    EXPECT_LT(off_mm, 25.0);
    for (const char* eye : {"detail", "detail_front"}) {
      EXPECT_EQ(r[eye]["seed_kind"], "normal");
      EXPECT_TRUE(r[eye].contains("brightness_comparison")) << eye;
    }
  }
}

// Covers both ends of the region size: nothing changed at all, and a change too large to be one
// dart. In both cases the four eyes are still returned, each with its reason.
TEST(RenderedEventRegion, AbstainsWithoutChangeAndOnALightChange) {
  as::SceneSetup still = single_camera(as::LightKind::ceiling, 5);
  const as::Scene still_scene(still);
  const cv::Mat frame = still_scene.render(0, 0);
  const cv::Mat gray = to_gray(frame);
  // The same frame is given as before and after, so the mask has nothing to mark. With no dart
  // there are no votes, and the vanishing point is left at zero.
  const json none = observe_event_region(frame, frame, change_mask(gray, gray), cv::Mat(),
                                         from_matx(still_scene.homography(0, 0)), json::array(),
                                         nullptr, {0, 0, 0});
  ASSERT_EQ(none.size(), 4u);
  for (const auto& [eye, record] : none.items()) EXPECT_EQ(record["reason"], "NO_EVENT_REGION");

  as::SceneSetup lamp = single_camera(as::LightKind::ceiling, 6);
  // The step is set for frame 1 and no dart is added, so the two frames differ through the
  // lighting.
  lamp.effects.light_steps = {{1, 1.5}};
  const Shot shot{as::Scene(lamp)};
  const json r = shot.observe();
  ASSERT_EQ(r.size(), 4u);
  for (const auto& [eye, record] : r.items()) EXPECT_EQ(record["reason"], "EVENT_REGION_TOO_LARGE");
}

TEST(RenderedLocalSupport, NewDartSupportsOnlyItsOwnTip) {
  const cv::Point2d tip{-35.0, -70.0};
  as::SceneSetup setup = single_camera(as::LightKind::ring, 21);
  setup.darts = {dart_at(tip, 21)};
  const Shot shot{as::Scene(setup)};
  // This refers into shot.votes, so shot has to outlive it. The lambda below uses both.
  const json& axes = shot.votes["observations"];
  // Without any axis the support checks would have no dart line to work with, so the test stops
  // here.
  ASSERT_FALSE(axes.empty());
  auto check = [&](cv::Point2d p) {
    return check_local_new_support(shot.reference, shot.current, shot.change, shot.board_to_image,
                                   axes, {p.x, p.y});
  };
  const json at_tip = check(tip);
  EXPECT_TRUE(at_tip["supported"].get<bool>()) << at_tip.dump();
  EXPECT_EQ(at_tip["detail"]["reason"], "LOCAL_NEW_SUPPORT_AND_EDGES");

  // This point is on the board, about 108 mm from the bull, but some 186 mm from the dart's tip.
  // Both the board check and the original image check must refuse it.
  const json elsewhere = check({60.0, 90.0});
  EXPECT_FALSE(elsewhere["supported"].get<bool>());
  EXPECT_FALSE(elsewhere["board"]["ok"].get<bool>());
  EXPECT_FALSE(elsewhere["original"]["ok"].get<bool>());

  const json outside = check({0.0, 2000.0});
  EXPECT_EQ(outside["detail"]["reason"], "POINT_OUTSIDE_IMAGE");
  EXPECT_FALSE(outside["supported"].get<bool>());
}

// Darts whose tips sit in a bed 0.7 to 1.5 mm from the middle of a wire (the wires are
// 1.2 mm wide, so closer tips would be in the wire): the field the engine would take,
// the colour's selection when applied, else the nominal field, against the truth. The
// selection is measured with the tip at the true image tip; the figure with the view's
// own dart vote is printed beside it.
TEST(RenderedTipCandidates, NearWireDartsGetTheirTrueField) {
  // Even scenes go beside a sector wire and odd ones beside a ring wire, twelve of each.
  constexpr int kScenes = 24;
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int correct = 0, nominal_correct = 0, applied = 0, voted = 0, pipeline_correct = 0;
  for (int i = 0; i < kScenes; ++i) {
    // The sign picks the side of the wire and the size runs from 0.7 to 1.5 mm.
    const double side = u(rng) < 0.5 ? -1.0 : 1.0;
    const double offset_mm = side * (0.7 + 0.8 * u(rng));
    cv::Point2d tip;
    if (i % 2 == 0) {  // beside a sector wire
      // The offset in mm becomes an angle through the arcsine. At a radius of 60 mm, 1 mm is about
      // 0.95 degrees, so beside the wire at 9 degrees the tip lies at 8.05 or 9.95.
      const double wire_deg = 9.0 + 18.0 * std::floor(20.0 * u(rng));
      const double radius = 30.0 + 130.0 * u(rng);
      tip = as::board_point(radius, wire_deg + side * std::asin(std::abs(offset_mm) / radius) * 180.0 / M_PI);
    } else {  // beside a ring wire, away from the sector wires
      const double rings[] = {17.0, 97.0, 107.0, 160.0, 170.0};
      // The remainder keeps the index within the five rings even if the draw rounds up to 1.0.
      const double ring = rings[static_cast<size_t>(5.0 * u(rng)) % 5];
      // The angle stays within 5 degrees of a sector middle, which leaves at least 4 degrees to
      // the nearest sector wire.
      const double angle = 18.0 * std::floor(20.0 * u(rng)) + (-5.0 + 10.0 * u(rng));
      tip = as::board_point(ring + offset_mm, angle);
    }
    as::SceneSetup setup = single_camera(i % 3 == 0 ? as::LightKind::ceiling : as::LightKind::ring,
                                         100 + static_cast<std::uint64_t>(i));
    setup.darts = {dart_at(tip, 500 + static_cast<std::uint64_t>(i))};
    const as::Scene scene(setup);
    // The field comes from the scene rather than from the wire chosen above, since a tip beside a
    // sector wire can also fall close to a ring wire.
    const std::string truth = scene.truth().darts.at(0).field.label;
    const Shot shot(scene);
    // The tip stage's own vote, and one at the true image tip.
    json truth_vote = {{"abstention", false}};
    const cv::Point2d true_px = scene.image_tip(1, 0, 0);
    // The board point is computed back from the true pixel, so the two positions in this vote
    // agree under the view's homography.
    const Point2d true_point = project_point(invert_or_zero(shot.board_to_image), true_px.x, true_px.y);
    truth_vote["image_point"] = {true_px.x, true_px.y};
    truth_vote["point"] = point_to_json(true_point);
    const json vote = shot.best_vote();
    for (const bool oracle : {true, false}) {
      const json& v = oracle ? truth_vote : vote;
      // A view whose votes all abstain has no second pass. It still counts against the pipeline
      // figure, which is divided by all scenes.
      if (v.is_null()) continue;
      if (!oracle) ++voted;
      const Point2d point = point_from_json(v["point"]);
      json scored = score_board_point(point.first, point.second, 2.0);
      const json sigma = 1.0;
      wire_boundary_probability(scored, point, sigma);
      const json views = {{"votes", json::array({v})}};
      // Only the first slot has an image. The two empty ones are skipped, so this single view
      // decides.
      const json selection = select_tip_candidates(
          scored, point, {views, json::object(), json::object()},
          std::array<cv::Mat, 3>{shot.reference, cv::Mat(), cv::Mat()},
          {shot.board_to_image, Matrix3{}, Matrix3{}}, sigma, nullptr);
      const std::string nominal = scored["nominal_field"].get<std::string>();
      const bool applied_here = selection["applied"].get<bool>();
      const std::string picked = applied_here ? selection["selected"].get<std::string>() : nominal;
      if (oracle) {
        applied += applied_here;
        nominal_correct += nominal == truth;
        correct += picked == truth;
        if (picked != truth)
          std::printf("miss: tip (%.2f, %.2f) %s, picked %s, %s\n", tip.x, tip.y, truth.c_str(),
                      picked.c_str(), selection["reason"].get<std::string>().c_str());
      } else {
        pipeline_correct += picked == truth;
      }
    }
  }
  std::printf("near-wire darts, tip at the true image tip: %d of %d true fields (%d by bed colour, "
              "%d nominal fields right); with the view's own dart vote: %d of %d (%d voted)\n",
              correct, kScenes, applied, nominal_correct, pipeline_correct, kScenes, voted);
  RecordProperty("true_field_percent", 100 * correct / kScenes);
  RecordProperty("true_field_percent_own_vote", 100 * pipeline_correct / kScenes);
  // The bound is 80 percent rounded up: (24 * 8 + 9) / 10 is 20 scenes. The rate with the view's
  // own vote is recorded but not asserted.
  EXPECT_GE(correct, (kScenes * 8 + 9) / 10);
}

}  // namespace
}  // namespace arwk
