/*
 * Runs one update check. Start checks the list URL, sends a GET through a fresh network manager
 * with peer verification, and arms a single-shot deadline. The redirect, header and data handlers,
 * and the deadline, can each call Abort, which marks the check refused and aborts the reply. The
 * reply's finished signal then reaches OnFinished, which evaluates the body only when the check
 * was not refused and the status is 200, and passes the outcome to done_.
 */
#include "app/ui/UpdateCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace lyrivo {

namespace {

bool IsHttps(const QUrl& url) {
  // The scheme is compared without case, and a URL with no host is refused.
  return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

}  // namespace

TUpdateCheck::TUpdateCheck(QObject* parent, TUpdateCheckOptions options, std::string versionRoot, TDone done)
    : QObject(parent), options_(std::move(options)), versionRoot_(std::move(versionRoot)), done_(std::move(done)) {
  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, &TUpdateCheck::Abort);
}

TUpdateCheck::~TUpdateCheck() {
  // No answer may reach a window that is going.
  done_ = nullptr;
  Abort();
}

void TUpdateCheck::Start() {
  if (Running()) return;
  const QUrl url(QString::fromStdString(options_.ListUrl), QUrl::StrictMode);
  // A bad or empty URL reports "no answer" synchronously, from inside Start.
  if (!IsHttps(url)) {
    Finish(std::nullopt);
    return;
  }
  body_.clear();
  redirects_ = 0;
  refused_ = false;
  // A new manager each time: it would keep connections open in between.
  manager_ = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  // Each redirect waits for redirectAllowed, which the redirected handler below emits or
  // withholds.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(options_.MaxRedirects);
  // Restarts on every byte; the deadline bounds the whole transfer.
  request.setTransferTimeout(options_.TimeoutMs);
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  // Added to the default configuration, so the system's certificates stay trusted.
  if (!options_.CaCertificates.isEmpty()) ssl.addCaCertificates(options_.CaCertificates);
  ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(ssl);
  reply_ = manager_->get(request);
  deadline_->start(options_.TimeoutMs);

  // Each handler compares this copy with reply_ and ignores signals from a reply that is no longer
  // current.
  QNetworkReply* reply = reply_;
  connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& to) {
    if (reply != reply_) return;
    // A non-HTTPS target aborts without counting. With MaxRedirects 3, the fourth redirect makes
    // redirects_ 4 and aborts.
    if (IsHttps(to) && ++redirects_ <= options_.MaxRedirects) {
      emit reply->redirectAllowed();
    } else {
      Abort();
    }
  });
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    if (reply != reply_) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length over the limit aborts before any body arrives; without the header, the
    // readyRead check decides.
    if (length.isValid() && length.toLongLong() > options_.MaxBytes) Abort();
  });
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    if (reply != reply_) return;
    body_ += reply->readAll();
    if (TooLarge()) Abort();
  });
  connect(reply, &QNetworkReply::finished, this, &TUpdateCheck::OnFinished);
}

// Strictly greater, so a body of exactly MaxBytes is accepted.
bool TUpdateCheck::TooLarge() const { return body_.size() > options_.MaxBytes; }

void TUpdateCheck::Abort() {
  if (!reply_) return;
  refused_ = true;
  // finished() follows at once and ends the check.
  reply_->abort();
}

void TUpdateCheck::OnFinished() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  deadline_->stop();
  // Cleared first, so Running turns false, and a later Abort or repeated finished does nothing.
  reply_ = nullptr;
  std::optional<TUpdateAnswer> answer;
  if (!refused_ && reply->error() == QNetworkReply::NoError &&
      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
    body_ += reply->readAll();
    if (!TooLarge()) {
      answer = EvaluateSoftwareList(std::string_view(body_.constData(), static_cast<std::size_t>(body_.size())),
                                    versionRoot_);
    }
  }
  // Deleted later because this runs inside the reply's own signal.
  reply->deleteLater();
  if (manager_) manager_->deleteLater();
  body_.clear();
  Finish(answer);
}

void TUpdateCheck::Finish(std::optional<TUpdateAnswer> answer) {
  // done_ is null once the destructor has begun, so nothing is reported then.
  if (done_) done_(answer);
}

}  // namespace lyrivo
