/*
 * Keeps one session token on disk, encrypted with AES-256-GCM. Writing loads or creates the random
 * file key, derives the working key from it with HKDF plus machine id and uid, seals the token and
 * swaps the result into place by rename. Reading runs the same derivation and opens the file, or
 * converts a token found in clear. One mutex covers both public functions, and the helpers rely on
 * their caller to hold it. Changing the salt, the info text, the magic or the field sizes makes
 * stored sessions unreadable.
 */
#include "session_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "app_log.h"
#include "data_dir.h"
#include "unicode_text.h"

namespace arwk::settings {

namespace {

using Bytes = std::vector<unsigned char>;

// Layout of a sealed file: magic, nonce, ciphertext, tag. GCM adds no padding, so a 20-byte token
// gives 8 + 12 + 20 + 16 = 56 bytes.
constexpr size_t kMagicBytes = 8;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr char kKdfSalt[] = "arrowmark-brisk session.txt v1";

std::mutex& session_mutex() {
  static std::mutex m;
  return m;
}

bool read_bytes(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

// write() may take fewer bytes than asked, so the loop goes on behind them. An interrupted call is
// repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes the directory entry, so that a link or rename just made outlasts a power cut. Best
// effort: failures are ignored because the file itself is already in place.
void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Writes a new private file at tmp with the bytes, flushed to disk.
bool write_private_file(const std::filesystem::path& tmp, const void* data, size_t size) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode given to open() counts only for a newly created file, so fchmod also narrows a
  // leftover tmp file. fsync comes before the caller's link or rename, so the final name does not
  // appear with unwritten contents.
  bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, data, size) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::string machine_id() {
  for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string s;
    if (read_bytes(p, s)) {
      std::string_view t = trim_unicode(s);
      if (!t.empty()) return std::string(t);
    }
  }
  return {};
}

// The file key bound to this machine and user.
bool derive_key(const Bytes& file_key, Bytes& out) {
  // The info text ties the key to its place: the same session.key on a machine with another id or
  // under another uid gives a different key, and open_sealed then fails.
  const std::string info = "machine=" + machine_id() + ";uid=" + std::to_string(::getuid());
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
  if (!ctx) return false;
  out.assign(kKeyBytes, 0);
  size_t len = out.size();
  bool ok = EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
            EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(kKdfSalt),
                                        static_cast<int>(sizeof kKdfSalt - 1)) > 0 &&
            EVP_PKEY_CTX_set1_hkdf_key(ctx, file_key.data(), static_cast<int>(file_key.size())) > 0 &&
            EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()),
                                        static_cast<int>(info.size())) > 0 &&
            EVP_PKEY_derive(ctx, out.data(), &len) > 0 && len == kKeyBytes;
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

bool read_key_file(const std::filesystem::path& path, Bytes& key) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link fails the regular-file test. The size must be
  // exactly 32 bytes; it is checked again after reading, since the file can change in between.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeyBytes))
    return false;
  std::string s;
  if (!read_bytes(path, s) || s.size() != kKeyBytes) return false;
  key.assign(s.begin(), s.end());
  return true;
}

// The key file's key; made when missing (published with link(), so that a reader never
// sees a partly written key and two writers agree on one key).
bool load_or_make_key(const std::filesystem::path& dir, Bytes& key) {
  const auto path = dir / "session.key";
  if (read_key_file(path, key)) return true;
  Bytes fresh(kKeyBytes);
  if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
  const auto tmp = dir / ("session.key." + std::to_string(::getpid()) + ".tmp");
  if (!write_private_file(tmp, fresh.data(), fresh.size())) return false;
  bool published = ::link(tmp.c_str(), path.c_str()) == 0;
  // link() fails with EEXIST when a file of that name is already there, for instance because
  // another process published first. If its key reads well, it is now in key and the fresh one is
  // dropped; only an unusable file is replaced.
  if (!published && errno == EEXIST && !read_key_file(path, key)) {
    // A damaged key protects nothing that can still be read: replace it.
    published = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (published) app::log_line("session.key damaged; a new key was made");
  }
  ::unlink(tmp.c_str());
  if (!published) return read_key_file(path, key);
  sync_dir(dir);
  key = std::move(fresh);
  return true;
}

bool seal(const Bytes& key, const std::string& plain, std::string& out) {
  unsigned char nonce[kNonceBytes];
  // Each call draws a new random nonce and stores it in the file: GCM loses its protection when a
  // nonce is used twice under the same key.
  if (RAND_bytes(nonce, sizeof nonce) != 1) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  Bytes ct(plain.size() + 16);
  unsigned char tag[kTagBytes];
  int len = 0, total = 0;
  // The update without an output buffer feeds the magic in as authenticated data: it is not
  // encrypted, but decryption fails if it differs.
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kSessionMagic),
                              kMagicBytes) == 1 &&
            EVP_EncryptUpdate(ctx, ct.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx, ct.data() + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  out.assign(kSessionMagic, kMagicBytes);
  out.append(reinterpret_cast<const char*>(nonce), kNonceBytes);
  out.append(reinterpret_cast<const char*>(ct.data()), static_cast<size_t>(total));
  out.append(reinterpret_cast<const char*>(tag), kTagBytes);
  return true;
}

bool open_sealed(const Bytes& key, const std::string& file, std::string& plain) {
  // Guards the subtraction for ct_len below: 8 + 12 + 16 = 36 bytes is the least, with an empty
  // ciphertext.
  if (file.size() < kMagicBytes + kNonceBytes + kTagBytes) return false;
  const auto* nonce = reinterpret_cast<const unsigned char*>(file.data() + kMagicBytes);
  const auto* ct = nonce + kNonceBytes;
  const int ct_len = static_cast<int>(file.size() - kMagicBytes - kNonceBytes - kTagBytes);
  unsigned char tag[kTagBytes];
  std::memcpy(tag, ct + ct_len, kTagBytes);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  Bytes out(static_cast<size_t>(ct_len) + 16);
  int len = 0, total = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kSessionMagic),
                              kMagicBytes) == 1 &&
            EVP_DecryptUpdate(ctx, out.data(), &len, ct, ct_len) == 1;
  total = len;
  // The stored tag must be set before the final call, which compares it. Until that succeeds the
  // bytes in out are unverified, so plain is assigned only afterwards.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
       EVP_DecryptFinal_ex(ctx, out.data() + total, &len) == 1;
  total += len;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  plain.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(total));
  return true;
}

// The caller must hold session_mutex(). read_session calls this with the lock taken; going through
// write_session there would lock the non-recursive mutex twice.
Status write_locked(const std::filesystem::path& dir, const std::optional<std::string>& token) {
  const auto path = dir / "session.txt";
  if (!token) {
    // A file already gone counts as deleted. session.key stays and serves the next token.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return Status::failure(std::string("session.txt not deleted: ") + std::strerror(errno));
    return Status::success();
  }
  make_data_dir_private(dir);
  Bytes file_key, key;
  if (!load_or_make_key(dir, file_key) || !derive_key(file_key, key))
    return Status::failure("session.key not available");
  std::string sealed;
  if (!seal(key, *token, sealed)) return Status::failure("session token not protected");
  const auto part = dir / "session.txt.part";
  if (!write_private_file(part, sealed.data(), sealed.size()))
    return Status::failure(std::string("session.txt.part not written: ") + std::strerror(errno));
  if (::rename(part.c_str(), path.c_str()) != 0) {
    // Kept because unlink() may change errno.
    const int e = errno;
    ::unlink(part.c_str());
    return Status::failure(std::string("session.txt not replaced: ") + std::strerror(e));
  }
  sync_dir(dir);
  return Status::success();
}

std::optional<std::string> token_of(std::string_view plain) {
  if (!is_valid_utf8(plain)) return std::nullopt;
  std::string_view t = trim_unicode(plain);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

std::optional<std::string> read_session() {
  std::lock_guard<std::mutex> lock(session_mutex());
  const auto dir = app_data_dir();
  std::string file;
  if (!read_bytes(dir / "session.txt", file)) return std::nullopt;
  // A file shorter than the magic compares unequal and is treated as a token in clear. A protected
  // file that cannot be opened gives none and is left as it is.
  if (file.compare(0, kMagicBytes, kSessionMagic, kMagicBytes) == 0) {
    Bytes file_key, key;
    std::string plain;
    if (!read_key_file(dir / "session.key", file_key) || !derive_key(file_key, key) ||
        !open_sealed(key, file, plain))
      return std::nullopt;
    return token_of(plain);
  }
  // A token in clear (an older file or one put there by hand): taken, then protected.
  auto token = token_of(file);
  if (!token) return std::nullopt;
  // The result only picks the log line: when protecting fails, the token is still returned.
  Status s = write_locked(dir, token);
  app::log_line(s ? "session.txt held the session in clear; stored protected now"
                  : "session.txt holds the session in clear; protecting it failed: " + s.error());
  return token;
}

Status write_session(const std::optional<std::string>& token) {
  std::lock_guard<std::mutex> lock(session_mutex());
  Status s = write_locked(app_data_dir(), token);
  if (!s) app::log_line("session write failed: " + s.error());
  return s;
}

}  // namespace arwk::settings
