/*
 * Builds both exposure card hints through one helper, which takes the text and the layout entry
 * that set them apart. The hint's width and place closures share ownership of the ColumnLink, so
 * it stays alive as long as either of them does.
 */
#include "ui/camera/exposure_hints.h"

#include <memory>

namespace arwk::ui {

namespace {

ComponentRc make_card_hint(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column, const char* text,
                           std::size_t entry) {
  ComponentRc out;
  HintText& h = make_hint_text(host, slot, HintStyle{11, Colour::hex("#9AA5B6")}, out);
  auto link = std::make_shared<ColumnLink>();
  link->attach(h, &column);
  h.text.text.set(text);
  h.width.set_binding([link] { return link->card_row_width(); });
  h.place = [link, entry](ComponentBase&, HintText&) {
    // `entry` holds the position and `entry + 1` the height, so the two must stay neighbours in
    // the exposure layout.
    return ItemRect{14, link->exposure_indexed(entry), link->card_row_width(), link->exposure_indexed(entry + 1)};
  };
  return out;
}

}  // namespace

ComponentRc make_exposure_slider_hint(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  return make_card_hint(host, slot, column, kExposureSliderHintText, kExposureHintEntry);
}

ComponentRc make_no_exposure_control_hint(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  return make_card_hint(host, slot, column, kNoExposureControlHintText, kNoExposureHintEntry);
}

}  // namespace arwk::ui
