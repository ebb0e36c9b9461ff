/*
 * Drives the session's worker thread through its command queue and pending-frame slot and checks
 * the events it posts back, first on a scripted engine and at the end on the real one. Typically a
 * test steps a frame so that commands have an image, queues commands, takes the replies in order
 * and then compares the requests the scripted engine recorded. Bridge fields are read straight
 * from the test thread, which works because the reply taken beforehand shows that the worker has
 * finished changing them.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/clock.h"
#include "session/recording.h"

#include "session_fixture.h"

namespace {

using json = nlohmann::json;
using Worker = ScriptedSession;

// Spliced into the command texts as raw JSON, so it has to stay a valid 3x3 array literal.
const char* kIdentityH = "[[1,0,0],[0,1,0],[0,0,1]]";

// An accepting engine reply padded with "diagnostics", "view_checks", "camera_guard" and
// "decision.clusters". The arm and adopt tests expect these four to be gone from the session's
// reply, leaving "status" and "decision.kept".
json ready_reply() {
  return json{{"status", "READY"},
              {"diagnostics", {{"x", 1}}},
              {"view_checks", json::array()},
              {"camera_guard", {{"y", 2}}},
              {"decision", {{"clusters", json::array({1, 2})}, {"kept", true}}}};
}

TEST_F(Worker, UnarmedStepStoresTheFrameForTheCalibrateCommands) {
  // The time comes from the clock the worker subtracts it from, which is what makes the check for
  // a latency of at least zero meaningful.
  const json event = step(bgr_frame(64, 48), arwk::steady_seconds(), 17);
  EXPECT_EQ(event["type"], "step");
  EXPECT_EQ(event["frame"], 17);
  EXPECT_GE(event["latency_ms"].get<double>(), 0.0);
  EXPECT_EQ(event["step"]["armed"], false);
  EXPECT_TRUE(event["step"]["result"].is_null());
  EXPECT_TRUE(event["step"]["snapshot"].is_null());
  EXPECT_TRUE(session->kept_frames.empty());  // no engine call, nothing kept

  // The reply carries neither "image_size" nor "up_deg", so finding them in the events below shows
  // that the session adds them.
  scripted::set_reply([](const json&) { return json{{"accepted", true}, {"board_to_image", json::array()}}; });
  command(R"({"cmd":"calibrate_up","tag":7})");
  command(R"({"cmd":"calibrate","x":1900.5,"y":1070})");
  command(R"({"cmd":"calibrate_prior","prior":{"bull":[3,4]}})");
  // Compared as text, which also pins the compact form and the alphabetical key order. The command
  // gave no "up_deg", so -90.0 is the worker's default.
  EXPECT_EQ(next_event(),
            R"({"result":{"accepted":true,"board_to_image":[],"image_size":[64,48],"up_deg":-90.0},"tag":7,"type":"calibrate_up"})");
  EXPECT_EQ(next_json()["result"], json::parse(R"({"accepted":true,"board_to_image":[],"image_size":[64,48]})"));
  EXPECT_EQ(next_json()["type"], "calibrate_prior");

  const std::vector<json> requests = scripted::requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["command"], "calibrate");
  EXPECT_EQ(requests[0]["up_deg"], -90.0);
  ASSERT_EQ(requests[0]["images"].size(), 1u);
  EXPECT_EQ(requests[0]["images"][0]["width"], 64);
  EXPECT_EQ(requests[0]["images"][0]["height"], 48);
  // Three bytes per pixel without row padding: 64 * 48 * 3 = 9216.
  EXPECT_EQ(requests[0]["images"][0]["length"], 64 * 48 * 3);
  EXPECT_NE(requests[0]["images"][0]["pointer"], 0);
  // The click goes to the engine in full-frame pixels; its working-scale step reduces it.
  EXPECT_EQ(requests[1]["click_px"], json::parse("[1900.5,1070.0]"));
  EXPECT_EQ(requests[2]["prior"], json::parse(R"({"bull":[3,4]})"));
}

TEST_F(Worker, ArmSendsItsOptionsAndKeepsThemOnlyWhenTheEngineAccepts) {
  // With no frame stepped yet, arm is answered by the session itself and the engine sees no
  // request.
  command(R"({"cmd":"arm"})");
  EXPECT_EQ(next_json()["result"], json::parse(R"({"error":"NO_CAMERA_FRAME"})"));
  EXPECT_TRUE(scripted::requests().empty());

  step(bgr_frame(), 1.0, 1);
  scripted::set_reply([](const json&) { return ready_reply(); });
  command(std::string(R"({"cmd":"arm","h":)") + kIdentityH + "}");
  EXPECT_EQ(next_json()["result"], json::parse(R"({"decision":{"kept":true},"status":"READY"})"));
  json request = scripted::requests().back();
  // The image entry holds a memory address that differs from run to run, so it is removed before
  // the exact comparison.
  request.erase("images");
  // "h" arrives at the engine as "calibration", and the other values are the defaults for an arm
  // without options. Neither "wire_height_mm" nor "lens" is sent unless the command gives it, and
  // "fps" stays out of the request: it is checked on the bridge instead.
  EXPECT_EQ(request, json::parse(std::string(R"({"command":"arm","calibration":)") + kIdentityH +
                                 R"(,"miss_radius_mm":240.0,"shaft_min_mm":12.0,"miss_requires_strong":true,)"
                                 R"("new_dart_scale":1.0,"tip_geometry":true})"));
  EXPECT_TRUE(session->bridge.armed);
  ASSERT_TRUE(session->bridge.calibration.has_value());
  EXPECT_EQ((*session->bridge.calibration)[1][1], 1.0);
  EXPECT_EQ(session->bridge.options.fps, 30);

  // Differs from the defaults in each option, so a value that is not passed on shows up as the
  // default, for example 240 instead of 200.
  command(std::string(R"({"cmd":"arm","h":)") + kIdentityH +
          R"(,"options":{"miss_radius_mm":200,"shaft_min_mm":8.5,"miss_requires_strong":false,"tip_geometry":false,"fps":15,"wire_height_mm":2.4,"lens":{"k1":-0.1,"board_to_image":[[1,0,0],[0,1,0],[0,0,1]]}}})");
  EXPECT_EQ(next_json()["result"]["status"], "READY");
  request = scripted::requests().back();
  EXPECT_EQ(request["miss_radius_mm"], 200.0);
  EXPECT_EQ(request["shaft_min_mm"], 8.5);
  EXPECT_EQ(request["miss_requires_strong"], false);
  EXPECT_EQ(request["tip_geometry"], false);
  EXPECT_EQ(request["wire_height_mm"], 2.4);
  EXPECT_EQ(request["lens"], json::parse(R"({"k1":-0.1,"board_to_image":[[1,0,0],[0,1,0],[0,0,1]]})"));
  EXPECT_EQ(session->bridge.options.fps, 15);
  // The frame rate has to reach the motion gate as well as the stored options.
  EXPECT_EQ(session->bridge.motion.fps, 15);

  // The engine refuses: unarmed, reply untouched, the accepted options stay.
  scripted::set_reply([](const json&) { return json{{"error", "ARM_FAILED"}, {"diagnostics", 1}}; });
  command(std::string(R"({"cmd":"arm","h":)") + kIdentityH + R"(,"options":{"miss_radius_mm":100}})");
  EXPECT_EQ(next_json()["result"], json::parse(R"({"diagnostics":1,"error":"ARM_FAILED"})"));
  EXPECT_FALSE(session->bridge.armed);
  // The refused command asked for 100; 200 comes from the last arm the engine accepted.
  EXPECT_EQ(session->bridge.options.miss_radius_mm, 200.0);

  // A malformed "h" fails after the engine accepted: error event, still unarmed.
  scripted::set_reply([](const json&) { return ready_reply(); });
  // One matrix is a row short and the other is an object. Both must end in an error event, which
  // names the command under "where" and has no "result".
  command(R"({"cmd":"arm","h":[[1,0,0],[0,1,0]]})");
  command(R"({"cmd":"arm","h":{"a":1}})");
  EXPECT_EQ(next_json()["where"], "arm");
  EXPECT_EQ(next_json()["where"], "arm");
  EXPECT_FALSE(session->bridge.armed);
}

TEST_F(Worker, AdoptNeedsAnArmedBridgeBeforeAFrame) {
  // No frame has been stepped here either, so the answer also shows that the armed check comes
  // before the frame check.
  command(R"({"cmd":"adopt","x":3,"y":4})");
  EXPECT_EQ(next_json()["result"], json::parse(R"({"error":"ENGINE_NOT_ARMED"})"));
  step(bgr_frame(), 1.0, 1);
  scripted::set_reply([](const json&) { return ready_reply(); });
  command(std::string(R"({"cmd":"arm","h":)") + kIdentityH + "}");
  command(R"({"cmd":"adopt","x":3,"y":4,"field":"T20","tag":"t"})");
  // Drops the arm reply, so that the next event is the one for adopt.
  next_event();
  const json reply = next_json();
  EXPECT_EQ(reply["tag"], "t");
  EXPECT_EQ(reply["result"], json::parse(R"({"decision":{"kept":true},"status":"READY"})"));
  json request = scripted::requests().back();
  ASSERT_EQ(request["images"].size(), 1u);
  request.erase("images");
  // The command left out "level"; "strong" is filled in by the worker.
  EXPECT_EQ(request, json::parse(R"({"command":"adopt","point":[3.0,4.0],"field":"T20","level":"strong"})"));

  // Disarm, even when repeated, and diagnostics must leave the engine alone, so the request count
  // may not move.
  const std::size_t calls = scripted::requests().size();
  command(R"({"cmd":"disarm"})");
  command(R"({"cmd":"disarm"})");
  command(R"({"cmd":"diagnostics","on":true})");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(next_json()["result"], json::object());
  EXPECT_EQ(scripted::requests().size(), calls);
  EXPECT_FALSE(session->bridge.armed);
  EXPECT_TRUE(session->bridge.diagnostics);
  EXPECT_EQ(session->bridge.motion.phase, "WAIT_CAMERAS");
}

TEST_F(Worker, QueuedCommandsRunBeforeTheNewestPendingFrame) {
  step(bgr_frame(), 1.0, 1);
  // Keeps the engine inside its next call, which pins the worker there while more work piles up.
  scripted::set_hold(true);
  command(R"({"cmd":"calibrate","tag":0})");
  ASSERT_TRUE(scripted::wait_for_calls(1));
  // While the worker is inside the engine: two frames and three commands arrive.
  arwk::publish_pending_frame(*session, bgr_frame(), 2.0, 2);
  // Takes the place of frame 2 in the single pending slot, so frame 2 is never stepped.
  arwk::publish_pending_frame(*session, bgr_frame(), 3.0, 3);
  for (int tag = 1; tag <= 3; ++tag) command(R"({"cmd":"disarm","tag":)" + std::to_string(tag) + "}");
  scripted::set_hold(false);
  // Tag 0 is the held calibrate and 1 to 3 are the disarms. All four replies come before the step
  // event, although the frames were published ahead of the disarms.
  for (int tag = 0; tag <= 3; ++tag) EXPECT_EQ(next_json()["tag"], tag);
  const json frame = next_json();
  EXPECT_EQ(frame["type"], "step");
  EXPECT_EQ(frame["frame"], 3);
  EXPECT_EQ(frame["step"]["time"], 3.0);
  EXPECT_FALSE(arwk::take_event(*session).has_value());
}

TEST_F(Worker, FailingStepPostsAnErrorEventAndKeepsNothing) {
  step(bgr_frame(), 1.0, 1);
  scripted::set_reply([](const json&) { return ready_reply(); });
  // Arms first, because an unarmed step makes no engine call and keeps no frame anyway, which
  // would leave the empty check below without meaning.
  command(std::string(R"({"cmd":"arm","h":)") + kIdentityH + "}");
  next_event();
  // Held until the worker has answered: OpenCV's reference count is invisible to ThreadSanitizer.
  const cv::Mat gray(48, 64, CV_8UC1, cv::Scalar(0));
  // One channel instead of the three of the other frames, which makes the step throw.
  arwk::publish_pending_frame(*session, gray, 2.0, 2);
  const json error = next_json();
  EXPECT_EQ(error["type"], "error");
  EXPECT_EQ(error["where"], "frame");
  // The error replaces the step event: the exception leaves the frame's processing before anything
  // is posted or kept.
  EXPECT_FALSE(arwk::take_event(*session).has_value());
  EXPECT_TRUE(session->kept_frames.empty());
  // The worker goes on.
  command(R"({"cmd":"disarm"})");
  EXPECT_EQ(next_json()["type"], "disarm");
}

TEST_F(Worker, OnlyTheNewestTwelveKeptFramesRemain) {
  // Calls the function directly, with the worker idle. Thirteen frames go into room for twelve, so
  // number 1 drops out and 2 to 13 remain in order.
  for (std::uint64_t n = 1; n <= 13; ++n) arwk::keep_frame(*session, arwk::KeptFrame{bgr_frame(), n * 0.1, n});
  ASSERT_EQ(session->kept_frames.size(), 12u);
  EXPECT_EQ(session->kept_frames.front().number, 2u);
  EXPECT_EQ(session->kept_frames.back().number, 13u);
}

TEST_F(Worker, NoteLineIsWrittenWhileARecordingRuns) {
  const std::string path = std::string(ARWK_TEST_OUTPUT_DIR) + "/session_note_events.jsonl";
  std::filesystem::create_directories(ARWK_TEST_OUTPUT_DIR);
  {
    // The worker tests and writes this file under the same mutex, so opening it here needs the
    // lock too.
    std::lock_guard<std::mutex> lock(session->record_mutex);
    session->events_file.open(path, std::ios::binary | std::ios::trunc);
  }
  command(R"({"cmd":"diagnostics","on":false})");
  command(R"({"cmd":"nope"})");
  command(R"({"cmd":"disarm"})");
  // A reply is posted before its note line is written, so having all three replies does not yet
  // prove that the third line is in the file. The extra command below closes that gap, since the
  // worker handles commands one after another.
  for (int i = 0; i < 3; ++i) next_event();
  command(R"({"cmd":"x"})");  // its reply follows the last note line
  next_event();
  arwk::stop_recording(*session);
  // Binary mode keeps the "\r\n" endings as written.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string lines =
            "{\"data\":{},\"note\":\"diagnostics\"}\r\n"
            "{\"data\":{\"error\":\"UNKNOWN_COMMAND\"},\"note\":\"nope\"}\r\n"
            "{\"data\":{},\"note\":\"disarm\"}\r\n";
  // The last command's own line may or may not have made it before the file closed.
  EXPECT_TRUE(text == lines || text == lines + "{\"data\":{\"error\":\"UNKNOWN_COMMAND\"},\"note\":\"x\"}\r\n") << text;
}

TEST_F(Worker, DestroyFinishesTheRunningCommandAndDropsTheQueuedOnes) {
  step(bgr_frame(), 1.0, 1);
  scripted::set_hold(true);
  for (int i = 0; i < 50; ++i) command(R"({"cmd":"calibrate_up"})");
  ASSERT_TRUE(scripted::wait_for_calls(1));
  // Taken beforehand, because reset() clears the unique_ptr before it destroys the session, and
  // the loop below still needs the object.
  arwk::Session* live = session.get();
  // Runs on its own thread: destruction waits for the worker, which is held in the engine until
  // this test releases it.
  std::thread destroyer([&] { session.reset(); });
  // Release the engine only once the destruction has stopped the worker.
  for (bool running = true; running; std::this_thread::yield()) {
    // The session is still alive here because the held call keeps its destruction from finishing.
    // Releasing the engine before "running" is false would let the worker take another of the 49
    // waiting commands, and the request count would exceed 1.
    std::lock_guard<std::mutex> lock(live->command_mutex);
    running = live->running;
  }
  scripted::set_hold(false);
  destroyer.join();
  EXPECT_EQ(scripted::requests().size(), 1u);
  EXPECT_EQ(scripted::state().destroyed, 1);
}

// The constructor reports the failure by throwing, so no session without an engine comes into
// being.
TEST(SessionCreation, FailsWhenTheEngineCannotBeCreated) {
  arwk::EngineApi api = scripted::api();
  api.create = scripted::create_fails;
  try {
    arwk::Session session(api);
    FAIL() << "created";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ENGINE_CREATE_FAILED");
  }
}

}  // namespace

namespace {

// The session on the real engine: whatever the engine answers reaches the reply.
TEST(SessionOnEngine, FullFrameCommandsReachTheEngine) {
  arwk::Session session;
  std::vector<json> events;
  // Counts all events collected so far, not new ones: after the first step event, waiting for 3
  // means two more. Gives up after 20 seconds.
  auto wait_for = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (auto event = arwk::take_event(session)) events.push_back(json::parse(*event));
      std::this_thread::yield();
    }
    return events.size() == count;
  };
  arwk::publish_pending_frame(session, bgr_frame(1920, 1080), 1.0, 1);
  ASSERT_TRUE(wait_for(1));
  for (const char* text : {R"({"cmd":"calibrate","x":960,"y":540})", R"({"cmd":"arm","h":[[1,0,0],[0,1,0],[0,0,1]]})"})
    arwk::queue_command(session, arwk::parse_request(text));
  ASSERT_TRUE(wait_for(3));
  EXPECT_EQ(events[0]["type"], "step");
  EXPECT_EQ(events[1]["type"], "calibrate");
  EXPECT_EQ(events[1]["result"]["image_size"], json::parse("[1920,1080]"));
  EXPECT_EQ(events[2]["type"], "arm");
  // Does not presume whether the engine accepts this matrix; an error in the reply and an unarmed
  // bridge just have to go together.
  EXPECT_EQ(events[2]["result"].contains("error"), !session.bridge.armed);
}

}  // namespace
