#pragma once
// The row of the four legal links ("Impressum", "Datenschutz", "AGB", "Datenexport & Konto
// löschen"), 18 px apart, centred or from the start of the footer's width. Inlined in its
// owner, whose tree holds the footer root, then the four link texts, each with its touch
// area as its child; a click raises `link_clicked` with the link's HTTPS address.
#include <array>
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/common/link_text.h"

namespace arwk::ui {

inline constexpr float kLegalLinkSpacingPx = 18;

struct LegalLinksFooter {
  EmptyItem root;
  std::array<LinkText, 4> links;
  Property<float> width{0.f};
  Property<float> height{0.f};
  Property<LayoutAlignment> alignment{LayoutAlignment::Center};
  Property<LayoutCache> links_row_cache;
  Callback<void(std::string)> link_clicked;

  static const char* link_label(int i);
  static std::string link_address(int i);

  void init();
  LayoutConstraints layout_info(Orientation o);
  // Link i's text (local 1 + i) and touch area (local 5 + i), relative to their parents.
  ItemRect link_rect(int i);
  ItemRect touch_rect(int i);
};

}  // namespace arwk::ui
