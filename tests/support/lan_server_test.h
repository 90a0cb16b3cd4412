#pragma once
// A test with the LAN server listening on a free port of this computer and
// a scratch device key in the secret service (skipped without one): each
// test starts from a fresh data folder, no waiter calls and the default
// limits, and leaves the server stopped.
//
//   class MyRoutes : public test_support::LanServerTest {};
//   TEST_F(MyRoutes, ...) { RawHttpClient client(LocalPOSServer::port()); ... bearer() ... }

#include <app/lan_server/device_key.h>
#include <app/lan_server/local_pos_server.h>
#include <tests/support/run_task.h>
#include <tests/support/scratch_secure_storage.h>
#include <tests/support/temp_data_root.h>

#include <gtest/gtest.h>

#include <memory>

namespace test_support {

class LanServerTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    if (!ScratchSecureStorage::serviceReachable()) GTEST_SKIP() << "no secret service";
    secrets_ = std::make_unique<ScratchSecureStorage>(QStringList{lan_server::kDeviceKeyName});
    lan_server::DeviceKey::resetForTesting();
    lan_server::LocalPOSServer::clearAllTableCalls();
    start();
    key_ = lan_server::DeviceKey::current().toLatin1();
    ASSERT_EQ(key_.size(), 26);
  }
  void TearDown() override {
    using lan_server::LocalPOSServer;
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(LocalPOSServer::kPort);
    LocalPOSServer::setLimits({});
    LocalPOSServer::clearAllTableCalls();
    lan_server::DeviceKey::resetForTesting();
    secrets_.reset();
    DataTest::TearDown();
  }

  // (Re)starts the server on a free port with `limits`.
  void start(const lan_server::ConnectionLimits& limits = {}) {
    using lan_server::LocalPOSServer;
    LocalPOSServer::stopServer();
    LocalPOSServer::setPort(0);
    LocalPOSServer::setLimits(limits);
    runTask(LocalPOSServer::startServer());
  }

  QByteArray bearer() const { return "Bearer " + key_; }

  std::unique_ptr<ScratchSecureStorage> secrets_;
  QByteArray key_;
};

}  // namespace test_support
