/*
 * Overwrites any earlier status and reason in the caller's own object.
 */
#include "engines/position_unresolved.h"

namespace arwk {

json mark_position_unresolved(json& result, const std::string& reason) {
  result["status"] = "POSITION_UNRESOLVED";
  result["reason"] = reason;
  return result;
}

}  // namespace arwk
