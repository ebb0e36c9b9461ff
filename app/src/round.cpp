#include "round.h"

#include "uuid.h"

namespace arwk::controller {

Round Round::make() {
  Round r;
  r.id = new_uuid_v4();
  return r;
}

}  // namespace arwk::controller
