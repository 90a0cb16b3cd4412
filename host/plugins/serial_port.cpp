#include <host/plugins/serial_port.h>

#include <host/plugins/serial_port_native.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

#include <memory>
#include <thread>

namespace host {

namespace {

// Runs `done` on the UI thread after the current call has returned.
template <class F>
void later(F done, int delayMs = 0) {
  QTimer::singleShot(delayMs, QCoreApplication::instance(), std::move(done));
}

#ifdef Q_OS_WIN
template <class Work, class Done>
void offThread(Work work, Done done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
  }).detach();
}
#else
QSerialPort::Parity parityOf(const QString& name) {
  if (name == QLatin1String("Even")) return QSerialPort::EvenParity;
  if (name == QLatin1String("Odd")) return QSerialPort::OddParity;
  return QSerialPort::NoParity;
}
#endif

}  // namespace

bool SerialPort::isPortName(const QString& port) const { return serial::isPortName(port.toStdString()); }

QString SerialPort::storedPortName(const QString& typed) const {
  return QString::fromStdString(serial::storedPortName(typed.toStdString()));
}

QString SerialPort::presetPortName() const { return QString::fromStdString(serial::presetPortName()); }

void SerialPort::listPorts(PortsCallback done) {
#ifdef Q_OS_WIN
  offThread(
      [] { return serial::runProcess("powershell.exe", serial::powerShellArguments(serial::listScript())); },
      [done = std::move(done)](serial::ProcessResult r) {
        std::vector<QString> names;
        if (!r.started || r.exitCode != 0) return done(names, QString::fromStdString(r.error).trimmed());
        for (const std::string& n : serial::comPortsIn(r.output)) names.push_back(QString::fromStdString(n));
        done(names, {});
      });
#else
  std::vector<QString> names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    names.push_back(info.systemLocation());
  later([done = std::move(done), names = std::move(names)] { done(names, {}); });
#endif
}

void SerialPort::write(const engine::SerialPortSettings& settings, const QByteArray& bytes, int holdMs,
                       WriteCallback done) {
  if (!isPortName(settings.port)) {
    later([done = std::move(done)] { done(QStringLiteral("Choose a COM port")); });
    return;
  }
#ifdef Q_OS_WIN
  serial::Settings s{settings.port.toStdString(), settings.baudRate, settings.dataBits, settings.stopBits,
                     settings.parity.toStdString()};
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  offThread(
      [s, data, holdMs] {
        return serial::runProcess("powershell.exe",
                                  serial::powerShellArguments(serial::writeScript(s, data, holdMs)));
      },
      [done = std::move(done)](serial::ProcessResult r) {
        if (!r.started || r.exitCode != 0) {
          const QString error = QString::fromStdString(r.error).trimmed();
          return done(error.isEmpty()
                          ? QStringLiteral("PowerShell ended with code ") + QString::number(r.exitCode)
                          : error);
        }
        done({});
      });
#else
  auto port = std::make_shared<QSerialPort>();
  port->setPortName(settings.port);
  QString error;
  if (!port->open(QIODevice::WriteOnly)) {
    error = port->errorString();
  } else if (!port->setBaudRate(settings.baudRate) ||
             !port->setDataBits(settings.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8) ||
             !port->setStopBits(settings.stopBits == 1 ? QSerialPort::OneStop : QSerialPort::TwoStop) ||
             !port->setParity(parityOf(settings.parity)) ||
             !port->setFlowControl(QSerialPort::NoFlowControl)) {
    error = port->errorString();
  } else if (port->write(bytes) != bytes.size() ||
             (!port->waitForBytesWritten(1000) && port->bytesToWrite() > 0)) {
    error = port->errorString();
  }
  if (!error.isEmpty()) {
    port->close();
    later([done = std::move(done), error] { done(error); });
    return;
  }
  later(
      [done = std::move(done), port] {
        port->close();
        done({});
      },
      holdMs);
#endif
}

}  // namespace host
