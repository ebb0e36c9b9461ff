#pragma once
// The board media channel: its own thread "arrowmark-media" keeps a WebSocket to
// "/ws/board-media" once the board socket is granted, and sends the camera image and the
// board view as JPEG frames while the web game asks for them. The media commands arrive on
// the board socket and change the shared MediaState.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_session.h"
#include "https_client.h"
#include "media_link.h"
#include "websocket.h"

namespace arwk::cloud {
struct CloudState;
}

namespace arwk::media {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kSlots = 6;  // slot = view × 3 + camera; view 0 raw, 1 warped
inline constexpr std::size_t kCameras = 3;

struct MediaState {
  std::mutex mutex;
  std::array<double, kSlots> encode_ms{};       // smoothed; 0.0 before the first image
  std::array<std::uint32_t, kSlots> fps{};      // 0: stream off
  std::array<bool, kSlots> one_shot{};          // one image requested
  std::array<bool, kCameras> surround{};        // board view of radius 300 mm, else 255 mm
};

// The first message of every media connection; its "token" is kept current.
struct MediaHello {
  std::mutex mutex;
  nlohmann::json hello;
};

// Makes the image of a slot; none when there is none.
using FrameRenderer = std::function<std::optional<Bytes>(std::size_t slot, bool surround)>;
// A JPEG for a request of the core's image call (core::jpeg).
using JpegSource = std::function<std::optional<Bytes>(const nlohmann::json& request)>;

// What the media thread owns or shares.
struct MediaThread {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<MediaHello> hello;
  std::shared_ptr<MediaState> state;
  FrameRenderer render;
  cloud::CloudEndpoint endpoint;
  cloud::WsLimits limits;
  // Told how each connection ended (the error text, "" after a close by the server); for tests.
  std::function<void(const std::string&)> on_connection_end;
};

// Set when the media thread has returned.
struct MediaThreadDone {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool wait_for(std::chrono::milliseconds limit);
};

// The cloud thread's handle of a running channel; dropping it stops the channel and waits,
// bounded, for the thread, which notices within one pass.
class MediaHandle {
 public:
  MediaHandle(std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<MediaState> state,
              std::shared_ptr<MediaHello> hello, std::shared_ptr<MediaThreadDone> done);
  MediaHandle(MediaHandle&&) noexcept = default;
  MediaHandle& operator=(MediaHandle&&) noexcept;
  ~MediaHandle();

  const std::shared_ptr<std::atomic<bool>>& stop_flag() const { return stop_; }
  const std::shared_ptr<MediaState>& state() const { return state_; }
  const std::shared_ptr<MediaHello>& hello() const { return hello_; }
  const std::shared_ptr<MediaThreadDone>& done() const { return done_; }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<MediaState> state_;
  std::shared_ptr<MediaHello> hello_;
  std::shared_ptr<MediaThreadDone> done_;
};

struct MediaOptions {
  std::optional<cloud::CloudEndpoint> endpoint;  // default: cloud::cloud_endpoint()
  cloud::WsLimits limits;
  JpegSource jpeg;  // default: core::jpeg on the core session
  std::function<void(const std::string&)> on_connection_end;
};

// Starts the thread with the hello; the channel runs until the handle is dropped.
MediaHandle start(std::shared_ptr<MediaState> state, std::optional<core::CoreSession> session,
                  std::shared_ptr<cloud::CloudState> cloud_state, nlohmann::json hello, MediaOptions options = {});

// Sets the stop flag and switches every stream and request off (encode times are kept).
void stop(MediaHandle& handle);

// Keeps the hello's "token" current for the next connection.
void set_token(MediaHandle& handle, const std::string& token);

// The nine names, compared exactly.
bool is_media_command(std::string_view type);

// Applies a media command; the acknowledgement, or none when "type" is no media command name.
std::optional<nlohmann::json> handle_media_command(MediaState& state, const nlohmann::json& message);

// min(max(1 / max(fps, 1), max(active, 1) × encode_ms / 250), 2 s); the first term when that is
// not a number.
std::chrono::duration<double> frame_interval(std::uint32_t fps, unsigned active_slots, double encode_ms);

// The image of a slot from the core: camera 0 only; the board view needs the warped view's
// calibration in the cloud state and carries the board-view tag.
std::optional<Bytes> render_frame(const std::optional<core::CoreSession>& session, cloud::CloudState& cloud_state,
                                  std::size_t slot, bool surround);
std::optional<Bytes> render_frame_from(const JpegSource& jpeg, cloud::CloudState& cloud_state, std::size_t slot,
                                       bool surround);

// An APP15 segment "ARWK:{"v":1,"radiusMm":R,"doubleRadiusMm":170}" right after FF D8; other
// data unchanged.
Bytes insert_board_tag(const Bytes& jpeg, double radius_mm);

// The thread's body; returns when the stop flag is set.
void board_media_session(MediaThread& thread);

inline constexpr const char* kMediaPath = "/ws/board-media";
inline constexpr double kGrantWaitS = 10.0;
inline constexpr int kRetrySleeps = 15;  // of 100 ms, with a look at the stop flag before each
inline constexpr auto kStreamReadLimit = std::chrono::milliseconds(2);
inline constexpr auto kStreamWriteLimit = std::chrono::milliseconds(250);
inline constexpr int kJpegQuality = 88;
inline constexpr int kRawMaxWidth = 1280;
inline constexpr int kBoardViewSize = 960;
inline constexpr double kSurroundRadiusMm = 300.0;
inline constexpr double kBoardRadiusMm = 255.0;

// The cloud thread's media link over this channel.
std::shared_ptr<cloud::MediaLink> make_link(std::shared_ptr<cloud::CloudState> cloud_state,
                                            std::optional<core::CoreSession> session, MediaOptions options = {});

}  // namespace arwk::media
