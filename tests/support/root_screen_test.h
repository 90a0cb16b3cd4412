#pragma once
// Fixture base for tests that start the root screen: a fresh data root,
// English, and the LAN server on any free port (tests run side by side);
// after each test the server stops on its usual port and no toast or
// deferred deletion is left behind.

#include <tests/support/temp_data_root.h>

#include <app/i18n/app_locale.h>
#include <app/lan_server/local_pos_server.h>
#include <app/ui/toast.h>

#include <QCoreApplication>
#include <QEvent>

namespace test_support {

class RootScreenTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    i18n::AppLocale::resetForTests();
    lan_server::LocalPOSServer::stopServer();
    lan_server::LocalPOSServer::setPort(0);
  }
  void TearDown() override {
    ui::Toast::dismiss();
    lan_server::LocalPOSServer::stopServer();
    lan_server::LocalPOSServer::setPort(lan_server::LocalPOSServer::kPort);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DataTest::TearDown();
  }
};

}  // namespace test_support
