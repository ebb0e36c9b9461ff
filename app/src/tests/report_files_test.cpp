/*
 * Checks the path rules, the atomic write, the outbox scan and the size limit against real files
 * in a temporary folder. Files with a chosen length and age stand in for large reports, so sums of
 * hundreds of MiB and orders by last-write time can be tested fast. The list the scan returns goes
 * straight into the size limit, which deletes files on disk and returns the bytes that are left.
 * The expected results therefore rest on both the order of that list and the sizes of the files.
 */
#include "report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "cloud_test_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace arwk;

namespace {

// A file of the given apparent size that takes no disk space, with its last-write time.
void sparse_file(const fs::path& path, std::uint64_t bytes, int age_s) {
  fs::create_directories(path.parent_path());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_GE(fd, 0);
  // Growing an empty file with ftruncate sets its length without writing data.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
  ::close(fd);
  // Fixed at the first call, so all ages count back from one instant. Two files with the same
  // age_s get exactly the same time, which the tie in the scan test needs.
  static const fs::file_time_type base = fs::file_time_type::clock::now();
  fs::last_write_time(path, base - std::chrono::seconds(age_s));
}

constexpr std::uint64_t kMiB = 1'048'576;

}  // namespace

TEST(ReportFiles, RelativePathRules) {
  for (const char* good : {"setup/0007-exposure_search.json", "a", "round-a3-r12/event-0001.jpg", "x/.hidden"}) {
    EXPECT_TRUE(reports::is_safe_relative_path(good)) << good;
  }
  // Any "." or ".." component is refused, even where the path would stay inside, as in "a/..".
  // Empty components ("a//b", "a/") and backslashes are refused too.
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "a/..", "a//b", "a/", "./a", "a/./b", "a\\b", ".."}) {
    EXPECT_FALSE(reports::is_safe_relative_path(bad)) << bad;
  }
  // The explicit length keeps the NUL in the string. Without it the literal would end there and
  // become "a", which is a good path.
  EXPECT_FALSE(reports::is_safe_relative_path(std::string("a\0b", 3)));
}

TEST(ReportFiles, AtomicWritesStayInsideTheBase) {
  cloud_test::TempDir dir;
  const fs::path base = dir.path() / "run";
  // Neither "run" nor "setup" exists yet, so the write has to create both.
  ASSERT_TRUE(reports::write_file_atomic(base, "setup/0001-x.json", "{}"));
  EXPECT_EQ(arwk::testing::read_file(base / "setup/0001-x.json"), "{}");
  ASSERT_TRUE(reports::write_file_atomic(base, "setup/0001-x.json", "new"));
  EXPECT_EQ(arwk::testing::read_file(base / "setup/0001-x.json"), "new");
  EXPECT_FALSE(fs::exists(base / "setup/0001-x.json.part"));

  for (const char* bad : {"/tmp/escape", "../escape", "setup/../../escape", "a//b", ""}) {
    EXPECT_FALSE(reports::write_file_atomic(base, bad, "x")) << bad;
  }
  // "../escape" and "setup/../../escape" both lead here from the base folder.
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
  EXPECT_FALSE(fs::exists("/tmp/escape"));

  // A link planted under the ".part" name is not written through.
  const fs::path outside = dir.path() / "outside.txt";
  arwk::testing::write_file(outside, "keep");
  fs::create_symlink(outside, base / "setup/trap.json.part");
  EXPECT_FALSE(reports::write_file_atomic(base, "setup/trap.json", "evil"));
  EXPECT_EQ(arwk::testing::read_file(outside), "keep");
  // The refused write leaves nothing under the final name either.
  EXPECT_FALSE(fs::exists(base / "setup/trap.json"));
}

TEST(ReportFiles, ScanTakesRegularFilesOldestFirst) {
  cloud_test::TempDir dir;
  const fs::path root = dir.path() / "report-outbox";
  sparse_file(root / "hw/run/b.json", 10, 50);
  // Created after b.json, so creation order cannot produce the expected list by chance.
  sparse_file(root / "hw/run/a.json", 10, 50);  // same time: ordered by path
  sparse_file(root / "hw/run/sub/old.jpg", 10, 100);
  sparse_file(root / "hw/run/new.json", 10, 1);
  sparse_file(root / "hw/run/half.json.part", 10, 200);
  // At 300 s this file and the next are the oldest, so a scan that followed the links would list
  // them first.
  sparse_file(dir.path() / "secret.txt", 10, 300);
  sparse_file(dir.path() / "elsewhere/file.json", 10, 300);
  fs::create_symlink(dir.path() / "secret.txt", root / "hw/run/link.json");
  fs::create_directories(root / "hw/run2");
  fs::create_directory_symlink(dir.path() / "elsewhere", root / "hw/run2/folder");

  std::vector<fs::path> files = reports::pending_upload_files(root);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.lexically_relative(root).generic_string());
  // Ages 100, 50, 50 and 1 s. The ".part" file would come first at 200 s but is left out as
  // unfinished.
  EXPECT_EQ(names, (std::vector<std::string>{"hw/run/sub/old.jpg", "hw/run/a.json", "hw/run/b.json", "hw/run/new.json"}));
  EXPECT_TRUE(reports::pending_upload_files(dir.path() / "missing").empty());
}

TEST(ReportFiles, SizeLimitDeletesOldestImagesFirst) {
  cloud_test::TempDir dir;
  const fs::path root = dir.path() / "report-outbox";
  // 310 MiB: 290 MiB of JSON, 20 MiB of images (oldest first: img0 … img9, 2 MiB each).
  for (int i = 0; i < 29; ++i) sparse_file(root / "hw/run" / ("data" + std::to_string(i) + ".json"), 10 * kMiB, 500 - i);
  // The images are 400 to 391 s old, the JSON files 500 to 472 s. Deleting by age alone would take
  // data0.json first, so this shows that images go before older files of other kinds.
  for (int i = 0; i < 10; ++i) sparse_file(root / "hw/run" / ("img" + std::to_string(i) + ".jpg"), 2 * kMiB, 400 - i);
  sparse_file(root / "hw/run/index.html", 0, 1);
  const std::uint64_t left = reports::enforce_size_limit(reports::pending_upload_files(root));
  // 310 MiB is 10 MiB over, and five images of 2 MiB bring it to exactly 300 MiB. The limit itself
  // is allowed, so deletion stops there and img5 to img9 stay.
  EXPECT_EQ(left, 300 * kMiB);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fs::exists(root / "hw/run" / ("img" + std::to_string(i) + ".jpg")), i >= 5) << i;
  for (int i = 0; i < 29; ++i) EXPECT_TRUE(fs::exists(root / "hw/run" / ("data" + std::to_string(i) + ".json")));
  EXPECT_TRUE(fs::exists(root / "hw/run/index.html"));
}

TEST(ReportFiles, SizeLimitWithoutImagesDeletesOldestFiles) {
  cloud_test::TempDir dir;
  const fs::path root = dir.path() / "report-outbox";
  // 400 MiB in forty files of 10 MiB, in two hardware folders; "jpeg" is no "jpg".
  for (int i = 0; i < 40; ++i) {
    // Neighbours in age lie in different folders, so the oldest files are found across both
    // folders and not within each one.
    const std::string hw = i % 2 ? "hw-a" : "hw-b";
    sparse_file(root / hw / "run" / ("f" + std::to_string(i) + ".jpeg"), 10 * kMiB, 1000 - i);
  }
  const std::uint64_t left = reports::enforce_size_limit(reports::pending_upload_files(root));
  // The 100 MiB over the limit are ten files, f0 to f9, the oldest.
  EXPECT_EQ(left, 300 * kMiB);
  for (int i = 0; i < 40; ++i) {
    const std::string hw = i % 2 ? "hw-a" : "hw-b";
    EXPECT_EQ(fs::exists(root / hw / "run" / ("f" + std::to_string(i) + ".jpeg")), i >= 10) << i;
  }
  // Below the limit nothing goes.
  EXPECT_EQ(reports::enforce_size_limit(reports::pending_upload_files(root)), 300 * kMiB);
  EXPECT_EQ(reports::pending_upload_files(root).size(), 30u);
}
