/*
 * Tests the engine beneath the C interface, with direct access to its fields. The fixture tests
 * send JSON text through call_engine and check the reply, the held state or both; they write the
 * armed state by hand, because arming with three images answers NOT_AVAILABLE here. The working
 * scale functions are called directly: one reduces frames and the pixel values of a request, the
 * other takes the pixel values of a reply back to the full frame. The last test copies stored
 * images out of the engine by camera and image number.
 */
#include "engine/engine.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/version.hpp>

#include "engine/globals.h"
#include "engines/tests/engine_requests.h"

namespace {

using arwk::json;
using arwk::descriptor;

// Each test has a new engine, but the process-wide flags in globals carry over from one test to
// the next.
class EngineCall : public ::testing::Test {
 protected:
  // The returned text is the engine's own reply_text, so it is parsed at once and not kept across
  // calls.
  json call(const json& request) { return json::parse(arwk::call_engine(*engine_, request.dump().c_str())); }
  json frames(size_t n) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i) list.push_back(descriptor(frame_));
    return list;
  }
  // Arms without any images. The round, counter and entry are recognisable values, by which a test
  // can tell that a refused command left them alone.
  void arm_by_hand() {
    engine_->three_state.armed = true;
    engine_->three_state.round = 4;
    engine_->three_state.event_counter = 9;
    engine_->three_state.entries = json::array({{{"id", 1}}});
  }

  std::unique_ptr<arwk::Engine> engine_ = std::make_unique<arwk::Engine>();
  cv::Mat frame_ = cv::Mat(6, 8, CV_8UC3, cv::Scalar(10, 20, 30));
};

TEST(ExecutionBackend, NamesPlatformAndImageLibraryOfTheBuild) {
  // The backend name holds the major and minor version without the revision, followed by the
  // caller's suffix as it stands.
  const std::string version = std::to_string(CV_VERSION_MAJOR) + "." + std::to_string(CV_VERSION_MINOR);
  EXPECT_EQ(arwk::execution_backend("_MONO"), "CPP_LINUX_OPENCV_" + version + "_MONO");
  EXPECT_EQ(arwk::execution_backend("_DUO"), "CPP_LINUX_OPENCV_" + version + "_DUO");
  EXPECT_EQ(arwk::execution_backend(""), "CPP_LINUX_OPENCV_" + version);
}

// The scale is 720 divided by the largest height, and at most 1. Frames of 480 and 1440 rows share
// the 0.5 that the taller one needs.
TEST(WorkingScale, LargestHeightAbove720) {
  EXPECT_EQ(arwk::calibrate_working_scale({cv::Mat(1080, 1920, CV_8UC3)}), 0.6666666666666666);
  EXPECT_EQ(arwk::calibrate_working_scale({cv::Mat(720, 1280, CV_8UC3)}), 1.0);
  EXPECT_EQ(arwk::calibrate_working_scale({cv::Mat(480, 640, CV_8UC3), cv::Mat(1440, 2560, CV_8UC3)}), 0.5);
}

TEST(WorkingScale, ReducesImagesAndFullFramePixelValues) {
  const double s = 720.0 / 1080.0;
  arwk::Images images{cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(40, 80, 120))};
  json request = {
      {"command", "calibrate"},
      {"calibrations", {{{3, 0, 960}, {0, 3, 540}, {0, 0, 1}}}},
      {"camera_models", {{{"K", {1200, 0, 960, 0, 1200, 540, 0, 0, 1}}}, {{"K", {1, 2}}}, 5}},
      {"click_px", {960, 300}},
      {"prior", {{3, 0, 960}, {0, 3, 540}, {0, 0, 1}}},
      {"up_deg", -90.0},
  };
  arwk::apply_working_scale(s, images, request);

  ASSERT_EQ(images[0].size(), cv::Size(1280, 720));
  // A flat colour survives the reduction unchanged, so this also shows that the channels keep
  // their order.
  EXPECT_EQ(images[0].at<cv::Vec3b>(359, 639), cv::Vec3b(40, 80, 120));
  // Only the first two rows are multiplied. The third row is the divisor of the projection;
  // scaling it too would cancel the effect. With s = 2/3 the 3 becomes 2 and the 960 becomes 640.
  const json scaled_h = {{3 * s, 0.0, 960 * s}, {0.0, 3 * s, 540 * s}, {0.0, 0.0, 1.0}};
  EXPECT_EQ(request["calibrations"][0], scaled_h);
  // Focal lengths and centre are both in pixels and shrink together: 1200 becomes 800, 960 becomes
  // 640 and 540 becomes 360.
  EXPECT_EQ(request["camera_models"][0]["K"], json({1200 * s, 0.0, 960 * s, 0.0, 1200 * s, 540 * s, 0.0, 0.0, 1.0}));
  EXPECT_EQ(request["camera_models"][1]["K"], json({1, 2}));  // not nine numbers: unchanged
  // The click and the previous calibration land where they were in the full frame.
  EXPECT_EQ(request["click_px"], json({640.0, 200.0}));
  EXPECT_EQ(request["prior"], scaled_h);
  // An angle does not change with the frame size.
  EXPECT_EQ(request["up_deg"], -90.0);

  // Malformed values go on unchanged, for calibration to refuse.
  json malformed = {{"click_px", {1, 2, 3}}, {"prior", json::array()}};
  arwk::Images none;
  arwk::apply_working_scale(s, none, malformed);
  EXPECT_EQ(malformed, (json{{"click_px", {1, 2, 3}}, {"prior", json::array()}}));
}

TEST(WorkingScale, ReplyCalibrationsGoBackToFullFrame) {
  // Going back from scale 0.5 doubles the pixel values, so 640 becomes 1280, while the third row
  // again stays as it is.
  const json h = {{2, 0, 640}, {0, 2, 360}, {0, 0, 1}};
  const json full = {{4.0, 0.0, 1280.0}, {0.0, 4.0, 720.0}, {0.0, 0.0, 1.0}};
  json reply = {{"calibrations", {h, "none"}},
                {"accepted", true},
                {"board_to_image", h},
                {"initial_board_to_image", h},
                {"lens", {{"k1", -0.1}, {"board_to_image", h}, {"rms_px", 0.4}}},
                {"points_px", {{10, 20}, {30, 40}}},
                {"bull_px", {640, 360}},
                {"initial", {{"bull_px", {641, 361}}, {"initial_fit_px", 0.5}}},
                {"ellipse", {{"center", {640, 360}}, {"axes", {300, 200}}, {"angle", 12.5}}},
                {"report", {{"rms_px", 0.7}}}};
  arwk::restore_working_scale(0.5, reply);
  EXPECT_EQ(reply["calibrations"][0], full);
  EXPECT_EQ(reply["calibrations"][1], "none");
  // The board's place is in pixels of the frame the caller gave.
  EXPECT_EQ(reply["board_to_image"], full);
  EXPECT_EQ(reply["initial_board_to_image"], full);
  // Inside lens only the matrix is converted; k1 and rms_px keep their values.
  EXPECT_EQ(reply["lens"], (json{{"k1", -0.1}, {"board_to_image", full}, {"rms_px", 0.4}}));
  EXPECT_EQ(reply["points_px"], json({{20.0, 40.0}, {60.0, 80.0}}));
  EXPECT_EQ(reply["bull_px"], json({1280.0, 720.0}));
  EXPECT_EQ(reply["initial"], (json{{"bull_px", {1282.0, 722.0}}, {"initial_fit_px", 0.5}}));
  // The centre and the axes are lengths in pixels and double; the angle stays.
  EXPECT_EQ(reply["ellipse"], (json{{"center", {1280.0, 720.0}}, {"axes", {600.0, 400.0}}, {"angle", 12.5}}));
  EXPECT_EQ(reply["report"], (json{{"rms_px", 0.7}}));  // the fit's figures as measured
  EXPECT_EQ(reply["working_scale"], 0.5);

  // A refusal without a board, or with malformed values, goes back unchanged.
  json refused = {{"accepted", false}, {"error", "NO_INITIAL_FIT"}, {"bull_px", "x"}, {"lens", 3}};
  arwk::restore_working_scale(0.5, refused);
  // Even a refusal gets the working_scale key; the rest of it, including the text in bull_px and
  // the number in lens, passes through.
  EXPECT_EQ(refused, (json{{"accepted", false}, {"error", "NO_INITIAL_FIT"}, {"bull_px", "x"}, {"lens", 3}, {"working_scale", 0.5}}));
}

TEST_F(EngineCall, CalibrateStoresTheWorkingScale) {
  const cv::Mat full(1080, 1920, CV_8UC3, cv::Scalar::all(0));
  const cv::Mat hd(720, 1280, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(call({{"images", {descriptor(full)}}, {"command", "calibrate"}, {"calibrations", {{{1, 0, 0}}}}})["error"],
            "[json.exception.out_of_range.401] array index 1 is out of range");
  // The request fails on its short matrix, yet the scale is stored, so it is set ahead of the step
  // that fails.
  EXPECT_EQ(engine_->working_scale, 720.0 / 1080.0);
  call({{"images", {descriptor(full)}}, {"command", "detect"}});
  EXPECT_EQ(engine_->working_scale, 720.0 / 1080.0);  // only "calibrate" changes it
  EXPECT_EQ(call({{"images", {descriptor(hd)}}, {"command", "calibrate"}})["error"],
            "RING_ELLIPSE: NO_COLOURED_BEDS; ILLUMINATED_BEDS: NO_COLOURED_BEDS");
  // A frame of 720 rows needs no reduction, so this calibrate puts the scale back to 1 although it
  // fails too.
  EXPECT_EQ(engine_->working_scale, 1.0);
}

TEST_F(EngineCall, ProcessWideFlagsAndSearchAudit) {
  // A count left over from before the call. The reply must show 0, so a request does not carry
  // over earlier searches.
  arwk::g_measured_searches = 5;
  const json scope = {{"images", json::array()}, {"command", "scope"}, {"ignore_surround", false}};
  json request = scope;
  request["dart_3d"] = false;
  EXPECT_EQ(call(request)["searchAudit"]["measuredSearches"], 0);
  EXPECT_FALSE(arwk::g_dart_3d.load());
  request["dart_3d"] = 1;  // not a boolean: ignored
  call(request);
  EXPECT_FALSE(arwk::g_dart_3d.load());
  // The flag belongs to the process, so the value set last, true, is what later tests start with.
  request["dart_3d"] = true;
  call(request);
  EXPECT_TRUE(arwk::g_dart_3d.load());
}

TEST_F(EngineCall, ScopeReachesEveryHeldState) {
  // A state drops its pending transient only when the scope command changes its setting. The live
  // state and the empty check state switch to true and lose theirs; restart_recovery is already
  // true and keeps its 2.
  engine_->three_state.pending_transient = {{"point", {1, 2}}};
  engine_->empty_check_state.emplace();
  engine_->empty_check_state->pending_transient = 1;
  engine_->restart_snapshot.emplace();
  engine_->restart_snapshot->restart_recovery.emplace();
  engine_->restart_snapshot->restart_recovery->ignore_surround = true;
  engine_->restart_snapshot->restart_recovery->pending_transient = 2;

  call({{"images", json::array()}, {"command", "scope"}, {"ignore_surround", true}});
  EXPECT_TRUE(engine_->three_state.ignore_surround);
  EXPECT_TRUE(engine_->three_state.pending_transient.is_null());  // changed: dropped
  EXPECT_TRUE(engine_->empty_check_state->ignore_surround);
  EXPECT_TRUE(engine_->empty_check_state->pending_transient.is_null());
  EXPECT_TRUE(engine_->restart_snapshot->restart_state.ignore_surround);
  EXPECT_EQ(engine_->restart_snapshot->restart_recovery->pending_transient, 2);  // unchanged: kept
  // The command updates the states that exist and does not create a missing one.
  EXPECT_FALSE(engine_->startup_recovery.has_value());
}

TEST_F(EngineCall, ConfirmEmptyChecks) {
  const json base = {{"images", frames(3)}, {"command", "confirm_empty"}, {"empty_confirmed", true}};
  // Sends the otherwise valid request with the given times, so the times decide the reply once the
  // engine is armed.
  auto with_times = [&](json times) {
    json request = base;
    request["times"] = std::move(times);
    return call(request);
  };
  EXPECT_EQ(with_times({10.0, 10.0, 10.0})["error"], "EMPTY_BOARD_CONFIRMATION_REQUIRED");  // not armed
  arm_by_hand();
  // This request and the next each break one condition, the confirmation or the number of images,
  // and get the same error as an unarmed engine.
  json unconfirmed = base;
  unconfirmed["empty_confirmed"] = false;
  EXPECT_EQ(call(unconfirmed)["error"], "EMPTY_BOARD_CONFIRMATION_REQUIRED");
  json one_image = base;
  one_image["images"] = frames(1);
  EXPECT_EQ(call(one_image)["error"], "EMPTY_BOARD_CONFIRMATION_REQUIRED");

  // There must be one time for each of the three cameras, and each must be above 0.
  EXPECT_EQ(with_times({10.0, 0.0, 10.0})["error"], "INVALID_CAPTURE_TIME");
  EXPECT_EQ(with_times({10.0, -1.0, 10.0})["error"], "INVALID_CAPTURE_TIME");
  EXPECT_EQ(with_times({10.0, 10.0})["error"], "INVALID_CAPTURE_TIME");
  // The spread runs from the earliest to the latest time. Here it is 0.11 and too wide, although
  // neighbouring times are only 0.05 and 0.06 apart.
  EXPECT_EQ(with_times({10.0, 10.05, 10.11})["error"], "UNSYNCED_CAMERAS");
  EXPECT_NE(with_times({10.0, "x", 10.0})["error"].get<std::string>().find("type_error.302"), std::string::npos);
  EXPECT_NE(with_times(10.0)["error"].get<std::string>().find("type_error.302"), std::string::npos);
  // A spread of exactly 0.1 passes the checks and reaches the arm; its failure leaves
  // the live state untouched.
  engine_->check_times = {1.0, 2.0, 3.0};
  EXPECT_EQ(with_times({10.0, 10.05, 10.1})["error"], "NOT_AVAILABLE: three_camera_arm");
  EXPECT_EQ(engine_->three_state.round, 4);
  EXPECT_EQ(engine_->three_state.event_counter, 9);
  EXPECT_EQ(engine_->three_state.entries.size(), 1u);
  // A plain arm behaves differently: it clears these times before it tries to arm, as
  // RestartSnapshotRefusesAllButArm shows.
  EXPECT_EQ(engine_->check_times, (std::array<double, 3>{1.0, 2.0, 3.0}));
}

TEST_F(EngineCall, RestartSnapshotRefusesAllButArm) {
  arm_by_hand();
  engine_->restart_snapshot.emplace();
  engine_->empty_check_state.emplace();
  engine_->check_times = {1.0, 2.0, 3.0};
  // The engine is armed and has the right number of images, so the held snapshot is what blocks
  // these commands.
  for (const char* command : {"detect", "transient_probe", "motion_bouncer"})
    EXPECT_EQ(call({{"images", frames(3)}, {"command", command}})["error"], "RESTART_PROOF_PENDING") << command;
  EXPECT_EQ(call({{"images", frames(6)}, {"command", "detect"}})["error"], "RESTART_PROOF_PENDING");
  EXPECT_TRUE(engine_->restart_snapshot.has_value());

  // "arm" clears every saved state and the check times before arming.
  EXPECT_EQ(call({{"images", frames(3)}, {"command", "arm"}})["error"], "NOT_AVAILABLE: three_camera_arm");
  EXPECT_FALSE(engine_->restart_snapshot.has_value());
  EXPECT_FALSE(engine_->empty_check_state.has_value());
  // -1 stands for no time taken yet.
  EXPECT_EQ(engine_->check_times, (std::array<double, 3>{-1.0, -1.0, -1.0}));
  // The detect refused above now reaches its handler, so the refusal went away with the saved
  // states that arm cleared.
  EXPECT_EQ(call({{"images", frames(3)}, {"command", "detect"}})["error"], "NOT_AVAILABLE: decide_throw");
}

TEST_F(EngineCall, DecisionTimeoutNeedsArmedStateAndCapturedTime) {
  // This request lacks captured as well, but the reply names the missing arming, so that check
  // comes first.
  EXPECT_EQ(call({{"images", json::array()}, {"command", "decision_timeout"}})["error"], "ENGINE_NOT_ARMED");
  arm_by_hand();
  // Once armed, captured is required and must be a number: a text gives the type error, a missing
  // key the range error, and 3.5 gets through to the handler.
  EXPECT_NE(call({{"images", json::array()}, {"command", "decision_timeout"}, {"captured", "now"}})["error"]
                .get<std::string>()
                .find("type_error.302"),
            std::string::npos);
  EXPECT_NE(call({{"images", json::array()}, {"command", "decision_timeout"}})["error"].get<std::string>().find(
                "out_of_range.403"),
            std::string::npos);
  EXPECT_EQ(call({{"images", json::array()}, {"command", "decision_timeout"}, {"captured", 3.5}})["error"],
            "NOT_AVAILABLE: decision_timeout");
}

TEST_F(EngineCall, BrokenTextStillGivesAValidReply) {
  // The bytes 0xff and 0xfe do not occur in valid UTF-8, so the parser refuses the text. Should
  // its message quote them, the reply must still come out as JSON that can be parsed.
  const char* reply = arwk::call_engine(*engine_, "{\"images\":[],\"command\":\"\xff\xfe\"}");
  const json parsed = json::parse(reply);
  ASSERT_TRUE(parsed.contains("error"));
  EXPECT_NE(parsed["error"].get<std::string>().find("parse_error"), std::string::npos);
  // The caller gets a pointer into the engine, valid no longer than the engine itself.
  EXPECT_EQ(reply, engine_->reply_text.c_str());
}

TEST_F(EngineCall, CopyOfAnImage) {
  arwk::Camera& camera = engine_->three_state.cameras[1];
  // 2 x 3 pixels with three channels take 18 bytes, and the masks with one channel take 6.
  camera.reference_bgr = cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  camera.change_mask = cv::Mat(2, 3, CV_8UC1, cv::Scalar(255));
  std::vector<uint8_t> buffer(18, 0);
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 0, buffer.data(), 17), -2);  // one byte short
  // A buffer that is too small gets nothing, not a part of the image.
  EXPECT_EQ(buffer, std::vector<uint8_t>(18, 0));
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 0, buffer.data(), 18), 0);
  // The first and the last byte together show that the copy covers the whole image.
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[17], 3);
  // The image numbers used here are 0 for the reference, 1 for the frame, 2 for the change mask
  // and 7 for the remaining mask.
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 2, buffer.data(), 6), 0);
  EXPECT_EQ(buffer[5], 255);
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 1, buffer.data(), 18), -2);  // frame empty
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 7, buffer.data(), 6), -2);   // remaining mask
  camera.remaining_mask = camera.change_mask;
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 7, buffer.data(), 6), 0);
  // A view that is not continuous is not copied.
  camera.frame_bgr = cv::Mat(4, 6, CV_8UC3)(cv::Rect(0, 0, 3, 2));
  // The view is 3 pixels wide on rows of 6, so 18 bytes in a row would be the full first row of
  // the larger image, not the two rows of the view.
  EXPECT_EQ(arwk::copy_engine_image(engine_.get(), 1, 1, buffer.data(), 18), -2);
}

}  // namespace
