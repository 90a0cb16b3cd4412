// The real executables, started offscreen with a test application library
// (data/app.so = the probe app) or with the real one, and watched through
// their debug output.

#include <tests/support/source_tree.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <tests/host/qt_print.h>

#include <host/plugins/text_to_speech.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Configuration for Qt's offscreen platform, written to a file by start(). The logical DPI equals
// its base, so the scale is 1 and the expected frames are plain pixels.
constexpr const char* kScreen1920x1040 =
    R"({"windowFrameMargins": false, "screens": [{"name": "s", "x": 0, "y": 0,
        "width": 1920, "height": 1040, "logicalDpi": 96, "logicalBaseDpi": 96}]})";
// Qt scales this screen by 120 / 96: 2400 x 1300 physical pixels seen as
// 1536 x 832 device-independent ones.
constexpr const char* kScreen120Dpi =
    R"({"windowFrameMargins": false, "screens": [{"name": "s", "x": 0, "y": 0,
        "width": 1920, "height": 1040, "logicalDpi": 120, "logicalBaseDpi": 96}]})";

// What one run left behind. The defaults stand for a process that has not ended; the tests that
// read from a live process fill in `lines` alone.
struct Output {
  int exitCode = -1;
  bool finished = false;
  QStringList lines;

  // The first line at or after `from` that begins with `prefix`, or -1. `from` indexes `lines`
  // directly, so it must not be negative. The prefix "[HOST] frame " does not match "[HOST] first
  // frame", so a search may begin on that marker.
  int indexOf(const QString& prefix, int from = 0) const {
    for (int i = from; i < lines.size(); ++i)
      if (lines[i].startsWith(prefix)) return i;
    return -1;
  }
  QStringList matching(const QString& prefix) const {
    QStringList out;
    for (const auto& l : lines)
      if (l.startsWith(prefix)) out << l;
    return out;
  }
  // The window's frame after each step: the last frame line before the next
  // step (or the end of the output), without its prefix.
  QStringList framesAfterSteps() const {
    QStringList out;
    QString current;
    bool inStep = false;
    for (const auto& l : lines) {
      // 13 is the length of "[HOST] frame ". `current` is kept across steps, so a step that
      // changes nothing repeats the frame before it.
      if (l.startsWith("[HOST] frame ")) current = l.mid(13);
      if (l.startsWith("[PROBE] step ")) {
        // A step line closes the step before it. The quit step closes the last one and opens none,
        // so frames logged while the program shuts down are not counted: steps a, b, quit give two
        // entries.
        if (inStep) out << current;
        inStep = !l.contains("step quit");
      }
    }
    // Reached with a step still open only when the output ends without a quit step, as after a
    // crash or a kill.
    if (inStep) out << current;
    return out;
  }
  std::string text() const { return lines.join('\n').toStdString(); }
};

// A copy of an executable in a folder of its own, with data/app.so next to
// it, as an installation has it.
class StagedExecutable {
 public:
  // appLibrary empty: no application library at all.
  StagedExecutable(const QString& executable, const QString& appLibrary) {
    // EXPECT and not ASSERT throughout: a fatal assertion returns from its function, which
    // GoogleTest does not allow in a constructor.
    EXPECT_TRUE(dir_.isValid());
    const QString bin = QFileInfo(executable).absolutePath();
    exe_ = dir_.filePath(QFileInfo(executable).fileName());
    // A real copy, while the libraries are only linked. On Linux /proc/self/exe resolves links, so
    // a linked executable would take the build folder for its own.
    EXPECT_TRUE(QFile::copy(executable, exe_));
    EXPECT_TRUE(QFile::link(bin + "/liborbay_engine.so", dir_.filePath("liborbay_engine.so")));
    // The data folder is made even without an application library, so in that case only app.so
    // itself is absent.
    QDir().mkpath(dir_.filePath("data"));
    if (!appLibrary.isEmpty()) {
      EXPECT_TRUE(QFile::link(appLibrary, dir_.filePath("data/app.so")));
    }
    // The assets are optional: a build without them still stages, and the result of the link is
    // not checked.
    if (QFileInfo::exists(bin + "/data/app_assets"))
      QFile::link(bin + "/data/app_assets", dir_.filePath("data/app_assets"));
    QDir().mkpath(dir_.filePath("home"));
    QDir().mkpath(dir_.filePath("runtime"));
    // The XDG base directory specification wants the runtime directory open to its owner alone
    // (0700), and Qt checks that when it looks the folder up.
    QFile::setPermissions(dir_.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // Starts the program and returns at once; the caller waits for it and ends it. The screen file
  // is closed before the start so that its content is on disk when the new process reads it.
  void start(QProcess& p, const QStringList& args, const char* screen) {
    QFile config(dir_.filePath("screen.json"));
    EXPECT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(screen);
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    // The home is the staged one, not that of whoever runs the tests. It lasts as long as this
    // object, so a second run on the same object finds what the first one left.
    env.insert("HOME", dir_.filePath("home"));
    env.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
    env.remove("LOCALAPPDATA");
    p.setProcessEnvironment(env);
    // Qt writes its debug output to stderr by default. One merged stream keeps the lines in the
    // order they were written, which every test that compares positions relies on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe_, args);
  }

  // Runs the program to its end, for at most 30 seconds. A program that hangs is killed and
  // `finished` stays false, but its output is still collected for the failure message. Empty lines
  // are dropped, so indexes count only lines with text.
  Output run(const QStringList& args, const char* screen = kScreen1920x1040) {
    QProcess p;
    start(p, args, screen);
    Output out;
    out.finished = p.waitForFinished(30000);
    if (!out.finished) {
      p.kill();
      p.waitForFinished();
    }
    out.exitCode = p.exitCode();
    out.lines = QString::fromUtf8(p.readAll()).split('\n', Qt::SkipEmptyParts);
    return out;
  }

 private:
  // Removed with its content on destruction. Declare the StagedExecutable before the QProcess that
  // runs from it, so that the process object goes first.
  QTemporaryDir dir_;
  QString exe_;
};

// Turns names into probe arguments and adds the quit step: {"enter"} gives --step=enter
// --step=quit. run() waits for the program to end, so a script without quit would run into its
// time limit.
QStringList steps(std::initializer_list<const char*> names) {
  QStringList args;
  for (const char* n : names) args << QString("--step=") + n;
  args << "--step=quit";
  return args;
}

// ---------------------------------------------------------------------------

TEST(RetailExecutable, AppearsOnlyWithTheFirstFrameAsTheCentredStartFrame) {
  StagedExecutable exe(ORBAY_RETAIL_EXE, ORBAY_PROBE_APP);
  const Output out = exe.run({"--delay-first-frame=400", "--step=quit"});
  ASSERT_TRUE(out.finished) << out.text();
  EXPECT_EQ(out.exitCode, 0) << out.text();
  EXPECT_GE(out.indexOf("[PROBE] main title \"OrbayRetail POS\" visible 0"), 0) << out.text();

  const int firstFrame = out.indexOf("[HOST] first frame");
  ASSERT_GE(firstFrame, 0) << out.text();
  // Frame lines may come before the first frame, as long as none of them reports the window as
  // visible.
  for (int i = 0; i < firstFrame; ++i)
    EXPECT_FALSE(out.lines[i].startsWith("[HOST] frame ") && out.lines[i].contains(" visible "))
        << out.text();
  // The first frame line after the marker must already be the final start frame; a window that
  // appeared elsewhere and then moved would fail here.
  const int shown = out.indexOf("[HOST] frame ", firstFrame);
  ASSERT_GT(shown, firstFrame) << out.text();
  EXPECT_EQ(out.lines[shown], "[HOST] frame 710,232 500x575 borderless normal visible dpi 96");
}

TEST(RestaurantExecutable, IsTitledForItsEditionAndStartsCompact) {
  StagedExecutable exe(ORBAY_REST_EXE, ORBAY_PROBE_APP);
  const Output out = exe.run({"--step=quit"});
  EXPECT_EQ(out.exitCode, 0) << out.text();
  EXPECT_GE(out.indexOf("[PROBE] main title \"OrbayRest\" visible 0"), 0) << out.text();
  const int shown = out.indexOf("[HOST] frame ", out.indexOf("[HOST] first frame"));
  ASSERT_GE(shown, 0) << out.text();
  EXPECT_EQ(out.lines[shown], "[HOST] frame 710,232 500x575 borderless normal visible dpi 96");
}

// One script and the frames it must give. `framesAfterSteps` needs one entry for each step before
// quit, also for steps that leave the window alone.
struct ScriptCase {
  const char* name;
  const char* executable;
  const char* screen;
  QStringList args;
  QStringList framesAfterSteps;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
class WindowCommandScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(WindowCommandScript, EachRequestGivesItsFrame) {
  const ScriptCase& c = GetParam();
  StagedExecutable exe(c.executable, ORBAY_PROBE_APP);
  const Output out = exe.run(c.args, c.screen);
  ASSERT_TRUE(out.finished) << out.text();
  EXPECT_EQ(out.exitCode, 0) << out.text();
  for (const auto& step : out.matching("[PROBE] step ")) {
    // Only these steps answer with a number; `leave` reports "done". The unknown modes 7 and -1
    // must answer 1 too, although they change no frame.
    if (step.contains("step mode:") || step.contains("step enter") || step.contains("step call:")) {
      EXPECT_TRUE(step.endsWith("-> 1")) << step.toStdString();
    }
  }
  // The whole list is compared, so a step that never ran fails the test as well as a wrong frame.
  EXPECT_EQ(out.framesAfterSteps(), c.framesAfterSteps) << out.text();
}

// Frames are "x,y widthxheight" and centred, with halves rounded down: (1920 - 500) / 2 = 710 and
// (1040 - 575) / 2 = 232. For the compact size, (1920 - 1280) / 2 = 320 and (1040 - 720) / 2 =
// 160.
const QString kStart = "710,232 500x575 borderless normal visible dpi 96";
const QString kCompact = "320,160 1280x720 borderless normal visible dpi 96";
const QString kFull = "0,0 1920x1040 borderless fullscreen visible dpi 96";
const QString kMaximised = "0,0 1920x1040 framed maximized visible dpi 96";
const QString kFramed = "320,160 1280x720 framed normal visible dpi 96";

// Full screen is counted: two enters need two leaves, and a third leave does nothing. At 120 dpi
// the centring uses the 1536 x 832 logical screen, so (1536 - 500) / 2 = 518 and (832 - 575) / 2 =
// 128. In the restaurant script the first maximise leaves the start frame as it is; it takes
// effect only after the restore has given the framed window.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowCommandScript,
    ::testing::Values(ScriptCase{"retail_nested_full_screen",
                                 ORBAY_RETAIL_EXE,
                                 kScreen1920x1040,
                                 steps({"mode:1", "enter", "enter", "leave", "leave", "leave"}),
                                 {kCompact, kFull, kFull, kFull, kCompact, kCompact}},
                      ScriptCase{"retail_mode2_ends_full_screen_and_unknown_modes",
                                 ORBAY_RETAIL_EXE,
                                 kScreen1920x1040,
                                 steps({"enter", "mode:2", "mode:7", "mode:-1", "mode:0"}),
                                 {kFull, kMaximised, kMaximised, kMaximised, kStart}},
                      ScriptCase{"retail_at_120_dpi",
                                 ORBAY_RETAIL_EXE,
                                 kScreen120Dpi,
                                 steps({"mode:0", "mode:1"}),
                                 {"518,128 500x575 borderless normal visible dpi 120",
                                  "128,56 1280x720 borderless normal visible dpi 120"}},
                      ScriptCase{
                          "restaurant_five_exports",
                          ORBAY_REST_EXE,
                          kScreen1920x1040,
                          steps({"call:OrbayRestMaximizeDashboard", "call:OrbayRestRestoreStartupFrame",
                                 "call:OrbayRestMaximizeDashboard", "call:OrbayRestEnterPosFullscreen",
                                 "call:OrbayRestEnterPosFullscreen", "call:OrbayRestLeavePosFullscreen",
                                 "call:OrbayRestLeavePosFullscreen", "call:OrbayRestHideLoginFrame"}),
                          {kStart, kFramed, kMaximised, kFull, kFull, kFull, kMaximised, kCompact}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The application asks for frames by mode; the restaurant executable serves
// them through its five commands: the login frame borderless at full size,
// the normal frame framed and maximised, full screen nested, and a mode it
// has no command for fails as in a host without any.
TEST(RestaurantExecutable, FrameRequestsGoThroughItsOwnCommands) {
  StagedExecutable exe(ORBAY_REST_EXE, ORBAY_PROBE_APP);
  const Output out = exe.run(steps({"mode:1", "mode:2", "enter", "enter-pair", "leave", "mode:0"}));
  ASSERT_TRUE(out.finished) << out.text();
  EXPECT_EQ(out.exitCode, 0) << out.text();
  const QStringList results{"[PROBE] step mode:1 -> 1",   "[PROBE] step mode:2 -> 1",
                            "[PROBE] step enter -> 1",    "[PROBE] step enter-pair -> 1",
                            "[PROBE] step leave -> done", "[PROBE] step mode:0 -> 0"};
  for (const QString& r : results) EXPECT_GE(out.indexOf(r), 0) << r.toStdString() << "\n" << out.text();
  // A single leave ends full screen after both `enter` and `enter-pair`, so the pair must add no
  // lasting level. The refused mode:0 leaves the window maximised.
  EXPECT_EQ(out.framesAfterSteps(), (QStringList{kCompact, kMaximised, kFull, kFull, kMaximised, kMaximised}))
      << out.text();
  const QStringList failures = out.matching("Retail window: ");
  // Exactly one failure is logged, the one for mode:0, and it names the export that the restaurant
  // executable does not have. The modes it can serve must log nothing.
  ASSERT_EQ(failures.size(), 1) << out.text();
  EXPECT_TRUE(failures[0].contains("OrbayRetailWindowMode")) << failures[0].toStdString();
}

TEST(Executables, ExportsAnswerZeroOnceTheMessageLoopHasEnded) {
  for (const char* path : {ORBAY_RETAIL_EXE, ORBAY_REST_EXE}) {
    StagedExecutable exe(path, ORBAY_PROBE_APP);
    const Output out = exe.run({"--step=quit"});
    EXPECT_EQ(out.exitCode, 0) << out.text();
    const QStringList atExit = out.matching("[PROBE] at exit ");
    // Asserted before the element is read: without an exit line there would be nothing to check.
    ASSERT_EQ(atExit.size(), 1) << out.text();
    EXPECT_TRUE(atExit[0].endsWith("-> 0")) << atExit[0].toStdString();
  }
}

TEST(Executables, EndWithCodeOneAndShowNothingWithoutTheApplicationLibrary) {
  for (const char* path : {ORBAY_RETAIL_EXE, ORBAY_REST_EXE}) {
    StagedExecutable exe(path, QString());
    // No quit step is needed, since the program must end by itself; if it hung, `finished` would
    // be false.
    const Output out = exe.run({});
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.exitCode, 1) << out.text();
    EXPECT_EQ(out.indexOf("[HOST] first frame"), -1) << out.text();
    EXPECT_EQ(out.indexOf("[HOST] frame "), -1) << out.text();
  }
}

TEST(Executables, CommandLineArgumentsReachTheEntryPointAsUtf8) {
  StagedExecutable exe(ORBAY_RETAIL_EXE, ORBAY_PROBE_APP);
  const QStringList given{QString::fromUtf8("طاولة 5"), QString::fromUtf8("café"), "--step=quit"};
  const Output out = exe.run(given);
  EXPECT_EQ(out.exitCode, 0) << out.text();
  QStringList received;
  for (const auto& l : out.matching("[PROBE] arg "))
    received << QString::fromUtf8(QByteArray::fromHex(l.mid(12).toLatin1()));
  EXPECT_EQ(received, given);
}

TEST(Executables, PluginsAreRegisteredBeforeTheApplicationStarts) {
  StagedExecutable exe(ORBAY_RETAIL_EXE, ORBAY_PROBE_APP);
  const Output out = exe.run({"--step=quit"});
  // Speech is listed only where the host offers it, so the expected text is built from the same
  // check. The names must match in this order, but as the line is compared by prefix, further
  // names after window_manager would pass.
  const QString speech = host::TextToSpeech::available() ? QStringLiteral("text_to_speech,") : QString();
  EXPECT_GE(out.indexOf(
                "[PROBE] plugins audio,connectivity,file_selector,serial_port,secure_storage," + speech +
                "pdf_render,device_info,printing,screens,share,esc_pos_printer,url_launcher,window_manager"),
            0)
      << out.text();
}

// The real application library: the window is still the start frame when it
// first appears, whatever the application asks for afterwards.
TEST(RealApplication, RetailWindowFirstAppearsAsTheStartFrame) {
  const QString app = test_support::binDir() + "/data/app.so";
  ASSERT_TRUE(QFileInfo::exists(app));
  StagedExecutable exe(ORBAY_RETAIL_EXE, app);
  QProcess p;
  exe.start(p, {}, kScreen1920x1040);
  Output out;
  int shown = -1;
  // The real application gets no quit step, so its output is read as it comes, until the wanted
  // line is there. The 20 seconds limit each silence and not the whole run; the wait also fails
  // once the process has ended. canReadLine keeps half-written lines out.
  while (shown < 0 && p.waitForReadyRead(20000)) {
    while (p.canReadLine()) out.lines << QString::fromUtf8(p.readLine()).trimmed();
    const int first = out.indexOf("[HOST] first frame");
    if (first >= 0) shown = out.indexOf("[HOST] frame ", first);
  }
  // Killed on success as well, so the exit code says nothing here and is not checked.
  p.kill();
  p.waitForFinished();
  ASSERT_GE(shown, 0) << out.text();
  EXPECT_EQ(out.lines[shown], "[HOST] frame " + kStart) << out.text();
  for (int i = 0; i < out.indexOf("[HOST] first frame"); ++i)
    EXPECT_FALSE(out.lines[i].startsWith("[HOST] frame ") && out.lines[i].contains(" visible "))
        << out.text();
}

// The real application library in the restaurant executable: a first start
// (no account) shows the wizard in the framed, maximised window, as in the
// retail edition, rather than staying in the start frame.
TEST(RealApplication, RestaurantFirstRunLeavesTheStartFrameForTheMaximisedWindow) {
  const QString app = test_support::binDir() + "/data/app.so";
  ASSERT_TRUE(QFileInfo::exists(app));
  StagedExecutable exe(ORBAY_REST_EXE, app);
  QProcess p;
  exe.start(p, {}, kScreen1920x1040);
  Output out;
  const QString maximised = "[HOST] frame " + kMaximised;
  // Waits for the maximised frame wherever it comes in the output; the start frame and others
  // before it are accepted.
  while (out.indexOf(maximised) < 0 && p.waitForReadyRead(20000)) {
    while (p.canReadLine()) out.lines << QString::fromUtf8(p.readLine()).trimmed();
  }
  p.kill();
  p.waitForFinished();
  EXPECT_GE(out.indexOf(maximised), 0) << out.text();
  // Covers the output read up to the maximised frame: the way there must use only requests that
  // the restaurant executable can serve.
  EXPECT_TRUE(out.matching("Retail window: ").isEmpty()) << out.text();
}

}  // namespace
