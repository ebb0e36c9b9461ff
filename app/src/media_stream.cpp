/*
 * Sends camera and board-view JPEGs over a WebSocket from a detached thread, steered by commands
 * that arrive on another socket. handle_media_command writes rates and one-shot requests into the
 * MediaState; stream reads them slot by slot, renders and sends. start builds the objects shared
 * by the thread and its MediaHandle, and board_media_session then repeats connect, hello, grant
 * and stream until the stop flag is set. Dropping the handle sets that flag and waits a bounded
 * time for MediaThreadDone. The state's mutex is not held while an image is encoded or sent, so
 * commands need not wait for either.
 */
#include "media_stream.h"

#include <openssl/crypto.h>

#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "app_clock.h"
#include "cloud.h"
#include "core_calls.h"
#include "crash_handling.h"
#include "panic.h"

namespace arwk::media {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 9> kCommandNames = {
    "get_frame",           "get_warped_frame",   "snapshot_warped_all", "start_stream",     "stop_stream",
    "start_warped_stream", "stop_warped_stream", "start_media_stream",  "stop_media_stream"};

// A non-negative JSON integer, else none.
std::optional<std::uint64_t> non_negative_integer(const json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Parsed text yields unsigned values for non-negative integers, but a json built in code from an
  // int is signed, so both kinds are accepted. A fraction such as 5.0 gives none.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

// Takes the state's mutex itself, so a caller must not already hold it.
void clear_requests(MediaState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  state.fps.fill(0);
  state.one_shot.fill(false);
  state.surround.fill(false);
}

}  // namespace

bool MediaThreadDone::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate also covers a thread that finished before the wait began: its notification is
  // past, but done is already true. False means the limit ran out first.
  return cv.wait_for(lock, limit, [&] { return done; });
}

MediaHandle::MediaHandle(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<MediaState> state,
                         std::shared_ptr<MediaHello> hello, std::shared_ptr<MediaThreadDone> done)
    : stop_(std::move(stop)), state_(std::move(state)), hello_(std::move(hello)), done_(std::move(done)) {}

namespace {

// A dropped channel waits this long for its thread, so that none is left inside the TLS library
// while the program ends.
constexpr auto kThreadEndWait = std::chrono::milliseconds(1000);

// The flag has to be set before the wait, or the thread would have no reason to end and the full
// limit would pass.
void stop_and_wait(MediaHandle& handle) {
  stop(handle);
  if (handle.done()) handle.done()->wait_for(kThreadEndWait);
}

}  // namespace

// The channel held so far is stopped before its pointers are replaced; plain member assignment
// would let go of the flag and leave that thread running. The self-assignment check keeps a handle
// from stopping its own channel.
MediaHandle& MediaHandle::operator=(MediaHandle&& other) noexcept {
  if (this != &other) {
    if (stop_) stop_and_wait(*this);
    stop_ = std::move(other.stop_);
    state_ = std::move(other.state_);
    hello_ = std::move(other.hello_);
    done_ = std::move(other.done_);
  }
  return *this;
}

MediaHandle::~MediaHandle() {
  // A moved-from handle has a null stop_, so the thread is stopped by the handle that now owns it
  // and by no other.
  if (stop_) stop_and_wait(*this);
}

void stop(MediaHandle& handle) {
  if (handle.stop_flag()) handle.stop_flag()->store(true);
  // The MediaState outlives the channel. Requests left in it would be served by the next channel
  // started on the same state.
  if (handle.state()) clear_requests(*handle.state());
}

void set_token(MediaHandle& handle, const std::string& token) {
  if (!handle.hello()) return;
  std::lock_guard<std::mutex> lock(handle.hello()->mutex);
  json& hello = handle.hello()->hello;
  if (!hello.is_object()) return;
  auto it = hello.find("token");
  if (it != hello.end() && it->is_string() && it->get<std::string>() == token) return;
  // one_connection copies the hello when it connects, so a connection that has already sent its
  // hello is not affected.
  hello["token"] = token;
}

bool is_media_command(std::string_view type) {
  for (auto name : kCommandNames) {
    if (type == name) return true;
  }
  return false;
}

// Runs on the caller's thread while the media thread may be streaming. The changes take effect
// when stream next copies the slot's settings.
std::optional<json> handle_media_command(MediaState& state, const json& message) {
  if (!message.is_object()) return std::nullopt;
  auto type_it = message.find("type");
  if (type_it == message.end() || !type_it->is_string()) return std::nullopt;
  const std::string type = type_it->get<std::string>();
  if (!is_media_command(type)) return std::nullopt;
  // A missing, negative or non-integer camId becomes 0, and one above 2 becomes 2, so 7 selects
  // camera 2. The limit is applied before the narrowing cast, which keeps every index below inside
  // the six slots.
  const std::size_t cam = static_cast<std::size_t>(std::min<std::uint64_t>(non_negative_integer(message, "camId").value_or(0), 2));

  std::lock_guard<std::mutex> lock(state.mutex);
  if (type == "get_frame" || type == "get_warped_frame" || type == "snapshot_warped_all") {
    if (type == "get_frame") state.one_shot[cam] = true;
    // Board-view slots follow the three raw ones: camId 1 gives slot 4.
    if (type == "get_warped_frame") state.one_shot[3 + cam] = true;
    if (type == "snapshot_warped_all") state.one_shot[3] = state.one_shot[4] = state.one_shot[5] = true;
    return json{{"command", type}, {"type", "ack"}};
  }
  bool warped = type.find("warped") != std::string::npos;
  // The two media_stream commands carry no "warped" in their name, so for them the "view" member
  // decides. Anything but the string "raw", a missing view included, means the board view.
  const bool per_view = type.find("media_stream") != std::string::npos;
  if (per_view) {
    auto view = message.find("view");
    warped = !(view != message.end() && view->is_string() && view->get<std::string>() == "raw");
  }
  const bool starting = type.rfind("start_", 0) == 0;
  const auto fps_value = non_negative_integer(message, "fps");
  // Clamped to 5 to 30: 60 becomes 30, 1 becomes 5, and a missing or unusable value becomes 20. A
  // stop command goes through the same step, so its answer carries a rate although the slot is set
  // to 0.
  const std::uint32_t fps = fps_value ? static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*fps_value, 5, 30)) : 20;
  auto profile = message.find("profile");
  const bool surround_profile =
      profile != message.end() && profile->is_string() && profile->get<std::string>() == "surround-v1";
  const std::size_t view = warped ? 1 : 0;
  if (per_view) {
    // The per-view commands change this one slot, so several cameras and both views can stream
    // side by side.
    state.fps[view * 3 + cam] = starting ? fps : 0;
    if (warped) state.surround[cam] = starting && surround_profile;
  } else {
    // The older commands allow one camera per view: all three slots of the view are cleared before
    // one is set. Hence a stop ends the view's stream whichever camera it names, while the other
    // view keeps its rates.
    for (std::size_t c = 0; c < kCameras; ++c) state.fps[view * 3 + c] = 0;
    if (!warped) {
      if (starting) state.fps[cam] = fps;
    } else {
      state.surround.fill(false);
      state.fps[3 + cam] = starting ? fps : 0;
      state.surround[cam] = starting && surround_profile;
    }
  }
  // The profile is read after the update and still under the lock, so it reports what is now in
  // force: a stop, a raw view or an unknown profile answers "legacy".
  return json{{"adaptive", true},
              {"camId", cam},
              {"command", type},
              {"effectiveFps", nullptr},
              {"fps", fps},
              {"jpegQuality", kJpegQuality},
              {"profile", warped && state.surround[cam] ? "surround-v1" : "legacy"},
              {"shared", true},
              {"source", "original"},
              {"type", "ack"},
              {"view", warped ? "warped" : "raw"}};
}

std::chrono::duration<double> frame_interval(std::uint32_t fps, unsigned active_slots, double encode_ms) {
  const double rate = 1.0 / std::max<double>(fps, 1.0);
  // Dividing by 250 holds encoding to about a quarter of the time. With 3 active slots at 40 ms
  // each the interval is 3 × 40 / 250 = 0.48 s, in which the three images cost 120 ms. With one
  // slot at 10 ms the load is 0.04 s, so at 20 fps the rate's 0.05 s decides.
  const double load = std::max<double>(active_slots, 1.0) * encode_ms / 250.0;
  double seconds = std::min(std::max(rate, load), 2.0);
  // A comparison with NaN is false, so max and min alone do not settle that case. The rate is at
  // most 1 s and so stays below the 2 s cap.
  if (std::isnan(seconds) || std::isnan(load)) seconds = rate;
  return std::chrono::duration<double>(seconds);
}

Bytes insert_board_tag(const Bytes& jpeg, double radius_mm) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
  char radius[64];
  std::snprintf(radius, sizeof radius, "%.6f", radius_mm);
  const std::string text = std::string("ARWK:{\"v\":1,\"radiusMm\":") + radius + ",\"doubleRadiusMm\":170}";
  // The segment's length field counts its own two bytes but not the marker before it. For radius
  // 255 the text has 55 bytes, so the length is 57 and the bytes 00 39 are written, high byte
  // first.
  const std::size_t length = text.size() + 2;
  Bytes out;
  out.reserve(jpeg.size() + 2 + length);
  out.push_back(0xFF);
  out.push_back(0xD8);
  out.push_back(0xFF);
  out.push_back(0xEF);
  out.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.insert(out.end(), text.begin(), text.end());
  // Starts behind the FF D8 that has already been written, so the image keeps a single start
  // marker.
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::optional<Bytes> render_frame(const std::optional<core::CoreSession>& session, cloud::CloudState& cloud_state,
                                  std::size_t slot, bool surround) {
  if (!session) return std::nullopt;
  // The lambda refers to the caller's session, which is enough because the source is used only
  // during this call.
  return render_frame_from([&](const json& request) { return core::jpeg(*session, request); }, cloud_state, slot,
                           surround);
}

std::optional<Bytes> render_frame_from(const JpegSource& jpeg, cloud::CloudState& cloud_state, std::size_t slot,
                                       bool surround) {
  // Just slots 0 and 3 pass, camera 0 of each view. The others give no image even when a stream is
  // switched on for them.
  if (slot % kCameras != 0 || !jpeg) return std::nullopt;
  if (slot == 0) return jpeg(json{{"view", "camera"}, {"max_width", kRawMaxWidth}, {"quality", kJpegQuality}});
  std::optional<json> calibration;
  {
    std::lock_guard<std::mutex> lock(cloud_state.mutex);
    // Copied so that the cloud state's mutex is free again before the image call, which may take
    // long.
    calibration = cloud_state.warped_view_json;
  }
  if (!calibration) return std::nullopt;
  // The same radius goes into the request and into the tag, so the tag always states the scale the
  // image was drawn with.
  const double radius = surround ? kSurroundRadiusMm : kBoardRadiusMm;
  auto image = jpeg(json{{"view", "board"},
                         {"h", *calibration},
                         {"size", kBoardViewSize},
                         {"radius_mm", radius},
                         {"quality", kJpegQuality}});
  if (!image) return std::nullopt;
  return insert_board_tag(*image, radius);
}

namespace {

// Stopped ends the session for good. Closed and Error both lead to a new attempt, and only Error
// carries a text.
enum class Ended { Stopped, Closed, Error };

struct ConnectionEnd {
  Ended how;
  std::string error;
};

ConnectionEnd fail(std::string error) { return {Ended::Error, std::move(error)}; }

bool stopping(const MediaThread& thread) { return thread.stop->load(); }

// Waits for the server's grant after the hello: true when granted.
std::optional<ConnectionEnd> wait_for_grant(MediaThread& thread, cloud::WsConnection& connection) {
  // An empty result means the grant has come; a value says how the attempt ended. The time runs
  // from here and is not extended by other messages, so a server that keeps talking without
  // granting still meets the limit.
  const double started = app_clock::steady_seconds();
  for (;;) {
    if (stopping(thread)) return ConnectionEnd{Ended::Stopped, ""};
    if (app_clock::steady_seconds() - started >= kGrantWaitS) return fail("MEDIA_GRANT_MISSING");
    cloud::WsRead read = connection.read();
    switch (read.event) {
      // A read that times out only brings the loop back to its checks of the stop flag and the
      // deadline.
      case cloud::WsEvent::Timeout:
      case cloud::WsEvent::Control:
      case cloud::WsEvent::Binary:
        continue;
      case cloud::WsEvent::Closed:
        return fail("closed before the grant");
      case cloud::WsEvent::Error:
        return fail(read.error);
      case cloud::WsEvent::Text: {
        json message = json::parse(read.data, nullptr, false);
        // Text that is not a JSON object is skipped rather than ending the connection; parsing is
        // done without exceptions.
        if (message.is_discarded() || !message.is_object()) continue;
        const json type = message.value("type", json());
        if (type == "auth_ok") {
          const json version = message.value("boardTransportVersion", json());
          auto grant = message.find("boardTransportGrant");
          // The version is compared as a double, so 1 and 1.0 both count. An auth_ok without that
          // version or with a null grant is passed over and the wait goes on.
          if (version.is_number() && version.get<double>() == 1.0 && grant != message.end() && !grant->is_null()) {
            return std::nullopt;
          }
        } else if (type == "auth_error") {
          return fail("MEDIA_GRANT_MISSING");
        }
        continue;
      }
    }
  }
}

ConnectionEnd stream(MediaThread& thread, cloud::WsConnection& connection) {
  // Each pass reads once, so a short read limit keeps a silent server from holding up the next
  // image.
  connection.set_read_limit(kStreamReadLimit);
  connection.set_write_limit(kStreamWriteLimit);
  std::array<double, kSlots> last_image{};
  // Set one second back so that a new stream need not first wait out its interval: at 5 fps that
  // is 0.2 s. Only a kept encode time that asks for more than a second delays the first image.
  last_image.fill(app_clock::steady_seconds() - 1.0);
  std::size_t start = 0;
  MediaState& state = *thread.state;
  for (;;) {
    if (stopping(thread)) {
      connection.close();
      return {Ended::Stopped, ""};
    }
    auto pause = std::chrono::milliseconds(5);
    for (std::size_t i = 0; i < kSlots; ++i) {
      // The first slot moves on by one each pass, so no slot is always served last. With start 2
      // the order is 2, 3, 4, 5, 0, 1.
      const std::size_t slot = (start + i) % kSlots;
      std::uint32_t fps = 0;
      bool one_shot = false;
      double encode_ms = 0.0;
      bool surround = false;
      unsigned active = 0;
      {
        std::lock_guard<std::mutex> lock(state.mutex);
        fps = state.fps[slot];
        one_shot = state.one_shot[slot];
        encode_ms = state.encode_ms[slot];
        surround = state.surround[slot % kCameras];
        // Counts streams only; a one-shot request does not lengthen the intervals of the others.
        for (auto f : state.fps) active += f != 0 ? 1 : 0;
      }
      // A one-shot request skips the interval check and also works while the slot's stream is off.
      if (!one_shot) {
        if (fps == 0) continue;
        if (app_clock::steady_seconds() - last_image[slot] < frame_interval(fps, active, encode_ms).count()) continue;
      }
      const double t0 = app_clock::steady_seconds();
      std::optional<Bytes> image = thread.render ? thread.render(slot, surround) : std::nullopt;
      const double now = app_clock::steady_seconds();
      const double measured_ms = (now - t0) * 1000.0;
      // Recorded even when no image came, so a stream without a source tries again at its own rate
      // and not on every pass.
      last_image[slot] = now;
      if (!image) {
        // A request that yields no image is dropped; left set, it would be tried again on each
        // pass.
        if (one_shot) {
          std::lock_guard<std::mutex> lock(state.mutex);
          state.one_shot[slot] = false;
        }
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(state.mutex);
        double& smoothed = state.encode_ms[slot];
        // The first measurement is taken as it is, later ones count for a fifth: after 10 ms, a 20
        // ms image gives 12 ms.
        smoothed = smoothed == 0.0 ? measured_ms : smoothed * 0.8 + measured_ms * 0.2;
      }
      Bytes frame;
      frame.reserve(image->size() + 1);
      // One byte precedes the JPEG: the camera in the low bits, plus 0x10 for the board view. Slot
      // 0 gives 0x00 and slot 4 gives 0x11.
      frame.push_back(static_cast<std::uint8_t>(slot % kCameras + (slot >= kCameras ? 0x10 : 0x00)));
      frame.insert(frame.end(), image->begin(), image->end());
      Status sent = connection.send_binary(frame.data(), frame.size());
      // Returns before the one-shot flag is cleared, so the request is still there for the next
      // connection.
      if (!sent.ok()) return fail(sent.error());
      if (one_shot) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.one_shot[slot] = false;
      }
      pause = std::chrono::milliseconds(1);
    }
    start = (start + 1) % kSlots;
    // What the server sends is not used here; the read serves to notice a closed or failed
    // connection.
    cloud::WsRead read = connection.read();
    if (read.event == cloud::WsEvent::Error) return fail(read.error);
    if (read.event == cloud::WsEvent::Closed) return {Ended::Closed, ""};
    // 1 ms after a pass that sent an image, 5 ms after one that did not, so that idle streams do
    // not spin.
    std::this_thread::sleep_for(pause);
  }
}

ConnectionEnd one_connection(MediaThread& thread) {
  if (stopping(thread)) return {Ended::Stopped, ""};
  auto connected = cloud::ws_connect(thread.endpoint, kMediaPath, thread.limits);
  if (!connected.ok()) return fail(connected.error());
  cloud::WsConnection& connection = *connected.value();
  json hello;
  {
    std::lock_guard<std::mutex> lock(thread.hello->mutex);
    // Copied under the lock, so set_token does not wait while the hello is being sent.
    hello = thread.hello->hello;
  }
  Status sent = cloud::ws_send_json(connection, hello);
  if (!sent.ok()) return fail(sent.error());
  // No image goes out before the grant. The connection belongs to this function and is dropped on
  // every return.
  if (auto ended = wait_for_grant(thread, connection)) {
    if (ended->how == Ended::Stopped) connection.close();
    return *ended;
  }
  return stream(thread, connection);
}

}  // namespace

void board_media_session(MediaThread& thread) {
  while (!stopping(thread)) {
    ConnectionEnd end = one_connection(thread);
    // Told about a stop as well, with the same empty text as a close by the server.
    if (thread.on_connection_end) thread.on_connection_end(end.how == Ended::Error ? end.error : std::string());
    if (end.how == Ended::Stopped) return;
    // Also after a close by the server: a server that closes at once gets no tight loop.
    for (int i = 0; i < kRetrySleeps && !stopping(thread); ++i) {
      // Fifteen short sleeps make a pause of about 1.5 s, yet a stop is noticed after at most one
      // of them.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// Flag, hello, state and done are held by shared pointers on both sides, so a thread that outlasts
// the bounded wait still has valid objects.
MediaHandle start(std::shared_ptr<MediaState> state, std::optional<core::CoreSession> session,
                  std::shared_ptr<cloud::CloudState> cloud_state, json hello, MediaOptions options) {
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto shared_hello = std::make_shared<MediaHello>();
  shared_hello->hello = std::move(hello);
  auto done = std::make_shared<MediaThreadDone>();
  auto thread = std::make_shared<MediaThread>();
  thread->stop = stop_flag;
  thread->hello = shared_hello;
  thread->state = state;
  thread->endpoint = options.endpoint ? *options.endpoint : cloud::cloud_endpoint();
  thread->limits = options.limits;
  thread->on_connection_end = std::move(options.on_connection_end);
  JpegSource jpeg = std::move(options.jpeg);
  // A source given in the options goes first. With neither source nor session jpeg stays empty,
  // and render_frame_from answers that with none.
  if (!jpeg && session) {
    jpeg = [session = *session](const json& request) { return core::jpeg(session, request); };
  }
  thread->render = [jpeg = std::move(jpeg), cloud_state](std::size_t slot, bool surround) -> std::optional<Bytes> {
    if (!cloud_state) return std::nullopt;
    return render_frame_from(jpeg, *cloud_state, slot, surround);
  };
  try {
    // The thread is detached, so done is the one way to learn of its end. It is set last, after
    // the session's work is over.
    app::spawn_thread("arrowmark-media", [thread, done] {
      board_media_session(*thread);
      // The TLS library's state of this thread goes now, not in the thread's exit after the flag.
      OPENSSL_thread_stop();
      std::lock_guard<std::mutex> lock(done->mutex);
      done->done = true;
      done->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    app::panic("media thread");
  }
  return MediaHandle(std::move(stop_flag), std::move(state), std::move(shared_hello), std::move(done));
}

namespace {

// Owning the handle ties the thread to this object: destroying the channel runs the handle's
// destructor, which stops the thread and waits up to a second.
class StreamChannel final : public cloud::MediaChannel {
 public:
  explicit StreamChannel(MediaHandle handle) : handle_(std::move(handle)) {}
  void set_token(const std::string& token) override { media::set_token(handle_, token); }

 private:
  MediaHandle handle_;
};

// One MediaState serves every channel this link starts, so a command that comes before start is
// kept and served once a channel runs. Encode times also carry over from one channel to the next.
class StreamLink final : public cloud::MediaLink {
 public:
  StreamLink(std::shared_ptr<cloud::CloudState> cloud_state, std::optional<core::CoreSession> session,
             MediaOptions options)
      : state_(std::make_shared<MediaState>()),
        cloud_state_(std::move(cloud_state)),
        session_(std::move(session)),
        options_(std::move(options)) {}
  bool is_media_command(std::string_view type) const override { return media::is_media_command(type); }
  std::optional<json> handle_media_command(const json& message) override {
    return media::handle_media_command(*state_, message);
  }
  std::unique_ptr<cloud::MediaChannel> start(const json& hello) override {
    // The options are copied, not moved, because start may be called again for a later channel.
    return std::make_unique<StreamChannel>(media::start(state_, session_, cloud_state_, hello, options_));
  }

 private:
  std::shared_ptr<MediaState> state_;
  std::shared_ptr<cloud::CloudState> cloud_state_;
  std::optional<core::CoreSession> session_;
  MediaOptions options_;
};

}  // namespace

std::shared_ptr<cloud::MediaLink> make_link(std::shared_ptr<cloud::CloudState> cloud_state,
                                            std::optional<core::CoreSession> session, MediaOptions options) {
  return std::make_shared<StreamLink>(std::move(cloud_state), std::move(session), std::move(options));
}

}  // namespace arwk::media
