#pragma once
// "Belichtung neu einstellen": the dark action button of the settings column, W − 8 wide at
// x 0 in its column slot; exists while automatic exposure is on; raises `readjust_exposure`.
#include "ui/camera/camera_column.h"
#include "ui/common/text_button.h"

namespace arwk::ui {

struct ExposureResetButton : TextButton {
  static constexpr const char* kTypeName = "ExposureResetButton";
};

ComponentRc make_exposure_reset_button(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);

}  // namespace arwk::ui
