// One update check at a time: an HTTPS GET of the software list, bounded in
// size and time, handed to the list's evaluation. Every failure of the
// transfer ends the check without an answer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/UpdateCheck.h"

class QTimer;

namespace lyrivo {

struct TUpdateCheckOptions {
  std::string ListUrl;  // https only; empty: no check
  QList<QSslCertificate> CaCertificates;  // trusted besides the system's
  int TimeoutMs = 30000;                  // the whole transfer
  std::int64_t MaxBytes = kSoftwareListMaxBytes;
  int MaxRedirects = 3;
};

class TUpdateCheck final : public QObject {
  Q_OBJECT

 public:
  // `done` gets the answer, or nothing when the transfer failed.
  using TDone = std::function<void(std::optional<TUpdateAnswer>)>;
  TUpdateCheck(QObject* parent, TUpdateCheckOptions options, std::string versionRoot, TDone done);
  ~TUpdateCheck() override;

  bool Running() const { return reply_ != nullptr; }
  // Does nothing while a check runs.
  void Start();
  // Ends a running check without an answer.
  void Abort();

 private:
  void Finish(std::optional<TUpdateAnswer> answer);
  void OnFinished();
  bool TooLarge() const;

  TUpdateCheckOptions options_;
  std::string versionRoot_;
  TDone done_;
  QPointer<QNetworkAccessManager> manager_;
  QPointer<QNetworkReply> reply_;
  QTimer* deadline_ = nullptr;
  QByteArray body_;
  int redirects_ = 0;
  bool refused_ = false;
};

}  // namespace lyrivo
