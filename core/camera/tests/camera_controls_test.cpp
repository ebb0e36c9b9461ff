/*
 * Checks the control table, exposure unit conversion, camera listing and device opening. The
 * control tests share a fixture that puts a FakeControls backend into a CameraDevice: a test adds
 * controls or failure flags to the fake, calls the library through the device, and compares the
 * JSON reply or the fake's new state. The listing test builds a small directory tree of its own
 * instead, so no real camera is involved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "camera/camera_device.h"
#include "camera/camera_list.h"
#include "camera/fake_controls.h"

namespace arwk {
namespace {

struct Controls : ::testing::Test {
  CameraDevice device;
  FakeControls* fake = nullptr;
  void SetUp() override {
    // The raw pointer is taken before the move because the device owns the backend afterwards. It
    // stays valid while the device keeps this backend.
    auto f = std::make_unique<FakeControls>();
    fake = f.get();
    device.backend = std::move(f);
  }
};

TEST_F(Controls, ReadListsSupportedControlsWithRangesAndModes) {
  fake->add("exposure", -11, -2, -6, true, true);
  fake->add("zoom", 100, 100, 100, false);  // min == max: not listed
  // Two different failures: focus cannot be read, yet stays listed with value 30, its default, and
  // auto false; gain cannot give its range and is left out.
  fake->add("focus", 0, 250, 30, true).fail_get = true;
  fake->add("gain", 0, 255, 64, false).fail_range = true;
  const json c = read_camera_controls(device);
  EXPECT_EQ(c.dump(), R"({"exposure":{"auto":true,"can_auto":true,"default":-6,"max":-2,"min":-11,"step":1,"value":-6},)"
                      R"("focus":{"auto":false,"can_auto":true,"default":30,"max":250,"min":0,"step":1,"value":30}})");
  CameraDevice none;
  EXPECT_EQ(read_camera_controls(none), json::object());
}

TEST_F(Controls, GetAndSetKeepOrChangeTheMode) {
  fake->add("exposure", -11, -2, -6, true, true);
  EXPECT_EQ(get_camera_control(device, "exposure"), (json{{"auto", true}, {"value", -6}}));
  EXPECT_TRUE(get_camera_control(device, "nonsense").is_null());
  // A known control that this camera lacks answers null, just as an unknown name does.
  EXPECT_TRUE(get_camera_control(device, "focus").is_null());
  EXPECT_TRUE(set_camera_control(device, "exposure", -7L, std::nullopt));  // value only: mode kept
  EXPECT_EQ(get_camera_control(device, "exposure"), (json{{"auto", true}, {"value", -7}}));
  EXPECT_TRUE(set_camera_control(device, "exposure", std::nullopt, false));  // mode only: value kept
  EXPECT_EQ(get_camera_control(device, "exposure"), (json{{"auto", false}, {"value", -7}}));
  EXPECT_FALSE(set_camera_control(device, "exposure", 5L, std::nullopt));  // out of the driver's range
  EXPECT_FALSE(set_camera_control(device, "white_balance", 4000L, std::nullopt));
  // Keeping the mode requires reading it first, so a value without a mode fails when the read
  // fails, even though -5 is in range.
  fake->at("exposure").fail_get = true;
  EXPECT_FALSE(set_camera_control(device, "exposure", -5L, std::nullopt));
}

TEST_F(Controls, LockAndUnlockActOnExposureWhiteBalanceFocusOnly) {
  fake->add("exposure", -11, -2, -6, true, true);
  fake->add("focus", 0, 250, 30, true, true).fail_set = true;
  fake->add("zoom", 100, 500, 100, false);
  json controls = read_camera_controls(device);
  // Zoom is missing from the reply although the camera has it, and a refused control is reported
  // as text in place of its value.
  EXPECT_EQ(lock_camera_controls(device, controls), (json{{"exposure", -6}, {"focus", "FAILED"}}));
  EXPECT_FALSE(fake->at("exposure").automatic);
  fake->at("focus").fail_set = false;
  // The table passed in decides what is unlocked: with can_auto false, focus is skipped although
  // the fake would now accept the change.
  controls["focus"]["can_auto"] = false;
  EXPECT_EQ(unlock_camera_controls(device, controls), (json{{"exposure", true}}));
  EXPECT_TRUE(fake->at("exposure").automatic);
  controls["exposure"] = 3;  // not an object: the library's type error
  EXPECT_THROW(unlock_camera_controls(device, controls), json::exception);
}

TEST(ExposureUnits, Log2SecondsFromHundredMicrosecondSteps) {
  // Example: 156 steps are 0.0156 s, whose log2 is about -6.002, so -6. Zero has no logarithm and
  // gets the same answer as one step.
  struct Case { long units; long log2; } cases[] = {{1, -13}, {3, -12}, {156, -6}, {312, -5}, {10000, 0}, {0, -13}};
  for (const auto& c : cases) EXPECT_EQ(exposure_log2_from_v4l2(c.units), c.log2) << c.units;
  EXPECT_EQ(exposure_v4l2_from_log2(-6), 156);
  EXPECT_EQ(exposure_v4l2_from_log2(0), 10000);
  // 2^-20 s is about a hundredth of a step; the result is held at one step instead of rounding to
  // zero.
  EXPECT_EQ(exposure_v4l2_from_log2(-20), 1);
  for (long l = -13; l <= 2; ++l) EXPECT_EQ(exposure_log2_from_v4l2(exposure_v4l2_from_log2(l)), l);
}

TEST(CameraList, CaptureNodesInNumberOrderWithListPositions) {
  namespace fs = std::filesystem;
  // The process id keeps parallel test runs apart, and the removal clears what an aborted run may
  // have left.
  const fs::path root = fs::temp_directory_path() / ("arwk_v4l_" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto node = [&](const char* entry, const char* name) {
    fs::create_directories(root / entry);
    std::ofstream(root / entry / "name") << name << "\n";
  };
  // Created first but expected last: nodes sort by number, whereas a text sort would put video10
  // before video2.
  node("video10", "USB Cam B");
  node("video2", "USB Cam A");
  node("video3", "USB Cam A");  // metadata node
  node("video0", "USB Cam A");
  node("vbi0", "other");
  const json list = list_v4l2_cameras(root.string(), "/dev",
                                      [](const std::string& path) { return path != "/dev/video3"; });
  // The index is the position in the filtered list, not the node number: video10 gets 2.
  EXPECT_EQ(list.dump(), R"([{"index":0,"msmf_index":0,"name":"USB Cam A","path":"/dev/video0"},)"
                         R"({"index":1,"msmf_index":1,"name":"USB Cam A","path":"/dev/video2"},)"
                         R"({"index":2,"msmf_index":2,"name":"USB Cam B","path":"/dev/video10"}])");
  EXPECT_EQ(list_v4l2_cameras((root / "missing").string()), json::array());
  fs::remove_all(root);
}

TEST(CameraDeviceOpen, UnknownPositionBindsNothing) {
  CameraDevice device;
  EXPECT_FALSE(open_camera_device(device, 999));
  EXPECT_FALSE(open_camera_device(device, -1));
  EXPECT_FALSE(show_camera_settings(device, nullptr));
}

}  // namespace
}  // namespace arwk
