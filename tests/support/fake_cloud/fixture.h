#pragma once
// GoogleTest fixture: a fake cloud server on its own threads, with its certificates in a
// temporary folder, started before each test and stopped after it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fake_cloud.h"

namespace fake_cloud {

class FakeCloudTest : public ::testing::Test {
 protected:
  // Which certificate the server shows; a test fixture derived from this one may change it.
  virtual ServerCert server_cert() const { return ServerCert::Trusted; }

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "arwk-fake-cloud-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    server_ = std::make_unique<Server>(dir_ / "pki", server_cert());
    server_->start();
  }

  void TearDown() override {
    if (server_) server_->stop();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Server& server() { return *server_; }
  // A folder of this test's own, removed after it.
  const std::filesystem::path& temp_dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Server> server_;
};

}  // namespace fake_cloud
