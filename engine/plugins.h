#pragma once
// Interfaces of the native plug-ins. The host implements them and registers
// them by name; the application asks the registry for one and treats a null
// answer as "no native side" on this machine.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Plugin {
 public:
  virtual ~Plugin() = default;
};

// Receives the window events the window manager forwards to the app.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowClose() {}
};

class WindowManagerPlugin : public Plugin {
 public:
  virtual void ensureInitialized() = 0;
  // While set, a close request reaches the listeners instead of closing.
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() const = 0;
  virtual void close() = 0;
  // Logical pixels.
  virtual QRectF getBounds() const = 0;
  virtual void setBounds(const QRectF& bounds) = 0;
  virtual void center() = 0;
  virtual void addListener(WindowListener* listener) = 0;
  virtual void removeListener(WindowListener* listener) = 0;
};

struct DisplayInfo {
  QString name;
  QRect geometry;  // logical pixels
  QRect workArea;  // logical pixels
  double scaleFactor = 1.0;
};

class ScreensPlugin : public Plugin {
 public:
  virtual std::vector<DisplayInfo> displays() const = 0;
  virtual std::optional<DisplayInfo> primaryDisplay() const = 0;
};

class DeviceInfoPlugin : public Plugin {
 public:
  // A stable identifier of this machine, empty when none can be read.
  virtual QString deviceId() const = 0;
  virtual QString computerName() const = 0;
};

class UrlLauncherPlugin : public Plugin {
 public:
  virtual bool canLaunch(const QUrl& url) const = 0;
  virtual bool launch(const QUrl& url) = 0;
};

struct FileDialogOptions {
  QString title;
  QString initialDirectory;
  QString suggestedName;  // save dialogs only
  // Name filters in Qt's form, e.g. "Images (*.png *.jpg)".
  std::vector<QString> filters;
};

class FileDialogsPlugin : public Plugin {
 public:
  using PathCallback = std::function<void(std::optional<QString>)>;
  // The callback runs once on the UI thread; nullopt when cancelled.
  virtual void openFile(const FileDialogOptions& options, PathCallback done) = 0;
  virtual void saveFile(const FileDialogOptions& options, PathCallback done) = 0;
  virtual void pickDirectory(const FileDialogOptions& options, PathCallback done) = 0;
};

// The machine's serial ports, for the customer pole display. Each write
// opens the port, writes and closes it again, so no connection stays open
// between writes and another program may use the port meanwhile.
struct SerialPortSettings {
  QString port;
  int baudRate = 9600;
  int dataBits = 8;
  int stopBits = 1;                         // 1, any other value two
  QString parity = QStringLiteral("None");  // "None", "Even" or "Odd"
};

class SerialPortPlugin : public Plugin {
 public:
  // `port` (as stored) names a port in this system's form.
  virtual bool isPortName(const QString& port) const = 0;
  // A typed port as the settings store it.
  virtual QString storedPortName(const QString& typed) const = 0;
  // What a display preset puts into an empty port field; empty for nothing.
  virtual QString presetPortName() const = 0;
  // The callbacks run once, on the UI thread, after the call has returned;
  // `error` is empty on success.
  using PortsCallback = std::function<void(std::vector<QString> names, QString error)>;
  virtual void listPorts(PortsCallback done) = 0;
  // Opens the port, writes `bytes` in one write, keeps the port open for
  // `holdMs` and closes it.
  using WriteCallback = std::function<void(QString error)>;
  virtual void write(const SerialPortSettings& settings, const QByteArray& bytes, int holdMs,
                     WriteCallback done) = 0;
};

// Hands a file on to the user: the desktop form saves a copy in a folder the
// user picks (never replacing a file there) and shows that folder.
class SharePlugin : public Plugin {
 public:
  struct Outcome {
    bool cancelled = false;  // the user chose no folder
    QString savedTo;         // the copy's path on success
    QString error;           // set on failure
  };
  using Callback = std::function<void(Outcome)>;
  // The callback runs once on the UI thread.
  virtual void shareFile(const QString& filePath, const QString& title, Callback done) = 0;
};

// Reads the pages of a PDF document held in memory and draws them as
// pictures. A document is opened, asked and drawn on the one thread that
// opened it (a worker thread is fine), so previews and scanners keep the UI
// thread free.
class RenderedPdf {
 public:
  virtual ~RenderedPdf() = default;
  virtual int pageCount() const = 0;
  // In points (1/72 inch); an empty size for a page that does not exist.
  virtual QSizeF pageSize(int page) const = 0;
  // The page drawn at `pixels` on `paper` (the PDF leaves its paper
  // transparent; the caller's look decides what it is drawn on); a null image
  // when the page does not exist or cannot be drawn.
  virtual QImage render(int page, QSize pixels, const QColor& paper) = 0;
};

class PdfRenderPlugin : public Plugin {
 public:
  // The document, or null with `error` set when the bytes are no readable
  // PDF (damaged, or locked by a password).
  virtual std::unique_ptr<RenderedPdf> open(const QByteArray& pdf, QString* error) = 0;
};

enum class ConnectivityKind { None, Ethernet, Wifi, Mobile, Vpn, Other };

class ConnectivityPlugin : public Plugin {
 public:
  using Listener = std::function<void(const std::vector<ConnectivityKind>&)>;
  virtual std::vector<ConnectivityKind> check() const = 0;
  // Returns a handle for unsubscribe().
  virtual int subscribe(Listener listener) = 0;
  virtual void unsubscribe(int handle) = 0;
};

struct SecureResult {
  bool ok = false;
  bool found = false;  // read only: the key exists
  QString value;       // read only
  QString error;       // set when !ok
};

class SecureStoragePlugin : public Plugin {
 public:
  using Callback = std::function<void(SecureResult)>;
  // Asynchronous forms: the callback runs on the calling thread's event loop.
  virtual void read(const QString& key, Callback done) = 0;
  virtual void write(const QString& key, const QString& value, Callback done) = 0;
  virtual void remove(const QString& key, Callback done) = 0;
  // Blocking forms for worker threads; never call them on the UI thread.
  virtual SecureResult readBlocking(const QString& key) = 0;
  virtual SecureResult writeBlocking(const QString& key, const QString& value) = 0;
  virtual SecureResult removeBlocking(const QString& key) = 0;
};

// One open connection to an ESC/POS receipt printer: a raw spooler job of a
// USB printer or a raw TCP connection of a network printer. Every callback
// runs once, on the thread that made the call; a non-empty text is the
// printer's error, in the words a cashier reads.
class EscPosConnection {
 public:
  using Done = std::function<void(QString error)>;
  virtual ~EscPosConnection() = default;
  // Hands `bytes` to the printer in one write; done once they have all left
  // the program (network: taken by the socket, USB: taken by the spooler).
  virtual void write(const QByteArray& bytes, Done done) = 0;
  // Ends the job or the connection; data still waiting is dropped.
  virtual void close(Done done) = 0;
};

// A receipt printer the USB scan found: its shown name, and the identifier
// openUsb() takes (on the desktop both are the name in the system's printer
// list).
struct EscPosDevice {
  QString name;
  QString identifier;
};

// The native side of the ESC/POS printer driver: its USB and network
// connectors and the USB scan.
class EscPosPrinterPlugin : public Plugin {
 public:
  using Opened = std::function<void(std::unique_ptr<EscPosConnection> connection, QString error)>;
  using Scanned = std::function<void(std::vector<EscPosDevice> devices, QString error)>;
  // A raw job on the printer of that name in the system's printer list.
  // Error: "Failed to open printer " + name.
  virtual void openUsb(const QString& printerName, Opened done) = 0;
  // A raw TCP connection, given up after the driver's own 10 s. Errors:
  // "Cannot connect to host:port", "Connection to host:port timed out".
  virtual void openNetwork(const QString& host, int port, Opened done) = 0;
  // The printers of the system's printer list, in its order.
  virtual void scanUsb(Scanned done) = 0;
};

// One sound player. Sounds are files; a player plays one at a time.
class AudioPlayer {
 public:
  enum class ReleaseMode {
    Release,  // played once, then the player lets the file go
    Loop,     // played again from the start each time it ends, until stopped
    Stop,     // played once, the file kept for the next play
  };
  using ErrorListener = std::function<void(QString error)>;
  virtual ~AudioPlayer() = default;
  virtual void setReleaseMode(ReleaseMode mode) = 0;
  // Starts the file from its beginning. A file that cannot be played is
  // reported to the error listener, on the UI thread, once it is known.
  virtual void play(const QString& filePath) = 0;
  virtual void stop() = 0;
  virtual void setErrorListener(ErrorListener listener) = 0;
};

class AudioPlugin : public Plugin {
 public:
  virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

// One speech voice. Rate and pitch run from -1.0 to 1.0, 0.0 being the
// voice's normal rate and pitch.
class SpeechEngine {
 public:
  enum class State { Ready, Speaking, Paused, Error };
  using StateListener = std::function<void(State state)>;
  virtual ~SpeechEngine() = default;
  // A BCP 47 language tag ("en-IN", "ar-SA"); an unknown one keeps the
  // voice's language.
  virtual void setLanguage(const QString& tag) = 0;
  virtual void setRate(double rate) = 0;
  virtual void setPitch(double pitch) = 0;
  // Speaks `text`, replacing what is being spoken.
  virtual void speak(const QString& text) = 0;
  virtual void stop() = 0;
  // Told of every change of state on the UI thread; an utterance has ended
  // when Speaking gives way to Ready.
  virtual void setStateListener(StateListener listener) = 0;
};

class TextToSpeechPlugin : public Plugin {
 public:
  virtual std::unique_ptr<SpeechEngine> createEngine() = 0;
};

}  // namespace engine
