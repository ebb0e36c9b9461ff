/*
 * Fills 16 bytes from OpenSSL, or from the kernel when OpenSSL fails, then sets the version and
 * variant bits and prints hex.
 */
#include "uuid.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cstdint>
#include <cstdio>

namespace arwk {

std::string new_uuid_v4() {
  std::uint8_t b[16] = {};
  if (RAND_bytes(b, sizeof b) != 1) {
    size_t got = 0;
    while (got < sizeof b) {
      ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
      // A short or interrupted read moves the offset only by bytes received, so the loop continues
      // until 16 are there.
      if (n > 0) got += static_cast<size_t>(n);
    }
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char s[37];
  std::snprintf(s, sizeof s, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return std::string(s, 36);
}

}  // namespace arwk
