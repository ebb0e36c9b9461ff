#pragma once
// The two 11 px hints of the exposure card, W − 36 wide at x 14 in their card cells:
// under the exposure slider while the camera has an exposure control, else alone.
#include "ui/camera/camera_column.h"
#include "ui/common/hint_text.h"

namespace arwk::ui {

inline constexpr const char* kExposureSliderHintText =
    "Links = k\xC3\xBCrzer (dunkler, sch\xC3\xA4rfere Pfeile), rechts = l\xC3\xA4nger (heller).";
inline constexpr const char* kNoExposureControlHintText =
    "Diese Webcam bietet keinen Belichtungsregler an. Versuch es \xC3\xBC"
    "ber \xE2\x80\x9ETreiber-Einstellungen der Webcam\xE2\x80\x9C.";

ComponentRc make_exposure_slider_hint(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);
ComponentRc make_no_exposure_control_hint(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);

}  // namespace arwk::ui
