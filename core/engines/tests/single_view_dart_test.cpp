// The single-view dart point on a rendered board: an armed one-camera state, a rendered
// dart and the votes the view gives for it.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/globals.h"
#include "engines/eye_votes.h"
#include "engines/mono.h"
#include "engines/mono_change.h"
#include "engines/single_view_dart.h"
#include "observation/change_mask.h"
#include "observation/event_region.h"
#include "observation/tip_mode.h"
#include "engines/tests/engine_requests.h"
#include "scene/scene.h"

namespace arwk {
namespace {

// One dart seen by one webcam: the armed state before it landed and what the view votes.
struct DartView {
  // The state as arming left it on the empty board. Tests copy it into their own state to start
  // afresh; the copies share image pixels with it, so nothing may write into those pixels in
  // place.
  OneCameraState armed;
  cv::Mat frame, gray, change;
  json observation, eyes, vote;
  // The voted point in board millimetres. It keeps its default when the vote has no point, so a
  // test has to look at the vote's method before it leans on this.
  Point2d point;
  // Where the scene really put the tip, in image pixels: the truth to hold against what the view
  // found.
  cv::Point2d image_tip;
  // Maps board millimetres to image pixels.
  Matrix3 h;
};

// Runs the observation steps in the order they depend on each other: arm on the empty board, mask
// what changed, find lines in the mask, look for eyes with the lines' votes at hand, then vote
// over both. Being outside a test body, a failed expectation in here is recorded but does not stop
// the caller.
DartView view_dart(cv::Point2d tip_mm) {
  scene::SceneSetup setup;
  setup.name = "single_view";
  setup.cameras = {scene::webcam({1280, 720}, 700.0, 35.0, 180.0)};
  scene::Dart dart;
  dart.tip_mm = tip_mm;
  dart.land_frame = 1;
  setup.darts = {dart};
  setup.frame_count = 2;
  const scene::Scene scene(setup);

  DartView v;
  // The dart lands in frame 1, so frame 0 shows the bare board.
  const cv::Mat empty = scene.render(0, 0);
  // The calibration is built from the scene's own homography, so an error in the voted point does
  // not come from a search for the board in the picture.
  const json armed = mono_arm(v.armed, {{"calibration", calibration_of(scene.homography(0, 0))}}, empty);
  EXPECT_EQ(armed.value("status", ""), "READY");
  const Camera& cam = v.armed.camera;
  v.h = cam.board_to_image;
  v.frame = scene.render(1, 0);
  v.gray = to_gray(v.frame);
  // Change outside the armed miss mask is dropped before lines or eyes are looked for.
  cv::bitwise_and(change_mask(cam.reference_gray, v.gray), v.armed.miss_mask, v.change);
  v.observation =
      mono_points_and_axes(v.change, v.h, cam.reference_gray, v.gray, cam.image_normal, kTipModeThinEnd);
  v.eyes = observe_event_region(cam.reference_bgr, v.frame, v.change, cv::Mat(), v.h, v.observation["votes"],
                                nullptr, cam.image_normal);
  v.vote = vote_eyes(v.observation, v.eyes);
  if (v.vote.contains("point")) v.point = point_from_json(v.vote["point"]);
  v.image_tip = scene.image_tip(1, 0, 0);
  return v;
}

// Board millimetres to an image point in OpenCV's type, so that x and y can be used by name.
cv::Point2d to_image(const Matrix3& h, double x, double y) {
  const Point2d p = project_point(h, x, y);
  return {p.first, p.second};
}

// The two views are rendered and observed once for the suite and then only read. Tests change
// copies of their JSON, and each test gets its own state.
class SingleViewDart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Minus y points to the 20. This tip lies hypot(3, 101) = 101.04 mm from the centre, inside
    // the treble ring; the other lies 110 mm out, past the ring's outer edge at 107 mm.
    treble_ = new DartView(view_dart({3.0, -101.0}));
    wire_ = new DartView(view_dart({0.0, -110.0}));
  }
  static void TearDownTestSuite() {
    delete treble_;
    delete wire_;
  }
  void SetUp() override { state_ = treble_->armed; }
  // The miss radius is a process-wide global that one test raises to 300. Resetting it here also
  // covers a test that ends early on a failed assertion.
  void TearDown() override { g_miss_radius_mm.store(kMissRadiusDefaultMm); }

  // The point as the view voted it unless given; strong, locally checked, two eyes.
  json locate(const Point2d* point = nullptr, const json* vote = nullptr, const json* observation = nullptr,
              bool strong = true, bool update_references = true) {
    // An accepted call changes the state: it adds an entry, a mask and a frame. Independent checks
    // must therefore set the state back to the armed one first. The "decision" given as the base
    // comes back in accepted and unresolved results, but not in a bouncer's.
    const DartView& v = *treble_;
    return locate_single_view_dart(state_, {{"decision", "kept"}}, observation ? *observation : v.observation,
                                   vote ? *vote : v.vote, v.change, v.frame, v.gray, v.change,
                                   point ? *point : v.point, strong, true, 2, update_references);
  }

  // Owned by the suite: valid from its set-up to its tear-down, null outside of that.
  static DartView* treble_;
  static DartView* wire_;  // a dart in the single 20, 3 mm outside the treble
  OneCameraState state_;
};

DartView* SingleViewDart::treble_ = nullptr;
DartView* SingleViewDart::wire_ = nullptr;

// The first vote of the view that is not an abstention.
json& first_vote(json& observation) {
  // Returns a reference into the given JSON, so writing to the result edits the caller's
  // observation. If every vote abstains it throws, which fails the test.
  for (json& v : observation["votes"])
    if (v["abstention"] == false) return v;
  throw std::runtime_error("no vote");
}

TEST_F(SingleViewDart, TheRenderedDartIsAcceptedAndCommittedWithItsMasks) {
  const DartView& v = *treble_;
  // Asserted first, because without a resolved vote the point used below would be a mere default.
  ASSERT_NE(v.vote.value("method", ""), "UNRESOLVED") << v.vote.dump();
  EXPECT_LT(std::hypot(v.point.first - 3.0, v.point.second + 101.0), 5.0) << v.vote.dump();

  const json r = locate();
  ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
  EXPECT_EQ(r["decision"], "kept");
  EXPECT_GT(r["shaft_mm"].get<double>(), 12.0);
  const json& e = r["entry"];
  EXPECT_EQ(e["id"], 1);
  EXPECT_EQ(e["event"], 1);
  EXPECT_EQ(e["round"], 1);
  EXPECT_EQ(e["board_xy_nominal_mm"], v.vote["point"]);
  EXPECT_TRUE(e["score"].is_null());
  EXPECT_EQ(e["status"], "EXPERIMENTAL_DART_CANDIDATE");
  EXPECT_EQ(e["method"], v.vote["method"]);
  // The nominal field comes from the geometry, the selected one from the geometry plus the bed's
  // colour. They agree here, so the reason is the plain acceptance and not a colour one.
  EXPECT_EQ(e["field"]["nominal_field"], "T20");
  EXPECT_EQ(e["field"]["selected_field"], "T20");
  EXPECT_EQ(e["field"]["label"], "T20");
  EXPECT_EQ(e["field"]["selection"]["reason"], "ACCEPTED_SINGLE_CAMERA_POINT");
  EXPECT_EQ(e["field"]["selection"]["clusters"], v.vote["clusters"]);
  EXPECT_TRUE(e["field"].contains("boundary_probability"));
  EXPECT_TRUE(e["field"]["bed_colour"].is_object());
  const json& eyes = v.vote["eyes"];
  // "eyes" is the count handed in by the call, while "of" is the vote's eye candidates and lines
  // added up.
  EXPECT_EQ(e["confidence"], (json{{"level", "strong"},
                                   {"eyes", 2},
                                   {"of", eyes["candidates"].get<int>() + eyes["lines"].get<int>()},
                                   {"line", v.vote["line_in_cluster"]},
                                   {"local_check", true},
                                   {"cameras", 1},
                                   {"policy", "ONE_CAMERA_FOUR_SEARCHES_PLUS_LINE; WEAK_NEEDS_FRESH_SAMPLE"}}));
  // The returned entry is the same one that was stored, down to the last key.
  EXPECT_EQ(state_.entries, json::array({e}));
  EXPECT_EQ(state_.event_counter, 1);
  ASSERT_EQ(state_.dart_masks.size(), 1u);
  ASSERT_EQ(state_.dart_frames.size(), 1u);
  EXPECT_EQ(cv::norm(state_.dart_masks[0], v.change, cv::NORM_INF), 0.0);
  // Same content at another address: the stored mask must be a deep copy, or a caller reusing its
  // buffer would alter the masks of darts already accepted.
  EXPECT_NE(state_.dart_masks[0].data, v.change.data);
  EXPECT_EQ(cv::norm(state_.dart_frames[0], v.gray, cv::NORM_INF), 0.0);
  // The references move to the dart's frame; the board's dart mask is the one given.
  EXPECT_EQ(cv::norm(state_.camera.frame_bgr, v.frame, cv::NORM_INF), 0.0);
  EXPECT_NE(state_.camera.frame_bgr.data, v.frame.data);
  EXPECT_EQ(cv::norm(state_.camera.background_gray, v.gray, cv::NORM_INF), 0.0);
  // Unlike the stored mask, this one shares the caller's pixels, so the caller must not write into
  // that mask afterwards.
  EXPECT_EQ(state_.camera.change_mask.data, v.change.data);
  // The grey reference stays the one from arming, even though the background has moved on to the
  // dart's frame.
  EXPECT_EQ(state_.camera.reference_gray.data, v.armed.camera.reference_gray.data);
}

// Each row starts from the armed state with its own limits, and most set the shaft limit to 0 so
// that just the gate under test can refuse. A refusal must leave the state as it was.
TEST_F(SingleViewDart, GatesAndTheirEdges) {
  const DartView& v = *treble_;
  // Builds an observation with one usable line, running outwards from 100 mm on the 20's axis: a
  // length of 11.9 ends at (0, -111.9). The second line has a single end and the third none, so
  // neither may add length or break the measuring.
  auto shaft = [&](double length_mm) {
    json o = v.observation;
    const cv::Point2d a = to_image(v.h, 0.0, -100.0), b = to_image(v.h, 0.0, -100.0 - length_mm);
    o["observations"] = json::array({{{"support_endpoints_px", {{a.x, a.y}, {b.x, b.y}}}},
                                     {{"support_endpoints_px", {{a.x, a.y}}}},
                                     {{"direction_xy", {0, 1}}}});
    return o;
  };
  json no_line = v.observation;
  // A line without support ends gives no length, which leaves the changed pixels as the source of
  // the shaft.
  no_line["observations"] = json::array({{{"direction_xy", {0, 1}}}});
  json line_vote = v.vote;
  line_vote["line_in_cluster"] = true;
  json eye_vote = v.vote;
  eye_vote["line_in_cluster"] = false;
  json unsaid_vote = v.vote;
  // With the key missing, the vote must be treated as having no line, just like an explicit false.
  unsaid_vote.erase("line_in_cluster");
  const Point2d p = v.point;
  // 3.0 mm plus a hair, so that rounding of p.first + 3.0 cannot bring it under the limit.
  const Point2d near_29{p.first + 2.9, p.second}, near_30{p.first + 3.0 + 1e-9, p.second};

  // Limits are tried from both sides. A weak vote passes at 170 mm, but at 172 mm, beyond the
  // double, it needs to be strong and to have a line when the rule is on; 240 mm is still a miss
  // and 240.1 mm a bouncer.
  struct Case {
    const char* name;
    double shaft_min_mm;
    bool miss_requires_strong;
    json observation;  // null: the view's own
    json vote;         // null: the view's own
    Point2d point;
    bool strong;
    json earlier;  // a dart of the round, or null
    const char* status;
    const char* reason;  // "" for an acceptance
    // Last and defaulted, so that rows without an earlier dart can leave it out.
    int darts_px = 0;    // with an earlier dart: how far in x its pixels lie from the point
  } cases[] = {
      {"shaft 11.9 mm of 12", 12.0, false, shaft(11.9), nullptr, p, true, nullptr, "POSITION_UNRESOLVED", "NO_DART_SHAFT"},
      // 12.0 mm up to the round trip through the homography.
      {"shaft 12.0 mm of 12", 12.0, false, shaft(12.0 + 1e-9), nullptr, p, true, nullptr, "DART_CANDIDATE", ""},
      {"no shaft needed", 0.0, false, shaft(0.0), nullptr, p, true, nullptr, "DART_CANDIDATE", ""},
      // No line at all: the dart's changed pixels that reach the point give the shaft.
      {"no line, the dart's change", 12.0, false, no_line, nullptr, p, true, nullptr, "DART_CANDIDATE", ""},
      {"no line, the change away from the point", 12.0, false, no_line, nullptr, {p.first + 30.0, p.second}, true,
       nullptr, "POSITION_UNRESOLVED", "NO_DART_SHAFT"},
      {"172 mm weak", 0.0, true, nullptr, line_vote, {0.0, 172.0}, false, nullptr, "POSITION_UNRESOLVED",
       "MISS_NEEDS_STRONG_LINE"},
      {"172 mm strong without a line", 0.0, true, nullptr, eye_vote, {0.0, 172.0}, true, nullptr,
       "POSITION_UNRESOLVED", "MISS_NEEDS_STRONG_LINE"},
      {"172 mm strong, line unsaid", 0.0, true, nullptr, unsaid_vote, {0.0, 172.0}, true, nullptr,
       "POSITION_UNRESOLVED", "MISS_NEEDS_STRONG_LINE"},
      {"172 mm strong with a line", 0.0, true, nullptr, line_vote, {0.0, 172.0}, true, nullptr, "DART_CANDIDATE", ""},
      {"170 mm weak without a line", 0.0, true, nullptr, eye_vote, {0.0, 170.0}, false, nullptr, "DART_CANDIDATE", ""},
      {"172 mm weak, rule off", 0.0, false, nullptr, eye_vote, {0.0, 172.0}, false, nullptr, "DART_CANDIDATE", ""},
      {"2.9 mm from a dart", 0.0, false, nullptr, nullptr, p, true, point_to_json(near_29), "POSITION_UNRESOLVED",
       "NEAR_EXISTING_POINT"},
      {"3.0 mm from a dart", 0.0, false, nullptr, nullptr, p, true, point_to_json(near_30), "DART_CANDIDATE", ""},
      // By a dart's point but off its pixels: a new dart touching it.
      {"2.9 mm from a dart, 3 px off its pixels", 0.0, false, nullptr, nullptr, p, true, point_to_json(near_29),
       "POSITION_UNRESOLVED", "NEAR_EXISTING_POINT", 3},
      {"2.9 mm from a dart, 6 px off its pixels", 0.0, false, nullptr, nullptr, p, true, point_to_json(near_29),
       "DART_CANDIDATE", "", 6},
      {"240 mm", 0.0, false, nullptr, nullptr, {0.0, 240.0}, true, nullptr, "DART_CANDIDATE", ""},
      {"240.1 mm", 0.0, false, nullptr, nullptr, {0.0, 240.1}, true, nullptr, "BOUNCER_CANDIDATE", "OUTSIDE_MISS_LIMIT"},
  };
  for (const Case& c : cases) {
    state_ = v.armed;
    state_.shaft_min_mm = c.shaft_min_mm;
    state_.miss_requires_strong = c.miss_requires_strong;
    if (!c.earlier.is_null()) {
      // Entries, masks, frames and the event counter are set together, as they would stand after
      // one accepted dart.
      state_.entries.push_back({{"id", 1}, {"board_xy_nominal_mm", c.earlier}});
      cv::Mat pixels = cv::Mat::zeros(v.gray.size(), CV_8UC1);
      const cv::Point2d at = to_image(v.h, c.point.first, c.point.second);
      // Lights a single pixel as the earlier dart's whole body, with the row (y) given first. An
      // offset of 0 puts it on the new point and 3 px still counts as touching it, so both are
      // refused at 2.9 mm; 6 px away, the same 2.9 mm is accepted as a new dart.
      pixels.at<uchar>(static_cast<int>(std::lround(at.y)), static_cast<int>(std::lround(at.x)) + c.darts_px) = 255;
      state_.camera.change_mask = pixels;
      state_.dart_masks.push_back(pixels);
      state_.dart_frames.push_back(v.armed.camera.reference_gray);
      state_.event_counter = 1;
    }
    // 0, or 1 with an earlier dart, so the accepted dart's id is expected to be 1 or 2.
    const size_t before = state_.entries.size();
    const uchar* mask_before = state_.camera.change_mask.data;
    const json r = locate(&c.point, c.vote.is_null() ? nullptr : &c.vote,
                          c.observation.is_null() ? nullptr : &c.observation, c.strong);
    EXPECT_EQ(r.value("status", ""), c.status) << c.name << " " << r.dump();
    if (std::string(c.reason).empty()) {
      EXPECT_FALSE(r.contains("reason")) << c.name;
      EXPECT_EQ(r["entry"]["id"], before + 1) << c.name;
      EXPECT_EQ(r["entry"]["board_xy_nominal_mm"], point_to_json(c.point)) << c.name;
      EXPECT_EQ(state_.entries.size(), before + 1) << c.name;
      EXPECT_EQ(state_.dart_masks.size(), before + 1) << c.name;
      EXPECT_EQ(state_.dart_frames.size(), before + 1) << c.name;
    } else {
      EXPECT_EQ(r.value("reason", ""), c.reason) << c.name;
      EXPECT_FALSE(r.contains("entry")) << c.name;
      EXPECT_EQ(state_.entries.size(), before) << c.name;
      EXPECT_EQ(state_.dart_masks.size(), before) << c.name;
      EXPECT_EQ(state_.event_counter, static_cast<int>(before)) << c.name;
      // Comparing addresses and not pixels shows that the refusal did not even swap in an equal
      // image.
      EXPECT_EQ(state_.camera.background_gray.data, v.armed.camera.background_gray.data) << c.name;
      EXPECT_EQ(state_.camera.change_mask.data, mask_before) << c.name;
    }
    // A bouncer is left out here, because its result has neither the base decision nor a shaft
    // length.
    if (std::string(c.status) == "POSITION_UNRESOLVED") {
      EXPECT_EQ(r["decision"], "kept") << c.name;
      EXPECT_TRUE(r["shaft_mm"].is_number()) << c.name;
    }
  }
  // The longest supporting line counts, measured on the board.
  for (double length : {0.0, 11.9, 30.0}) {
    // Accepted and unresolved results both give the shaft length, so it can be read whatever the
    // limit makes of it.
    state_ = v.armed;
    const json o = shaft(length);
    EXPECT_NEAR(locate(nullptr, nullptr, &o)["shaft_mm"].get<double>(), length, 1e-6);
  }
  // Rows are picked by index: 16 is the 240.1 mm row and 15 the 240 mm one. A row inserted before
  // them shifts both. Comparing the whole JSON also shows that no other key is present.
  const json bouncer = locate(&cases[16].point);
  EXPECT_EQ(bouncer, (json{{"status", "BOUNCER_CANDIDATE"}, {"reason", "OUTSIDE_MISS_LIMIT"},
                           {"point", {0.0, 240.1}}, {"limit_mm", 240.0}, {"bouncer", json::object()}}));
  state_ = v.armed;
  const json at_240 = locate(&cases[15].point);
  EXPECT_EQ(at_240["entry"]["field"]["nominal_field"], "MISS");
  // The same 240.1 mm point is now inside the limit, so the limit must be read from the global at
  // the time of the call.
  g_miss_radius_mm.store(300.0);
  state_ = v.armed;
  EXPECT_EQ(locate(&cases[16].point).value("status", ""), "DART_CANDIDATE");
}

// A single view gets a fixed 3.0 mm, whether its spread is 0 or 5. The consensus methods get their
// spread with a floor of 1.0 mm: 0.4 gives 1.0 and 2.5 stays 2.5. A NaN spread must fall back to
// the floor and not carry through into the entry.
TEST_F(SingleViewDart, UncertaintyFromTheVote) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* method;
    double spread;
    double uncertainty;
  } cases[] = {{"MONO_SINGLE_VIEW", 0.0, 3.0}, {"MONO_SINGLE_VIEW", 5.0, 3.0}, {"MONO_POINT_CONSENSUS", 0.4, 1.0},
               {"MONO_LINE_CONSENSUS", 2.5, 2.5}, {"MONO_LINE_BEYOND_GAP", 0.0, 1.0}, {"MONO_POINT_CONSENSUS", nan, 1.0}};
  for (const Case& c : cases) {
    state_ = treble_->armed;
    json vote = treble_->vote;
    vote["method"] = c.method;
    vote["spread_mm"] = c.spread;
    const json r = locate(nullptr, &vote);
    ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << c.method;
    EXPECT_EQ(r["entry"]["uncertainty_mm"], c.uncertainty) << c.method << " " << c.spread;
    EXPECT_EQ(r["entry"]["field"]["uncertainty_mm"], c.uncertainty) << c.method << " " << c.spread;
    EXPECT_EQ(r["entry"]["method"], c.method);
  }
}

// The bed's colour is read only at a tip that is precise, has a box and belongs to the accepted
// point. The test breaks one of these conditions at a time.
TEST_F(SingleViewDart, TipPrecisionAndTheDartsBody) {
  const DartView& v = *treble_;
  json observation = v.observation;
  // A reference into the copy above: changing it later changes the observation too.
  json& vote = first_vote(observation);
  const Point2d at = point_from_json(vote["point"]);
  const Point2d tip = point_from_json(vote["image_point"]);
  const Point2d dir = point_from_json(vote["tip_alternatives"]["direction_xy"]);
  const double n = std::hypot(dir.first, dir.second);
  // Every vote is put just over the 1.5 px limit, so that no other vote can stand in for the one
  // under test.
  for (json& other : observation["votes"]) other["pixel_error"] = 1.6;

  // An imprecise tip does not cost the dart its acceptance. It just skips the colour read, and the
  // geometry's field stands.
  auto bed = [&](const json& o) {
    state_ = v.armed;
    const json r = locate(&at, nullptr, &o);
    EXPECT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
    EXPECT_EQ(r["entry"]["field"]["selected_field"], r["entry"]["field"]["nominal_field"]);
    return r["entry"]["field"]["bed_colour"];
  };
  const json not_precise = {{"applied", false}, {"reason", "TIP_NOT_PRECISE_ENOUGH"}, {"selected", nullptr}};
  EXPECT_EQ(bed(observation), not_precise);
  // Exactly 1.5 px still counts as precise. The copies made below inherit this value, so each
  // fails for its own single change.
  vote["pixel_error"] = 1.5;
  const json precise = bed(observation);
  EXPECT_TRUE(precise.contains("limit_mm")) << precise.dump();  // the bed-colour selection ran
  json boxless = observation;
  first_vote(boxless).erase("box");
  EXPECT_EQ(bed(boxless), not_precise);
  json far = observation;
  // A vote 6.1 mm from the accepted point is too far off for its tip to speak for that point.
  first_vote(far)["point"] = {at.first + 6.1, at.second};
  EXPECT_EQ(bed(far), not_precise);

  // A tip found 20 px up the dart: the walk beyond it runs over the dart's own pixels.
  json short_tip = observation;
  // Steps back against the direction, divided by its length since it need not be a unit vector: a
  // tip at (100, 200) with direction (0, -2) moves to (100, 220).
  first_vote(short_tip)["image_point"] = {tip.first - 20.0 * dir.first / n, tip.second - 20.0 * dir.second / n};
  EXPECT_EQ(bed(short_tip), (json{{"applied", false}, {"reason", "TIP_ON_DART_BODY"}, {"selected", nullptr}}));
}

TEST_F(SingleViewDart, BedColourAtTheTipOverrulesTheGeometry) {
  // The dart sits 3 mm outside the treble; the voted point lies 0.5 mm inside it.
  const DartView& v = *wire_;
  json observation = v.observation;
  json& vote = first_vote(observation);
  vote["point"] = {0.0, -109.0};
  vote["pixel_error"] = 0.5;
  // The scene's true tip, 110 mm out, so the colour is read in the single bed even though the
  // point given to the call lies in the treble.
  vote["image_point"] = {v.image_tip.x, v.image_tip.y};
  json single = v.vote;
  single["method"] = "MONO_SINGLE_VIEW";
  // 106.5 mm out, 0.5 mm inside the treble's outer edge. The single-view method's uncertainty of
  // 3.0 mm spans that edge. The vote's own point at 109 mm is 2.5 mm away, near enough to belong
  // to it.
  const Point2d at{0.0, -106.5};

  // Does not reset the state, so the callers set it before each call.
  auto locate_wire = [&](const json& o, bool update_references) {
    return locate_single_view_dart(state_, json::object(), o, single, v.change, v.frame, v.gray, v.change, at,
                                   true, true, 1, update_references);
  };
  state_ = v.armed;
  const json r = locate_wire(observation, true);
  ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
  const json& field = r["entry"]["field"];
  EXPECT_EQ(field["nominal_field"], "T20");
  EXPECT_EQ(field["selected_field"], "S20") << field.dump();
  EXPECT_EQ(field["label"], "S20");
  EXPECT_EQ(field["selection"]["reason"], "BED_COLOUR_AT_TIP");
  EXPECT_EQ(field["selection"]["geometry_field"], "T20");
  EXPECT_EQ(field["bed_colour"]["applied"], true);
  EXPECT_EQ(field["bed_colour"]["selected"], "S20");
  // The colour was readable at the tip itself, so no step beyond it was needed.
  EXPECT_FALSE(field["bed_colour"].contains("tip_extension_px"));

  // The bed is read on the board as it was before the dart: the last reference when the
  // references move on, the empty board when they stay.
  const cv::Mat green(v.frame.size(), CV_8UC3, cv::Scalar(40, 160, 40));
  for (bool update : {true, false}) {
    state_ = v.armed;
    state_.camera.frame_bgr = green;
    const json g = locate_wire(observation, update);
    EXPECT_EQ(g["entry"]["field"]["selected_field"], update ? "T20" : "S20") << update;
    if (update) {
      EXPECT_EQ(g["entry"]["field"]["bed_colour"]["reason"], "NO_COLOUR_READABLE");
    }
  }

  // A tip on the wire reads no colour; 3 px further along the dart it reads the bed across
  // the wire: that read confirms the geometry's field, never changes it.
  const cv::Point2d wire = to_image(v.h, 0.0, -107.0), out = to_image(v.h, 0.0, -111.0);
  json on_wire = observation;
  first_vote(on_wire)["image_point"] = {wire.x, wire.y};
  first_vote(on_wire)["tip_alternatives"]["direction_xy"] = {out.x - wire.x, out.y - wire.y};
  state_ = v.armed;
  const json w = locate_wire(on_wire, true);
  const json& beyond = w["entry"]["field"]["bed_colour"];
  EXPECT_EQ(beyond["tip_extension_px"], 3.0) << beyond.dump();
  EXPECT_EQ(beyond["selected"], "S20");
  // The colour beyond the wire is reported as S20 but not applied: the point at 106.5 mm is T20 by
  // geometry, and a read taken past the tip may not overrule that.
  EXPECT_EQ(beyond["applied"], false);
  EXPECT_EQ(beyond["reason"], "BEYOND_TIP_ACROSS_WIRE");
  EXPECT_EQ(w["entry"]["field"]["selected_field"], "T20");
  // The geometry on the bed's side of the wire: the read beyond the tip confirms it.
  const Point2d outside{0.0, -107.8};
  state_ = v.armed;
  const json c = locate_single_view_dart(state_, json::object(), on_wire, single, v.change, v.frame, v.gray, v.change,
                                         outside, true, true, 1, true);
  ASSERT_EQ(c.value("status", ""), "DART_CANDIDATE") << c.dump();
  EXPECT_EQ(c["entry"]["field"]["nominal_field"], "S20");
  EXPECT_EQ(c["entry"]["field"]["bed_colour"]["applied"], true) << c["entry"]["field"]["bed_colour"].dump();
  EXPECT_EQ(c["entry"]["field"]["selected_field"], "S20");
}

TEST_F(SingleViewDart, IdsAndEventsAcrossDartsAndRounds) {
  const DartView& v = *treble_;
  // Leftovers of a pending weak dart and of a hidden one; an accepted dart must clear both.
  state_.pending_weak = {{"point", {1, 1}}};
  state_.hidden_count = 4;
  for (int i = 0; i < 3; ++i) {
    // Steps of 10 mm keep the three points well clear of the 3 mm limit between neighbouring
    // darts.
    const Point2d p{v.point.first + 10.0 * i, v.point.second};
    const json r = locate(&p);
    ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
    EXPECT_EQ(r["entry"]["id"], i + 1);
    EXPECT_EQ(r["entry"]["event"], i + 1);
    EXPECT_TRUE(state_.pending_weak.is_null());
    EXPECT_EQ(state_.hidden_count, 0u);
  }
  EXPECT_EQ(state_.entries.size(), 3u);
  EXPECT_EQ(state_.dart_masks.size(), 3u);
  // The empty board starts a new round; the event counter runs on.
  state_.entries = json::array();
  // The lists of masks and frames run parallel to the entries, so they are emptied along with
  // them.
  state_.dart_masks.clear();
  state_.dart_frames.clear();
  state_.round = 2;
  // The id follows from the entries of the round and starts again at 1, while the event counter
  // was left at 3 and gives 4. The point of the old round's first dart is free again, since its
  // entry is gone.
  const json next = locate();
  EXPECT_EQ(next["entry"]["id"], 1);
  EXPECT_EQ(next["entry"]["event"], 4);
  EXPECT_EQ(next["entry"]["round"], 2);

  // A revealed dart keeps the references and the hidden-dart count once it was applied.
  state_ = v.armed;
  state_.hidden_count = 5;
  state_.hidden_applied = 1;
  const json kept = locate(nullptr, nullptr, nullptr, false, false);
  ASSERT_EQ(kept.value("status", ""), "DART_CANDIDATE");
  EXPECT_EQ(kept["entry"]["confidence"]["level"], "weak");
  EXPECT_EQ(state_.hidden_count, 5u);
  // The dart's own mask is stored even when the references stay where they are.
  EXPECT_EQ(state_.dart_masks.size(), 1u);
  // Still the very same pixels as in the armed state: with updating off, neither the frame, the
  // background nor the change mask may be replaced.
  EXPECT_EQ(state_.camera.frame_bgr.data, v.armed.camera.frame_bgr.data);
  EXPECT_EQ(state_.camera.background_gray.data, v.armed.camera.background_gray.data);
  EXPECT_EQ(state_.camera.change_mask.data, v.armed.camera.change_mask.data);
}

}  // namespace
}  // namespace arwk
