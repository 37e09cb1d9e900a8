// The update check and the message of the day against a TLS server on
// 127.0.0.1 whose test certificate the test process trusts.
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include "gui_support.h"
#include "update_policy.h"
#include "zan_version.h"

namespace {

struct Reply {
  int status = 200;
  QByteArray body;
};

// Answers GET requests by path with a scripted status and body, over TLS.
class LoopbackServer : public QTcpServer {
 public:
  QMap<QByteArray, Reply> replies;
  int connections = 0;
  QMap<QByteArray, int> requests;

  LoopbackServer() {
    QFile cert(ZAN_GUI_TEST_DATA "/loopback_cert.pem");
    QFile key(ZAN_GUI_TEST_DATA "/loopback_key.pem");
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    certificate_ = QSslCertificate(cert.readAll());
    key_ = QSslKey(key.readAll(), QSsl::Rsa);
    listen(QHostAddress::LocalHost);
  }
  QSslCertificate certificate() const { return certificate_; }
  QString base() const { return QString("https://127.0.0.1:%1").arg(serverPort()); }

 protected:
  void incomingConnection(qintptr descriptor) override {
    ++connections;
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
      const QByteArray request = socket->readAll();
      const QByteArray path = request.split(' ').value(1);
      requests[path] += 1;
      const Reply r = replies.value(path, Reply{404, "not found"});
      QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
      if (r.status == 301) head += "Location: https://127.0.0.1:1/elsewhere\r\n";
      head += "Content-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
              QByteArray::number(r.body.size()) + "\r\n\r\n";
      socket->write(head + r.body);
      socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
  }

 private:
  QSslCertificate certificate_;
  QSslKey key_;
};

}  // namespace

class UpdateTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;

  // Waits until the server has answered the expected requests and the window
  // has handled the replies.
  void settle(LoopbackServer& server, int expected_requests) {
    QTRY_COMPARE_WITH_TIMEOUT(total(server), expected_requests, 10000);
    QTest::qWait(200);
  }
  static int total(const LoopbackServer& s) {
    int n = 0;
    for (int v : s.requests) n += v;
    return n;
  }

 private slots:
  void initTestCase() {
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS support in this Qt build");
    // Trust the test certificate in this process only; checks stay on.
    LoopbackServer probe;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(probe.certificate());
    QSslConfiguration::setDefaultConfiguration(config);
  }
  void init() { sandbox.clear(); }

  void policy() {
    using update_policy::file_url;
    QCOMPARE(file_url("", "/current.version"), QUrl());
    QCOMPARE(file_url("http://example.org", "/current.version"), QUrl());
    QCOMPARE(file_url("ftp://example.org", "/ovl.message"), QUrl());
    QCOMPARE(file_url("https://user:secret@example.org", "/ovl.message"), QUrl());
    QCOMPARE(file_url("https://example.org/", "/current.version"),
             QUrl("https://example.org/current.version"));
    for (const char* good : {"3.1.6", "3.2", "10.0.1-rc1", "4.0.0+build7"})
      QVERIFY2(update_policy::looks_like_release(good), good);
    for (const char* bad : {"", "<b>9</b>", "3.1.6 is out", "Moved Permanently", "v3.1.7",
                            "1.2.3.4.5", "3.1.6-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
      QVERIFY2(!update_policy::looks_like_release(bad), bad);
  }

  void no_address_no_request() {
    LoopbackServer server;
    ScriptedPrompts prompts;
    MainWindow w;
    QTest::qWait(300);
    QCOMPARE(server.connections, 0);
    QVERIFY(prompts.shown.isEmpty());
    // Asked for by the user, the check says why it cannot look.
    WindowProbe(&w).check_updates()->trigger();
    QCOMPARE(prompts.shown, QStringList({"information: Check for updates"}));
    QCOMPARE(prompts.last_information,
             QString("No update server is configured, so ZAN cannot look for a new version."));
    QCOMPARE(server.connections, 0);
  }

  void plain_http_is_not_used() {
    LoopbackServer server;
    QSettings().setValue(MainWindow::update_server_key,
                         QString("http://127.0.0.1:%1").arg(server.serverPort()));
    ScriptedPrompts prompts;
    MainWindow w;
    QTest::qWait(300);
    QCOMPARE(server.connections, 0);
  }

  // One reply of the server against what the window shows at start-up; the
  // other file gets a reply that shows nothing.
  void server_replies_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("box");  // "" = no box
    QTest::addColumn<QString>("text");
    const QByteArray version = "/current.version", message = "/ovl.message";
    QTest::newRow("current with line end")
        << version << 200 << QByteArray(ZAN_VERSION "\n") << "" << "";
    QTest::newRow("current with blanks")
        << version << 200 << QByteArray("  " ZAN_VERSION " ") << "" << "";
    QTest::newRow("later") << version << 200 << QByteArray("3.1.7\n") << "new_version"
                           << "3.1.7";
    QTest::newRow("older") << version << 200 << QByteArray("3.1.5") << "new_version" << "3.1.5";
    QTest::newRow("version missing") << version << 404 << QByteArray("3.1.7") << "" << "";
    QTest::newRow("redirect") << version << 301 << QByteArray("<html>Moved</html>") << "" << "";
    QTest::newRow("markup") << version << 200 << QByteArray("<b>9</b>") << "" << "";
    QTest::newRow("too large") << version << 200 << QByteArray(4096, '7') << "" << "";
    QTest::newRow("empty message") << message << 200 << QByteArray() << "" << "";
    QTest::newRow("message missing") << message << 404 << QByteArray("Hello") << "" << "";
    QTest::newRow("hello") << message << 200 << QByteArray("Hello") << "motd" << "Hello";
    QTest::newRow("markup stays text") << message << 200 << QByteArray("<a href=x>y</a>")
                                       << "motd" << "<a href=x>y</a>";
  }

  void server_replies() {
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, box);
    QFETCH(QString, text);
    LoopbackServer server;
    server.replies["/current.version"] = Reply{200, ZAN_VERSION};
    server.replies[file] = Reply{status, body};
    QSettings().setValue(MainWindow::update_server_key, server.base());
    ScriptedPrompts prompts;
    MainWindow w;
    settle(server, 2);
    if (box.isEmpty()) {
      QVERIFY(prompts.shown.isEmpty());
      return;
    }
    QCOMPARE(prompts.shown, QStringList({box}));
    QCOMPARE(box == "motd" ? prompts.last_message : prompts.last_new_version, text);
    if (box == "new_version") QCOMPARE(w.latest_version, text);
  }

  void ctrl_u_answers_even_without_an_update() {
    LoopbackServer server;
    server.replies["/current.version"] = Reply{200, ZAN_VERSION "\n"};
    QSettings().setValue(MainWindow::update_server_key, server.base());
    ScriptedPrompts prompts;
    MainWindow w;
    settle(server, 2);
    QVERIFY(prompts.shown.isEmpty());  // at start-up a current version shows nothing
    QAction* check = nullptr;
    for (QAction* a : w.findChildren<QAction*>())
      if (a->shortcut() == QKeySequence("Ctrl+U")) check = a;
    QVERIFY(check);
    check->trigger();
    QTRY_COMPARE(prompts.shown, QStringList({"no_updates"}));
    QVERIFY(!w.update_response_wanted);
    QCOMPARE(server.requests["/current.version"], 2);

    // With the server gone nothing shows and the request stays pending.
    server.close();
    check->trigger();
    QTest::qWait(300);
    QCOMPARE(prompts.shown, QStringList({"no_updates"}));
    QVERIFY(w.update_response_wanted);
  }

  void certificate_checks_stay_on() {
    // The certificate names 127.0.0.1, not "localhost": the name check fails.
    LoopbackServer server;
    server.replies["/current.version"] = Reply{200, "9.9.9"};
    server.replies["/ovl.message"] = Reply{200, "hello"};
    QSettings().setValue(MainWindow::update_server_key,
                         QString("https://localhost:%1").arg(server.serverPort()));
    ScriptedPrompts prompts;
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(server.connections >= 1, 5000);
    QTest::qWait(500);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(total(server), 0);
  }

  void each_window_asks_again() {
    LoopbackServer server;
    server.replies["/current.version"] = Reply{200, ZAN_VERSION};
    server.replies["/ovl.message"] = Reply{200, "Hello"};
    QSettings().setValue(MainWindow::update_server_key, server.base());
    ScriptedPrompts prompts;
    {
      MainWindow first;
      settle(server, 2);
    }
    MainWindow second;
    settle(server, 4);
    QCOMPARE(server.requests["/ovl.message"], 2);
    QCOMPARE(server.requests["/current.version"], 2);
  }

  void real_boxes_show_plain_text() {
    Prompts real;
    QString informative;
    Qt::TextFormat format = Qt::AutoText;
    bool links = true;
    on_next_box([&](QMessageBox* box) {
      if (auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel")) {
        informative = label->text();
        format = label->textFormat();
        links = label->openExternalLinks();
      }
    });
    real.message_of_the_day("<a href=\"https://example.org\">click</a>");
    QCOMPARE(informative, QString("<a href=\"https://example.org\">click</a>"));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(!links);

    QString title, text, shown;
    on_next_box<TextBox>([&](TextBox* box) {
      title = box->windowTitle();
      text = box->text();
      shown = box->view()->toPlainText();
    });
    real.new_version(nullptr, "<b>3.1.7</b>");
    QCOMPARE(title, QString("New version avavilable!"));
    QCOMPARE(text, QString("New version of ZAN v<b>3.1.7</b> available!"));
    QCOMPARE(shown, text);
  }
};

QTEST_MAIN(UpdateTest)
#include "update_test.moc"
