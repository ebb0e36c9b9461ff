// "adopt" of the one-camera engine through the engine call, on a rendered board.

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/engine.h"
#include "engine/globals.h"
#include "engines/mono.h"
#include "engines/tests/engine_requests.h"
#include "scene/scene.h"

namespace arwk {
namespace {

// Builds an entry for a dart already in the round. The id doubles as the event number, and the
// field is T20 whatever the point, so (40, 0) is labelled T20 too. Tests that plant it can rely on
// its position and on the number of entries, not on its field.
json earlier_dart(int id, double x, double y) {
  return {{"id", id}, {"event", id}, {"round", 1}, {"board_xy_nominal_mm", {x, y}},
          {"field", {{"nominal_field", "T20"}, {"selected_field", "T20"}}}};
}

// A webcam below the board; frame 0 empty, a dart in the treble 20 from frame 1 on.
class MonoAdopt : public ::testing::Test {
 protected:
  // Renders the scene once for the whole suite, as each test needs the same two frames. Tests
  // share these images and must not write to them; one that needs another picture makes its own
  // Mat, as the resized frame below does.
  static void SetUpTestSuite() {
    scene::SceneSetup setup;
    setup.name = "adopt";
    setup.cameras = {scene::webcam({1280, 720}, 700.0, 35.0, 180.0)};
    scene::Dart dart;
    // The tip is about 101.0 mm from the centre (the root of 9 + 10201) and 1.7 degrees off the
    // vertical. That lies inside the treble ring and well within the 9 degrees either side of the
    // 20's middle. Negative y points up the board.
    dart.tip_mm = {3.0, -101.0};
    dart.land_frame = 1;
    setup.darts = {dart};
    setup.frame_count = 2;
    scene_ = new scene::Scene(setup);
    empty_ = new cv::Mat(scene_->render(0, 0));
    dart_ = new cv::Mat(scene_->render(1, 0));
  }
  static void TearDownTestSuite() {
    delete scene_;
    delete empty_;
    delete dart_;
  }
  // Arms with the scene's true homography, so a board point and its pixel agree without
  // calibration error. Tests that loop over cases call this again by hand: arming the same engine
  // anew drops the entries, masks and frames of the case before.
  void SetUp() override {
    const json r = call({{"command", "arm"}, {"calibration", calibration_of(scene_->homography(0, 0))}}, *empty_);
    ASSERT_EQ(r.value("status", ""), "READY") << r.dump();
  }
  // The miss radius is a global that outlives the fixture's engine, so it goes back to its default
  // after each test and cannot carry over into the next one.
  void TearDown() override { g_miss_radius_mm.store(kMissRadiusDefaultMm); }

  // The request is taken by value, so the image list is added to a copy. It then travels as JSON
  // text in both directions, which puts the engine's parsing and its error replies under test as
  // well.
  json call(json request, const cv::Mat& image) {
    request["images"] = json::array({descriptor(image)});
    return json::parse(call_engine(engine_, request.dump().c_str()));
  }
  // Without an image the request carries the frame that shows the dart.
  json adopt(json request, const cv::Mat* image = nullptr) {
    request["command"] = "adopt";
    return call(request, image ? *image : *dart_);
  }
  // Gives the engine's own state, not a copy: tests plant values through it before a call and read
  // the result after. Keep a copy to compare before and after.
  OneCameraState& state() { return engine_.one_state; }

  static scene::Scene* scene_;
  static cv::Mat* empty_;
  static cv::Mat* dart_;
  // The test framework builds a new fixture object for each test, so this engine starts unarmed
  // and SetUp arms it.
  Engine engine_;
};

scene::Scene* MonoAdopt::scene_ = nullptr;
cv::Mat* MonoAdopt::empty_ = nullptr;
cv::Mat* MonoAdopt::dart_ = nullptr;

TEST_F(MonoAdopt, TheAdoptedDartTakesItsPlaceAndItsPixels) {
  // These leftovers are planted with values other than the defaults. Otherwise the later checks
  // that adopting clears them would pass even if it left them alone.
  state().pending_weak = {{"point", {3.0, -101.0}}};
  state().hidden_count = 3;
  state().hidden_applied = 1;
  const json r = adopt({{"point", {3.0, -101.0}}});
  ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
  EXPECT_EQ(r["reason"], "SECOND_CAMERA");
  const json& e = r["entry"];
  EXPECT_EQ(e["id"], 1);
  EXPECT_EQ(e["event"], 1);
  EXPECT_EQ(e["round"], 1);
  EXPECT_EQ(e["board_xy_nominal_mm"], json({3.0, -101.0}));
  EXPECT_TRUE(e["score"].is_null());
  EXPECT_EQ(e["status"], "EXPERIMENTAL_DART_CANDIDATE");
  EXPECT_EQ(e["method"], "SECOND_CAMERA");
  // The request names neither an uncertainty nor a level, so 3.0 here and "strong" below are what
  // an adopted dart gets by default.
  EXPECT_EQ(e["uncertainty_mm"], 3.0);
  EXPECT_EQ(e["confidence"], (json{{"level", "strong"}, {"cameras", 1}, {"source", "second_phone"}}));
  EXPECT_EQ(e["field"]["nominal_field"], "T20");
  EXPECT_EQ(e["field"]["selected_field"], "T20");
  EXPECT_EQ(e["field"]["label"], "T20");
  EXPECT_EQ(e["field"]["selection"], (json{{"method", "SECOND_CAMERA"}, {"reason", "ADOPTED_FROM_SECOND_PHONE"}}));
  EXPECT_EQ(r["entries"], json::array({e}));
  EXPECT_EQ(r["round"], 1);
  EXPECT_EQ(r["engine_flags"], (json{{"takeout", false}, {"hand", false}, {"darts", 1}, {"hidden_pending", false}}));
  const std::string backend = r["executionBackend"];
  EXPECT_EQ(backend.substr(backend.size() - 5), "_MONO");

  // The dart's pixels: one mask per entry, lying where the dart is, inside the grown
  // dart mask of the board; the references hold the frame with the dart.
  EXPECT_TRUE(state().pending_weak.is_null());
  EXPECT_EQ(state().hidden_count, 0u);
  EXPECT_EQ(state().hidden_applied, 0u);
  ASSERT_EQ(state().dart_masks.size(), 1u);
  ASSERT_EQ(state().dart_frames.size(), 1u);
  const cv::Mat& mask = state().dart_masks[0];
  const int pixels = cv::countNonZero(mask);
  // The two limits work together: over 500 pixels rules out an empty mask or a few specks of
  // noise, and a box under 20000 pixels, about 2 % of the 1280 x 720 frame, rules out one that
  // spills over the board.
  EXPECT_GT(pixels, 500);
  const cv::Point2d tip = scene_->image_tip(1, 0, 0);
  cv::Rect box = cv::boundingRect(mask);
  EXPECT_LT(box.area(), 20000) << box;
  // Widens the box by 15 pixels on every side: the shift moves the corner up and left, and the
  // added size makes up for it. A box from x = 100, 40 wide, becomes one from 85, 70 wide, ending
  // at 155 instead of 140. The tip may thus lie slightly outside the changed pixels.
  box -= cv::Point(15, 15);
  box += cv::Size(30, 30);
  EXPECT_TRUE(box.contains(cv::Point(static_cast<int>(tip.x), static_cast<int>(tip.y)))) << box << " " << tip;
  cv::Mat outside;
  // Keeps the dart pixels that the board's change mask lacks. None may remain, and the change mask
  // must also be strictly larger, which together show that it covers the dart with a margin.
  cv::bitwise_and(mask, ~state().camera.change_mask, outside);
  EXPECT_EQ(cv::countNonZero(outside), 0);
  EXPECT_GT(cv::countNonZero(state().camera.change_mask), pixels);
  const cv::Mat gray = to_gray(*dart_);
  // The infinity norm is the largest difference at any pixel, so zero means the images are
  // identical.
  EXPECT_EQ(cv::norm(state().camera.background_gray, gray, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(state().camera.frame_bgr, *dart_, cv::NORM_INF), 0.0);
  // Equal pixels in a different buffer: the engine holds its own copy of the frame, not a view of
  // the caller's image.
  EXPECT_NE(state().camera.frame_bgr.data, dart_->data);
  EXPECT_EQ(cv::norm(state().dart_frames[0], gray, cv::NORM_INF), 0.0);

  // The adopted dart is not found a second time.
  const json d = call({{"command", "detect"}, {"time", 1.0}}, *dart_);
  EXPECT_EQ(d["status"], "READY") << d.dump();
  // The background now includes the dart, so the same frame shows no change and the list still
  // holds the one entry.
  EXPECT_EQ(d["unchanged"], true);
  EXPECT_EQ(d["entries"], json::array({e}));
}

// Limits are tested from both sides. With the first dart at y = -101, a point at -93.1 is 7.9 mm
// away and refused, while -93.0 is exactly 8.0 mm away and taken. A full round is answered before
// the point is read, so even "x" gives ROUND_FULL rather than an error.
TEST_F(MonoAdopt, EdgeCases) {
  struct Case {
    const char* name;
    json request;
    int earlier;  // darts already in the round at (3, -101), (40, 0), (-40, 0)
    const char* status;
    const char* reason;
  } cases[] = {
      {"three darts", {{"point", {100.0, 0.0}}}, 3, "ROUND_FULL", ""},
      {"three darts, any point", {{"point", "x"}}, 3, "ROUND_FULL", ""},
      {"7.9 mm from a dart", {{"point", {3.0, -93.1}}}, 1, "POSITION_UNRESOLVED", "NEAR_EXISTING_POINT"},
      {"8.0 mm from a dart", {{"point", {3.0, -93.0}}}, 1, "DART_CANDIDATE", "SECOND_CAMERA"},
      {"240 mm", {{"point", {0.0, 240.0}}}, 0, "DART_CANDIDATE", "SECOND_CAMERA"},
      {"241 mm", {{"point", {0.0, 241.0}}}, 0, "BOUNCER_CANDIDATE", "OUTSIDE_MISS_LIMIT"},
  };
  for (const Case& c : cases) {
    SetUp();
    const json darts = {earlier_dart(1, 3.0, -101.0), earlier_dart(2, 40.0, 0.0), earlier_dart(3, -40.0, 0.0)};
    for (int i = 0; i < c.earlier; ++i) {
      // Entries, masks and frames are parallel lists, where index i means the same dart in each. A
      // planted dart must go into all three.
      state().entries.push_back(darts[i]);
      state().dart_masks.push_back(cv::Mat::zeros(dart_->size(), CV_8UC1));
      state().dart_frames.push_back(state().camera.reference_gray);
    }
    // The next id and event continue from this counter, so with one earlier dart the adopted one
    // must become number 2.
    state().event_counter = c.earlier;
    const json r = adopt(c.request);
    EXPECT_EQ(r.value("status", ""), c.status) << c.name << " " << r.dump();
    EXPECT_EQ(r.value("reason", ""), c.reason) << c.name;
    EXPECT_EQ(r["engine_flags"]["darts"], state().entries.size()) << c.name;
    const bool adopted = std::string(c.status) == "DART_CANDIDATE";
    EXPECT_EQ(state().entries.size(), static_cast<size_t>(c.earlier + adopted)) << c.name;
    EXPECT_EQ(state().dart_masks.size(), state().entries.size()) << c.name;
    EXPECT_EQ(state().dart_frames.size(), state().entries.size()) << c.name;
    if (adopted) {
      EXPECT_EQ(r["entry"]["id"], c.earlier + 1) << c.name;
      EXPECT_EQ(r["entry"]["event"], c.earlier + 1) << c.name;
    } else {
      EXPECT_FALSE(r.contains("entry")) << c.name;
      // After arming, the background and the reference share one buffer. The same address
      // therefore shows that a refusal did not replace the background.
      EXPECT_EQ(state().camera.background_gray.data, state().camera.reference_gray.data) << c.name;
    }
  }
  SetUp();
  // A point exactly on the 240 mm limit is still adopted, but it lies beyond the 170 mm edge of
  // the doubles, so its field is a miss.
  EXPECT_EQ(adopt({{"point", {0.0, 240.0}}})["entry"]["field"]["nominal_field"], "MISS");
}

TEST_F(MonoAdopt, RequestedFieldLevelAndUncertaintyAreTaken) {
  // A point in the single 1 adopted as the treble 20: the geometry stays on record.
  const json r = adopt({{"point", {30.0, -130.0}}, {"field", "T20"}, {"level", "weak"}, {"uncertainty_mm", 1.5}});
  ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
  // The point is 133.4 mm out, between the treble and double rings, and 13 degrees right of the
  // vertical, past the 9 degrees where the 20 ends.
  EXPECT_EQ(r["entry"]["field"]["nominal_field"], "S1");
  EXPECT_EQ(r["entry"]["field"]["selected_field"], "T20");
  EXPECT_EQ(r["entry"]["field"]["label"], "T20");
  EXPECT_EQ(r["entry"]["confidence"]["level"], "weak");
  EXPECT_EQ(r["entry"]["uncertainty_mm"], 1.5);

  for (const char* label : {"BULL", "25", "MISS", "S20", "D1", "T19", "S10", ""}) {
    // Each label needs an empty round: the same point adopted twice would be refused as too near
    // the first dart.
    SetUp();
    const json a = adopt({{"point", {30.0, -130.0}}, {"field", label}, {"uncertainty_mm", 0}});
    EXPECT_EQ(a.value("status", ""), "DART_CANDIDATE") << label << " " << a.dump();
    // An empty label counts as no request, so the geometry's S1 is selected.
    EXPECT_EQ(a["entry"]["field"]["selected_field"], *label ? label : "S1");
  }
}

TEST_F(MonoAdopt, AnotherFrameSizeAddsAnEmptyMaskAndKeepsTheReferences) {
  cv::Mat small;
  cv::resize(*dart_, small, {640, 360});
  // Copying a Mat shares its pixels. Holding this one also keeps the buffer alive, so an equal
  // address later means the background was not replaced.
  const cv::Mat reference = state().camera.background_gray;
  const json r = adopt({{"point", {3.0, -101.0}}}, &small);
  ASSERT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
  ASSERT_EQ(state().dart_masks.size(), 1u);
  // The mask has the armed frame's size, not that of the smaller image, and it is added even
  // though it is empty, so that there is still one per entry.
  EXPECT_EQ(state().dart_masks[0].size(), dart_->size());
  EXPECT_EQ(cv::countNonZero(state().dart_masks[0]), 0);
  EXPECT_EQ(state().camera.background_gray.data, reference.data);
  EXPECT_EQ(state().dart_frames.size(), 1u);
}

TEST_F(MonoAdopt, RefusedRequestsChangeNothing) {
  state().entries.push_back(earlier_dart(1, 40.0, 0.0));
  state().dart_masks.push_back(cv::Mat::zeros(dart_->size(), CV_8UC1));
  state().dart_frames.push_back(state().camera.reference_gray);
  state().event_counter = 1;
  state().pending_weak = {{"point", {1.0, 1.0}}};
  state().hidden_count = 2;
  // The entries are copied in depth but the images share their pixels, so the address checks below
  // notice a replaced image, not one written in place.
  const OneCameraState before = state();

  struct Case {
    json request;
    std::string error;  // a prefix of the error text
  } cases[] = {
      {json::object(), "[json.exception.out_of_range.403] key 'point' not found"},
      {{{"point", "x"}}, "[json.exception.type_error.304] cannot use at() with string"},
      {{{"point", {1.0}}}, "[json.exception.out_of_range.401]"},
      {{{"point", {1.0, "2"}}}, "[json.exception.type_error.302] type must be number"},
      {{{"point", {3.0, -101.0}}, {"field", 20}}, "[json.exception.type_error.302] type must be string"},
      {{{"point", {3.0, -101.0}}, {"field", "T21"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "S0"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "D05"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "D25"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "t20"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "X20"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "bull"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"field", "S2x"}}, "ADOPT_FIELD_INVALID"},
      {{{"point", {3.0, -101.0}}, {"level", "medium"}}, "ADOPT_LEVEL_INVALID"},
      {{{"point", {3.0, -101.0}}, {"level", ""}}, "ADOPT_LEVEL_INVALID"},
      {{{"point", {3.0, -101.0}}, {"level", true}}, "[json.exception.type_error.302] type must be string"},
      {{{"point", {3.0, -101.0}}, {"uncertainty_mm", -0.1}}, "ADOPT_UNCERTAINTY_INVALID"},
      {{{"point", {3.0, -101.0}}, {"uncertainty_mm", "3"}}, "[json.exception.type_error.302] type must be number"},
      // The checks come before the refusals: a bad key is an error even next to a dart.
      {{{"point", {40.0, 1.0}}, {"field", "T21"}}, "ADOPT_FIELD_INVALID"},
  };
  // The cases run one after another without arming again, so anything a refused request left
  // behind would also show in the cases after it.
  for (const Case& c : cases) {
    const json r = adopt(c.request);
    ASSERT_TRUE(r.contains("error")) << c.request.dump() << " " << r.dump();
    EXPECT_EQ(r["error"].get<std::string>().rfind(c.error, 0), 0u) << c.request.dump() << " " << r["error"];
    EXPECT_EQ(state().entries, before.entries);
    EXPECT_EQ(state().dart_masks.size(), 1u);
    EXPECT_EQ(state().dart_frames.size(), 1u);
    EXPECT_EQ(state().event_counter, 1);
    EXPECT_EQ(state().pending_weak, before.pending_weak);
    EXPECT_EQ(state().hidden_count, 2u);
    EXPECT_EQ(state().camera.background_gray.data, before.camera.background_gray.data);
    EXPECT_EQ(state().camera.change_mask.data, before.camera.change_mask.data);
  }
  // An uncertainty too large for a double reads as infinite.
  const std::string huge = R"({"command": "adopt", "point": [3.0, -101.0], "uncertainty_mm": 1e999, "images": )" +
                           json::array({descriptor(*dart_)}).dump() + "}";
  // Sent as raw text because the JSON library writes an infinite number as null, so the helper
  // could not carry this value.
  const json r = json::parse(call_engine(engine_, huge.c_str()));
  EXPECT_TRUE(r.contains("error")) << r.dump();
  EXPECT_EQ(state().entries, before.entries);

  // A failure while the dart's pixels are worked out leaves entries and masks in step.
  state().camera.reference_gray = cv::Mat::zeros(360, 640, CV_8UC1);
  // The request itself is valid, but the reference is now 640 x 360 against a 1280 x 720 frame, so
  // the failure comes after the checks. Entry, mask and event number must all stay as they were.
  const json broken = adopt({{"point", {3.0, -101.0}}});
  EXPECT_TRUE(broken.contains("error")) << broken.dump();
  EXPECT_EQ(state().entries.size(), 1u);
  EXPECT_EQ(state().dart_masks.size(), 1u);
  EXPECT_EQ(state().event_counter, 1);

  Engine unarmed;
  json request = {{"command", "adopt"}, {"point", {3.0, -101.0}}, {"images", json::array({descriptor(*dart_)})}};
  // The whole reply is compared, so it must hold the error and no other key.
  EXPECT_EQ(json::parse(call_engine(unarmed, request.dump().c_str())), (json{{"error", "ENGINE_NOT_ARMED"}}));
}

}  // namespace
}  // namespace arwk
