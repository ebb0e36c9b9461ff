#include "engines/eye_votes.h"

namespace arwk {

// Placeholder until the clustering lands: no vote is ever resolved.
json vote_eyes(const json&, const json&) {
  return {{"method", "UNRESOLVED"},
          {"reason", "NO_VIEW_VOTES"},
          {"eyes", {{"lines", 0}, {"candidates", 0}}},
          {"clusters", json::array()}};
}

}  // namespace arwk
