// The update check and the message of the day: two small text files fetched from
// the update server, whose base address is the setting "update_server".  With no
// address set (the default) nothing is ever requested.  A set address must use
// https; certificates are checked by the network layer, redirects are not
// followed, each transfer has a time-out and a size cap, and every text from the
// server is shown as plain text.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include "mainwindow.h"
#include "prompts.h"
#include "update_policy.h"

namespace update_policy {

QUrl file_url(const QString& base, const QString& path) {
  QString trimmed = base.trimmed();
  if (trimmed.isEmpty()) return {};
  while (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const QUrl url(trimmed + path, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
    return {};
  return url;
}

bool looks_like_release(const QString& text) {
  static const QRegularExpression release(
      QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6}){0,3}([-+~][0-9A-Za-z.]{1,16})?$"));
  return text.size() <= max_release_length && release.match(text).hasMatch();
}

}  // namespace update_policy

namespace {

// A reply counts only when it finished without error, with status 200 and with
// no more bytes than the cap.
bool usable_reply(QNetworkReply* reply, qint64 size_cap) {
  return reply->error() == QNetworkReply::NoError &&
         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
         reply->bytesAvailable() <= size_cap;
}

}  // namespace

bool MainWindow::send_update_request(const char* path, void (MainWindow::*slot)(QNetworkReply*),
                                     bool always_network, qint64 size_cap) {
  const QUrl url = update_policy::file_url(
      QSettings().value(update_server_key).toString(), QString::fromLatin1(path));
  if (url.isEmpty()) return false;

  manager = new QNetworkAccessManager(this);
  connect(manager, &QNetworkAccessManager::finished, this, slot);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(update_policy::transfer_timeout_ms);
  if (always_network)
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = manager->get(request);
  // Stop a transfer as soon as it announces or delivers more than the cap.
  connect(reply, &QNetworkReply::downloadProgress, reply,
          [reply, size_cap](qint64 received, qint64 total) {
            if (received > size_cap || total > size_cap) reply->abort();
          });
  return true;
}

bool MainWindow::check_new_version() {
  return send_update_request("/current.version", &MainWindow::NetworkReplyFinished, false,
                      update_policy::version_size_cap);
}

void MainWindow::check_ovl_message() {
  send_update_request("/ovl.message", &MainWindow::NetworkReplyFinishedOVL, true,
                      update_policy::message_size_cap);
}

void MainWindow::update_response_required() { update_response_wanted = true; }

void MainWindow::check_for_updates() {
  // A check the user asks for always gets an answer, also when there is no
  // server to ask.
  if (!check_new_version()) {
    prompts().information(this, tr("Check for updates"),
                          tr("No update server is configured, so ZAN cannot look for a new "
                             "version."));
    return;
  }
  update_response_required();
}

void MainWindow::NetworkReplyFinished(QNetworkReply* reply) {
  reply->deleteLater();
  if (!usable_reply(reply, update_policy::version_size_cap)) return;
  const QString body = QString::fromUtf8(reply->readAll()).simplified();
  if (!update_policy::looks_like_release(body)) return;
  latest_version = body;
  if (version != latest_version) {
    prompts().new_version(this, latest_version);
  } else if (update_response_wanted) {
    prompts().no_updates(this);
    update_response_wanted = false;
  }
}

void MainWindow::NetworkReplyFinishedOVL(QNetworkReply* reply) {
  reply->deleteLater();
  if (!usable_reply(reply, update_policy::message_size_cap)) return;
  const QString message = QString::fromUtf8(reply->readAll());
  if (message.trimmed().isEmpty()) return;
  prompts().message_of_the_day(message);
}
