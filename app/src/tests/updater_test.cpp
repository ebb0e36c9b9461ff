// The update check and download against the fake cloud server.
#include "updater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <thread>

#include "fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace arwk;

namespace {

fake_cloud::Reply reply(unsigned status, std::string body) {
  fake_cloud::Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Turns each digest byte into two lower-case digits, high half first: 0x3A becomes "3a". The 32
// bytes of SHA-256 make 64 characters.
std::string sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0xF];
  }
  return out;
}

std::string upper(std::string s) {
  // toupper is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Connects the updater to the fake server and a temporary data folder. One state_ serves all calls
// of a test, so what an earlier call left in it can be checked after a later one.
class Updater : public fake_cloud::FakeCloudTest {
 protected:
  updater::UpdateEnvironment env() {
    return {cloud::CloudEndpoint{server().host(), server().ca_file().string()}, temp_dir() / "data"};
  }
  // Builds a manifest whose size and hash fit the package. Tests then spoil single fields, which
  // makes the spoiled field the only possible cause of a refusal.
  json manifest_for(const std::string& package, const std::string& version = "1.2") {
    return {{"update_available", true},
            {"version", version},
            {"file_size", package.size()},
            {"file_hash", sha256_hex(package)},
            {"download_url", "/api/brisk-updates/download/" + version},
            {"notes", "Neu"}};
  }
  // Runs the download on the calling thread, so the result is complete on return. The lock is
  // taken only afterwards, for reading the text.
  std::string download(const json& manifest) {
    updater::download_update("tok-9", manifest, state_, env());
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.status_text;
  }
  std::vector<std::string> updates_folder() {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception; no updates
    // folder and an empty one count the same.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(temp_dir() / "data/updates", ec)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  updater::UpdateState state_;
};

}  // namespace

TEST_F(Updater, CheckShowsOfferOrCurrentVersion) {
  // The replies are used up in this order, one for each check below.
  server().script("/api/brisk-updates/check",
                  {reply(200, R"({"update_available":true,"version":"1.2","notes":"x"})"), reply(500, "{}"),
                   reply(200, "not json"), reply(200, R"({"update_available":false})"),
                   reply(200, R"({"update_available":true})"), reply(200, R"({"update_available":"yes"})")});
  // Copies the text and the manifest under one lock, so that both belong to the same result.
  auto check = [&] {
    updater::check_for_update("tok-9", state_, env());
    std::lock_guard<std::mutex> lock(state_.mutex);
    return std::make_pair(state_.status_text, state_.manifest);
  };
  auto [offer, manifest] = check();
  EXPECT_EQ(offer, "Update 1.2 verfügbar");
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["notes"], "x");
  auto requests = server().requests("/api/brisk-updates/check");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/brisk-updates/check?version=0.1.12");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer tok-9");
  // Failures keep the manifest.
  EXPECT_EQ(check().first, "Update-Prüfung nicht möglich: HTTP 500");
  auto [not_json, kept] = check();
  EXPECT_EQ(not_json, "Update-Prüfung nicht möglich: Antwort ist kein JSON");
  EXPECT_TRUE(kept);
  // A valid answer without an update is what clears the stored offer; the HTTP error and the
  // unreadable answer before it did not.
  auto [current, cleared] = check();
  EXPECT_EQ(current, "Aktuell: Version 0.1.12");
  EXPECT_FALSE(cleared);
  // An offer without a version is still shown, with "?" in its place. The next answer has the
  // string "yes" instead of a boolean, and that does not count as an offer.
  EXPECT_EQ(check().first, "Update ? verfügbar");
  EXPECT_EQ(check().first, "Aktuell: Version 0.1.12");
  server().stop();
  // Only the beginning is fixed; the rest describes the connection error.
  EXPECT_EQ(check().first.rfind("Update-Prüfung nicht möglich: Server nicht erreichbar", 0), 0u);
}

TEST_F(Updater, ManifestRefusedBeforeAnyRequest) {
  const json good = manifest_for("zip");
  EXPECT_EQ(updater::manifest_problem(good), "");
  // Changes one field of the good manifest. A discarded value asks for the key to be removed,
  // since null would itself be a value that a manifest can hold.
  auto with = [&](const char* key, json value) {
    json m = good;
    if (value.is_discarded()) {
      m.erase(key);
    } else {
      m[key] = value;
    }
    return m;
  };
  const json gone(json::value_t::discarded);
  // Each row but the last has a single bad field, so the expected text names exactly that one. The
  // size limit in the message, 536870912, is 512 * 1024 * 1024 bytes. The last row is no object at
  // all and fails on the first thing looked for, the size.
  const std::vector<std::pair<json, std::string>> table = {
      {with("file_size", gone), "Größe fehlt"},
      {with("file_size", -1), "Größe fehlt"},
      {with("file_size", 1.5), "Größe fehlt"},
      {with("file_size", "3"), "Größe fehlt"},
      {with("file_size", 1'000'000'000'000ULL), "Paket zu groß (1000000000000 Bytes, höchstens 536870912)"},
      {with("file_hash", gone), "Prüfsumme fehlt"},
      {with("file_hash", 5), "Prüfsumme fehlt"},
      {with("version", gone), "Version fehlt"},
      {with("version", ""), "Version fehlt"},
      {with("version", "1/2"), "Version fehlt"},
      {with("version", "1\\2"), "Version fehlt"},
      {with("version", "C:1"), "Version fehlt"},
      {with("version", "1..2"), "Version fehlt"},
      {with("download_url", gone), "Download-Adresse ungültig"},
      {with("download_url", "/api/other/x"), "Download-Adresse ungültig"},
      {with("download_url", "https://evil.example/api/brisk-updates/download/1.2"), "Download-Adresse ungültig"},
      {json::array(), "Größe fehlt"},
  };
  for (const auto& [manifest, text] : table) {
    SCOPED_TRACE(manifest.dump());
    // The check is made on its own and through the download, which must put the same text behind
    // its prefix.
    EXPECT_EQ(updater::manifest_problem(manifest), text);
    EXPECT_EQ(download(manifest), "Update fehlgeschlagen: " + text);
  }
  // After all rows, not one request has reached the server and nothing was written.
  EXPECT_TRUE(server().requests().empty());
  EXPECT_TRUE(updates_folder().empty());
}

TEST_F(Updater, VerifiedPackageIsKept) {
  std::string package(700'000, '\0');
  // The pattern repeats every 251 bytes, an odd length, so a lost or swapped block of a
  // power-of-two size would change the content. At i = 9 the byte is 279 % 251 = 28.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31 % 251);
  server().route("/api/brisk-updates/download/1.2", reply(200, package));
  json manifest = manifest_for(package);
  // The hash helper writes lower case; this proves that the comparison ignores case.
  manifest["file_hash"] = upper(manifest["file_hash"].get<std::string>());
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // Set as it would be while a download runs, so the check below shows that finishing clears it.
    state_.busy = true;
  }
  EXPECT_EQ(download(manifest), "Update geladen und geprüft – wird installiert …");
  const fs::path expected = temp_dir() / "data/updates/Arrowmark-Brisk-1.2.zip";
  EXPECT_EQ(arwk::testing::read_file(expected), package);
  // The finished package is the only entry, so no partial file stays behind under another name.
  EXPECT_EQ(updates_folder(), std::vector<std::string>{"Arrowmark-Brisk-1.2.zip"});
  std::lock_guard<std::mutex> lock(state_.mutex);
  EXPECT_EQ(state_.package_path, expected);
  EXPECT_EQ(state_.progress, 100u);
  EXPECT_FALSE(state_.busy);
  auto requests = server().requests("/api/brisk-updates/download/1.2");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer tok-9");
}

TEST_F(Updater, BadPackagesLeaveNothing) {
  const std::string package = "PK-package-bytes";
  struct Case {
    std::string body;
    unsigned status;
    json size;
    std::string hash;
    std::string text;
  };
  // One byte too few, one too many, a wrong hash, and an error page. The error body is 16 bytes
  // long, just like the package, so its length would pass and the HTTP status has to decide.
  const std::vector<Case> cases = {
      {package.substr(1), 200, package.size(), sha256_hex(package),
       "Download unvollständig (15 von 16 Bytes)"},
      {package + "!", 200, package.size(), sha256_hex(package), "Download unvollständig (17 von 16 Bytes)"},
      {package, 200, package.size(), sha256_hex("other"), "Prüfsumme stimmt nicht – Update verworfen"},
      {"{\"error\":\"gone\"}", 404, package.size(), sha256_hex(package), "HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    server().route("/api/brisk-updates/download/1.2", reply(c.status, c.body));
    json manifest = manifest_for(package);
    manifest["file_size"] = c.size;
    manifest["file_hash"] = c.hash;
    EXPECT_EQ(download(manifest), "Update fehlgeschlagen: " + c.text);
    EXPECT_TRUE(updates_folder().empty());
    std::lock_guard<std::mutex> lock(state_.mutex);
    EXPECT_FALSE(state_.package_path);
    // 100 is reached only by a verified package; even a complete body with a wrong hash stops at
    // 99 or below.
    EXPECT_LE(state_.progress, 99u);
  }
  // A connection that breaks mid-body.
  fake_cloud::Reply broken = reply(200, package);
  // Cuts the connection after 4 of the 16 bytes. The message's end depends on the transfer error,
  // so only its start is compared.
  broken.close_after_bytes = 4;
  server().route("/api/brisk-updates/download/1.2", broken);
  EXPECT_EQ(download(manifest_for(package)).rfind("Update fehlgeschlagen: Download abgebrochen: ", 0), 0u);
  EXPECT_TRUE(updates_folder().empty());
}

TEST_F(Updater, DownloadStartsOnceWithAManifest) {
  auto state = std::make_shared<updater::UpdateState>();
  updater::start_download(state, "tok", env());
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_FALSE(state->busy);  // no manifest: nothing started
  }
  const std::string package = "zip-bytes";
  fake_cloud::Reply slow = reply(200, package);
  // The delay keeps the first download running while the second start is made.
  slow.delay_ms = 300;
  server().route("/api/brisk-updates/download/1.2", slow);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->manifest = manifest_for(package);
  }
  updater::start_download(state, "tok", env());
  updater::start_download(state, "tok", env());  // busy: ignored
  bool done = false;
  // Up to 200 times 50 ms, about 10 s. The lock lives for one pass only, so the download thread
  // can take the mutex during the sleep.
  for (int i = 0; i < 200 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(state->mutex);
    done = !state->busy;
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(server().requests("/api/brisk-updates/download/1.2").size(), 1u);
  // busy can drop before the thread has fully ended, so the thread is awaited separately, and
  // before the mutex is taken again.
  EXPECT_TRUE(updater::wait_for_threads(*state, std::chrono::seconds(2)));
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_EQ(state->status_text, "Update geladen und geprüft – wird installiert …");
}

TEST_F(Updater, CheckThreadStoresItsResult) {
  server().route("/api/brisk-updates/check", reply(200, R"({"update_available":false})"));
  auto state = std::make_shared<updater::UpdateState>();
  updater::start_check(state, "tok", env());
  bool done = false;
  for (int i = 0; i < 200 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::lock_guard<std::mutex> lock(state->mutex);
    // The text starts out empty, so any text means that a result was stored.
    done = !state->status_text.empty();
  }
  ASSERT_TRUE(done);
  EXPECT_TRUE(updater::wait_for_threads(*state, std::chrono::seconds(2)));
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_EQ(state->status_text, "Aktuell: Version 0.1.12");
}

// A thread left running past the program's end would use the TLS library after its cleanup:
// the owner's wait returns once the thread has stored its result and released its transfer.
TEST_F(Updater, OwnerWaitsForTheCheckAndTheDownloadThread) {
  const std::string package = "zip-bytes";
  fake_cloud::Reply check = reply(200, R"({"update_available":false})");
  // Long enough for the wait with a zero limit below to find the thread still at work.
  check.delay_ms = 300;
  fake_cloud::Reply download = reply(200, package);
  download.delay_ms = 300;
  server().route("/api/brisk-updates/check", check);
  server().route("/api/brisk-updates/download/1.2", download);
  const struct {
    const char* name;
    std::function<void(const std::shared_ptr<updater::UpdateState>&)> start;
    std::string status;
  } cases[] = {
      {"check", [&](const auto& state) { updater::start_check(state, "tok", env()); }, "Aktuell: Version 0.1.12"},
      {"download",
       [&](const auto& state) {
         {
           std::lock_guard<std::mutex> lock(state->mutex);
           state->manifest = manifest_for(package);
         }
         updater::start_download(state, "tok", env());
       },
       "Update geladen und geprüft – wird installiert …"},
  };
  for (const auto& c : cases) {
    auto state = std::make_shared<updater::UpdateState>();
    // With no thread started there is nothing to wait for, and even a zero limit succeeds.
    EXPECT_TRUE(updater::wait_for_threads(*state, std::chrono::milliseconds(0))) << c.name;
    c.start(state);
    // The thread must already be counted when the start call returns; otherwise an owner that
    // waits straight away would miss it.
    EXPECT_FALSE(updater::wait_for_threads(*state, std::chrono::milliseconds(0))) << c.name;
    EXPECT_TRUE(updater::wait_for_threads(*state, std::chrono::seconds(3))) << c.name;
    std::lock_guard<std::mutex> lock(state->mutex);
    EXPECT_EQ(state->status_text, c.status) << c.name;
    // The count is back at 0 once the wait has succeeded, and the result is stored by then too.
    EXPECT_EQ(state->threads, 0u) << c.name;
  }
}
