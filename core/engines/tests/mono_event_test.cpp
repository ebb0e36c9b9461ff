// The one-camera engine's event phase (removals, take-out, new darts, hidden darts) through
// the engine call, on rendered board scenes.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/globals.h"
#include "engines/mono.h"
#include "engines/mono_observe.h"
#include "observation/change_mask.h"
#include "observation/view_geometry.h"
#include "engines/tests/engine_requests.h"
#include "scene/scene.h"

namespace arwk {
namespace {

namespace as = scene;

// Darts of the fixture, by index: treble 20, single 16, single 10, single 3, and one beside
// the first.
const cv::Point2d kTips[] = {{3.0, -101.0}, {-62.0, 35.0}, {70.0, 48.0}, {-20.0, 140.0}, {12.0, -88.0}};

// One webcam 35° below the board, 1280 × 720, clean frames.
as::SceneSetup board_with(const std::vector<int>& darts) {
  as::SceneSetup setup;
  setup.name = "mono_event";
  setup.cameras = {as::webcam({1280, 720}, 700.0, 35.0, 180.0)};
  for (int k : darts) {
    as::Dart d;
    d.tip_mm = kTips[k];
    d.tilt_toward_deg = 10.0 * k;
    d.spin_deg = 20.0 * k;
    setup.darts.push_back(d);
  }
  setup.effects = as::Effects::none();
  return setup;
}

// The board with the listed darts in it; rendered once per list.
const cv::Mat& board(const std::vector<int>& darts) {
  static std::map<std::vector<int>, cv::Mat> frames;
  auto it = frames.find(darts);
  if (it == frames.end()) it = frames.emplace(darts, as::Scene(board_with(darts)).render(0, 0)).first;
  return it->second;
}

// A small oval speck with half axes in pixels at an image point, light on a dark ground
// and dark on a light one.
cv::Mat with_blob(const cv::Mat& frame, cv::Point2d at, cv::Size axes) {
  cv::Mat out = frame.clone();
  const cv::Point c(cvRound(at.x), cvRound(at.y));
  const double ground = cv::mean(to_gray(frame)(cv::Rect(c.x - 8, c.y - 8, 17, 17)))[0];
  const cv::Scalar ink = ground < 110.0 ? cv::Scalar(225, 230, 235) : cv::Scalar(20, 25, 30);
  cv::ellipse(out, c, axes, 0.0, 0.0, 360.0, ink, cv::FILLED);
  return out;
}

// Image point of a board point.
cv::Point2d px_of(cv::Point2d mm) {
  const cv::Vec3d p = as::Scene(board_with({})).homography(0, 0) * cv::Vec3d(mm.x, mm.y, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

// Image point of the middle of a dart's barrel.
cv::Point2d barrel_px(int dart) {
  const as::SceneSetup setup = board_with({dart});
  const as::Dart& d = setup.darts[0];
  const double along = d.style.point_length_mm + d.style.barrel_length_mm / 2.0;
  const double t = d.tilt_deg * CV_PI / 180.0, a = d.tilt_toward_deg * CV_PI / 180.0;
  const cv::Vec3d p(d.tip_mm.x + along * std::sin(t) * std::sin(a), d.tip_mm.y - along * std::sin(t) * std::cos(a),
                    -along * std::cos(t));
  return setup.cameras[0].project(p);
}

json entry_for(int id, int dart) {
  const json field = score_board_point(kTips[dart].x, kTips[dart].y, 2.0);
  return {{"id", id},
          {"event", id},
          {"round", 1},
          {"board_xy_nominal_mm", {kTips[dart].x, kTips[dart].y}},
          {"score", nullptr},
          {"status", "EXPERIMENTAL_DART_CANDIDATE"},
          {"field", {{"nominal_field", field["nominal_field"]}, {"selected_field", field["nominal_field"]},
                     {"label", field["nominal_field"]}, {"candidates", field["candidates"]}}},
          {"method", "TEST"},
          {"uncertainty_mm", 1.0},
          {"confidence", {{"level", "strong"}}}};
}

class MonoEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = as::Scene(board_with({})).homography(0, 0);
    request_ = {{"command", "arm"}, {"calibration", calibration_of(h_)}};
    ASSERT_EQ(call(request_, board({})).value("status", ""), "READY");
  }
  void TearDown() override { set_steady_clock_for_test({}); }

  json call(json request, const cv::Mat& image) {
    request["images"] = json::array({descriptor(image)});
    return json::parse(call_engine(engine_, request.dump().c_str()));
  }
  json detect(const cv::Mat& image, double time, json extra = json::object()) {
    extra["command"] = "detect";
    extra["time"] = time;
    return call(extra, image);
  }
  OneCameraState& state() { return engine_.one_state; }

  cv::Mat change_of(const cv::Mat& frame) {
    cv::Mat m;
    cv::bitwise_and(change_mask(state().camera.reference_gray, to_gray(frame)), state().miss_mask, m);
    return m;
  }

  // The round as the engine leaves it after accepting the listed darts in this order.
  void place(const std::vector<int>& darts) {
    OneCameraState& s = state();
    std::vector<int> so_far;
    for (size_t i = 0; i < darts.size(); ++i) {
      so_far.push_back(darts[i]);
      s.entries.push_back(entry_for(static_cast<int>(i) + 1, darts[i]));
      s.dart_masks.push_back(change_of(board({darts[i]})));
      s.dart_frames.push_back(to_gray(board(so_far)));
    }
    s.event_counter = static_cast<int32_t>(darts.size());
    s.camera.frame_bgr = board(darts).clone();
    s.camera.background_gray = to_gray(s.camera.frame_bgr);
    s.camera.change_mask = change_of(board(darts));
  }

  cv::Matx33d h_;
  json request_;
  Engine engine_;
};

TEST_F(MonoEvent, OneDartPulledOutIsRemovedOnTheSecondFrame) {
  place({0, 1});
  const json first = detect(board({1}), 1.0);
  EXPECT_EQ(first["status"], "REMOVAL_PENDING") << first.dump();
  EXPECT_EQ(first["reason"], "CONFIRM_MISSING_DART_SUPPORT");
  EXPECT_EQ(state().pending_removal, (json{{"missing", {0}}, {"time", 1.0}}));

  const json second = detect(board({1}), 1.5);
  EXPECT_EQ(second["status"], "DART_REMOVED") << second.dump();
  EXPECT_EQ(second["reason"], "CONFIRMED_DISAPPEARANCE_WITHOUT_HAND");
  ASSERT_EQ(second["entries"].size(), 1u);
  EXPECT_EQ(second["entries"][0]["id"], 1);
  EXPECT_EQ(second["entries"][0]["event"], 2);  // the second dart, moved up one place
  EXPECT_EQ(second["engine_flags"]["takeout"], true);
  EXPECT_TRUE(state().pending_removal.is_null());
  EXPECT_EQ(state().dart_masks.size(), 1u);
  EXPECT_EQ(state().dart_frames.size(), 1u);
  EXPECT_EQ(cv::norm(state().camera.change_mask, state().dart_masks[0], cv::NORM_INF), 0.0);
  // Nothing new in view: the frame is the new reference, so the same frame is unchanged
  // and ends the take-out.
  const json after = detect(board({1}), 1.53);
  EXPECT_EQ(after["unchanged"], true) << after.dump();
  EXPECT_EQ(after["engine_flags"]["takeout"], false);
}

TEST_F(MonoEvent, RemovalFramesTooFarApartStayPending) {
  place({0, 1});
  EXPECT_EQ(detect(board({1}), 1.0)["status"], "REMOVAL_PENDING");
  EXPECT_EQ(detect(board({1}), 1.8)["status"], "REMOVAL_PENDING");
  EXPECT_EQ(state().entries.size(), 2u);
  EXPECT_EQ(state().pending_removal, (json{{"missing", {0}}, {"time", 1.8}}));
}

TEST_F(MonoEvent, MovedOrPartlyRemovedDartsOnlyWait) {
  struct Case {
    std::vector<int> placed, seen;
    bool takeout;
  } cases[] = {
      {{0, 1, 2}, {2}, false},  // two darts missing in one frame
      {{0, 1}, {1}, true},      // a take-out already under way lists nothing as missing
  };
  for (const Case& c : cases) {
    SetUp();
    place(c.placed);
    state().takeout = c.takeout;
    const json r = detect(board(c.seen), 1.0);
    EXPECT_EQ(r["status"], "WAIT") << r.dump();
    EXPECT_EQ(r["reason"], "OLD_OBJECT_MOVED_OR_PARTLY_REMOVED");
    EXPECT_EQ(r["entries"].size(), c.placed.size());
    const json& pending = state().pending_removal;
    EXPECT_EQ(pending.is_null() ? 0u : pending["missing"].size(), c.takeout ? 0u : 2u);
  }
}

// Change stored with a dart that was never the dart's (a shake, a passing shadow) and is
// gone: once two frames show the same loss with every dart still there, it leaves the
// change and the next dart is scored. A dart that lost most of its pixels keeps the round
// waiting.
TEST_F(MonoEvent, ChangeThatWasNeverADartsIsDroppedAndTheRoundGoesOn) {
  struct Case {
    double stale_share;  // stored change that is gone, as a share of the dart's pixels
    bool scored;
  } cases[] = {{0.6, true}, {1.5, false}};
  for (const Case& c : cases) {
    SetUp();
    place({0});
    OneCameraState& s = state();
    const int dart_px = cv::countNonZero(s.dart_masks[0]);
    const double a = std::sqrt(c.stale_share * dart_px * 1.5 / CV_PI);
    cv::Mat stale = cv::Mat::zeros(s.camera.change_mask.size(), CV_8UC1);
    cv::ellipse(stale, px_of({100.0, 120.0}), cv::Size(cvRound(a), cvRound(a / 1.5)), 0.0, 0.0, 360.0,
                cv::Scalar(255), cv::FILLED);
    cv::bitwise_or(s.camera.change_mask, stale, s.camera.change_mask);
    cv::bitwise_or(s.dart_masks[0], stale, s.dart_masks[0]);

    json r = detect(board({0, 2}), 1.0);
    EXPECT_EQ(r["reason"], "OLD_OBJECT_MOVED_OR_PARTLY_REMOVED") << c.stale_share << " " << r.dump().substr(0, 300);
    for (int i = 1; i <= 10 && state().entries.size() < 2; ++i) r = detect(board({0, 2}), 1.0 + 0.05 * i);
    EXPECT_EQ(state().entries.size(), c.scored ? 2u : 1u) << c.stale_share << " " << r.dump().substr(0, 300);
    if (c.scored) {
      EXPECT_EQ(state().entries[1]["field"]["label"], score_board_point(kTips[2].x, kTips[2].y, 2.0)["nominal_field"]);
      EXPECT_EQ(cv::countNonZero(state().camera.change_mask & stale), 0);
    } else {
      EXPECT_EQ(r["reason"], "OLD_OBJECT_MOVED_OR_PARTLY_REMOVED");
    }
  }
}

TEST_F(MonoEvent, AllDartsGoneWithSomethingNewResetsTheRound) {
  const cv::Mat candidate = board({}).clone();
  struct Case {
    double candidate_age_s;
    const char* reason;
  } cases[] = {{5.0, "ALL_DARTS_GONE_NEW_OBJECT_PRESENT"}, {12.0, "ALL_DARTS_GONE_NEW_OBJECT_PRESENT_OLD_REFERENCE"}};
  for (const Case& c : cases) {
    SetUp();
    const uchar* old_reference = state().camera.reference_gray.data;
    place({0, 1});
    state().hidden_count = 2;
    state().empty_candidate_frame = candidate;
    state().empty_candidate_gray = to_gray(candidate);
    state().empty_candidate_time = 20.0 - c.candidate_age_s;
    // Both darts pulled, another one already in the board.
    const json r = detect(board({3}), 20.0);
    EXPECT_EQ(r["status"], "EMPTY_RESET") << r.dump();
    EXPECT_EQ(r["reason"], c.reason);
    EXPECT_EQ(r["round_advanced"], true);
    EXPECT_EQ(r["hidden_unresolved"], true);
    EXPECT_EQ(r["round"], 2);
    EXPECT_EQ(r["entries"], json::array());
    EXPECT_EQ(r["engine_flags"], (json{{"takeout", false}, {"hand", false}, {"darts", 0}, {"hidden_pending", false}}));
    const Camera& cam = state().camera;
    EXPECT_EQ(cam.reference_gray.data, c.candidate_age_s < 10.0 ? state().empty_candidate_gray.data : old_reference);
    EXPECT_EQ(cam.background_gray.data, cam.reference_gray.data);
    EXPECT_EQ(cam.frame_bgr.data, cam.reference_bgr.data);
    EXPECT_EQ(cv::countNonZero(cam.change_mask), 0);
    EXPECT_TRUE(state().dart_masks.empty());
  }
}

TEST_F(MonoEvent, NoNewDartWhileTakingOutOrWithAFullRound) {
  // A hand at the board with a dart in it: the next change is no throw.
  place({0});
  const json hand = detect(board({0, 1}), 1.0, {{"hand_seen", true}});
  EXPECT_EQ(hand["status"], "WAIT") << hand.dump();
  EXPECT_EQ(hand["reason"], "TAKEOUT_IN_PROGRESS");
  EXPECT_EQ(detect(board({0, 1}), 1.03)["reason"], "TAKEOUT_IN_PROGRESS");

  SetUp();
  place({0, 1, 2});
  const json full = detect(board({0, 1, 2, 3}), 1.0);
  EXPECT_EQ(full["status"], "ROUND_FULL") << full.dump();
  EXPECT_FALSE(full.contains("reason"));
  EXPECT_EQ(full["entries"].size(), 3u);
}

TEST_F(MonoEvent, AChangeOnTheDartsOnlyIsReady) {
  // The darts' pixels know the dart, the reference does not show it yet.
  place({0});
  state().camera.background_gray = state().camera.reference_gray;
  state().camera.frame_bgr = state().camera.reference_bgr;
  const json r = detect(board({0}), 1.0);
  EXPECT_EQ(r["status"], "READY") << r.dump();
  EXPECT_FALSE(r.contains("reason"));
  EXPECT_FALSE(r.contains("unchanged"));
  EXPECT_EQ(r["entries"].size(), 1u);
}

TEST_F(MonoEvent, TooFewFreshPixelsAreAHintOfAHiddenDart) {
  // The reference already shows a second object that is not among the darts, so the frame
  // has new pixels; what is fresh in it is a speck on the dart's barrel that mostly lies
  // within the dart's own pixels. Two such frames apply the hint once.
  const cv::Point2d barrel = barrel_px(0);
  struct Case {
    cv::Point2d offset_px;
    uint64_t hints;  // after two frames
  } cases[] = {{{0.0, 0.0}, 0}, {{6.0, 0.0}, 2}};
  for (const Case& c : cases) {
    SetUp();
    place({0});
    state().camera.background_gray = to_gray(board({0, 2}));
    const cv::Mat frame = with_blob(board({0, 2}), barrel + c.offset_px, {7, 7});
    const json r = detect(frame, 1.0);
    EXPECT_EQ(r["status"], "READY") << r.dump();
    EXPECT_EQ(r["reason"], "INSUFFICIENT_FRESH_EVENT_PIXELS");
    EXPECT_EQ(detect(frame, 1.2)["reason"], "INSUFFICIENT_FRESH_EVENT_PIXELS");
    EXPECT_EQ(state().hidden_count, c.hints) << c.offset_px;
    EXPECT_EQ(state().hidden_applied, c.hints > 1 ? 1u : 0u);
    if (c.hints > 1) {
      EXPECT_EQ(cv::norm(state().camera.background_gray, to_gray(frame), cv::NORM_INF), 0.0);
      EXPECT_EQ(detect(frame, 1.25)["engine_flags"]["hidden_pending"], true);
    }
  }
}

TEST_F(MonoEvent, TooSmallAChangeIsABounceOutCandidate) {
  const int scale_px = DetectionScale(board_image_height_px(state().camera.board_to_image)).scaled_px(160.0);
  struct Case {
    double dart_scale;
    cv::Size axes;
    bool near_dart;
    bool bouncer;
  } cases[] = {
      {1.0, {8, 8}, false, true},
      {1.0, {7, 7}, true, true},
      {0.5, {8, 8}, false, false},  // enough at half the size
  };
  for (const Case& c : cases) {
    SetUp();
    place({0});
    state().new_dart_scale = c.dart_scale;
    const cv::Point2d at = c.near_dart ? barrel_px(0) + cv::Point2d(22.0, 0.0) : px_of({-90.0, 90.0});
    const json r = detect(with_blob(board({0}), at, c.axes), 1.0);
    const int min_pixels = std::max(40, static_cast<int>(std::lround(scale_px * c.dart_scale)));
    if (!c.bouncer) {
      EXPECT_NE(r["status"], "BOUNCER_CANDIDATE") << r.dump();
      EXPECT_EQ(r["bouncer"]["rejected"], false) << r.dump();
      EXPECT_EQ(r["bouncer"]["min_pixels"], min_pixels);
      continue;
    }
    EXPECT_EQ(r["status"], "BOUNCER_CANDIDATE") << r.dump();
    EXPECT_EQ(r["reason"], "INSUFFICIENT_NEW_SUPPORT");
    const json& b = r["bouncer"];
    EXPECT_EQ(b["min_pixels"], min_pixels);
    EXPECT_EQ(b["rejected"], true);
    EXPECT_EQ(b["old_support_displaced"], false);
    const int fresh = b["new"];
    EXPECT_GE(fresh, 120) << min_pixels;
    EXPECT_LT(fresh, min_pixels);
    EXPECT_NEAR(b["new_ratio"].get<double>(), fresh / (fresh + b["moved_support"].get<double>()), 1e-12);
    // A bigger speck near the dart counts as a hint of a dart behind it.
    EXPECT_EQ(state().hidden_count, c.near_dart ? 1u : 0u);
  }
}

TEST_F(MonoEvent, ADartWithoutShaftBesideTheDartsIsAHint) {
  // No shaft is long enough: a new dart close beside the first hints at a dart hidden behind
  // it, one elsewhere does not.
  struct Case {
    int dart;
    uint64_t hints;
  } cases[] = {{4, 1}, {2, 0}};
  for (const Case& c : cases) {
    SetUp();
    place({0});
    state().shaft_min_mm = 500.0;
    const json r = detect(board({0, c.dart}), 1.0);
    EXPECT_EQ(r["reason"], "NO_DART_SHAFT") << c.dart << " " << r["decision"].dump();
    EXPECT_EQ(state().hidden_count, c.hints) << c.dart;
  }
}

TEST_F(MonoEvent, HiddenDartRevealNeedsADisturbedDart) {
  // A hidden dart is pending and a hand is at the board, but every dart is still in place:
  // nothing is revealed and the take-out holds the change.
  place({0});
  state().hidden_count = 2;
  const json r = detect(board({0, 1}), 1.0, {{"hand_seen", true}});
  EXPECT_EQ(r["reason"], "TAKEOUT_IN_PROGRESS") << r.dump();
  EXPECT_EQ(r["entries"].size(), 1u);
  const cv::Mat gray = to_gray(board({0, 1}));
  EXPECT_TRUE(mono_reveal_hidden_dart(state(), board({0, 1}), gray, gray, gray).is_null());

  // One of two darts pulled and nothing else in view: the hidden dart is still hidden.
  SetUp();
  place({0, 1});
  state().hidden_count = 2;
  const json w = detect(board({1}), 2.0);
  EXPECT_EQ(w["status"], "WAIT") << w.dump();
  EXPECT_EQ(w["reason"], "HIDDEN_DART_PENDING");
  EXPECT_EQ(w["engine_flags"]["takeout"], true);
  EXPECT_TRUE(state().pending_removal.is_null());
  EXPECT_EQ(w["entries"].size(), 2u);
}

TEST_F(MonoEvent, AHiddenDartShowsWhenTheDartInFrontIsPulled) {
  // A third dart hid behind the first: its hint was applied, so the reference and the
  // darts' pixels hold it, but the round does not. Pulling the first dart uncovers it, with
  // or without a hand in view.
  for (bool hand : {false, true}) {
    SetUp();
    place({0, 1});
    Camera& cam = state().camera;
    cam.frame_bgr = board({0, 1, 2}).clone();
    cam.background_gray = to_gray(cam.frame_bgr);
    cam.change_mask = change_of(cam.frame_bgr);
    state().hidden_count = 2;
    state().hidden_applied = 1;
    const uchar* reference = cam.background_gray.data;
    const json r = detect(board({1, 2}), 1.0, {{"hand_seen", hand}});
    ASSERT_EQ(r["status"], "DART_CANDIDATE") << hand << " " << r.value("reason", "");
    EXPECT_EQ(r["reason"], "REVEALED_AFTER_PARTIAL_TAKEOUT");
    EXPECT_EQ(r["entry"]["revealed"], true);
    ASSERT_EQ(r["entries"].size(), 3u);
    EXPECT_EQ(r["entries"][2]["revealed"], true);
    EXPECT_EQ(r["entries"][2]["id"], 3);
    const Point2d p = point_from_json(r["entry"]["board_xy_nominal_mm"]);
    EXPECT_LT(std::hypot(p.first - kTips[2].x, p.second - kTips[2].y), 3.0) << r["entry"].dump();
    EXPECT_EQ(r["engine_flags"]["hidden_pending"], false);
    EXPECT_EQ(state().hidden_applied, 0u);
    EXPECT_EQ(state().camera.background_gray.data, reference);  // the references stay
  }
}

// Darts whose single view gives only a weak point: a line that reaches past the eyes' points,
// and two eyes that agree without local support in a small view.
struct WeakScene {
  cv::Size size;
  cv::Point2d tip_mm;
  double tilt_deg, tilt_toward_deg;
  const char* method;
};
const WeakScene kWeakScenes[] = {
    {{1280, 720}, {-20.0, 140.0}, 24.0, 40.0, "MONO_LINE_BEYOND_GAP"},
    {{640, 360}, {-70.0, 90.0}, 8.0, -80.0, "MONO_POINT_CONSENSUS"},
};

TEST(MonoEventWeak, AWeakPointNeedsAFreshConfirmingFrame) {
  for (const WeakScene& w : kWeakScenes) {
    as::SceneSetup setup;
    setup.cameras = {as::webcam(w.size, 700.0, 35.0, 180.0)};
    as::Dart d;
    d.tip_mm = w.tip_mm;
    d.tilt_deg = w.tilt_deg;
    d.tilt_toward_deg = w.tilt_toward_deg;
    d.land_frame = 1;
    setup.darts = {d};
    setup.frame_count = 2;
    const as::Scene scene(setup);
    const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
    Engine engine;
    auto call = [&](json request, const cv::Mat& image) {
      request["images"] = json::array({descriptor(image)});
      return json::parse(call_engine(engine, request.dump().c_str()));
    };
    const json arm = {{"command", "arm"}, {"calibration", calibration_of(scene.homography(0, 0))}};
    ASSERT_EQ(call(arm, empty).value("status", ""), "READY");

    const json first = call({{"command", "detect"}, {"time", 1.0}}, dart);
    ASSERT_EQ(first.value("reason", ""), "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION") << w.method << first.dump().substr(0, 400);
    EXPECT_EQ(first["status"], "POSITION_UNRESOLVED");
    EXPECT_EQ(first["decision"]["method"], w.method);
    for (const char* key : {"decision", "bouncer", "camera_guard", "diagnostics", "timing", "view_checks"})
      EXPECT_TRUE(first.contains(key)) << key;
    const json weak = engine.one_state.pending_weak;
    ASSERT_TRUE(weak.is_object());
    EXPECT_EQ(weak["time"], 1.0);
    EXPECT_EQ(weak["point"], first["decision"]["point"]);
    const Point2d p = point_from_json(weak["point"]);
    EXPECT_EQ(weak["field"], score_board_point(p.first, p.second, 2.0)["nominal_field"]);

    // What the previous frame left as the weak point, and whether this frame confirms it.
    struct Case {
      double dx_mm, age_s;
      bool other_field, confirmed;
    } cases[] = {
        {0.0, 0.1, false, true},   {2.5, 0.1, false, true},  {3.5, 0.1, false, false},
        {0.0, 0.75, false, true},  {0.0, 0.8, false, false}, {0.0, 0.1, true, false},
    };
    for (const Case& c : cases) {
      ASSERT_EQ(call(arm, empty).value("status", ""), "READY");
      OneCameraState& s = engine.one_state;
      json prev = weak;
      prev["point"] = {p.first + c.dx_mm, p.second};
      prev["time"] = 2.0 - c.age_s;
      if (c.other_field) prev["field"] = "S5";
      s.pending_weak = prev;
      s.last_time = 1.95;  // the request stream has no gap
      s.last_epoch = 0;
      const json r = call({{"command", "detect"}, {"time", 2.0}}, dart);
      if (!c.confirmed) {
        EXPECT_EQ(r["reason"], "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION") << c.dx_mm << " " << c.age_s;
        EXPECT_EQ(r["entries"], json::array());
        continue;
      }
      EXPECT_NE(r.value("reason", ""), "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION") << c.dx_mm << " " << c.age_s;
      if (r["status"] == "DART_CANDIDATE") {
        EXPECT_EQ(r["entry"]["confidence"]["level"], "weak") << r.dump();
      }
    }
    // Three weak readings within the window that scatter along the dart but name one field
    // confirm it; with one of them in another field they do not.
    for (const bool other_field : {false, true}) {
      ASSERT_EQ(call(arm, empty).value("status", ""), "READY");
      OneCameraState& s = engine.one_state;
      json prev = weak;
      prev["point"] = {p.first + 4.0, p.second};
      prev["time"] = 1.8;
      prev["earlier"] = {{{"point", {p.first - 4.0, p.second}}, {"field", other_field ? json("S5") : weak["field"]},
                          {"time", 1.6}}};
      s.pending_weak = prev;
      s.last_time = 1.95;
      s.last_epoch = 0;
      const json r = call({{"command", "detect"}, {"time", 2.0}}, dart);
      EXPECT_EQ(r.value("reason", "") == "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION", other_field) << r.dump().substr(0, 300);
    }
    // The same frame 0.1 s after the first confirms it; 0.8 s after, it is weak again.
    ASSERT_EQ(call(arm, empty).value("status", ""), "READY");
    ASSERT_EQ(call({{"command", "detect"}, {"time", 1.0}}, dart)["reason"], "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION");
    EXPECT_EQ(call({{"command", "detect"}, {"time", 1.8}}, dart)["reason"], "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION");
    EXPECT_NE(call({{"command", "detect"}, {"time", 1.9}}, dart).value("reason", ""),
              "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION");
  }
}

}  // namespace
}  // namespace arwk
