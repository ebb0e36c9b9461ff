// The board media channel's link for the cloud thread: the media stream of media_stream.h.
#include "media_link.h"

#include <array>

#include "media_stream.h"

namespace arwk::cloud {

// The whole text must match, including case: "Get_Frame" or "start_" alone gives false.
bool is_media_command_name(std::string_view type) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "get_frame",    "get_warped_frame",    "snapshot_warped_all", "start_stream",      "stop_stream",
      "start_warped_stream", "stop_warped_stream", "start_media_stream", "stop_media_stream"};
  for (auto name : kNames) {
    if (type == name) return true;
  }
  return false;
}

std::shared_ptr<MediaLink> make_media_link(std::shared_ptr<CloudState> state, std::optional<core::CoreSession> session,
                                           CloudEndpoint endpoint) {
  // Just the endpoint is set, so the other options keep their defaults: without a jpeg source,
  // images come from the core session, and with no session either the channel connects but renders
  // nothing.
  media::MediaOptions options;
  options.endpoint = std::move(endpoint);
  return media::make_link(std::move(state), std::move(session), std::move(options));
}

}  // namespace arwk::cloud
