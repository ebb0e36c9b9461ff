#include "pki.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace fake_cloud {

struct KeyPair {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~KeyPair() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fake_cloud pki: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::unique_ptr<KeyPair> make_cert(const std::string& common_name, const KeyPair* issuer) {
  auto pair = std::make_unique<KeyPair>();
  pair->key = EVP_EC_gen("P-256");
  check(pair->key != nullptr, "key");
  pair->cert = X509_new();
  X509_set_version(pair->cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(pair->cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(pair->cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(pair->cert), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(pair->cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(pair->cert, issuer ? X509_get_subject_name(issuer->cert) : name);
  X509_set_pubkey(pair->cert, pair->key);
  return pair;
}

void sign(KeyPair& pair, const KeyPair& issuer) {
  check(X509_sign(pair.cert, issuer.key, EVP_sha256()) > 0, "sign");
}

CertFiles write(const KeyPair& pair, const std::filesystem::path& dir, const std::string& stem) {
  std::filesystem::create_directories(dir);
  CertFiles files{dir / (stem + ".pem"), dir / (stem + ".key")};
  FILE* cert = std::fopen(files.cert.c_str(), "wb");
  check(cert && PEM_write_X509(cert, pair.cert), "write certificate");
  std::fclose(cert);
  FILE* key = std::fopen(files.key.c_str(), "wb");
  check(key && PEM_write_PrivateKey(key, pair.key, nullptr, nullptr, 0, nullptr, nullptr), "write key");
  std::fclose(key);
  return files;
}

}  // namespace

CertAuthority::CertAuthority(const std::string& common_name, const std::filesystem::path& dir,
                             const std::string& stem)
    : ca_(make_cert(common_name, nullptr)) {
  add_extension(ca_->cert, ca_->cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca_->cert, ca_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca_->cert, ca_->cert, NID_subject_key_identifier, "hash");
  sign(*ca_, *ca_);
  files_ = write(*ca_, dir, stem);
}

CertAuthority::~CertAuthority() = default;

CertFiles CertAuthority::issue_server(const std::string& common_name, const std::vector<std::string>& alt_names,
                                      const std::filesystem::path& dir, const std::string& stem) const {
  auto server = make_cert(common_name, ca_.get());
  add_extension(server->cert, ca_->cert, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server->cert, ca_->cert, NID_key_usage, "critical,digitalSignature");
  add_extension(server->cert, ca_->cert, NID_ext_key_usage, "serverAuth");
  add_extension(server->cert, ca_->cert, NID_subject_key_identifier, "hash");
  add_extension(server->cert, ca_->cert, NID_authority_key_identifier, "keyid");
  std::string names;
  for (const auto& alt : alt_names) names += (names.empty() ? "" : ",") + alt;
  if (!names.empty()) add_extension(server->cert, ca_->cert, NID_subject_alt_name, names);
  sign(*server, *ca_);
  return write(*server, dir, stem);
}

}  // namespace fake_cloud
