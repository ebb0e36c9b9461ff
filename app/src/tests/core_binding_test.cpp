/*
 * Checks how the app finds, loads and calls its recognition core, a shared library reached through
 * a table of function pointers. Failed loads are provoked with temporary program folders bound
 * into a local table, and the resulting error text is compared. The call and session tests go
 * through the process-wide core, which FakeCore::bind() sets to the fake library: they script
 * replies, call the wrappers and then read the fake's counters to prove that memory and sessions
 * are released once. Those exact counts rely on bind() resetting the fake at the start of each
 * such test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core_api.h"
#include "core_calls.h"
#include "core_session.h"
#include "fake_core.h"
#include "test_support.h"

using namespace arwk;
using arwk::testing::fake_core_dir;
using arwk::testing::FakeCore;
namespace fs = std::filesystem;

namespace {

// A program folder of its own holding a copy of a fake variant (or nothing).
struct ProgramFolder {
  fs::path dir;
  explicit ProgramFolder(const char* variant) {
    // mkdtemp replaces the X characters in place, so it needs this writable string and not a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "arwk-prog-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    // The copy has its own path and inode, so the loader does not take it for a library already
    // loaded from another folder.
    if (variant) fs::copy_file(fake_core_dir(variant) / core::kCoreLibraryFile, dir / core::kCoreLibraryFile);
  }
  ~ProgramFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST(CoreLoad, EachOutcomeHasItsText) {
  {
    ProgramFolder empty(nullptr);
    core::CoreApi t;
    Status s = core::bind_core_library(empty.dir, t);
    ASSERT_FALSE(s.ok());
    // rfind(text, 0) == 0 is a prefix test: the system's own wording after the prefix is not
    // compared.
    EXPECT_EQ(s.error().rfind("Dateien der App fehlen im Programmordner (libbrisk_core.so) – bitte neu installieren; "
                              "eventuell hat ein Virenscanner sie entfernt. (Technisch: dlopen failed: libbrisk_core.so: "
                              "cannot open shared object file",
                              0),
              0u)
        << s.error();
    EXPECT_EQ(s.error().back(), ')');
  }
  {
    // A folder named like the library is not the library.
    ProgramFolder folder(nullptr);
    // A check for mere existence would accept this directory, so missing_app_files has to look at
    // the file type as well.
    fs::create_directory(folder.dir / core::kCoreLibraryFile);
    EXPECT_EQ(core::missing_app_files(folder.dir), std::vector<std::string>{"libbrisk_core.so"});
    core::CoreApi t;
    Status s = core::bind_core_library(folder.dir, t);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("Dateien der App fehlen im Programmordner (libbrisk_core.so)"), std::string::npos);
  }
  {
    // The core file is present here but a library it links to is not, so the text must name the
    // dependency and not the core.
    ProgramFolder dep("needsdep");
    core::CoreApi t;
    Status s = core::bind_core_library(dep.dir, t);
    ASSERT_FALSE(s.ok());
    const std::string want =
        "Systembibliotheken fehlen (libarwk_fake_dep.so). Abhilfe: die fehlenden Pakete installieren "
        "(scripts/setup.sh) oder die App neu installieren. (Technisch: dlopen failed: libarwk_fake_dep.so: cannot "
        "open shared object file: No such file or directory)";
    EXPECT_EQ(s.error(), want);
  }
  {
    // dlopen succeeds for this variant and the lookup of one symbol fails. The loader's message
    // holds the full path of the copy, which is why the expected text is built at run time.
    ProgramFolder nojpeg("nojpeg");
    core::CoreApi t;
    Status s = core::bind_core_library(nojpeg.dir, t);
    ASSERT_FALSE(s.ok());
    const std::string want = "Erkennungs-Kern unvollständig (arwks_jpeg): dlsym failed: " +
                             (nojpeg.dir / "libbrisk_core.so").string() + ": undefined symbol: arwks_jpeg";
    EXPECT_EQ(s.error(), want);
    // Nothing of the table is bound.
    EXPECT_EQ(t.info, nullptr);
    EXPECT_EQ(t.free, nullptr);
  }
  {
    // A dlopen error that names nothing falls back to the generic text.
    EXPECT_EQ(core::load_error_text({}, {}, "dlopen failed, but system did not report the error"),
              "Der Erkennungs-Kern (libbrisk_core.so) konnte nicht geladen werden: dlopen failed, but system did not "
              "report the error");
    // This error does name a file, but not as one that cannot be found, so it gets the generic
    // text too.
    EXPECT_EQ(core::load_error_text({}, {}, "dlopen failed: x.so: invalid ELF header"),
              "Der Erkennungs-Kern (libbrisk_core.so) konnte nicht geladen werden: dlopen failed: x.so: invalid ELF "
              "header");
  }
}

// The file exists under the right name, so it is not reported as missing; the loader's complaint
// about its content follows the generic prefix.
TEST(CoreLoad, BrokenLibraryInProgramFolderIsReportedAsIs) {
  ProgramFolder folder(nullptr);
  arwk::testing::write_file(folder.dir / core::kCoreLibraryFile, "not a library");
  core::CoreApi t;
  Status s = core::bind_core_library(folder.dir, t);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("Der Erkennungs-Kern (libbrisk_core.so) konnte nicht geladen werden: dlopen failed: ", 0),
            0u)
      << s.error();
}

// Only a "cannot open shared object file" error yields a name, taken from before the colon. The
// core's own file gives none, since it belongs to the app and not to the system.
TEST(CoreLoad, SystemLibrariesNamedByTheLoader) {
  EXPECT_EQ(core::missing_system_libraries(
                "libopencv_core.so.406: cannot open shared object file: No such file or directory"),
            std::vector<std::string>{"libopencv_core.so.406"});
  EXPECT_TRUE(core::missing_system_libraries(
                  "/opt/a/libbrisk_core.so: cannot open shared object file: No such file or directory")
                  .empty());
  EXPECT_TRUE(core::missing_system_libraries("x.so: undefined symbol: y").empty());
}

TEST(CoreLoad, RealCoreLoadsFromTheProgramFolder) {
  core::CoreApi t;
  Status s = core::bind_core_library(ARWK_BIN_DIR, t);
  ASSERT_TRUE(s.ok()) << s.error();
  char* info = t.info();
  ASSERT_NE(info, nullptr);
  // With exceptions off, bad text gives a discarded value, which then fails is_object().
  auto j = nlohmann::json::parse(info, nullptr, false);
  // The text belongs to the library and goes back through its own free. The parsed json holds
  // copies, so j stays valid afterwards.
  t.free(info);
  ASSERT_TRUE(j.is_object());
  EXPECT_TRUE(j.contains("core"));
  EXPECT_TRUE(j.contains("opencv"));
  ArwkSession* session = t.create();
  ASSERT_NE(session, nullptr);
  EXPECT_LT(t.frame_age_ms(session), 0.0);  // no camera open
  t.destroy(session);
}

// Once a core is bound, a later load succeeds without looking at its folder; otherwise the empty
// one would give the missing-files error.
TEST(CoreLoad, SecondLoadTouchesNothing) {
  FakeCore::bind();
  ProgramFolder empty(nullptr);
  EXPECT_TRUE(core::load_core_from(empty.dir).ok());
  EXPECT_TRUE(core::load_core().ok());
  EXPECT_TRUE(core::core_bound());
}

TEST(CoreLoadDeath, CallBeforeLoadTakesThePanicPath) {
  // This style runs the test in a freshly started process, so a core bound by an earlier test is
  // not inherited. With a bound core the child would exit with 0 and not 2.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  arwk::testing::TempDataDir data;
  EXPECT_EXIT(
      {
        if (!core::core_bound()) (void)core::api();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(2), "Absturz: .*libbrisk_core.so not loaded");
}

TEST(CoreCalls, EveryReturnedTextIsFreedOnce) {
  FakeCore& fake = FakeCore::bind();
  fake.script({{"camera", R"({"ok":false,"error":"CAMERA_OPEN_FAILED"})"},
               {"events", {R"({"event":"a"})", "not json", R"({"event":"c"})"}},
               {"jpeg", "JPEGDATA"},
               {"cameras", "{\"not\":\"an array\"}"}});
  auto session = core::CoreSession::adopt(core::api().create());
  ASSERT_TRUE(session);
  EXPECT_EQ(core::camera(*session, {{"op", "open"}, {"index", 0}}),
            nlohmann::json({{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}}));
  // nlohmann::json keeps object keys sorted, so "index" comes before "op" whatever the order in
  // the call.
  EXPECT_EQ(fake.last_request(), R"({"index":0,"op":"open"})");
  core::command(*session, {{"cmd", "arm"}, {"tag", 3}});
  EXPECT_EQ(fake.last_request(), R"({"cmd":"arm","tag":3})");
  EXPECT_EQ(core::take_core_string(core::api().poll(session->handle())), R"({"event":"a"})");
  // Text that does not parse becomes null but must still be freed; the totals below include it.
  EXPECT_TRUE(core::parse_core_reply(core::api().poll(session->handle())).is_null());
  EXPECT_EQ(core::parse_core_reply(core::api().poll(session->handle()))["event"], "c");
  // The three scripted events are used up: the fourth poll returns null, which becomes nullopt and
  // adds no allocation.
  EXPECT_EQ(core::take_core_string(core::api().poll(session->handle())), std::nullopt);
  auto jpg = core::jpeg(*session, {{"view", "camera"}, {"max_width", 1920}, {"quality", 88}});
  ASSERT_TRUE(jpg);
  EXPECT_EQ(std::string(jpg->begin(), jpg->end()), "JPEGDATA");
  // parse_core_reply checks the syntax, not the shape, so an object passes where a list might be
  // expected.
  EXPECT_TRUE(core::parse_core_reply(core::api().list_cameras()).is_object());
  EXPECT_TRUE(core::parse_core_reply(core::api().info()).is_object());
  auto c = fake.counters();
  // Seven texts: one camera reply, three events, one JPEG, one camera list and one info. The
  // command returns none.
  EXPECT_EQ(c.allocs, 7u);
  EXPECT_EQ(c.frees, 7u);
  EXPECT_EQ(c.live, 0u);
  EXPECT_EQ(c.bad_frees, 0u);
}

TEST(CoreCalls, NullRepliesAndInvalidUtf8) {
  FakeCore& fake = FakeCore::bind();
  // The info text is passed as hex, since json's dump() throws on invalid UTF-8 and could not
  // carry the raw byte.
  fake.script({{"camera", nullptr}, {"jpeg", nullptr}, {"info_hex", "7b2261223a2241ff42227d"}});
  auto session = core::CoreSession::adopt(core::api().create());
  ASSERT_TRUE(session);
  EXPECT_TRUE(core::camera(*session, {{"op", "stats"}}).is_null());
  EXPECT_EQ(core::jpeg(*session, {{"view", "camera"}}), std::nullopt);
  // The invalid byte becomes U+FFFD. The literal is split because a hex escape would otherwise
  // take the B as another digit.
  EXPECT_EQ(core::take_core_string(core::api().info()), "{\"a\":\"A\xEF\xBF\xBD" "B\"}");
  // An empty JPEG is an empty buffer, not none, and is released.
  fake.script({{"jpeg", ""}});
  auto empty = core::jpeg(*session, {{"view", "camera"}});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto c = fake.counters();
  EXPECT_EQ(c.live, 0u);
  EXPECT_EQ(c.bad_frees, 0u);
}

TEST(CoreCalls, PreviewBufferGrowsAndNeverShrinks) {
  FakeCore& fake = FakeCore::bind();
  auto session = core::CoreSession::adopt(core::api().create());
  ASSERT_TRUE(session);
  struct Case {
    nlohmann::json request;
    // Size after the call, four bytes per pixel of a square on the longer limit, with 1280 for an
    // absent one: 3000 alone gives 3000 × 3000 × 4 = 36,000,000. Later, smaller requests keep that
    // size.
    size_t buffer_after;
  } cases[] = {
      {nlohmann::json::object(), 6'553'600},
      {{{"max_w", 320}, {"max_h", 240}}, 6'553'600},
      {{{"max_w", 3000}}, 36'000'000},
      {{{"max_w", 320.0}, {"max_h", -5}}, 36'000'000},
  };
  std::vector<std::uint8_t> buffer;
  for (const auto& c : cases) {
    (void)core::preview(*session, c.request, buffer);
    EXPECT_EQ(buffer.size(), c.buffer_after) << c.request;
    // The library is told the whole buffer size, not just what this request needs.
    EXPECT_EQ(fake.last_capacity(), c.buffer_after);
    EXPECT_EQ(fake.last_request(), c.request.dump());
  }
  std::vector<std::uint8_t> fresh;
  (void)core::preview(*session, {{"max_w", 320}, {"max_h", 240}}, fresh);
  // The longer side counts twice: 320 × 320 × 4 = 409,600, not 320 × 240 × 4 = 307,200.
  EXPECT_EQ(fresh.size(), 409'600u);
  // A non-integer limit counts as absent: 1280 × 1280 × 4.
  EXPECT_EQ(core::preview_buffer_bytes({{"max_w", 320.0}, {"max_h", 240}}), 6'553'600u);
}

TEST(CoreCalls, PreviewResultNeedsPositiveSize) {
  FakeCore& fake = FakeCore::bind();
  auto session = core::CoreSession::adopt(core::api().create());
  ASSERT_TRUE(session);
  std::vector<std::uint8_t> buffer;
  fake.script({{"preview", {{"ret", 1}, {"width", 4}, {"height", 2}, {"frame", 9}}}});
  auto img = core::preview(*session, {{"max_w", 16}, {"max_h", 16}}, buffer);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 4u);
  EXPECT_EQ(img->height, 2u);
  EXPECT_EQ(img->frame, 9u);
  // Resizing fills the vector with zeros, so a 5 here must have been written by the library.
  EXPECT_EQ(buffer[5], 5);
  fake.script({{"preview", {{"ret", 1}, {"width", 0}, {"height", 2}}}});
  EXPECT_FALSE(core::preview(*session, {}, buffer));
  // 0x80000000 is one past the largest signed 32-bit value and is refused like a zero width.
  fake.script({{"preview", {{"ret", 1}, {"width", 0x80000000u}, {"height", 2}}}});
  EXPECT_FALSE(core::preview(*session, {}, buffer));
  fake.script({{"preview", {{"ret", 0}, {"width", 4}, {"height", 2}}}});
  EXPECT_FALSE(core::preview(*session, {}, buffer));
}

TEST(CoreSessionHolder, LastHolderDestroysOnceOnAnyThread) {
  FakeCore& fake = FakeCore::bind();
  for (int round = 0; round < 20; ++round) {
    auto first = core::CoreSession::adopt(core::api().create());
    ASSERT_TRUE(first);
    std::optional<core::CoreSession> second = *first;
    std::optional<core::CoreSession> third = *first;
    EXPECT_EQ(first->use_count(), 3);
    // Moving the copies into the threads leaves three holders in all, so any of the three threads
    // may be the last to drop.
    std::thread a([s = std::move(second)]() mutable { core::core_session_drop(s); });
    std::thread b([s = std::move(third)]() mutable { core::core_session_drop(s); });
    core::core_session_drop(first);
    // Both joins come before the next round and the final count, so no drop is still running when
    // the counters are read.
    a.join();
    b.join();
  }
  auto c = fake.counters();
  EXPECT_EQ(c.creates, 20u);
  EXPECT_EQ(c.destroys, 20u);
  EXPECT_EQ(c.bad_destroys, 0u);
}

TEST(CoreSessionHolder, LastHolderOnASecondThread) {
  FakeCore& fake = FakeCore::bind();
  auto held = core::CoreSession::adopt(core::api().create());
  ASSERT_TRUE(held);
  std::optional<core::CoreSession> moved = std::move(held);
  std::thread t([s = std::move(moved)]() mutable {
    std::this_thread::yield();
    s.reset();
  });
  t.join();
  // held and moved are still in scope here, so the count of 1 also shows that a moved-from holder
  // keeps no share.
  EXPECT_EQ(fake.counters().destroys, 1u);
  EXPECT_FALSE(core::CoreSession::adopt(nullptr));
  fake.script({{"create_null", true}});
  EXPECT_FALSE(core::CoreSession::adopt(core::api().create()));
  // Neither the null pointer nor the scripted failure counts as a created session.
  EXPECT_EQ(fake.counters().creates, 1u);
}
