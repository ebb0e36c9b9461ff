/*
 * Builds a zip archive in memory and returns it as one string. Each entry is appended as a local
 * header, its name and its raw data, while its central directory record collects in a second
 * string. That directory follows the last entry, and the end record, which says where it starts,
 * closes the archive.
 */
#pragma once
// Writes small zip archives for the installer tests: stored entries with any name and Unix
// mode, including symbolic links, absolute names and ".." names that no packer would make.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zip_test {

struct Entry {
  std::string name;
  std::string data;                // a link's target for a symbolic link
  // For a symbolic link, S_IFLNK has to take the place of S_IFREG.
  std::uint32_t mode = S_IFREG | 0644;
};

inline std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // 0u - (crc & 1u) is all ones or zero, so the polynomial is applied only when the bit shifted
    // out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string zip_archive(const std::vector<Entry>& entries) {
  std::string out;
  std::string central;
  // Low byte first, as zip requires; higher bits are dropped, so name lengths and the entry count
  // must stay below 65536.
  auto u16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  const unsigned kDate = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01
  for (const Entry& e : entries) {
    // Taken before the header is written, because the directory must point at its start. After a
    // first entry "a" with data "hi" the next offset is 30 + 1 + 2 = 33.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(e.data);
    u32(out, 0x04034b50);
    u16(out, 10);
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    u16(out, kDate);
    u32(out, crc);
    u32(out, static_cast<std::uint32_t>(e.data.size()));
    u32(out, static_cast<std::uint32_t>(e.data.size()));
    u16(out, static_cast<unsigned>(e.name.size()));
    u16(out, 0);
    out += e.name;
    out += e.data;
    u32(central, 0x02014b50);
    u16(central, (3u << 8) | 30u);  // made on Unix
    u16(central, 10);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, kDate);
    u32(central, crc);
    u32(central, static_cast<std::uint32_t>(e.data.size()));
    u32(central, static_cast<std::uint32_t>(e.data.size()));
    u16(central, static_cast<unsigned>(e.name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    // The Unix mode belongs in the upper half of the external attributes; readers look there
    // because the entry is marked as made on Unix.
    u32(central, e.mode << 16);
    u32(central, offset);
    central += e.name;
  }
  const std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, static_cast<unsigned>(entries.size()));
  u16(out, static_cast<unsigned>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, central_offset);
  u16(out, 0);
  return out;
}

}  // namespace zip_test
