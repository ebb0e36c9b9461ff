#pragma once
// Software rendering of a component tree with cairo: the same pixels on screen and
// offscreen.
#include <cairo.h>

#include "ui/runtime/component.h"

namespace arwk::ui {

// Draws every item of the tree below `root` (its dynamic children up to date) into `cr`,
// whose user space is the window's logical pixels.
void render_tree(cairo_t* cr, const ComponentRc& root);

// Path of a rectangle with rounded corners (radius clamped to half the shorter side).
void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double radius);

// A blurred rounded rectangle in `colour` at (x, y, w, h); blur is the shadow's blur radius.
void draw_shadow(cairo_t* cr, double x, double y, double w, double h, double radius, double blur,
                 const Colour& colour);

}  // namespace arwk::ui
