/*
 * Builds the reset button around one shared ColumnLink, through which the click reaches the main
 * window and the placement reads the column. A click without a root does nothing.
 */
#include "ui/camera/exposure_reset_button.h"

#include <memory>

#include "ui/shell/main_window.h"

namespace arwk::ui {

ComponentRc make_exposure_reset_button(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  auto link = std::make_shared<ColumnLink>();
  ComponentRc c = make_text_button<ExposureResetButton>(
      host, slot, "Belichtung neu einstellen", dark_text_button_style(),
      [link] {
        if (ComponentRc r = link->root()) main_window_of(r).readjust_exposure.call();
      },
      [link](ComponentBase&) {
        return ItemRect{0, link->column_indexed(kColumnResetButtonEntry), minus(link->width(), 8), 0};
      });
  // The link needs the finished button, so the closures above must not use it earlier.
  link->attach(*c, &column);
  return c;
}

}  // namespace arwk::ui
