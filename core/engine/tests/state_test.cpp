/*
 * Pins the starting values of the engine's state and what copying, moving and clearing it do.
 * Images and the surround motion record are shared between copies through reference counts, while
 * the JSON entries are copied by value, so a snapshot is cheap but only stays independent if
 * images are replaced and not written in place. The tests follow that sharing through the end of
 * the source's life, then check that a moved-from state can be assigned again and which fields a
 * clear leaves alone.
 */
#include "engine/state.h"

#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "engines/surround_motion.h"

namespace {

using arwk::json;

TEST(EngineState, InitialValues) {
  auto engine = std::make_unique<arwk::Engine>();
  const arwk::ThreeCameraState& three = engine->three_state;
  EXPECT_FALSE(three.armed);
  EXPECT_EQ(three.round, 1);
  EXPECT_EQ(three.event_counter, 0);
  EXPECT_EQ(three.entries, json::array());
  EXPECT_TRUE(three.state_message.is_null());
  EXPECT_EQ(three.hypothesis_history, json::array());
  EXPECT_TRUE(three.allow_resume);
  EXPECT_FALSE(three.takeout || three.recovery || three.unresolved || three.ignore_surround);
  EXPECT_EQ(three.board_radius_mm, 170.0);
  EXPECT_EQ(three.fresh_time, -1.0);
  EXPECT_EQ(three.guard_time_a, -1.0);
  EXPECT_EQ(three.guard_wait_since, -1.0);
  EXPECT_EQ(three.background_refresh_time, -1.0);
  // The outer parentheses keep the preprocessor from splitting the braced list into several macro
  // arguments at its commas.
  EXPECT_EQ(three.last_frame_times, (std::array<double, 3>{-1.0, -1.0, -1.0}));
  EXPECT_TRUE(three.pending_transient.is_null());
  for (const arwk::Camera& camera : three.cameras) {
    EXPECT_TRUE(camera.reference_bgr.empty() && camera.frame_bgr.empty() && camera.remaining_mask.empty());
    EXPECT_EQ(camera.surround_motion, nullptr);
    EXPECT_EQ(camera.camera_record, json::object());
    // A value-initialised matrix is all zeros, not the identity, so it can't be used for
    // projecting before it is set.
    EXPECT_EQ(camera.board_to_image, arwk::Matrix3{});
    EXPECT_EQ(camera.image_normal, (arwk::Vector3{0, 0, 0}));
    EXPECT_EQ(camera.board_radius_mm, 170.0);
    EXPECT_TRUE(camera.board_features.gray.empty());
    EXPECT_TRUE(camera.board_features.corners.empty());
    EXPECT_EQ(camera.board_features.scale, 1.0);
  }
  EXPECT_FALSE(engine->one_state.armed);
  EXPECT_EQ(engine->one_state.new_dart_scale, 1.0);
  EXPECT_EQ(engine->one_state.round, 1);
  EXPECT_EQ(engine->one_state.last_epoch, -1);
  EXPECT_FALSE(engine->two_state.armed);
  EXPECT_EQ(engine->two_state.entries, json::array());
  EXPECT_FALSE(engine->empty_check_state || engine->startup_recovery || engine->restart_snapshot);
  EXPECT_EQ(engine->check_times, (std::array<double, 3>{-1.0, -1.0, -1.0}));
  EXPECT_TRUE(engine->reply_text.empty());
  EXPECT_EQ(engine->working_scale, 1.0);
}

TEST(EngineState, CopiesSharePixelsAndSurroundMotion) {
  auto source = std::make_unique<arwk::ThreeCameraState>();
  source->cameras[0].reference_bgr = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  source->cameras[0].surround_motion = std::make_shared<arwk::SurroundMotion>();
  source->entries.push_back({{"id", 1}});

  // Copying a cv::Mat copies its header and raises the reference count; the pixel buffer stays the
  // same one.
  arwk::ThreeCameraState copy = *source;
  EXPECT_EQ(copy.cameras[0].reference_bgr.data, source->cameras[0].reference_bgr.data);  // no pixel copy
  EXPECT_EQ(copy.cameras[0].surround_motion, source->cameras[0].surround_motion);

  // Replacing an image in the copy leaves the source as it was.
  copy.cameras[0].reference_bgr = cv::Mat(4, 4, CV_8UC3, cv::Scalar(9, 9, 9));
  copy.entries.clear();
  // Assigning a new Mat only redirected the copy's header. Writing pixels through the old one
  // would have changed the source as well.
  EXPECT_EQ(source->cameras[0].reference_bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(source->entries.size(), 1u);

  // The temporary state dies at the end of this statement, yet kept holds its own reference to the
  // pixels and outlives both it and the source.
  const cv::Mat kept = arwk::ThreeCameraState(*source).cameras[0].reference_bgr;
  // A weak pointer watches the record without owning it, so expired() tells exactly when the last
  // state lets go.
  std::weak_ptr<arwk::SurroundMotion> motion = source->cameras[0].surround_motion;
  source.reset();
  EXPECT_FALSE(motion.expired());  // the copy keeps the record alive
  EXPECT_EQ(kept.at<cv::Vec3b>(3, 3), cv::Vec3b(1, 2, 3));
  // Overwriting the copy drops the last owner, and the record is destroyed here.
  copy = arwk::ThreeCameraState{};
  EXPECT_TRUE(motion.expired());
}

TEST(EngineState, MoveLeavesSourceValid) {
  arwk::ThreeCameraState source;
  source.cameras[1].frame_bgr = cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(5));
  source.entries.push_back(1);
  // The state is moved in, so source has to be assigned anew before its contents are relied on.
  arwk::StateSnapshot snapshot{std::move(source), std::nullopt, nullptr, {-1.0, -1.0, -1.0}};
  EXPECT_EQ(snapshot.restart_state.cameras[1].frame_bgr.rows, 2);
  EXPECT_EQ(snapshot.restart_state.entries.size(), 1u);
  source = arwk::ThreeCameraState{};  // reusable after the move
  EXPECT_EQ(source.round, 1);

  std::optional<arwk::StateSnapshot> slot;
  slot = std::move(snapshot);
  EXPECT_TRUE(slot.has_value());
  slot.reset();
  EXPECT_FALSE(slot.has_value());
}

// Gives each field a non-default value first, so that a field the clear misses shows up. The entry
// count isn't part of the reset and must survive it.
TEST(EngineState, ClearFreshConfirmation) {
  arwk::ThreeCameraState state;
  state.fresh_frames.push_back(cv::Mat(2, 2, CV_8UC1));
  state.fresh_camera_frames[2] = cv::Mat(2, 2, CV_8UC1);
  state.fresh_decision = {{"status", "DART_CANDIDATE"}};
  state.fresh_companion = json::object();
  state.fresh_time = 12.5;
  state.fresh_entries_count = 2.0;
  state.clear_fresh_confirmation();
  EXPECT_TRUE(state.fresh_frames.empty());
  EXPECT_TRUE(state.fresh_camera_frames[2].empty());
  EXPECT_TRUE(state.fresh_decision.is_null());
  EXPECT_TRUE(state.fresh_companion.is_null());
  EXPECT_EQ(state.fresh_time, -1.0);
  EXPECT_EQ(state.fresh_entries_count, 2.0);  // left as it was
}

}  // namespace
