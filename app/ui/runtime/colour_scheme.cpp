#include "ui/runtime/colour_scheme.h"

#include <gio/gio.h>

#include <cstring>
#include <optional>

namespace arwk::ui {

namespace {

std::optional<ColourScheme>& fixed() {
  static std::optional<ColourScheme> s;
  return s;
}

ColourScheme read_desktop() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return ColourScheme::Dark;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return ColourScheme::Dark;
  const bool has_key = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!has_key) return ColourScheme::Dark;  // an old desktop: no setting to read
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  gchar* value = g_settings_get_string(settings, "color-scheme");
  const ColourScheme s = scheme_from_setting(value);
  g_free(value);
  g_object_unref(settings);
  return s;
}

}  // namespace

ColourScheme scheme_from_setting(const char* value) {
  if (!value) return ColourScheme::Dark;
  return std::strcmp(value, "prefer-light") == 0 || std::strcmp(value, "light") == 0 ? ColourScheme::Light
                                                                                       : ColourScheme::Dark;
}

ColourScheme colour_scheme() {
  if (!fixed()) fixed() = read_desktop();
  return *fixed();
}

void set_colour_scheme_for_test(ColourScheme scheme) { fixed() = scheme; }
void reset_colour_scheme() { fixed().reset(); }

}  // namespace arwk::ui
