/*
 * Checks that the plugin registry lists names in its own order and turns away a name it does not
 * know, and how argv becomes the entry arguments.
 */
#include <engine/plugin_registry.h>
#include <engine/project.h>

#include <gtest/gtest.h>

namespace {

struct DummyPlugin : engine::Plugin {};

TEST(PluginRegistry, KeepsTheFixedOrderWhateverTheRegistrationOrder) {
  auto& r = engine::PluginRegistry::instance();
  // One instance serves the whole process, so it is emptied before and after.
  r.clear();
  EXPECT_TRUE(r.registerPlugin("window_manager", std::make_shared<DummyPlugin>()));
  EXPECT_TRUE(r.registerPlugin("connectivity", std::make_shared<DummyPlugin>()));
  EXPECT_FALSE(r.registerPlugin("no_such_plugin", std::make_shared<DummyPlugin>()));
  EXPECT_EQ(r.registeredNames(), (std::vector<std::string>{"connectivity", "window_manager"}));
  EXPECT_EQ(r.find("audio"), nullptr);
  r.clear();
}

TEST(EntryArguments, DropTheProgramAndKeepUtf8) {
  const char* argv[] = {
      "/opt/pos/orbay_retail_pos", "--table", "طاولة 5", "caf\xc3\xa9", "bad\xff\xfe", "\xed\xa0\x80"};
  // Invalid UTF-8, such as the encoded surrogate ED A0 80, becomes an empty string and keeps its
  // place.
  const auto args = engine::entryArgumentsFromArgv(6, argv);
  EXPECT_EQ(args, (std::vector<std::string>{"--table", "طاولة 5", "café", "", ""}));
}

}  // namespace
