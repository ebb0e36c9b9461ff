/*
 * Runs property operations end to end against a FakeControls backend and checks both the JSON
 * reply and the side effects. The fixture holds the control table, the two atomics and a log of
 * values offered to the capture handle; run() lends them by reference to a new target for each
 * request. State therefore carries over between the requests of one test, and several tests rely
 * on that order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "camera/fake_controls.h"
#include "camera/property_ops.h"

namespace arwk {
namespace {

struct PropertyOps : ::testing::Test {
  CameraDevice device;
  FakeControls* fake = nullptr;
  // The empty controls object here differs from the working table below, so a reply that lists
  // exposure must have taken it from the table.
  json info = json{{"width", 1280}, {"height", 720}, {"controls", json::object()}};
  json controls;
  std::atomic<int> denoise{1};
  std::atomic<double> zoom{1.0};
  std::vector<std::pair<int, double>> capture_sets;
  bool capture_accepts = true;

  void SetUp() override {
    auto f = std::make_unique<FakeControls>();
    fake = f.get();
    device.backend = std::move(f);
    fake->add("exposure", -11, -2, -6, true, true);
    fake->add("focus", 0, 250, 30, true, true);
    controls = read_camera_controls(device);
  }
  json run(const json& request) {
    // The lambda stands in for the capture handle: it logs the property and value, then answers
    // with capture_accepts, so a test can count refused attempts too.
    PropertyOpTarget t{device, [this](int p, double v) { capture_sets.emplace_back(p, v); return capture_accepts; },
                       info, controls, 29.5, denoise, zoom};
    return run_property_op(t, request);
  }
};

TEST_F(PropertyOps, DenoiseAndDigitalZoomAreClamped) {
  // Numbers are cut and clamped: 20 becomes 8, 2.9 becomes 2, and a zoom of 9 becomes 4.0. The
  // last case starts from 2 and 4.0, so its result of 1 and 1.0 shows that text resets both values
  // rather than leaving them.
  struct Case { json props; int denoise; double zoom; } cases[] = {
      {{{"denoise", 20}, {"digital_zoom", 0.5}}, 8, 1.0},
      {{{"denoise", 2.9}, {"digital_zoom", 9}}, 2, 4.0},
      {{{"denoise", "x"}, {"digital_zoom", "y"}}, 1, 1.0},
  };
  for (const auto& c : cases) {
    const json r = run({{"op", "set"}, {"props", c.props}});
    EXPECT_EQ(r["done"], (json{{"denoise", true}, {"digital_zoom", true}}));
    EXPECT_EQ(denoise.load(), c.denoise);
    EXPECT_DOUBLE_EQ(zoom.load(), c.zoom);
  }
}

TEST_F(PropertyOps, SetControlsByValueModeOrObject) {
  json r = run({{"op", "set"}, {"props", {{"exposure", -6.5}}}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["done"], (json{{"exposure", true}}));
  EXPECT_EQ(fake->at("exposure").value, -7);  // halves away from zero
  EXPECT_TRUE(fake->at("exposure").automatic);  // mode kept
  EXPECT_EQ(r["controls"]["exposure"]["value"], -7);
  // A bare boolean is taken as the mode, not as the number 0.
  r = run({{"op", "set"}, {"props", {{"exposure", false}}}});
  EXPECT_FALSE(fake->at("exposure").automatic);
  EXPECT_EQ(r["controls"]["exposure"]["auto"], false);
  r = run({{"op", "set"}, {"props", {{"exposure", {{"auto", true}}}}}});
  EXPECT_TRUE(fake->at("exposure").automatic);
  EXPECT_EQ(fake->at("exposure").value, -7);
  // Neither a control this camera lacks nor an unknown name is passed on to the capture handle.
  r = run({{"op", "set"}, {"props", {{"tilt", 3}, {"nonsense", 1}}}});
  EXPECT_EQ(r["done"], (json{{"nonsense", false}, {"tilt", false}}));
  EXPECT_TRUE(capture_sets.empty());
  // An array is walked like an object with its positions as names, hence the key "0".
  EXPECT_EQ(run({{"op", "set"}, {"props", json::array({5})}})["done"], (json{{"0", false}}));
  EXPECT_EQ(run({{"op", "set"}, {"props", nullptr}})["done"], json::object());
}

TEST_F(PropertyOps, ExposureFallsBackToTheCaptureHandle) {
  fake->at("exposure").fail_set = true;
  // The backend refuses exposure, so -6 goes to the capture handle as OpenCV property 15. Focus
  // succeeds on the backend and leaves no entry in the log.
  json r = run({{"op", "set"}, {"props", {{"exposure", -6}, {"focus", 40}}}});
  EXPECT_EQ(r["done"], (json{{"exposure", true}, {"focus", true}}));
  ASSERT_EQ(capture_sets.size(), 1u);
  EXPECT_EQ(capture_sets[0], (std::pair<int, double>{15, -6.0}));
  capture_accepts = false;
  r = run({{"op", "set"}, {"props", {{"exposure", -5}, {"brightness", 3}}}});
  EXPECT_EQ(r["done"], (json{{"brightness", false}, {"exposure", false}}));
  r = run({{"op", "set"}, {"props", {{"exposure", true}}}});  // a mode without a value: no fallback
  EXPECT_EQ(r["done"], (json{{"exposure", false}}));
  // One entry from the first request and one from the refused -5; neither brightness nor the bare
  // mode added a third.
  EXPECT_EQ(capture_sets.size(), 2u);
}

TEST_F(PropertyOps, LockThenInfoShowsManualValuesAndUnlockRestoresAuto) {
  fake->at("focus").fail_set = true;
  json r = run({{"op", "lock"}});
  EXPECT_EQ(r["locked"], (json{{"exposure", -6}, {"focus", "FAILED"}}));
  r = run({{"op", "info"}});
  EXPECT_EQ(r["controls"]["exposure"]["auto"], false);
  // The failed lock must leave focus marked automatic in the table, or the info reply would claim
  // a lock that did not happen.
  EXPECT_EQ(r["controls"]["focus"]["auto"], true);
  EXPECT_EQ(r["measured_fps"], 29.5);
  EXPECT_EQ(r["width"], 1280);
  fake->at("focus").fail_set = false;
  r = run({{"op", "unlock"}});
  EXPECT_EQ(r["unlocked"], (json{{"exposure", true}, {"focus", true}}));
  EXPECT_EQ(r["controls"]["exposure"]["auto"], true);
  EXPECT_EQ(r["ok"], true);
}

TEST_F(PropertyOps, FailuresAnswerWithErrors) {
  EXPECT_EQ(run({{"op", "zap"}}), (json{{"error", "UNKNOWN_OP"}, {"ok", false}}));
  // A missing operation name is answered like an unknown one, while a name of the wrong type,
  // below, ends in a caught JSON error.
  EXPECT_EQ(run(json::object()), (json{{"error", "UNKNOWN_OP"}, {"ok", false}}));
  json r = run({{"op", "set"}, {"props", {{"exposure", {{"value", "x"}}}}}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_NE(r["error"].get<std::string>().find("type must be number"), std::string::npos);
  EXPECT_EQ(run({{"op", 3}})["ok"], false);
  EXPECT_EQ(run(json::array())["ok"], false);
}

}  // namespace
}  // namespace arwk
