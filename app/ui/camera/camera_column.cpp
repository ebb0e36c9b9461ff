/*
 * Gives a card row guarded reads of its column's width, layout caches and main window. The reads
 * start from column(), directly or through one another, and fall back to zero or an empty result.
 */
#include "ui/camera/camera_column.h"

#include "ui/shell/main_window.h"

namespace arwk::ui {

float minus(float a, double b) { return static_cast<float>(static_cast<double>(a) - b); }

CameraColumn* ColumnLink::column() const {
  // The locked parent stands in for the column's lifetime, since column_ is a bare pointer that
  // cannot tell.
  if (!row_ || !column_ || !row_->parent.lock()) return nullptr;
  return column_;
}

float ColumnLink::width() const {
  CameraColumn* c = column();
  return c ? c->column_width.get() : 0.f;
}

// The column's 8 px right margin plus the card's 14 px padding on both sides: W 400 gives 364.
float ColumnLink::card_row_width() const { return minus(width(), 8.0 + 14.0 + 14.0); }

float ColumnLink::column_indexed(std::size_t k) const {
  CameraColumn* c = column();
  return c ? layout_cache_read_indexed(c->column_layout, k) : 0.f;
}

float ColumnLink::zoom_indexed(std::size_t k) const {
  CameraColumn* c = column();
  return c ? layout_cache_read_indexed(c->zoom_card_layout, k) : 0.f;
}

float ColumnLink::exposure_indexed(std::size_t k) const {
  CameraColumn* c = column();
  return c ? layout_cache_read_indexed(c->exposure_card_layout, k) : 0.f;
}

ComponentRc ColumnLink::root() const {
  CameraColumn* c = column();
  return c && c->root_window ? c->root_window() : ComponentRc();
}

MainWindow* ColumnLink::main_window() const {
  ComponentRc r = root();
  return r ? &main_window_of(r) : nullptr;
}

}  // namespace arwk::ui
