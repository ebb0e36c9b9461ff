// The installer script, run for real with /bin/sh on temporary program folders.
#include "update_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "cloud_test_support.h"
#include "test_support.h"
#include "zip_writer.h"

namespace fs = std::filesystem;
using namespace arwk;

namespace {

// The stand-in for the new program: leaves a marker beside itself.
const char* const kNewProgram = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.marker\"\n";

// A process id that has just ended.
pid_t ended_pid() {
  // The child leaves through _exit so that it runs none of the test program's exit handlers and
  // does not flush copied buffers. The waitpid matters: until it is reaped, an ended child still
  // holds its process id and would look alive.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// Maps each relative path to its content so that two folders can be compared with ==. Links are
// tested first because is_regular_file follows a link and would report the target instead.
std::map<std::string, std::string> folder_contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).generic_string();
    files[name] = entry.is_symlink() ? "link" : entry.is_regular_file() ? arwk::testing::read_file(entry.path()) : "dir";
  }
  return files;
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, for a file that appeared during the final sleep.
  return fs::exists(path);
}

// Runs the script with sh and waits for it; its exit code.
int run_script(const fs::path& script, pid_t pid, const fs::path& zip, const fs::path& dest) {
  // argv needs writable, null-terminated text, so the values live in local strings that outlast
  // the spawn call.
  std::string pid_text = std::to_string(pid);
  std::string script_text = script.string(), zip_text = zip.string(), dest_text = dest.string();
  char* argv[] = {const_cast<char*>("sh"), script_text.data(), pid_text.data(), zip_text.data(), dest_text.data(), nullptr};
  pid_t child = 0;
  // -1 means the shell could not be started and -2 that it was ended by a signal; both lie outside
  // the 0 to 255 of a real exit code.
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Sets up an installed program under names that test the script's quoting: blanks and quotes in
// the program folder, and a command substitution in the data folder. If a shell ever evaluated
// that name, a file called pwned would appear.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    program_dir_ = dir_.path() / "Arrowmark Brisk 'app'";
    fs::create_directories(program_dir_ / "lib");
    arwk::testing::write_file(program_dir_ / "arrowmark-brisk", "old program");
    arwk::testing::write_file(program_dir_ / "lib/libbrisk_core.so", "old core");
    // Not part of any package below, so it shows whether an install leaves foreign files alone.
    arwk::testing::write_file(program_dir_ / "keep.txt", "mine");
    data_dir_ = dir_.path() / "data $(touch pwned)";
  }
  fs::path write_zip(const std::string& name, const std::vector<zip_test::Entry>& entries) {
    fs::path zip = dir_.path() / name;
    arwk::testing::write_file(zip, zip_test::zip_archive(entries));
    return zip;
  }
  cloud_test::TempDir dir_;
  fs::path program_dir_;
  fs::path data_dir_;
};

}  // namespace

TEST_F(Installer, GoodPackageReplacesTheProgramAndStartsIt) {
  // No execute bit in the archive: the script restores it.
  const fs::path zip = write_zip("Arrowmark-Brisk-1.2 [x] *.zip",
                                 {{"arrowmark-brisk", kNewProgram, S_IFREG | 0644},
                                  {"lib/", "", S_IFDIR | 0755},
                                  {"lib/libbrisk_core.so", "new core", S_IFREG | 0644}});
  // An ok status means only that the script was started. The test therefore waits for the marker,
  // which the new program writes itself, so the files are already in place when it appears.
  Status status = updater::install_update_into(zip, {program_dir_, data_dir_, ended_pid()});
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_TRUE(wait_for_file(program_dir_ / "started.marker", std::chrono::seconds(20)));
  EXPECT_EQ(arwk::testing::read_file(program_dir_ / "arrowmark-brisk"), kNewProgram);
  EXPECT_EQ(arwk::testing::read_file(program_dir_ / "lib/libbrisk_core.so"), "new core");
  EXPECT_EQ(arwk::testing::read_file(program_dir_ / "keep.txt"), "mine");
  EXPECT_TRUE((fs::status(program_dir_ / "arrowmark-brisk").permissions() & fs::perms::owner_exec) != fs::perms::none);
  // The script is the same text for every install: the values are its arguments.
  EXPECT_EQ(arwk::testing::read_file(data_dir_ / "updates/install-update.sh"), updater::installer_script());
  EXPECT_FALSE(fs::exists(dir_.path() / "pwned"));
  // The substitution would have run in the script's working directory, which may be that of the
  // test; hence the second check with a relative path.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(Installer, WaitsForTheProgramToEnd) {
  const fs::path zip = write_zip("p.zip", {{"arrowmark-brisk", kNewProgram, S_IFREG | 0755}});
  int gate[2];
  // Close-on-exec keeps the write end out of the script. If the script inherited it, the child
  // would never see the pipe close, and each would wait for the other.
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
  pid_t running = fork();
  if (running == 0) {
    // The child closes its own copy of the write end too; otherwise its read would never reach end
    // of file.
    close(gate[1]);
    char c;
    (void)!read(gate[0], &c, 1);
    _exit(0);
  }
  close(gate[0]);
  ASSERT_TRUE(updater::install_update_into(zip, {program_dir_, data_dir_, running}).ok());
  // While the old program runs, 800 ms must pass with nothing started and the old file in place.
  EXPECT_FALSE(wait_for_file(program_dir_ / "started.marker", std::chrono::milliseconds(800)));
  EXPECT_EQ(arwk::testing::read_file(program_dir_ / "arrowmark-brisk"), "old program");
  // Closes the last write end: the child's read returns, it exits, and the waitpid below removes
  // the ended process so that its id is really gone.
  close(gate[1]);
  int status = 0;
  waitpid(running, &status, 0);
  EXPECT_TRUE(wait_for_file(program_dir_ / "started.marker", std::chrono::seconds(20)));
}

TEST_F(Installer, UnsafePackagesAreRefused) {
  const fs::path script = dir_.path() / "install-update.sh";
  arwk::testing::write_file(script, updater::installer_script());
  const zip_test::Entry program{"arrowmark-brisk", kNewProgram, S_IFREG | 0755};
  const std::vector<std::pair<std::string, std::vector<zip_test::Entry>>> cases = {
      {"absolute", {program, {"/etc/x", "evil"}}},
      {"dot-dot", {program, {"../x", "evil"}}},
      {"dot-dot inside", {program, {"a/../../x", "evil"}}},
      {"dot-dot at the end", {program, {"a/..", ""}}},
      {"backslash", {program, {"..\\x", "evil"}}},
      {"symbolic link", {program, {"lib", "/etc", S_IFLNK | 0777}}},
      {"linked program", {{"arrowmark-brisk", "/bin/sh", S_IFLNK | 0777}}},
      {"no program at the top", {{"sub/arrowmark-brisk", kNewProgram, S_IFREG | 0755}}},
  };
  // Each case on a copy of the program folder, all at once (each script sleeps 0.5 s).
  const auto before = folder_contents(program_dir_);
  std::vector<fs::path> dests;
  std::vector<std::thread> runs;
  // Sized before the threads start, so that the vector never moves and each run writes only its
  // own element.
  std::vector<int> codes(cases.size(), -1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    dests.push_back(dir_.path() / ("program-" + std::to_string(i)));
    fs::copy(program_dir_, dests.back(), fs::copy_options::recursive);
    const fs::path zip = write_zip("case-" + std::to_string(i) + ".zip", cases[i].second);
    const pid_t pid = ended_pid();
    // The folder by value: later cases grow `dests` while this run reads it.
    runs.emplace_back([&, i, zip, pid, dest = dests.back()] { codes[i] = run_script(script, pid, zip, dest); });
  }
  for (auto& run : runs) run.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    // Exit code 3 stands for a refused package. The folder must be unchanged as well, because a
    // refusal halfway through unpacking would already have replaced files.
    EXPECT_EQ(codes[i], 3);
    EXPECT_EQ(folder_contents(dests[i]), before);
  }
  // Where "../x" would have landed: directly beside the program folders.
  EXPECT_FALSE(fs::exists(dir_.path() / "x"));
  // Not a zip at all.
  arwk::testing::write_file(dir_.path() / "broken.zip", "no zip");
  EXPECT_EQ(run_script(script, ended_pid(), dir_.path() / "broken.zip", program_dir_), 3);
  // The same broken archive gives 2 instead of 3 here, so the process id is checked before the
  // package.
  EXPECT_EQ(run_script(script, -1, dir_.path() / "broken.zip", program_dir_), 2);
  EXPECT_EQ(folder_contents(program_dir_), before);
}

TEST_F(Installer, UnwritableProgramFolderFails) {
  // An empty program folder is reported although p.zip does not exist yet, so that check comes
  // before the package is looked at.
  EXPECT_EQ(updater::install_update_into("p.zip", {"", data_dir_, 1}).error(), "App-Ordner unbekannt");
  const fs::path zip = write_zip("p.zip", {{"arrowmark-brisk", kNewProgram, S_IFREG | 0755}});
  fs::permissions(program_dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The callback below runs without privileges and must be able to work inside the temporary
  // folder, so only the program folder stays closed to writing. Root would ignore those permission
  // bits, which is why the install is not called directly.
  fs::permissions(dir_.path(), fs::perms::all);
  const fs::path dest = program_dir_;
  const fs::path data = dir_.path() / "data";
  int code = cloud_test::run_unprivileged(dir_.path(), [&] {
    Status status = updater::install_update_into(zip, {dest, data, 1});
    if (status.ok()) return 1;
    // Compares only the beginning, as the reason in brackets comes from the system. The codes tell
    // the failures apart: 1 for an accepted install, 2 for another message.
    return status.error().rfind("Programmordner nicht beschreibbar: " + dest.string() + " (", 0) == 0 ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  // The refusal comes before the script is written.
  EXPECT_FALSE(fs::exists(data / "updates/install-update.sh"));
}
