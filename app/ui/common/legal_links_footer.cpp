/*
 * Shows a row of four links and turns a click on one into a call carrying its full address. init()
 * wires each link once; after that the row's binding solves the positions from the width and
 * alignment, and link_rect() and touch_rect() read the result.
 */
#include "ui/common/legal_links_footer.h"

#include "ui/common/web_site.h"

namespace arwk::ui {

namespace {
const char* const kLabels[4] = {"Impressum", "Datenschutz", "AGB", "Datenexport & Konto l\xC3\xB6schen"};
const char* const kPaths[4] = {"/impressum.html", "/datenschutz.html", "/agb.html", "/games/"};
}  // namespace

const char* LegalLinksFooter::link_label(int i) { return i >= 0 && i < 4 ? kLabels[i] : ""; }

std::string LegalLinksFooter::link_address(int i) { return i >= 0 && i < 4 ? web_address(kPaths[i]) : std::string(); }

void LegalLinksFooter::init() {
  for (int i = 0; i < 4; ++i) {
    links[i].init();
    links[i].text.text.set(kLabels[i]);
    // i is captured by value because the loop variable is gone by the time a click arrives.
    links[i].clicked.set_handler([this, i] { link_clicked.call(link_address(i)); });
  }
  links_row_cache.set_binding([this] {
    BoxLayout b{width.get(), kLegalLinkSpacingPx, {}, alignment.get(), {}, {}};
    for (LinkText& l : links) b.cells.push_back(l.layout_info(Orientation::Horizontal));
    return solve_box_layout(b);
  });
}

LayoutConstraints LegalLinksFooter::layout_info(Orientation o) {
  std::vector<LayoutConstraints> cells;
  for (LinkText& l : links) cells.push_back(l.layout_info(o));
  if (o == Orientation::Horizontal) return box_layout_info(cells, kLegalLinkSpacingPx, {}, alignment.get());
  return box_layout_info_ortho(cells, {});
}

ItemRect LegalLinksFooter::link_rect(int i) {
  const LayoutCache c = links_row_cache.get();
  // Each link owns a position and size pair, so link 2 reads entries 4 and 5.
  return {cache_entry(c, 2 * i), 0, cache_entry(c, 2 * i + 1), height.get()};
}

ItemRect LegalLinksFooter::touch_rect(int i) {
  const ItemRect r = link_rect(i);
  return {0, 0, r.width, r.height};
}

}  // namespace arwk::ui
