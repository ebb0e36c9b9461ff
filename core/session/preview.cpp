#include "session/preview.h"

namespace arwk {

// Nothing is rendered or encoded yet.
int render_preview(Session&, const json&, std::uint8_t*, std::uint64_t, std::uint32_t*, std::uint32_t*,
                   std::uint64_t*) {
  return 0;
}

std::vector<std::uint8_t> encode_jpeg_snapshot(Session&, const json&) { return {}; }

}  // namespace arwk
