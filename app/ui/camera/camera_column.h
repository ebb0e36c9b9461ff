#pragma once
// What the camera page's settings column gives the rows inside it: the column's content
// width W (the scroll view's viewport width), the column's layout cache and the two cards'
// caches, and the way to the main window. A row reads it only while its parent lives;
// otherwise every value reads 0 (so a row's width W − 36 reads −36).
#include <functional>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

struct MainWindow;

// Entries of the caches that the rows read (a conditional slot's pair holds the indices of
// its instance's entries).
inline constexpr std::size_t kColumnSharpnessEntry = 12;    // slot 6 of the settings column
inline constexpr std::size_t kColumnResetButtonEntry = 16;  // slot 8
inline constexpr std::size_t kZoomHeaderEntry = 4;          // zoom card slot 2
inline constexpr std::size_t kZoomSliderRowEntry = 6;       // zoom card slot 3
inline constexpr std::size_t kAutoExposureEntry = 2;        // exposure card slot 1
inline constexpr std::size_t kExposureSliderEntry = 4;      // exposure card slot 2
inline constexpr std::size_t kExposureHintEntry = 6;        // exposure card slot 3
inline constexpr std::size_t kNoExposureHintEntry = 8;      // exposure card slot 4

struct CameraColumn {
  Property<float> column_width{0.f};
  Property<LayoutCache> column_layout;
  Property<LayoutCache> zoom_card_layout;
  Property<LayoutCache> exposure_card_layout;
  // The main window, or an empty handle while it cannot be reached.
  std::function<ComponentRc()> root_window;
};

// A row's view of its column: reads go through the row's parent link.
class ColumnLink {
 public:
  void attach(ComponentBase& row, CameraColumn* column) {
    row_ = &row;
    column_ = column;
  }
  CameraColumn* column() const;
  // W, and the width of every card row, W − 36.
  float width() const;
  float card_row_width() const;
  // Entries of a cache read through an index entry (0 while detached).
  float column_indexed(std::size_t k) const;
  float zoom_indexed(std::size_t k) const;
  float exposure_indexed(std::size_t k) const;
  // The main window (null while it cannot be reached).
  ComponentRc root() const;
  MainWindow* main_window() const;

 private:
  ComponentBase* row_ = nullptr;
  CameraColumn* column_ = nullptr;
};

// Card rows are W − 36 wide at x 14; a difference computed in double precision.
float minus(float a, double b);

}  // namespace arwk::ui
