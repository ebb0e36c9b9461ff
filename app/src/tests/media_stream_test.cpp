// The board media channel: media commands and their acknowledgements, the frame interval,
// the board-view tag, and the media thread against the fake server's "/ws/board-media".
#include "media_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloud.h"
#include "cloud_test_support.h"
#include "fixture.h"

using nlohmann::json;
using namespace arwk;
using namespace std::chrono_literals;

namespace {

// Turns a missing answer into the string "none", so that both outcomes can be compared as JSON.
json ack(const json& message, media::MediaState& state) {
  auto answer = media::handle_media_command(state, message);
  return answer ? *answer : json("none");
}

// Builds the full expected acknowledgement. The fields that vary with the command are parameters;
// the rest must be the same in every stream answer, with effectiveFps null.
json stream_ack(const std::string& command, unsigned cam, unsigned fps, const std::string& view,
                const std::string& profile = "legacy") {
  return {{"adaptive", true},     {"camId", cam},       {"command", command}, {"effectiveFps", nullptr},
          {"fps", fps},           {"jpegQuality", 88},  {"profile", profile}, {"shared", true},
          {"source", "original"}, {"type", "ack"},      {"view", view}};
}

// Slots 0 to 2 are the raw views of cameras 0 to 2, slots 3 to 5 their warped views. It copies
// under the mutex, so the caller must not hold that lock.
std::vector<std::uint32_t> fps_of(media::MediaState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  return {state.fps.begin(), state.fps.end()};
}

// A tiny JPEG-like image: start marker, one byte of data, end marker.
const media::Bytes kJpeg = {0xFF, 0xD8, 0x42, 0xFF, 0xD9};

}  // namespace

TEST(MediaCommands, AcknowledgementsAndStreams) {
  media::MediaState state;
  EXPECT_EQ(ack({{"type", "get_frame"}, {"camId", 1}}, state), (json{{"command", "get_frame"}, {"type", "ack"}}));
  EXPECT_EQ(ack({{"type", "snapshot_warped_all"}}, state), (json{{"command", "snapshot_warped_all"}, {"type", "ack"}}));
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // get_frame for camera 1 marks slot 1, and snapshot_warped_all marks slots 3, 4 and 5. The
    // lock sits in its own block so that it is gone before fps_of() takes it again.
    EXPECT_EQ(state.one_shot, (std::array<bool, 6>{false, true, false, true, true, true}));
  }
  // fps is the state expected after the message, not the change it makes.
  struct Case {
    json message;
    json answer;
    std::vector<std::uint32_t> fps;
  };
  // The rows share one state and build on each other, so their order matters. Camera 7 is cut to 2
  // and fps 100 to 30, while fps 3 and 0 rise to 5. A fractional or text fps becomes 20, and
  // camera -1 or 1.5 becomes 0. A start without "view" under start_media_stream means warped:
  // camera 1 lands in slot 3 + 1 = 4.
  const std::vector<Case> table = {
      {{{"type", "start_stream"}, {"camId", 7}, {"fps", 100}}, stream_ack("start_stream", 2, 30, "raw"), {0, 0, 30, 0, 0, 0}},
      {{{"type", "start_stream"}, {"camId", 1}, {"fps", 3}}, stream_ack("start_stream", 1, 5, "raw"), {0, 5, 0, 0, 0, 0}},
      {{{"type", "start_stream"}, {"fps", 12.5}}, stream_ack("start_stream", 0, 20, "raw"), {20, 0, 0, 0, 0, 0}},
      {{{"type", "start_stream"}, {"fps", "12"}, {"camId", -1}}, stream_ack("start_stream", 0, 20, "raw"), {20, 0, 0, 0, 0, 0}},
      {{{"type", "start_stream"}, {"camId", 1.5}, {"fps", 0}}, stream_ack("start_stream", 0, 5, "raw"), {5, 0, 0, 0, 0, 0}},
      {{{"type", "stop_stream"}}, stream_ack("stop_stream", 0, 20, "raw"), {0, 0, 0, 0, 0, 0}},
      {{{"type", "start_media_stream"}, {"camId", 1}}, stream_ack("start_media_stream", 1, 20, "warped"), {0, 0, 0, 0, 20, 0}},
      {{{"type", "start_media_stream"}, {"view", "raw"}, {"fps", 10}}, stream_ack("start_media_stream", 0, 10, "raw"), {10, 0, 0, 0, 20, 0}},
      {{{"type", "start_warped_stream"}, {"camId", 2}, {"profile", "surround-v1"}},
       stream_ack("start_warped_stream", 2, 20, "warped", "surround-v1"), {10, 0, 0, 0, 0, 20}},
      {{{"type", "start_media_stream"}, {"view", "warped"}, {"profile", "surround-v1"}, {"fps", 30}},
       stream_ack("start_media_stream", 0, 30, "warped", "surround-v1"), {10, 0, 0, 30, 0, 20}},
      {{{"type", "stop_media_stream"}, {"view", "raw"}}, stream_ack("stop_media_stream", 0, 20, "raw"), {0, 0, 0, 30, 0, 20}},
      {{{"type", "start_warped_stream"}, {"profile", "other"}}, stream_ack("start_warped_stream", 0, 20, "warped"), {0, 0, 0, 20, 0, 0}},
      {{{"type", "stop_warped_stream"}, {"fps", 8}}, stream_ack("stop_warped_stream", 0, 8, "warped"), {0, 0, 0, 0, 0, 0}},
  };
  // A plain start turns off other cameras of its view but leaves the other view running. Under
  // "surround-v1", camera 0 joins camera 2, giving slots 3 and 5 at 30 and 20; an unknown profile
  // counts as "legacy" and is exclusive again. A stop sets its slot to 0, yet its answer repeats
  // the requested fps, or 20 when none was given.
  for (const Case& c : table) {
    SCOPED_TRACE(c.message.dump());
    EXPECT_EQ(ack(c.message, state), c.answer);
    EXPECT_EQ(fps_of(state), c.fps);
  }
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The later legacy start and the stop have to clear the surround marks as well as the rates.
    EXPECT_EQ(state.surround, (std::array<bool, 3>{false, false, false}));
  }
  // The exclusive start of another camera of the same view switches the first one off.
  ack({{"type", "start_stream"}, {"camId", 1}}, state);
  ack({{"type", "start_stream"}, {"camId", 0}}, state);
  EXPECT_EQ(fps_of(state), (std::vector<std::uint32_t>{20, 0, 0, 0, 0, 0}));
  // "type" no string, or no media command: no answer.
  EXPECT_EQ(ack({{"type", 5}}, state), json("none"));
  EXPECT_EQ(ack({{"camId", 0}}, state), json("none"));
  EXPECT_EQ(ack({{"type", "get_state"}}, state), json("none"));
  EXPECT_TRUE(media::is_media_command("get_warped_frame"));
  // Command names are compared with their case.
  EXPECT_FALSE(media::is_media_command("Get_frame"));
}

TEST(MediaCommands, FrameIntervalTable) {
  struct Case {
    std::uint32_t fps;
    unsigned active;
    double encode_ms;
    double seconds;
  };
  // The rows fit the larger of 1/fps and four times the encoding time of all active streams, with
  // a ceiling of 2 s. At 20 fps and 20 ms, three streams give 4 · 3 · 20 ms = 0.24 s; without
  // encoding time 1/20 = 0.05 s remains. Six streams at 400 ms would need 9.6 s and get 2 s. Rate
  // 0 counts as 1, and a NaN time as none.
  const std::vector<Case> table = {
      {20, 1, 20.0, 0.08}, {20, 3, 20.0, 0.24}, {20, 1, 0.0, 0.05}, {30, 0, 1.0, 1.0 / 30},
      {0, 1, 0.0, 1.0},    {5, 6, 400.0, 2.0},  {20, 1, std::nan(""), 0.05}, {20, 1, 1e300, 2.0},
  };
  for (const Case& c : table) {
    EXPECT_NEAR(media::frame_interval(c.fps, c.active, c.encode_ms).count(), c.seconds, 1e-12)
        << c.fps << " " << c.active << " " << c.encode_ms;
  }
}

TEST(MediaCommands, BoardViewTag) {
  const std::string text = "ARWK:{\"v\":1,\"radiusMm\":300.000000,\"doubleRadiusMm\":170}";
  media::Bytes tagged = media::insert_board_tag(kJpeg, 300.0);
  // The tag is a JPEG segment (FF EF) put directly behind the start marker FF D8. Its length field
  // includes its own two bytes, hence size + 2: the text has 55 characters, so the field holds 57.
  media::Bytes expected = {0xFF, 0xD8, 0xFF, 0xEF, 0x00, static_cast<std::uint8_t>(text.size() + 2)};
  expected.insert(expected.end(), text.begin(), text.end());
  // The rest of the image follows from its third byte on, unchanged.
  expected.insert(expected.end(), kJpeg.begin() + 2, kJpeg.end());
  EXPECT_EQ(tagged, expected);
  const media::Bytes legacy = media::insert_board_tag(kJpeg, 255.0);
  // The radius is written with six decimals.
  EXPECT_NE(std::string(legacy.begin(), legacy.end()).find("\"radiusMm\":255.000000,"), std::string::npos);
  // Data that does not begin with FF D8 comes back as it was: empty, a single byte, or the start
  // of a PNG.
  for (const media::Bytes& odd : {media::Bytes{}, media::Bytes{0xFF}, media::Bytes{0x89, 0x50, 0x4E}}) {
    EXPECT_EQ(media::insert_board_tag(odd, 300.0), odd);
  }

}

TEST(MediaCommands, RenderRequests) {
  cloud::CloudState cloud_state;
  std::vector<json> requests;
  // The source notes each request it gets, which shows both what was asked and whether it was
  // asked at all.
  media::JpegSource jpeg = [&](const json& request) -> std::optional<media::Bytes> {
    requests.push_back(request);
    return kJpeg;
  };
  // The slot number picks the view: 0 asks for the camera picture. Of the other raw slots, 1 is
  // tried below and gives nothing.
  EXPECT_EQ(media::render_frame_from(jpeg, cloud_state, 0, false), kJpeg);
  EXPECT_FALSE(media::render_frame_from(jpeg, cloud_state, 3, false));  // no calibration yet
  EXPECT_FALSE(media::render_frame_from(jpeg, cloud_state, 1, false));
  EXPECT_FALSE(media::render_frame_from(jpeg, cloud_state, 5, false));
  // The board view depends on this calibration; with it in place slot 3 starts to deliver.
  cloud_state.warped_view_json = json{{"h", {1, 0, 0, 0, 1, 0, 0, 0, 1}}};
  auto board = media::render_frame_from(jpeg, cloud_state, 3, true);
  ASSERT_TRUE(board);
  // The last argument chooses the radius: true gives 300 mm, false 255 mm as checked at the end.
  // The same radius goes into the request and into the tag.
  EXPECT_EQ(*board, media::insert_board_tag(kJpeg, 300.0));
  // The three refused calls left no trace, so they were turned down before the image source was
  // asked.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].dump(), R"({"max_width":1280,"quality":88,"view":"camera"})");
  // The stored calibration object is passed on whole under "h", which is why the name appears
  // twice.
  EXPECT_EQ(requests[1].dump(), R"({"h":{"h":[1,0,0,0,1,0,0,0,1]},"quality":88,"radius_mm":300.0,"size":960,"view":"board"})");
  media::render_frame_from(jpeg, cloud_state, 3, false);
  EXPECT_EQ(requests[2]["radius_mm"].dump(), "255.0");
}

namespace {

// Runs the real media thread against the fake server. A test first registers its handler for the
// path, then calls start(), then sends commands through the shared state_. Handlers that capture a
// test's locals by reference need finish() before the test returns.
class MediaSession : public fake_cloud::FakeCloudTest {
 protected:
  void TearDown() override {
    // Dropping the handle stops the thread. That comes before the base class takes the server
    // down, and before the fixture's members go, since the image source holds this. After finish()
    // the handle is already null and the repeat does nothing.
    handle_.reset();
    if (done_) {
      EXPECT_TRUE(done_->wait_for(5s));
    }
    FakeCloudTest::TearDown();
  }
  // Ends the media thread and the server's handlers while the test's locals still live.
  void finish() {
    handle_.reset();
    if (done_) {
      EXPECT_TRUE(done_->wait_for(5s));
    }
    server().stop();
  }
  void start(std::function<void(const std::string&)> on_end = nullptr) {
    cloud_state_ = std::make_shared<cloud::CloudState>();
    // A calibration has to be present from the start, or the warped view would have nothing to
    // send.
    cloud_state_->warped_view_json = json{{"h", 1}};
    state_ = std::make_shared<media::MediaState>();
    media::MediaOptions options;
    options.endpoint = cloud::CloudEndpoint{server().host(), server().ca_file().string()};
    options.jpeg = [this](const json& request) -> std::optional<media::Bytes> {
      ++renders_;
      if (request.value("view", "") == "board" && request.value("radius_mm", 0.0) == 255.0) return kJpeg;
      return kJpeg;
    };
    options.on_connection_end = std::move(on_end);
    handle_ = std::make_unique<media::MediaHandle>(
        media::start(state_, std::nullopt, cloud_state_, json{{"token", "t1"}, {"type", "auth"}}, options));
    // Kept apart from the handle, because tests ask whether the thread has ended after the handle
    // is gone.
    done_ = handle_->done();
  }
  std::shared_ptr<cloud::CloudState> cloud_state_;
  std::shared_ptr<media::MediaState> state_;
  std::unique_ptr<media::MediaHandle> handle_;
  std::shared_ptr<media::MediaThreadDone> done_;
  std::atomic<int> renders_{0};
};

// The answer that lets frames flow: here boardTransportGrant is a string, while null means that
// the client has to go on waiting.
const char* const kGrant = R"({"type":"auth_ok","boardTransportVersion":1,"boardTransportGrant":"g"})";

}  // namespace

TEST_F(MediaSession, HelloGrantThenTaggedFrames) {
  std::mutex mutex;
  std::vector<std::string> messages;
  std::atomic<bool> enough{false};
  server().ws_route("/ws/board-media", [&](fake_cloud::WsPeer& peer) {
    auto hello = peer.read();
    if (!hello) return;
    {
      // The handler runs beside the test body, so the message list is written under the mutex.
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(*hello);
    }
    peer.send_text(R"({"type":"auth_ok","boardTransportVersion":1,"boardTransportGrant":null})");  // no grant yet
    peer.send_text(kGrant);
    // Ends when the connection goes or when nothing arrives for 3 s.
    while (auto message = peer.read_for(3s)) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(*message);
      // Six messages are the hello and five frames.
      if (messages.size() >= 6) enough = true;
    }
  });
  start();
  // Both views of camera 0 are switched on, which needs two commands since each start concerns one
  // view.
  media::handle_media_command(*state_, {{"type", "start_stream"}, {"fps", 30}});
  media::handle_media_command(*state_, {{"type", "start_warped_stream"}, {"fps", 30}});
  // Polls for at most 250 · 20 ms = 5 s and leaves as soon as enough has arrived.
  for (int i = 0; i < 250 && !enough; ++i) std::this_thread::sleep_for(20ms);
  // Comes before the ASSERT, which returns at once on failure and would otherwise leave the
  // handler writing to locals that are gone.
  finish();
  ASSERT_TRUE(enough);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(messages[0], R"({"token":"t1","type":"auth"})");
  // The NUL of the length field is added as a std::string, since inside the literal it would end
  // the text. '9' is 57, the low length byte: 55 characters plus 2.
  const std::string tag = "\xFF\xD8\xFF\xEF" + std::string(1, '\0') + std::string(1, '9') +
                          "ARWK:{\"v\":1,\"radiusMm\":255.000000,\"doubleRadiusMm\":170}\x42\xFF\xD9";
  int raw = 0, warped = 0;
  for (std::size_t i = 1; i < messages.size(); ++i) {
    const std::string& m = messages[i];
    ASSERT_FALSE(m.empty());
    // The first byte names the stream: 0x00 for the raw view of camera 0, 0x10 for its warped
    // view. The image follows from the second byte.
    if (m[0] == '\x00') {
      ++raw;
      EXPECT_EQ(m.substr(1), std::string(kJpeg.begin(), kJpeg.end()));
    } else {
      ASSERT_EQ(m[0], '\x10');
      ++warped;
      EXPECT_EQ(m.substr(1), tag);
    }
  }
  EXPECT_GT(raw, 0);
  EXPECT_GT(warped, 0);
}

TEST_F(MediaSession, OneImageServedWithoutAStream) {
  std::atomic<int> frames{0};
  std::atomic<bool> granted{false};
  server().ws_route("/ws/board-media", [&](fake_cloud::WsPeer& peer) {
    if (!peer.read()) return;
    peer.send_text(kGrant);
    granted = true;
    while (auto message = peer.read_for(3s)) {
      if (!message->empty() && (*message)[0] == '\x00') ++frames;
    }
  });
  start();
  // The one-shot requests wait for the grant, so the check for silence below covers a connection
  // that is already allowed to send.
  for (int i = 0; i < 250 && !granted; ++i) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(100ms);
  // With a grant but neither a stream nor a request, nothing may be sent.
  EXPECT_EQ(frames.load(), 0);
  media::handle_media_command(*state_, {{"type", "get_frame"}});
  media::handle_media_command(*state_, {{"type", "get_frame"}, {"camId", 2}});  // camera 2: no image
  for (int i = 0; i < 250 && frames == 0; ++i) std::this_thread::sleep_for(20ms);
  // Leaves time for a second frame to show up, so that the count of 1 means exactly one.
  std::this_thread::sleep_for(100ms);
  finish();
  EXPECT_EQ(frames.load(), 1);
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Both marks are used up, also the one for camera 2 that produced no image; otherwise it would
  // be tried again and again.
  EXPECT_FALSE(state_->one_shot[0]);
  EXPECT_FALSE(state_->one_shot[2]);
}

TEST_F(MediaSession, NoGrantWithinTenSeconds) {
  // Declared before start(), so the thread measures its wait on this clock from the beginning. The
  // sleeps in this test are real ones.
  cloud_test::FakeClocks clocks;
  std::atomic<int> hellos{0};
  server().ws_route("/ws/board-media", [&](fake_cloud::WsPeer& peer) {
    if (peer.read()) ++hellos;
    // Holds the connection open without a grant: a read that times out is repeated while the peer
    // is alive.
    while (peer.read_for(200ms) || peer.alive()) {
    }
  });
  std::mutex mutex;
  std::vector<std::string> ends;
  start([&](const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex);
    ends.push_back(error);
  });
  for (int i = 0; i < 250 && hellos == 0; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(hellos.load(), 1);
  clocks.advance_ms(9'000);
  // A real pause, giving the thread a chance to look at the moved clock; after 9 s it must still
  // be waiting.
  std::this_thread::sleep_for(200ms);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(ends.empty());
  }
  // Completes the 10 s. The second hello shows that the thread gave up this connection and opened
  // a new one.
  clocks.advance_ms(1'000);
  for (int i = 0; i < 250 && hellos < 2; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(hellos.load(), 2);
  // The thread ends before the clocks and the record of its ends go.
  finish();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_FALSE(ends.empty());
  // The first end is compared, because stopping the thread may add an entry for the second
  // connection.
  EXPECT_EQ(ends[0], "MEDIA_GRANT_MISSING");
}

TEST_F(MediaSession, ServerClosingAtOnceIsNotHammered) {
  server().ws_route("/ws/board-media", [&](fake_cloud::WsPeer& peer) { peer.close(); });
  const auto started = std::chrono::steady_clock::now();
  start();
  std::this_thread::sleep_for(3200ms);
  // The time is measured and not assumed, as a busy machine may sleep longer than asked and then
  // allow more connections.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  finish();
  const std::size_t connections = server().ws_connections("/ws/board-media");
  EXPECT_GE(connections, 1u);
  // At least 1.5 s between attempts: 3.2 s / 1.5 gives 2, plus the first attempt, so at most 3.
  EXPECT_LE(connections, static_cast<std::size_t>(seconds / 1.5) + 1);
}

// A thread left running past the program's end would use the TLS library after its cleanup.
TEST_F(MediaSession, DroppedHandleBetweenConnectionsReturnsAfterItsThread) {
  server().ws_route("/ws/board-media", [&](fake_cloud::WsPeer& peer) { peer.close(); });
  start();
  for (int i = 0; i < 250 && server().ws_connections("/ws/board-media") == 0; ++i) std::this_thread::sleep_for(20ms);
  // Lets the closed connection be noticed, so that the handle is dropped during the pause before
  // the next attempt.
  std::this_thread::sleep_for(300ms);
  handle_.reset();
  // A wait of 0 ms succeeds only if the thread has already ended, so reset() itself must have
  // waited for it.
  EXPECT_TRUE(done_->wait_for(0ms));
  finish();
}

TEST_F(MediaSession, StopDuringGrantWaitEndsAtOnce) {
  std::atomic<bool> hello{false};
  server().ws_route("/ws/board-media", [&](fake_cloud::WsPeer& peer) {
    if (peer.read()) hello = true;
    while (peer.read_for(200ms) || peer.alive()) {
    }
  });
  start();
  for (int i = 0; i < 250 && !hello; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(hello);
  // A new token arrives while the thread is still waiting for its grant; the stop that follows
  // must work all the same.
  media::set_token(*handle_, "t2");
  const auto stopped = std::chrono::steady_clock::now();
  handle_.reset();
  EXPECT_TRUE(done_->wait_for(0ms)) << "the dropped handle returned before its thread ended";
  ASSERT_TRUE(done_->wait_for(5s));
  // The limit stays below the 1.5 s between connection attempts and far below the 10 s grant wait,
  // so the stop has to interrupt the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1400ms);
  finish();
  std::lock_guard<std::mutex> lock(state_->mutex);
  EXPECT_EQ(state_->fps, (std::array<std::uint32_t, 6>{}));
}
