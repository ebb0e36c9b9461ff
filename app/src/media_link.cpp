// The board media channel's link for the cloud thread. Until the media stream exists, media
// commands are recognised (so that they wait for "auth_ok" as they should) but not answered,
// and no channel starts.
#include "media_link.h"

#include <array>

#include "cloud_log.h"

namespace arwk::cloud {
namespace {

class NoMediaLink final : public MediaLink {
 public:
  bool is_media_command(std::string_view type) const override { return is_media_command_name(type); }
  std::optional<nlohmann::json> handle_media_command(const nlohmann::json&) override { return std::nullopt; }
  std::unique_ptr<MediaChannel> start(const nlohmann::json&) override {
    log_line("media: board media channel not available in this build");
    return nullptr;
  }
};

}  // namespace

bool is_media_command_name(std::string_view type) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "get_frame",    "get_warped_frame",    "snapshot_warped_all", "start_stream",      "stop_stream",
      "start_warped_stream", "stop_warped_stream", "start_media_stream", "stop_media_stream"};
  for (auto name : kNames) {
    if (type == name) return true;
  }
  return false;
}

std::shared_ptr<MediaLink> make_media_link(std::shared_ptr<CloudState>, std::optional<core::CoreSession>,
                                           CloudEndpoint) {
  return std::make_shared<NoMediaLink>();
}

}  // namespace arwk::cloud
