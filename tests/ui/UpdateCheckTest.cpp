/*
 * Exercises the main window's update check against a local HTTPS server that uses the fixture
 * certificate and key. TestServer accepts connections and buffers each request until the blank
 * line that ends its headers. It then passes the request path and the socket to whatever Handler
 * the test has set, and counts accepted sockets in Connections. The UpdateCheck fixture builds a
 * fresh TMainForm on each Make call, wiring in the recorded message boxes, a recording OpenUrl,
 * the running version, the list address, the trusted certificate and the timeout. Check triggers
 * the menu item and keeps the event loop running until the check stops.
 */
#include "app/ui/UpdateCheck.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/MainForm.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

const QString kFixtures = QStringLiteral(LYRIVO_FIXTURE_DIR "/update/");

// Returns an empty array when the file cannot be opened, so a missing fixture gives an empty
// certificate, key or trust list rather than a throw.
QByteArray ReadFixture(const char* name) {
  QFile f(kFixtures + QString::fromLatin1(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// What the server does with one request: its path and the socket to answer on.
using THandler = std::function<void(QTcpSocket& socket, const QByteArray& path)>;

// Content-Length is the body size in bytes: a 10-byte body gives "Content-Length: 10". Extra
// headers are inserted before the blank line, so each must end in CRLF.
QByteArray Response(const QByteArray& status, const QByteArray& body, const QByteArray& headers = {}) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// An HTTPS server on 127.0.0.1 with the fixture certificate.
class TestServer {
 public:
  // With tls false the server is a plain TCP listener, used to see whether an http address is
  // contacted at all.
  explicit TestServer(bool tls = true) {
    if (tls) {
      auto* server = new QSslServer();
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      ssl.setLocalCertificate(QSslCertificate(ReadFixture("server-cert.pem")));
      ssl.setPrivateKey(QSslKey(ReadFixture("server-key.pem"), QSsl::Rsa));
      // The server asks no certificate of the client.
      ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
      server->setSslConfiguration(ssl);
      server_.reset(server);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system pick a free port, which Url reads back.
    server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
      // One signal can cover several queued connections, so all of them are taken in turn.
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++Connections;
        // Each socket gets its own buffer, shared with its readyRead lambda, so a request split
        // over several reads accumulates.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          const qsizetype end = request->indexOf("\r\n\r\n");
          // Until the header block is complete nothing is answered; a request body is never read.
          if (end < 0 || request->isEmpty()) return;
          // A request line such as "GET /list HTTP/1.1" splits on spaces into three parts, and
          // index 1 is "/list"; value gives an empty path if the line has fewer parts.
          const QByteArray path = request->split(' ').value(1);
          // Clearing lets a further request on the same socket be parsed from the start.
          request->clear();
          if (Handler) Handler(*socket, path);
        });
        // Sockets are children of the server until the client disconnects, then deleted; the drip
        // timers in later tests die with them.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  bool Listening() const { return server_->isListening(); }
  std::string Url(const char* scheme, const char* path) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_->serverPort()) + path;
  }

  // With no handler set, a request gets no answer at all.
  THandler Handler;
  int Connections = 0;

 private:
  std::unique_ptr<QTcpServer> server_;
};

class UpdateCheck : public ::testing::Test {
 protected:
  // Running in the destructor body, this destroys the window before any member, while the recorded
  // boxes and the temporary folder it uses still exist.
  ~UpdateCheck() override { window.reset(); }

  // Each call replaces the previous window, so one test can try several set-ups in turn. With
  // trusted false no CA list is given, so the test server's certificate is not among those
  // accepted.
  TMainForm& Make(const std::string& listUrl, const std::string& version = "3.0.0", bool trusted = true,
                  int timeoutMs = 5000) {
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    std::filesystem::create_directories(options.DocumentsFolder);
    options.Messages = &boxes;
    options.VersionRoot = version;
    options.UpdateListUrl = listUrl;
    // This is what OpenUrl receives when the user agrees; the .invalid domain never resolves.
    options.UpdateDownloadUrl = "https://example.invalid/Lyrivo3.zip";
    if (trusted) options.UpdateCaCertificatesPem = ReadFixture("server-cert.pem").toStdString();
    options.UpdateTimeoutMs = timeoutMs;
    // Records the address instead of opening it and reports success.
    options.OpenUrl = [this](const QUrl& url) {
      opened.push_back(url.toString().toStdString());
      return true;
    };
    window = std::make_unique<TMainForm>(options);
    // A hidden item always reads as disabled; shown, it tells the truth.
    Item()->setVisible(true);
    return *window;
  }
  // Looked up by object name; findChild gives null if no such action exists.
  QAction* Item() const { return window->findChild<QAction*>(QStringLiteral("MMH_CheckUpdates")); }
  // Runs the check with the event loop going; returns the ms it took.
  qint64 Check() {
    QElapsedTimer t;
    t.start();
    Item()->trigger();
    // The 20 s bound is far above every timeout used here, so a hang fails the test instead of
    // blocking it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->UpdateCheckRunning(); }, 20000));
    EXPECT_FALSE(window->UpdateCheckRunning());
    return t.elapsed();
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  std::vector<std::string> opened;
  std::unique_ptr<TMainForm> window;
};

const QByteArray kHead = "Software-Liste\r\nLine one\r\n";

TEST_F(UpdateCheck, AnswersOfTheServer) {
  TestServer server;
  ASSERT_TRUE(server.Listening());
  struct Case {
    const char* name;
    const char* version;
    THandler handler;
    const char* shown;  // "" silent
    bool asked;
  };
  // The lambda captures by value, so each handler keeps its own response after serve returns.
  auto serve = [](QByteArray status, QByteArray body, QByteArray headers = {}) -> THandler {
    return [=](QTcpSocket& s, const QByteArray&) {
      s.write(Response(status, body, headers));
      s.flush();
    };
  };
  const std::string base = server.Url("https", "");
  // Fields are tab-separated, with the version in the fourth. "numbers" needs a numeric
  // comparison: as text "3.0.10" sorts before "3.0.9", but 10 > 9 makes it newer.
  const Case cases[] = {
      {"newer", "3.0.0", serve("200 OK", kHead + "Qx48\tLyrivo 3\tmacOS\t3.1.0\r\n"), "", true},
      {"same", "3.0.0", serve("200 OK", kHead + "Qx48\tLyrivo 3\tmacOS\t3.0.0\r\n"), "There is no update available!",
       false},
      {"numbers", "3.0.9", serve("200 OK", kHead + "Qx48\ta\tb\t3.0.10\r\n"), "", true},
      {"product line in line 1", "3.0.0", serve("200 OK", "Software-Liste\nQx48\ta\tb\t9.0\n"),
       "There is no update available!", false},
      {"no product", "3.0.0", serve("200 OK", kHead + "Zz11\ta\tb\t9.0\n"), "There is no update available!", false},
      {"no header", "3.0.0", serve("200 OK", "<html>moved</html>\n"), "Error retreaving data over internet!", false},
      {"empty fourth field", "3.0.0", serve("200 OK", kHead + "Qx48\ta\t\t\t9\n"),
       "Error retreaving data over internet!", false},
      {"junk", "3.0.0", serve("200 OK", QByteArray("\x00\x01\xFF<b>x</b>", 11)), "Error retreaving data over internet!",
       false},
      {"empty", "3.0.0", serve("200 OK", ""), "Error retreaving data over internet!", false},
      {"not found", "3.0.0", serve("404 Not Found", kHead + "Qx48\ta\tb\t9.0\n"), "", false},
      {"2 MiB without a length", "3.0.0",
       [](QTcpSocket& s, const QByteArray&) {
         // No Content-Length, so the body ends only when the connection closes; the check is
         // expected to give up on these 2 MiB without a word.
         s.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kHead);
         s.write(QByteArray(2 * 1024 * 1024, 'x'));
         s.disconnectFromHost();
       },
       "", false},
      {"huge length", "3.0.0",
       [](QTcpSocket& s, const QByteArray&) {
         // The declared length of 10^12 bytes never arrives; the check must still end silently and
         // well before its 5 s limit.
         s.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n" + kHead);
       },
       "", false},
      {"redirect over https", "3.0.0",
       [&base](QTcpSocket& s, const QByteArray& path) {
         if (path == "/list") {
           // The first request is sent on to /moved on the same https server, where the running
           // version is listed.
           s.write(Response("302 Found", "", QByteArray::fromStdString("Location: " + base + "/moved\r\n")));
         } else {
           s.write(Response("200 OK", kHead + "Qx48\ta\tb\t3.0.0\n"));
         }
       },
       "There is no update available!", false},
      {"redirect to http", "3.0.0",
       [&base](QTcpSocket& s, const QByteArray&) {
         std::string to = base;
         // Replacing the 5 characters "https" with "http" points the redirect at the same port
         // over plain HTTP, which is expected to end silently.
         to.replace(0, 5, "http");
         s.write(Response("302 Found", "", QByteArray::fromStdString("Location: " + to + "/moved\r\n")));
       },
       "", false},
      {"endless redirects", "3.0.0",
       [&base](QTcpSocket& s, const QByteArray& path) {
         // Each answer appends "x" to the path, /list to /listx to /listxx, so the chain never
         // ends.
         s.write(Response("302 Found", "", QByteArray::fromStdString("Location: " + base + path.toStdString() + "x\r\n")));
       },
       "", false},
  };
  // One server serves all cases; the recorders are reset and the window rebuilt for each.
  for (const Case& c : cases) {
    boxes = test::RecordingBoxes();
    opened.clear();
    server.Handler = c.handler;
    Make(server.Url("https", "/list"), c.version);
    // Well before the 5 s limit: refusals come as soon as they are known.
    EXPECT_LT(Check(), 3000) << c.name;
    if (*c.shown == '\0') {
      EXPECT_TRUE(boxes.Shown.empty()) << c.name << ": " << (boxes.Shown.empty() ? "" : boxes.Shown[0]);
    } else {
      ASSERT_EQ(boxes.Shown.size(), 1u) << c.name;
      EXPECT_EQ(boxes.Shown[0], c.shown) << c.name;
    }
    EXPECT_EQ(boxes.Asked.size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      EXPECT_NE(boxes.Asked[0].find("There is a newer version available: "), std::string::npos) << c.name;
      EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/Lyrivo3.zip"}) << c.name;
    } else {
      EXPECT_TRUE(opened.empty()) << c.name;
    }
    // After every outcome, success or refusal, the menu item is enabled again.
    EXPECT_TRUE(Item()->isEnabled()) << c.name;
  }
}

TEST_F(UpdateCheck, TheQuestionNamesTheVersionAndNoOpensNothing) {
  TestServer server;
  // 3.0.10 against a running 3.0.9 is newer.
  server.Handler = [](QTcpSocket& s, const QByteArray&) { s.write(Response("200 OK", kHead + "Qx48\ta\tb\t3.0.10\n")); };
  Make(server.Url("https", "/list"), "3.0.9");
  // The recorded question is answered No.
  boxes.Answer = false;
  // Hidden as the program keeps it: the item still runs the check.
  Item()->setVisible(false);
  Check();
  ASSERT_EQ(boxes.Asked.size(), 1u);
  // A carriage return separates the two lines of the question.
  EXPECT_EQ(boxes.Asked[0], "There is a newer version available: 3.0.10.\rDo you want to download it?");
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(UpdateCheck, UntrustedCertificateAndPlainHttpStaySilent) {
  TestServer server;
  server.Handler = [](QTcpSocket& s, const QByteArray&) { s.write(Response("200 OK", kHead + "Qx48\ta\tb\t9\n")); };
  // The certificate is not trusted here, so the list must not be read.
  Make(server.Url("https", "/list"), "3.0.0", /*trusted=*/false);
  Check();
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_TRUE(boxes.Asked.empty());

  // Zero connections afterwards shows that an http address is refused before anything is sent.
  TestServer plain(false);
  plain.Handler = server.Handler;
  Make(plain.Url("http", "/list"));
  Check();
  EXPECT_EQ(plain.Connections, 0);
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_TRUE(boxes.Asked.empty());

  // No address at all: nothing happens.
  Make("");
  Check();
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_TRUE(Item()->isEnabled());
}

// Sends one byte of a long body every 20 ms, for ever.
THandler Dripping(std::vector<QPointer<QTimer>>& timers) {
  // Timers are held as QPointer so the test can see them vanish when their socket is deleted.
  return [&timers](QTcpSocket& s, const QByteArray&) {
    // 100000 bytes are promised and one is sent; at one more byte every 20 ms the remaining 99999
    // would take about 2000 s.
    s.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nS");
    // Parented to the server-side socket, so the timer stops and is deleted with it.
    auto* drip = new QTimer(&s);
    QObject::connect(drip, &QTimer::timeout, &s, [&s] { s.write("x"); });
    drip->start(20);
    timers.push_back(drip);
  };
}

TEST_F(UpdateCheck, ADrippingServerIsCutOffWhileTheWindowStaysAlive) {
  TestServer server;
  std::vector<QPointer<QTimer>> drips;
  server.Handler = Dripping(drips);
  // The 800 ms timeout is the only thing that can end this check.
  Make(server.Url("https", "/list"), "3.0.0", true, 800);
  Item()->trigger();
  // While the check runs, the item is disabled.
  EXPECT_FALSE(Item()->isEnabled());
  // Timers fire in the order they fall due, however slow the machine: one
  // due long before the check's 800 ms runs while the check still does,
  // which only an event loop that keeps running lets it.
  bool answered = false;
  // This fires about 100 ms in, inside Check's waiting loop.
  QTimer::singleShot(100, window.get(), [&] {
    answered = window->UpdateCheckRunning();
    Item()->trigger();  // a second start while it runs does nothing
  });
  // The body would take half an hour: the check ends at its deadline.
  const qint64 ms = Check();
  // The check lasted close to its 800 ms deadline rather than ending early.
  EXPECT_GE(ms, 700);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_TRUE(Item()->isEnabled());
  // The second trigger opened no second connection.
  EXPECT_EQ(server.Connections, 1);
}

TEST_F(UpdateCheck, ClosingTheWindowAbortsTheCheck) {
  TestServer server;
  std::vector<QPointer<QTimer>> drips;
  server.Handler = Dripping(drips);
  // A 10 s timeout, so within the test only closing the window can end the check.
  Make(server.Url("https", "/list"), "3.0.0", true, 10000);
  Item()->trigger();
  // Waits until the server has answered and the body is dripping.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drips.empty(); }));
  ASSERT_FALSE(drips.empty());
  EXPECT_TRUE(window->UpdateCheckRunning());
  EXPECT_TRUE(window->close());
  // The close itself stopped the check, before the window was destroyed.
  EXPECT_FALSE(window->UpdateCheckRunning());
  window.reset();
  // Once the server sees the connection end, nothing of the check is left to run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return drips.front().isNull(); }));
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_TRUE(boxes.Asked.empty());
}

}  // namespace
}  // namespace lyrivo
