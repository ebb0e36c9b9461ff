/*
 * Builds abstaining records, or turns existing ones into abstentions, so that no stale point
 * survives beside the status.
 */
#include "observation/view_observation.h"

namespace arwk {

json make_abstention(const std::string& kind, const std::string& reason) {
  json record = json::object();
  record["kind"] = kind;
  record["status"] = "ABSTAIN";
  record["reason"] = reason;
  record["quality"] = 0;
  record["point"] = nullptr;
  record["image_point"] = nullptr;
  return record;
}

// Also clears view_point and field, which a filled record may hold and make_abstention leaves out.
void abstain_observation(json& record, const std::string& reason) {
  record["status"] = "ABSTAIN";
  record["reason"] = reason;
  record["point"] = nullptr;
  record["image_point"] = nullptr;
  record["view_point"] = nullptr;
  record["field"] = nullptr;
  record["quality"] = 0;
}

}  // namespace arwk
