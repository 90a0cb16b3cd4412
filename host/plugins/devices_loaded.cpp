#include <host/plugins/devices_loaded.h>

#include <host/plugins/devices_module.h>
#include <host/plugins/serial_port_native.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace host {

namespace {

const QString kNoSound = QStringLiteral("Sounds cannot be played on this computer");
const QString kNoSerialPorts = QStringLiteral("Serial ports are not available on this computer");

template <class Entry>
Entry entry(DevicesModule& module, const char* symbol) {
  return reinterpret_cast<Entry>(module.function(symbol));
}

// Runs `done` on the UI thread after the current call has returned, as the
// plug-ins' answers come.
template <class F>
void later(F done) {
  QTimer::singleShot(0, QCoreApplication::instance(), std::move(done));
}

// A player of a machine without sound: each play ends in an error.
class SilentPlayer : public engine::AudioPlayer {
 public:
  ~SilentPlayer() override { *alive_ = false; }
  void setReleaseMode(ReleaseMode) override {}
  void play(const QString&) override {
    later([alive = alive_, listener = listener_] {
      if (*alive && listener) listener(kNoSound);
    });
  }
  void stop() override {}
  void setErrorListener(ErrorListener listener) override { listener_ = std::move(listener); }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ErrorListener listener_;
};

// A voice of a machine whose speech engine cannot be loaded: each utterance
// ends in the error state.
class MuteSpeech : public engine::SpeechEngine {
 public:
  ~MuteSpeech() override { *alive_ = false; }
  void setLanguage(const QString&) override {}
  void setRate(double) override {}
  void setPitch(double) override {}
  void speak(const QString&) override {
    later([alive = alive_, listener = listener_] {
      if (*alive && listener) listener(State::Error);
    });
  }
  void stop() override {}
  void setStateListener(StateListener listener) override { listener_ = std::move(listener); }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  StateListener listener_;
};

class LoadedAudio : public engine::AudioPlugin {
 public:
  explicit LoadedAudio(DevicesModule& module) : module_(module) {}
  std::unique_ptr<engine::AudioPlayer> createPlayer() override {
    auto make = entry<devices_module::AudioEntry>(module_, devices_module::kAudio);
    if (!make) return std::make_unique<SilentPlayer>();
    return make()->createPlayer();
  }

 private:
  DevicesModule& module_;
};

class LoadedTextToSpeech : public engine::TextToSpeechPlugin {
 public:
  explicit LoadedTextToSpeech(DevicesModule& module) : module_(module) {}
  std::unique_ptr<engine::SpeechEngine> createEngine() override {
    auto make = entry<devices_module::TextToSpeechEntry>(module_, devices_module::kTextToSpeech);
    engine::TextToSpeechPlugin* plugin = make ? make() : nullptr;
    if (!plugin) return std::make_unique<MuteSpeech>();
    return plugin->createEngine();
  }

 private:
  DevicesModule& module_;
};

// How a port is named needs no serial library: those answers stay here.
class LoadedSerialPort : public engine::SerialPortPlugin {
 public:
  explicit LoadedSerialPort(DevicesModule& module) : module_(module) {}
  bool isPortName(const QString& port) const override { return serial::isPortName(port.toStdString()); }
  QString storedPortName(const QString& typed) const override {
    return QString::fromStdString(serial::storedPortName(typed.toStdString()));
  }
  QString presetPortName() const override { return QString::fromStdString(serial::presetPortName()); }
  void listPorts(PortsCallback done) override {
    if (auto* plugin = loaded()) return plugin->listPorts(std::move(done));
    later([done = std::move(done)] { done({}, kNoSerialPorts); });
  }
  void write(const engine::SerialPortSettings& settings, const QByteArray& bytes, int holdMs,
             WriteCallback done) override {
    if (auto* plugin = loaded()) return plugin->write(settings, bytes, holdMs, std::move(done));
    later([done = std::move(done)] { done(kNoSerialPorts); });
  }

 private:
  engine::SerialPortPlugin* loaded() {
    auto make = entry<devices_module::SerialPortEntry>(module_, devices_module::kSerialPort);
    return make ? make() : nullptr;
  }
  DevicesModule& module_;
};

}  // namespace

DevicesModule::DevicesModule(const QString& path) : module_(path, "Devices module") {}

QString DevicesModule::programPath() { return LoadedModule::pathOf(devices_module::kFile); }

bool DevicesModule::speechEngineInstalled() {
  for (const QString& path : QCoreApplication::libraryPaths()) {
    const QDir engines(QDir(path).filePath(QStringLiteral("texttospeech")));
    for (const QString& file : engines.entryList(QDir::Files))
      if (QLibrary::isLibrary(file)) return true;
  }
  return false;
}

void* DevicesModule::function(const char* symbol) { return module_.function(symbol); }

std::shared_ptr<engine::AudioPlugin> DevicesModule::audio() { return std::make_shared<LoadedAudio>(*this); }

std::shared_ptr<engine::SerialPortPlugin> DevicesModule::serialPort() {
  return std::make_shared<LoadedSerialPort>(*this);
}

std::shared_ptr<engine::TextToSpeechPlugin> DevicesModule::textToSpeech() {
  return std::make_shared<LoadedTextToSpeech>(*this);
}

}  // namespace host
