// The native plug-ins the host registers, on real Qt windows offscreen.

#include <host/plugins/connectivity.h>
#include <host/plugins/device_info.h>
#include <host/plugins/devices_loaded.h>
#include <host/plugins/file_dialogs.h>
#include <host/plugins/pdf_render.h>
#include <host/plugins/printing_loaded.h>
#include <host/plugins/register_plugins.h>
#include <host/plugins/screens.h>
#include <host/plugins/text_to_speech.h>
#include <host/plugins/url_launcher.h>
#include <host/plugins/window_manager.h>
#include <tests/support/settle.h>
#include <tests/support/source_tree.h>
#include <tests/support/temp_data_root.h>

#include <engine/plugin_registry.h>

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <tests/host/qt_print.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using test_support::settle;

// A count rather than a flag, so that a close reported twice fails as well as one not reported.
struct CountingListener : engine::WindowListener {
  int closes = 0;
  void onWindowClose() override { ++closes; }
};

// Each test gets a shown window with a manager on it and a listener already added. The window is
// declared before the manager, which is built on a reference to it, and so is destroyed after it.
class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 200);
    window.show();
    // show() only asks for the window; the tests about closing and placing it need it to be on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    wm.addListener(&listener);
  }
  QWidget window;
  host::WindowManager wm{window};
  CountingListener listener;
};

TEST_F(WindowManagerTest, InterceptedCloseReachesListenersAfterwardsAndKeepsTheWindow) {
  wm.setPreventClose(true);
  // QWidget::close() answers false when the close event was refused.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(listener.closes, 0);  // not inside the close request
  // The listener is told from the event loop, so the count changes only once pending events have
  // run.
  settle();
  EXPECT_EQ(listener.closes, 1);

  // Interception stays on after the listener has gone: the second close is still refused, though
  // nobody hears of it.
  wm.removeListener(&listener);
  window.close();
  settle();
  EXPECT_EQ(listener.closes, 1);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowManagerTest, WithoutInterceptionACloseRequestCloses) {
  EXPECT_TRUE(window.close());
  settle();
  EXPECT_FALSE(window.isVisible());
  // Listeners hear of intercepted closes only; this one went through, so the count stays at 0.
  EXPECT_EQ(listener.closes, 0);
}

TEST_F(WindowManagerTest, CloseByTheApplicationIsNotIntercepted) {
  wm.setPreventClose(true);
  // Unlike window.close(), the manager's own close goes through although interception was switched
  // on just above.
  wm.close();
  settle();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(listener.closes, 0);
}

TEST_F(WindowManagerTest, BoundsRoundTripInLogicalPixels) {
  wm.setBounds(QRectF(100, 50, 420, 317.5));
  settle();
  // A widget has whole-pixel geometry, so the height of 317.5 comes back as 318.
  EXPECT_EQ(wm.getBounds(), QRectF(100, 50, 420, 318));
  const QRectF b = wm.getBounds();
  // Setting the bounds just read must change nothing, or a window saved and restored repeatedly
  // would creep or grow.
  wm.setBounds(b);
  settle();
  EXPECT_EQ(wm.getBounds(), b);
}

TEST_F(WindowManagerTest, CentresInTheWorkArea) {
  wm.center();
  settle();
  const QRect area = window.screen()->availableGeometry();
  const QRect r = window.frameGeometry();
  EXPECT_EQ(r.center().x(), area.center().x());
  // QRect::center() halves whole numbers, so the two centres may differ by a pixel when the
  // heights do not divide evenly.
  EXPECT_LE(std::abs(r.center().y() - area.center().y()), 1);
}

// ---------------------------------------------------------------------------

TEST(NativePlugins, RegisteredInTheFixedOrderAndOnlyThoseThatWork) {
  auto& r = engine::PluginRegistry::instance();
  // The registry is one object for the whole process; names left by another test would spoil the
  // exact comparison below.
  r.clear();
  QWidget window;
  host::registerNativePlugins(window);
  // The list is built in three parts because speech, when present, has its place between secure
  // storage and PDF drawing, not at the end.
  std::vector<std::string> expected{"audio", "connectivity", "file_selector", "serial_port",
                                    "secure_storage"};
  // Speech needs an engine on the machine (Flite on the Linux machines).
  if (host::TextToSpeech::available()) expected.push_back("text_to_speech");
  expected.push_back("pdf_render");
  for (const char* name :
       {"device_info", "printing", "screens", "share", "esc_pos_printer", "url_launcher", "window_manager"})
    expected.push_back(name);
  // Comparing whole vectors checks the order and also that nothing further was registered.
  EXPECT_EQ(r.registeredNames(), expected);
  EXPECT_NE(r.get<engine::AudioPlugin>("audio"), nullptr);
  EXPECT_NE(r.get<engine::SecureStoragePlugin>("secure_storage"), nullptr);
  EXPECT_NE(r.get<engine::PdfRenderPlugin>("pdf_render"), nullptr);
  EXPECT_NE(r.get<engine::PrintingPlugin>("printing"), nullptr);
  // The registry outlives this test but the window does not, so the plug-ins registered with it
  // are dropped first.
  r.clear();
}

namespace {

// Two A4 pages: the first black in its top half, the second blank.
QByteArray twoPagePdf() {
  // At 72 dots per inch one unit is one point, and without margins the origin is the corner of the
  // paper. A4 is then about 595 by 842 units, so a rectangle 421 high covers the top half.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins({});
  writer.setResolution(72);
  {
    // The painter lives in a block of its own because its end completes the PDF; the buffer must
    // not be read before that.
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 595, 421), Qt::black);
    writer.newPage();
  }
  return buffer.data();
}

}  // namespace

TEST(PdfRenderPlugin, GivesPageSizesInPointsAndDrawsPagesOnTheGivenPaper) {
  host::PdfRender plugin;
  QString error;
  const auto pdf = plugin.open(twoPagePdf(), &error);
  ASSERT_NE(pdf, nullptr) << error.toStdString();
  EXPECT_EQ(pdf->pageCount(), 2);
  // A4 is 210 by 297 mm, which at 72 points to 25.4 mm gives 595.28 by 841.89. The tolerance
  // allows for a file that states its size in whole points.
  EXPECT_NEAR(pdf->pageSize(0).width(), 595.28, 0.5);
  EXPECT_NEAR(pdf->pageSize(0).height(), 841.89, 0.5);
  // The pages are 0 and 1, so 2 is the first index past the end; it gives an empty size instead of
  // failing.
  EXPECT_TRUE(pdf->pageSize(2).isEmpty());

  // The image is 141 rows high, so the black half ends near row 70: row 20 lies well inside it and
  // row 120 well below, away from any smoothing at the edge.
  const QImage first = pdf->render(0, QSize(100, 141), Qt::white);
  ASSERT_EQ(first.size(), QSize(100, 141));
  EXPECT_EQ(QColor(first.pixel(50, 20)), QColor(Qt::black));
  EXPECT_EQ(QColor(first.pixel(50, 120)), QColor(Qt::white));
  const QImage second = pdf->render(1, QSize(100, 141), Qt::white);
  EXPECT_EQ(QColor(second.pixel(50, 20)), QColor(Qt::white));
  EXPECT_TRUE(pdf->render(5, QSize(100, 141), Qt::white).isNull());
  // The second page has nothing on it, so whatever pixel is read shows the paper colour handed in.
  EXPECT_EQ(QColor(pdf->render(1, QSize(10, 14), Qt::yellow).pixel(5, 5)), QColor(Qt::yellow));
  EXPECT_EQ(qAlpha(pdf->render(1, QSize(10, 14), Qt::transparent).pixel(5, 5)), 0);
}

TEST(PdfRenderPlugin, RefusesBytesThatAreNoPdf) {
  host::PdfRender plugin;
  // The third input starts as a real PDF does but stops after 40 bytes, so looking at the first
  // bytes alone would not be enough to refuse it.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("not a pdf at all"), twoPagePdf().left(40)}) {
    QString error;
    EXPECT_EQ(plugin.open(bytes, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
  }
}

// The program reaches the document plug-ins and the raw printers through a
// module loaded at the first call.
TEST(PrintingModule, ThePluginsDrawThroughTheBuiltModule) {
  host::PrintingModule module((test_support::binDir() + QStringLiteral("/data/host_printing.so")));
  QString error;
  const auto pdf = module.pdfRender()->open(twoPagePdf(), &error);
  ASSERT_NE(pdf, nullptr) << error.toStdString();
  EXPECT_EQ(pdf->pageCount(), 2);
  EXPECT_EQ(QColor(pdf->render(0, QSize(100, 141), Qt::white).pixel(50, 20)), QColor(Qt::black));
  EXPECT_EQ(module.pdfRender()->open("not a pdf at all", &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  std::vector<std::string> printers;
  std::string listError;
  // Only the success of the listing is checked, since the machine running the tests may have no
  // printer at all.
  EXPECT_TRUE(module.listPrinters(printers, listError)) << listError;
}

TEST(PrintingModule, WithoutItsModuleDrawingAndPrintingAnswerAsAMachineWithoutThem) {
  QTemporaryDir empty;
  // The directory is new and empty, so loading the module from it is bound to fail.
  host::PrintingModule module(empty.filePath(QStringLiteral("host_printing.so")));
  // Capturing starts before the first call, because that call is the one that tries to load the
  // module and logs the reason.
  test_support::LogCapture log;
  QString error;
  EXPECT_EQ(module.pdfRender()->open(twoPagePdf(), &error), nullptr);
  EXPECT_EQ(error, "PDF pages cannot be drawn on this computer");

  const auto printing = module.printing();
  EXPECT_FALSE(printing->canPrint());
  std::optional<engine::PrintingPlugin::Outcome> outcome;
  printing->printPdf(twoPagePdf(), QStringLiteral("Receipt"), nullptr,
                     [&](engine::PrintingPlugin::Outcome out) { outcome = out; });
  // No events are run between the call and this check, so the answer must have come from inside
  // printPdf() itself.
  ASSERT_TRUE(outcome.has_value()) << "answered at once";
  EXPECT_FALSE(outcome->printed);
  // A failure is told apart from a user's cancel: both flags are false and the error text says
  // why.
  EXPECT_FALSE(outcome->cancelled);
  EXPECT_EQ(outcome->error, "Printing is not available on this computer");

  // The old entry shows that a failed listing empties the caller's list and does not leave stale
  // names in it.
  std::vector<std::string> printers{"left over"};
  std::string rawError;
  EXPECT_FALSE(module.listPrinters(printers, rawError));
  EXPECT_TRUE(printers.empty());
  EXPECT_EQ(rawError, "Printing is not available on this computer");
  // Opening a printer gives a text with the printer's name in it, not the general one the listing
  // gave.
  EXPECT_EQ(module.open("Kitchen", "Orbay receipt", rawError), nullptr);
  EXPECT_EQ(rawError, "Failed to open printer Kitchen");
  // Drawing, printing, listing and opening have each met the missing module by now, and still
  // there is one line in the log.
  EXPECT_EQ(log.startingWith(QStringLiteral("Printing module not loaded: ")).size(), 1)
      << "the reason is logged once: " << log.lines().join('\n').toStdString();
}

// The program plays sounds, speaks and writes to serial ports through a
// module loaded at the first call.
TEST(DevicesModule, ThePluginsWorkThroughTheBuiltModule) {
  host::DevicesModule module((test_support::binDir() + QStringLiteral("/data/host_devices.so")));
  test_support::LogCapture log;
  EXPECT_NE(module.audio()->createPlayer(), nullptr);
  // The optional tells "not answered yet" from "answered without an error", which is an empty
  // string.
  std::optional<QString> listed;
  module.serialPort()->listPorts([&](std::vector<QString>, QString error) { listed = error; });
  // The answer arrives through the event loop; the limit of 100 rounds turns a lost answer into a
  // failure instead of a hang.
  for (int i = 0; i < 100 && !listed; ++i) settle();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(*listed, QString());
  // Whether a speech engine is there is told without loading the module.
  EXPECT_EQ(host::DevicesModule::speechEngineInstalled(), host::TextToSpeech::available());
  if (host::TextToSpeech::available()) {
    EXPECT_NE(module.textToSpeech()->createEngine(), nullptr);
  }
  // The shorter prefix matches every message that starts with it, not just the one about a module
  // that was not loaded.
  EXPECT_TRUE(log.startingWith(QStringLiteral("Devices module")).isEmpty())
      << log.lines().join('\n').toStdString();
}

TEST(DevicesModule, WithoutItsModuleSoundSpeechAndPortsAnswerAsAMachineWithoutThem) {
  QTemporaryDir empty;
  host::DevicesModule module(empty.filePath(QStringLiteral("host_devices.so")));
  test_support::LogCapture log;
  std::optional<QString> soundError, listError, writeError;
  std::optional<engine::SpeechEngine::State> spoken;

  auto player = module.audio()->createPlayer();
  ASSERT_NE(player, nullptr);
  // The player reports its failure through this listener, so it is set before play(); the voice
  // below follows the same order.
  player->setErrorListener([&](const QString& error) { soundError = error; });
  player->play(QStringLiteral("bell.mp3"));
  auto voice = module.textToSpeech()->createEngine();
  ASSERT_NE(voice, nullptr);
  voice->setStateListener([&](engine::SpeechEngine::State state) { spoken = state; });
  voice->speak(QStringLiteral("Table 4"));
  auto serial = module.serialPort();
  serial->listPorts([&](std::vector<QString> names, QString error) {
    EXPECT_TRUE(names.empty());
    listError = error;
  });
  serial->write(engine::SerialPortSettings{}, "total", 0, [&](QString error) { writeError = error; });
  // Even without the module no callback runs inside the call that started the work, so callers
  // meet the same order of events as with it.
  EXPECT_FALSE(soundError || spoken || listError || writeError) << "answered after the call has returned";
  for (int i = 0; i < 100 && !(soundError && spoken && listError && writeError); ++i) settle();

  // An optional without a value equals no string, so these comparisons also fail for an answer
  // that never came.
  EXPECT_EQ(soundError, QStringLiteral("Sounds cannot be played on this computer"));
  EXPECT_EQ(spoken, engine::SpeechEngine::State::Error);
  EXPECT_EQ(listError, QStringLiteral("Serial ports are not available on this computer"));
  EXPECT_EQ(writeError, QStringLiteral("Serial ports are not available on this computer"));
  // How a port is named needs no module.
  EXPECT_FALSE(serial->isPortName(QStringLiteral("not a port")));
  // Blanks around a typed name are dropped: "  COM3 " is stored as "COM3".
  EXPECT_EQ(serial->storedPortName(QStringLiteral("  COM3 ")), QStringLiteral("COM3"));
  EXPECT_EQ(log.startingWith(QStringLiteral("Devices module not loaded: ")).size(), 1)
      << "the reason is logged once: " << log.lines().join('\n').toStdString();
}

TEST(ScreensPlugin, ListsQtsScreensWithTheirWorkAreas) {
  host::Screens screens;
  const auto all = screens.displays();
  ASSERT_EQ(all.size(), size_t(QGuiApplication::screens().size()));
  const auto primary = screens.primaryDisplay();
  ASSERT_TRUE(primary.has_value());
  EXPECT_EQ(primary->geometry, QGuiApplication::primaryScreen()->geometry());
  EXPECT_EQ(primary->workArea, QGuiApplication::primaryScreen()->availableGeometry());
  // The factor depends on the machine; what holds everywhere is that it is positive, so it can be
  // divided by.
  EXPECT_GT(primary->scaleFactor, 0.0);
}

TEST(DeviceInfoPlugin, StableKeyedIdThatDoesNotRevealTheMachineId) {
  // The sample has the form of the id itself, 32 hex digits, so the check of the form below would
  // not notice the machine id handed through unchanged. The separate comparison with it does.
  const QByteArray machine = "3d1219c7aa4b4c6f9e0d1f2a3b4c5d6e";
  const QString id = host::DeviceInfo(machine).deviceId();
  EXPECT_EQ(id.size(), 32);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
  // A machine id read from a file usually ends in a line break, which must not change the device's
  // id.
  EXPECT_EQ(host::DeviceInfo(machine + "\n").deviceId(), id);
  EXPECT_NE(id, QString::fromLatin1(machine));
  EXPECT_NE(host::DeviceInfo("another-machine").deviceId(), id);
  // Without a machine id there is no device id either; one derived from nothing would be the same
  // on every such machine.
  EXPECT_TRUE(host::DeviceInfo(QByteArray()).deviceId().isEmpty());
  EXPECT_EQ(host::DeviceInfo().deviceId(), host::DeviceInfo().deviceId());
  EXPECT_FALSE(host::DeviceInfo().computerName().isEmpty());
}

// QDesktopServices calls its handler by the slot's name through the meta-object, so this class
// needs Q_OBJECT and a real slot, and the file includes its own moc output at the end.
class UrlReceiver : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl& url) { opened << url; }
};

TEST(UrlLauncherPlugin, HandsValidAddressesToTheDesktop) {
  host::UrlLauncher launcher;
  EXPECT_TRUE(launcher.canLaunch(QUrl("https://example.com/a?b=1")));
  EXPECT_TRUE(launcher.canLaunch(QUrl("mailto:shop@example.com")));
  EXPECT_FALSE(launcher.canLaunch(QUrl()));
  EXPECT_FALSE(launcher.canLaunch(QUrl("no scheme here")));

  UrlReceiver receiver;
  // With a handler for a scheme of its own the address comes back to this process, and no outside
  // program is started.
  QDesktopServices::setUrlHandler("orbaytest", &receiver, "open");
  EXPECT_TRUE(launcher.launch(QUrl("orbaytest://invoice/42")));
  EXPECT_FALSE(launcher.launch(QUrl()));
  // The handler is removed while the receiver is still alive, since the registration is global and
  // would outlast it.
  QDesktopServices::unsetUrlHandler("orbaytest");
  ASSERT_EQ(receiver.opened.size(), 1);
  EXPECT_EQ(receiver.opened[0], QUrl("orbaytest://invoice/42"));
}

// A test starts a dialog with record() as its callback, fetches it with openDialog(), drives it as
// a user would and lets events run before it looks at the answer.
class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("prices.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a,b\n");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Events run first so that the dialog has time to appear. It is looked up among the window's
  // children, and null is returned when there is none, which each test checks before using it.
  QFileDialog* openDialog() {
    settle();
    auto* d = window.findChild<QFileDialog*>();
    if (d) {
      EXPECT_TRUE(d->isVisible());
    }
    return d;
  }
  // What a user types into the dialog's name field (selectFile() leaves a
  // focused field alone).
  static void type(QFileDialog* d, const QString& text) {
    // This is the object name Qt gives the field in its own dialog, so the lookup depends on Qt
    // drawing the dialog and not the desktop.
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
  }
  QTemporaryDir dir;
  QWidget window;
  host::FileDialogs dialogs{window};
  int calls = 0;
  std::optional<QString> answer;
  // A cancel stores an empty answer, which looks the same as no answer yet; the count of calls
  // tells the two apart.
  engine::FileDialogsPlugin::PathCallback record() {
    return [this](std::optional<QString> p) {
      ++calls;
      answer = p;
    };
  }
};

TEST_F(FileDialogsTest, OpenAnswersTheChosenFileWithoutANestedLoop) {
  dialogs.openFile({"Import items", dir.path(), {}, {"CSV files (*.csv)"}}, record());
  EXPECT_EQ(calls, 0);  // open() returned at once
  QFileDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Import items");
  EXPECT_EQ(d->windowModality(), Qt::WindowModal);
  EXPECT_EQ(d->nameFilters(), QStringList{"CSV files (*.csv)"});
  type(d, dir.filePath("prices.csv"));
  // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
  // dialog's own checks still run.
  static_cast<QDialog*>(d)->accept();
  settle();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, QDir::toNativeSeparators(dir.filePath("prices.csv")));
}

TEST_F(FileDialogsTest, CancelAnswersNothing) {
  dialogs.saveFile({"Save backup", dir.path(), "backup.zip", {}}, record());
  QFileDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
  d->reject();
  settle();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(answer.has_value());
}

TEST_F(FileDialogsTest, DirectoryPickerAnswersAFolder) {
  dialogs.pickDirectory({"Backup folder", dir.path(), {}, {}}, record());
  QFileDialog* d = openDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
  d->setDirectory(dir.path());
  // With the field empty, accepting takes the directory the dialog is showing, which was set just
  // before.
  type(d, "");
  static_cast<QDialog*>(d)->accept();
  settle();
  ASSERT_TRUE(answer.has_value());
  // Both sides are made canonical, because the temporary directory may be reached through a
  // symbolic link and so be spelled in two ways.
  EXPECT_EQ(QDir(*answer).canonicalPath(), QDir(dir.path()).canonicalPath());
}

TEST(ConnectivityPlugin, AnswersNoneAloneOrRealKinds) {
  host::Connectivity c;
  // The network of the machine is unknown, so only rules that hold for any are checked: the list
  // is never empty, and None never stands beside a real kind.
  for (const auto& kinds : {c.check(), host::Connectivity::scanInterfaces()}) {
    ASSERT_FALSE(kinds.empty());
    const bool none = std::find(kinds.begin(), kinds.end(), engine::ConnectivityKind::None) != kinds.end();
    if (none) {
      EXPECT_EQ(kinds.size(), 1u);
    }
  }
  int calls = 0;
  const int a = c.subscribe([&](const auto&) { ++calls; });
  const int b = c.subscribe([&](const auto&) { ++calls; });
  // Distinct ids are needed for one subscriber to leave without removing the other.
  EXPECT_NE(a, b);
  c.unsubscribe(a);
  c.unsubscribe(b);
  EXPECT_EQ(calls, 0);  // nothing changed
}

}  // namespace

#include "plugins_test.moc"
