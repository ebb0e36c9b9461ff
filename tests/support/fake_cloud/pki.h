#pragma once
// A throw-away public-key infrastructure for TLS tests: CAs and server certificates made
// with OpenSSL at run time and written as PEM files.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fake_cloud {

struct KeyPair;  // a private key with its certificate

struct CertFiles {
  std::filesystem::path cert;  // PEM certificate
  std::filesystem::path key;   // PEM private key
};

class CertAuthority {
 public:
  // A self-signed CA with the common name, its files written into dir as <stem>.pem and <stem>.key.
  CertAuthority(const std::string& common_name, const std::filesystem::path& dir, const std::string& stem);
  ~CertAuthority();
  CertAuthority(const CertAuthority&) = delete;
  CertAuthority& operator=(const CertAuthority&) = delete;

  const CertFiles& files() const { return files_; }

  // A server certificate for the subject alternative names ("IP:127.0.0.1", "DNS:localhost"),
  // signed by this CA and valid from an hour ago for a day.
  CertFiles issue_server(const std::string& common_name, const std::vector<std::string>& alt_names,
                         const std::filesystem::path& dir, const std::string& stem) const;

 private:
  std::unique_ptr<KeyPair> ca_;
  CertFiles files_;
};

}  // namespace fake_cloud
