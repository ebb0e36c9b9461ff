/*
 * Checks that the session token is kept encrypted in session.txt, under a key in session.key, and
 * comes back only while the two fit together. TempDataDir gives a test its own data folder, which
 * read_session and write_session use without being passed a path. Between the calls the tests
 * swap, damage or delete the two files. Whatever goes wrong on reading shows up as an empty
 * optional, the same as having no session.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "session_file.h"
#include "test_support.h"

using namespace arwk;
using namespace arwk::settings;
using arwk::testing::read_file;
using arwk::testing::TempDataDir;
using arwk::testing::write_file;
namespace fs = std::filesystem;

namespace {
// Permission bits only, without the file type. A missing file gives 0, which matches none of the
// expected modes.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}
}  // namespace

TEST(SessionFile, RoundTripNeverInClear) {
  TempDataDir data;
  EXPECT_EQ(read_session(), std::nullopt);
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.secret-token-1234";
  ASSERT_TRUE(write_session(token).ok());
  EXPECT_EQ(read_session(), token);
  const std::string file = read_file(data.path() / "session.txt");
  // Searched for apart from the whole token, so that a token stored in pieces would be noticed
  // too.
  EXPECT_EQ(file.find("secret-token"), std::string::npos);
  EXPECT_EQ(file.find(token), std::string::npos);
  EXPECT_EQ(file.compare(0, 8, kSessionMagic, 8), 0);
  EXPECT_EQ(mode_of(data.path() / "session.txt"), 0600u);
  EXPECT_EQ(mode_of(data.path() / "session.key"), 0600u);
  EXPECT_EQ(mode_of(data.path()), 0700u);
  EXPECT_EQ(fs::file_size(data.path() / "session.key"), 32u);
  EXPECT_FALSE(fs::exists(data.path() / "session.txt.part"));
  // A second write keeps the key and makes a new nonce.
  const std::string key = read_file(data.path() / "session.key");
  ASSERT_TRUE(write_session(token).ok());
  EXPECT_EQ(read_file(data.path() / "session.key"), key);
  // Same token and same key, so only a fresh nonce can make the bytes differ.
  EXPECT_NE(read_file(data.path() / "session.txt"), file);
  // The log never holds the token.
  EXPECT_EQ(read_file(data.path() / "app.log").find("secret"), std::string::npos);
  // None deletes the file; deleting a missing file does nothing visible.
  ASSERT_TRUE(write_session(std::nullopt).ok());
  EXPECT_FALSE(fs::exists(data.path() / "session.txt"));
  EXPECT_TRUE(write_session(std::nullopt).ok());
  EXPECT_EQ(read_session(), std::nullopt);
}

TEST(SessionFile, OtherKeyOrDamageGivesNone) {
  TempDataDir data;
  ASSERT_TRUE(write_session(std::string("tok-A")).ok());
  const std::string sealed = read_file(data.path() / "session.txt");
  // Another key (another installation, or a replaced key file).
  fs::remove(data.path() / "session.key");
  // With the key file gone, this write makes a new key. The older session.txt is then put back and
  // meets a key it was not sealed with.
  ASSERT_TRUE(write_session(std::string("tok-B")).ok());
  write_file(data.path() / "session.txt", sealed);
  EXPECT_EQ(read_session(), std::nullopt);
  // A flipped byte of the ciphertext, and a cut file.
  ASSERT_TRUE(write_session(std::string("tok-C")).ok());
  std::string flipped = read_file(data.path() / "session.txt");
  // A single changed bit behind the 8 magic bytes is enough for the file to be refused.
  flipped[22] ^= 1;
  write_file(data.path() / "session.txt", flipped);
  EXPECT_EQ(read_session(), std::nullopt);
  // The right magic with only five bytes after it: the length has to be checked before the rest is
  // taken apart.
  write_file(data.path() / "session.txt", std::string(kSessionMagic, 8) + "short");
  EXPECT_EQ(read_session(), std::nullopt);
  // The key gone: nothing can be unprotected.
  ASSERT_TRUE(write_session(std::string("tok-D")).ok());
  fs::remove(data.path() / "session.key");
  EXPECT_EQ(read_session(), std::nullopt);
}

TEST(SessionFile, PlainTextTokenIsReadThenProtected) {
  // Files without the magic. White space around the token is trimmed, including CR and the
  // three-byte UTF-8 em space. Blank files and invalid UTF-8 give no token.
  struct Case {
    std::string file;
    std::optional<std::string> token;
  } cases[] = {
      {"plain-token-42\n", "plain-token-42"},
      {" \r\nplain-token-42\xE2\x80\x83\n", "plain-token-42"},
      {"  \n\n ", std::nullopt},
      {"", std::nullopt},
      {"bad\xFF", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDataDir data;
    write_file(data.path() / "session.txt", c.file);
    EXPECT_EQ(read_session(), c.token) << c.file;
    const std::string now = read_file(data.path() / "session.txt");
    if (c.token) {
      // Reading alone has already replaced the clear text with a protected file.
      EXPECT_EQ(now.find(*c.token), std::string::npos);
      EXPECT_EQ(mode_of(data.path() / "session.txt"), 0600u);
      // This second read goes through the protected form and must give the same token.
      EXPECT_EQ(read_session(), c.token);
      const std::string log = read_file(data.path() / "app.log");
      EXPECT_NE(log.find("session.txt held the session in clear; stored protected now"), std::string::npos);
      EXPECT_EQ(log.find(*c.token), std::string::npos);
    } else {
      // A file that gives no token is left byte for byte as it was.
      EXPECT_EQ(now, c.file);
    }
  }
}

TEST(SessionFile, DamagedKeyIsReplacedOnWrite) {
  TempDataDir data;
  // Five bytes where a key has 32. The write makes a new key instead of failing.
  write_file(data.path() / "session.key", "short");
  ASSERT_TRUE(write_session(std::string("tok")).ok());
  EXPECT_EQ(fs::file_size(data.path() / "session.key"), 32u);
  EXPECT_EQ(read_session(), "tok");
}

TEST(SessionFile, WritersOnSeveralThreadsAgreeOnOneKey) {
  TempDataDir data;
  std::vector<std::thread> threads;
  // All four may find no key and try to make one. If each used its own, session.txt could end up
  // sealed with a key other than the one on disk, and the read below would give nothing.
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { (void)write_session(std::string("tok-same")); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(read_session(), "tok-same");
}
