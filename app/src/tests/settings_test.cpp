/*
 * Checks how settings are loaded from and saved to settings.json, including first start, damaged
 * files, failed saves and the choice of data folder. Each test that touches the disk creates a
 * TempDataDir first, because load_settings and save_settings find their folder through
 * ARWK_DATA_DIR. The tests then compare the raw bytes on disk, the neighbouring .part and .bad
 * files and app.log, as well as the returned Settings. Expected texts are exact, so a change to
 * key order, indentation or number format shows up here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "settings.h"
#include "settings_json.h"
#include "test_support.h"

using namespace arwk;
using namespace arwk::settings;
using arwk::testing::read_file;
using arwk::testing::TempDataDir;
using arwk::testing::write_file;
namespace fs = std::filesystem;

namespace {

// The hardware id's random part masked as "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" once it is
// checked to be a version-4 UUID in lower case.
std::string mask_hardware_id(std::string text) {
  // The literal 4 is the version digit and [89ab] the variant digit of a UUID. An id of another
  // form is left unmasked, so the comparison with the golden file then fails.
  static const std::regex id("\"ARWKS-([0-9a-f]{8})-([0-9a-f]{4})-4([0-9a-f]{3})-[89ab]([0-9a-f]{3})-([0-9a-f]{12})\"");
  return std::regex_replace(text, id, "\"ARWKS-xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx\"");
}

// Counts hits of the needle, so two on one line count twice. The needle must not be empty, since
// pos would then never move on. A missing app.log reads as empty text and gives 0.
size_t log_lines_containing(const fs::path& dir, const std::string& needle) {
  std::string log = read_file(dir / "app.log");
  size_t n = 0, pos = 0;
  while ((pos = log.find(needle, pos)) != std::string::npos) {
    ++n;
    pos += needle.size();
  }
  return n;
}

}  // namespace

// With no file in the folder, the first load itself must write the defaults, because nothing here
// calls save_settings before the file is read.
TEST(SettingsFile, FirstStartWritesTheGoldenFile) {
  TempDataDir data;
  Settings s = load_settings();
  // 42 characters are the 6 of "ARWKS-" plus the 36 of a UUID with its four dashes.
  EXPECT_EQ(s.hardware_id.size(), 42u);
  EXPECT_EQ(s.hardware_id.rfind("ARWKS-", 0), 0u);
  const std::string written = read_file(data.path() / "settings.json");
  const std::string golden = read_file(fs::path(ARWK_SOURCE_DIR) / "app/src/tests/golden/settings_defaults.json");
  // read_file returns an empty string for a file it can't open, so this names a missing golden
  // file as the cause before the texts are compared.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(mask_hardware_id(written), golden);
  // The id is kept from then on, and a load and save give the same bytes.
  Settings again = load_settings();
  EXPECT_EQ(again.hardware_id, s.hardware_id);
  ASSERT_TRUE(save_settings(again).ok());
  // The unmasked text is compared here, so the id has to survive the save as well.
  EXPECT_EQ(read_file(data.path() / "settings.json"), written);
  EXPECT_FALSE(fs::exists(data.path() / "settings.json.part"));
}

TEST(SettingsFile, FullRecordRoundTripsByteForByte) {
  TempDataDir data;
  Settings s = default_settings();
  // Quotes, a backslash, a two-byte UTF-8 letter and a newline all need correct escaping or
  // copying to come back unchanged.
  s.username = "anna \"q\" \\ K\xC3\xA4se\n";
  s.camera_name = "USB Cam";
  s.camera_index = 2;
  s.rotation = 270;
  s.zoom = -5;
  // Nine billion doesn't fit in 32 bits, so a narrower type anywhere on the way would change it.
  // The same holds for saved_ms below.
  s.focus = 9'000'000'000;
  s.digital_zoom = 1.25;
  s.exposure = -7;
  s.denoise = 1;
  s.powerline = 2;
  Calibration c;
  c.board_to_image = nlohmann::json::parse("[[1.5,0,640],[0,1.5,360],[0.0001,0,1]]");
  c.width = 1280;
  c.height = 720;
  c.saved_ms = 1'765'000'000'123;
  c.zoom = 100;
  c.camera = "USB Cam";
  c.digital_zoom = 1.0;
  c.lens = nlohmann::json::parse(R"({"board_to_image":[[1.5,0,641],[0,1.5,360],[0.0001,0,1]],"k1":-0.125})");
  s.calibration = c;
  // The keys are given in alphabetical order, which is also the order in which nlohmann::json
  // stores and writes an object's keys.
  s.setup_check = nlohmann::json::parse(R"({"items":[],"title":"Gut","verdict":"YELLOW"})");
  s.diagnostics_consent = true;
  s.diagnostics_upload = true;
  s.miss_radius_mm = 300.0;
  s.shaft_min_mm = 0.1;
  s.miss_requires_strong = false;
  ASSERT_TRUE(save_settings(s).ok());
  const std::string first = read_file(data.path() / "settings.json");
  // Pins the layout: two spaces per level, one array element per line, and a whole number such as
  // 0 written without a decimal point.
  EXPECT_NE(first.find("\n  \"calibration\": {\n    \"board_to_image\": [\n      [\n        1.5,\n        0,\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("\"setup_check\": {\n    \"items\": [],\n"), std::string::npos) << first;
  // The file ends with the closing brace, with no newline after it.
  EXPECT_EQ(first.back(), '}');
  Settings back = load_settings();
  ASSERT_TRUE(save_settings(back).ok());
  // Equal bytes after load and save cover the fields that have no check of their own below, such
  // as rotation or shaft_min_mm.
  EXPECT_EQ(read_file(data.path() / "settings.json"), first);
  EXPECT_EQ(back.username, s.username);
  EXPECT_EQ(back.focus, s.focus);
  ASSERT_TRUE(back.calibration);
  EXPECT_EQ(back.calibration->saved_ms, c.saved_ms);
  EXPECT_EQ(back.calibration->board_to_image, c.board_to_image);
  EXPECT_EQ(back.calibration->lens, c.lens);
  EXPECT_EQ(back.diagnostics_consent, std::optional<bool>(true));
}

// One bad value rejects the whole record; the good parts of such a file are not picked out.
TEST(SettingsFile, InvalidFilesGiveDefaultsAndAreKept) {
  // The cases cover a fraction or exponent where an integer is expected, values out of range
  // (2147483648 is INT32_MAX + 1), null or a string in the wrong place, known keys given twice, a
  // calibration without saved_ms, a lens that is a bare number, text after the object, a top level
  // that is no object, invalid UTF-8 and an empty file.
  const char* cases[] = {
      R"({"width":1280.0})",
      R"({"width":-1})",
      R"({"camera_index":2147483648})",
      R"({"username":null})",
      R"({"zoom":1.5})",
      R"({"hardware_id":"a","hardware_id":"b"})",
      R"({"calibration":{"board_to_image":[[1,0,0],[0,1,0],[0,0,1]],"width":1,"height":1}})",
      R"({"calibration":{"board_to_image":[],"width":1,"height":1,"saved_ms":1,"camera":"a","camera":"b"}})",
      R"({"calibration":{"board_to_image":[],"width":1,"height":1,"saved_ms":1,"lens":-0.1}})",
      R"({"width":1e3})",
      R"({"denoise":"4"})",
      R"({"diagnostics_upload":null})",
      R"({"username":"a"} x)",
      R"([1,2])",
      "{\"username\":\"\xFF\"}",
      "",
  };
  for (const char* text : cases) {
    // A new folder for each case lets the log counts below start from zero and keeps a .bad copy
    // from an earlier case out of the comparison.
    TempDataDir data;
    write_file(data.path() / "settings.json", text);
    Settings s = load_settings();
    EXPECT_EQ(s.width, 1280u) << text;
    EXPECT_EQ(s.username, "") << text;
    EXPECT_EQ(s.hardware_id.size(), 42u) << text;
    // In the case with two hardware ids neither value may survive; a fresh id takes their place.
    EXPECT_NE(s.hardware_id, "a") << text;
    // Not rewritten by the load; a copy is kept before any save can replace it.
    EXPECT_EQ(read_file(data.path() / "settings.json"), text);
    EXPECT_EQ(read_file(data.path() / "settings.json.bad"), text);
    EXPECT_EQ(log_lines_containing(data.path(), "settings.json unreadable ("), 1u) << text;
    EXPECT_EQ(log_lines_containing(data.path(), "kept as settings.json.bad"), 1u) << text;
  }
}

// Missing keys take their defaults, unknown keys are ignored even when repeated, and the limits of
// the integer types are still accepted. None of these files may be rewritten or set aside as bad.
TEST(SettingsFile, ValidFilesThatLookOdd) {
  struct Case {
    const char* text;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*check)(const Settings&);
  } cases[] = {
      {R"({"username":"anna"})", [](const Settings& s) {
         EXPECT_EQ(s.username, "anna");
         EXPECT_EQ(s.camera_index, -1);
         EXPECT_EQ(s.miss_radius_mm, 240.0);
       }},
      {R"({"zoom":null})", [](const Settings& s) { EXPECT_FALSE(s.zoom); }},
      {R"({"digital_zoom":2})", [](const Settings& s) { EXPECT_EQ(s.digital_zoom, 2.0); }},
      {R"({"theme":{"x":[1,2]},"theme":1,"width":640})", [](const Settings& s) { EXPECT_EQ(s.width, 640u); }},
      {R"({"camera_index":-2147483648,"width":4294967295})", [](const Settings& s) {
         EXPECT_EQ(s.camera_index, INT32_MIN);
         EXPECT_EQ(s.width, UINT32_MAX);
       }},
      {R"({"calibration":{"board_to_image":[[1,0,0],[0,1,0],[0,0,1]],"width":1280,"height":720,"saved_ms":5}})",
       [](const Settings& s) {
         // On failure this returns from the lambda only, before the optional is dereferenced, and
         // the loop goes on with the next case.
         ASSERT_TRUE(s.calibration);
         EXPECT_EQ(s.calibration->camera, "");
         EXPECT_EQ(s.calibration->digital_zoom, 1.0);
         EXPECT_FALSE(s.calibration->zoom);
       }},
      {R"({"calibration":{"board_to_image":[],"width":1,"height":1,"saved_ms":1,"lens":null}})",
       [](const Settings& s) { EXPECT_TRUE(s.calibration->lens.is_null()); }},
      {"  \n{\"hardware_id\":\"ARWKS-x\"}\n\t", [](const Settings& s) { EXPECT_EQ(s.hardware_id, "ARWKS-x"); }},
  };
  for (const auto& c : cases) {
    TempDataDir data;
    write_file(data.path() / "settings.json", c.text);
    Settings s = load_settings();
    c.check(s);
    EXPECT_EQ(read_file(data.path() / "settings.json"), c.text);
    EXPECT_FALSE(fs::exists(data.path() / "settings.json.bad")) << c.text;
  }
}

TEST(SettingsFile, DefaultsAsWritten) {
  const std::string text = settings_to_text(default_settings());
  // Whole-valued doubles keep their ".0" in the text, while integers such as camera_index have
  // none.
  for (const char* line : {"\"digital_zoom\": 1.0,", "\"miss_radius_mm\": 240.0,", "\"shaft_min_mm\": 12.0,",
                           "\"camera_index\": -1,", "\"calibration\": null,"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  Settings s = default_settings();
  // JSON has no way to write NaN, so it appears as null.
  s.digital_zoom = std::nan("");
  EXPECT_NE(settings_to_text(s).find("\"digital_zoom\": null,"), std::string::npos);
}

// Puts obstacles in the way of a save one after the other, first at the temporary file, then at
// the final name, and last with a read-only folder.
TEST(SettingsFile, FailedSaveIsReportedAndLogged) {
  TempDataDir data;
  Settings s = default_settings();
  ASSERT_TRUE(save_settings(s).ok());
  const std::string before = read_file(data.path() / "settings.json");
  // Root ignores a read-only folder; a folder in the way of the file fails for everyone.
  fs::create_directories(data.path() / "settings.json.part" / "x");
  s.username = "bob";
  Status st = save_settings(s);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("settings.json.part"), std::string::npos) << st.error();
  // A save that fails at the .part file must leave the previous settings.json as it was.
  EXPECT_EQ(read_file(data.path() / "settings.json"), before);
  fs::remove_all(data.path() / "settings.json.part");

  fs::remove(data.path() / "settings.json");
  // A folder that isn't empty can't be replaced by renaming a file onto it, so this save gets past
  // the .part file and fails at the last step.
  fs::create_directories(data.path() / "settings.json" / "x");
  st = save_settings(s);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("settings.json konnte nicht ersetzt werden"), std::string::npos) << st.error();
  // One log line for each of the two failures so far.
  EXPECT_EQ(log_lines_containing(data.path(), "settings save failed: "), 2u);

  if (::geteuid() != 0) {
    // Removes the obstacle at the final name, so that only the missing write permission can make
    // the next save fail.
    fs::remove_all(data.path() / "settings.json");
    ::chmod(data.path().c_str(), 0500);
    EXPECT_FALSE(save_settings(s).ok());
    ::chmod(data.path().c_str(), 0700);
  }
}

TEST(SettingsFile, DataFolderFromTheEnvironment) {
  TempDataDir base;
  ::unsetenv("ARWK_DATA_DIR");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Copied because a later setenv may invalidate the pointer that getenv returned.
  std::string keep_xdg = xdg ? xdg : "";
  ::setenv("XDG_DATA_HOME", base.path().c_str(), 1);
  const fs::path dir = app_data_dir();
  EXPECT_EQ(dir, base.path() / "Arrowmark Brisk");
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // app_data_dir creates the folder itself, open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (xdg) ::setenv("XDG_DATA_HOME", keep_xdg.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  ::setenv("ARWK_DATA_DIR", base.path().c_str(), 1);
  // ARWK_DATA_DIR is used as it stands, with no application folder appended as under
  // XDG_DATA_HOME.
  EXPECT_EQ(app_data_dir(), base.path());
}
