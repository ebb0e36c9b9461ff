#pragma once
// What the board socket uses of the board media channel: which messages are media commands,
// how one is applied, and starting the channel when the board link is granted. The cloud
// thread holds one MediaLink for its life; dropping a MediaChannel stops that channel.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core_session.h"
#include "https_client.h"

namespace arwk::cloud {

struct CloudState;

// A running board media channel; the destructor stops it without waiting for its thread.
class MediaChannel {
 public:
  virtual ~MediaChannel() = default;
  // Keeps the hello's "token" current for the channel's next connection.
  virtual void set_token(const std::string& token) = 0;
};

class MediaLink {
 public:
  virtual ~MediaLink() = default;
  virtual bool is_media_command(std::string_view type) const = 0;
  // Applies the command; the answer to send on the board socket, if any.
  virtual std::optional<nlohmann::json> handle_media_command(const nlohmann::json& message) = 0;
  // Starts the channel with the media hello (the auth hello with "transportGrant");
  // none when no channel can run.
  virtual std::unique_ptr<MediaChannel> start(const nlohmann::json& hello) = 0;
};

// The media link of cloud::start: its media state lives as long as the returned link, and
// its channel connects to "/ws/board-media" of the endpoint.
std::shared_ptr<MediaLink> make_media_link(std::shared_ptr<CloudState> state,
                                           std::optional<core::CoreSession> core_session, CloudEndpoint endpoint);

// The nine media command names.
bool is_media_command_name(std::string_view type);

}  // namespace arwk::cloud
