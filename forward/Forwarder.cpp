/*
 * Drives the forwarding queue from Qt's event loop. Settings, the history path, the enable switch
 * and newly stored frames each end in schedule, which posts a single pump call. pump opens the
 * queue on demand, settles stale and interrupted frames, claims the next due frame and POSTs it as
 * a form to the station's URL. finished records the answer as sent, refused or retry-later and
 * schedules again, so at most one request is out at a time. A single-shot timer wakes pump when a
 * pause ends, and report emits the counts only when they change.
 */
#include "forward/Forwarder.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

#include "forward/SidsForm.h"

namespace forward {
namespace {

// Tries run from 0 to 8 before pump gives up, so take is called at most 9 times in one pump.
constexpr int kTakeTries = 8;

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString When(std::int64_t millis) {
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss 'UTC'");
}

// The server's reason: its answer's text when short and readable, else the
// status line's phrase.
QString Reason(QNetworkReply* reply, int status) {
  // The body is read and collapsed to single spaces, then cut to 200 characters. Status 0 means
  // there was no HTTP answer, so Qt's network error text is used instead. For example, a 503 with
  // body "busy" gives "HTTP 503 Service Unavailable: busy".
  QString body = QString::fromUtf8(reply->readAll()).simplified();
  if (body.size() > 200) body = body.left(200) + "...";
  const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  if (status == 0) return reply->errorString();
  return QString("HTTP %1 %2%3").arg(status).arg(phrase, body.isEmpty() ? QString() : ": " + body);
}

}  // namespace

// The manager is a child of this object, so it is deleted along with it.
Forwarder::Forwarder(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
  // Certificates are checked, as Qt does unless told otherwise; a redirect
  // from https to http is never followed.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // Single-shot, so each pause arms exactly one later pump.
  wake_.setSingleShot(true);
  connect(&wake_, &QTimer::timeout, this, &Forwarder::pump);
}

// Disconnecting keeps finished from running on a destroyed object; settle in a later run marks
// that frame interrupted once the grace time has passed.
Forwarder::~Forwarder() {
  // A reply still out is left in flight in the queue: it is not resent.
  if (reply_) reply_->disconnect(this);
}

void Forwarder::setStation(const Station& station) {
  station_ = station;
  // Settings never begun are no news; a value that does not read, or
  // FORWARD=on with keys missing, is.
  if (!station.problems.empty() || (station.forward && !station.complete()))
    emit status(tr("Forwarding off: %1").arg(missingText()));
  schedule();
}

QString Forwarder::missingText() const {
  QString text = Q(station_.whatIsWrong());
  if (historyOff_) text += (text.isEmpty() ? "" : "; ") + tr("the frame history is off (HISTORY=off)");
  return text;
}

// An empty path means the history is off. Then no queue is opened and the missing-settings text is
// returned instead of an error.
QString Forwarder::openHistory(const QString& path) {
  queue_.close();
  historyPath_ = path;
  historyOff_ = path.isEmpty();
  if (historyOff_) return missingText();
  openQueue();
  schedule();
  return Q(queue_.error());
}

// Opens only when needed. endPauses runs only on a real open, so waiting frames are tried at once
// after each start.
bool Forwarder::openQueue() {
  if (queue_.isOpen()) return true;
  if (historyPath_.isEmpty() || !queue_.open(historyPath_.toStdString()).empty()) return false;
  queue_.endPauses();
  report();
  return true;
}

void Forwarder::setEnabled(bool on) {
  enabled_ = on;
  if (!on) wake_.stop();
  schedule();
}

// Nothing is queued when forwarding is disabled, not available, or the list is empty.
void Forwarder::framesStored(const std::vector<std::int64_t>& frameIds) {
  if (!enabled_ || !available() || frameIds.empty()) return;
  if (!openQueue()) {
    emit status(tr("Forwarding off: %1").arg(Q(queue_.error())));
    return;
  }
  if (!queue_.enqueue(frameIds)) emit status(tr("Frames not queued for forwarding: %1").arg(Q(queue_.error())));
  report();
  schedule();
}

namespace {

// Waiting breaks out of the switch so that the text can show the attempt count and the last
// reason.
QString Describe(const FrameStatus& s) {
  switch (s.state) {
    case FrameState::None:
      return Forwarder::tr("Not forwarded (received while forwarding was off)");
    case FrameState::Sent:
      return Forwarder::tr("Forwarded %1").arg(When(s.at));
    case FrameState::Refused:
      return Forwarder::tr("Refused by the server %1: %2").arg(When(s.at), Q(s.reason));
    case FrameState::Stale:
      return Forwarder::tr("Not forwarded: still waiting 7 days after it was received");
    case FrameState::Interrupted:
      return Forwarder::tr("Not forwarded again: the program ended while sending it %1").arg(When(s.at));
    case FrameState::InFlight:
      return Forwarder::tr("Being forwarded");
    case FrameState::Waiting:
      break;
  }
  if (s.attempts == 0) return Forwarder::tr("Waiting to be forwarded");
  return Forwarder::tr("Waiting to be forwarded (%n attempt(s), the last: %1)", "", s.attempts).arg(Q(s.reason));
}
}  // namespace

// pumpQueued_ merges many calls into one queued pump, which runs only after the caller has
// returned to the event loop.
void Forwarder::schedule() {
  if (pumpQueued_) return;
  pumpQueued_ = true;
  QMetaObject::invokeMethod(this, &Forwarder::pump, Qt::QueuedConnection);
}

// A reply still out means a request is in progress; its finished handler schedules the next pump.
void Forwarder::pump() {
  pumpQueued_ = false;
  if (reply_) return;
  if (enabled_ && available()) openQueue();
  if (!isActive()) {
    emit idle();
    return;
  }
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  // Settling first keeps a frame that has just gone stale from being picked by next.
  for (const Settled& s : queue_.settle(now))
    emit outcome(s.frameId, tr("frame %1: %2").arg(s.frameId).arg(Describe(queue_.status(s.frameId))));
  std::optional<Due> due = queue_.next();
  // Another program may take a frame between next() and take(); a file
  // that stays locked is tried again after a pause.
  for (int tries = 0; due && due->notBefore <= now && !queue_.take(due->frameId, now); ++tries) {
    if (tries == kTakeTries) {
      emit status(tr("Forwarding paused: %1").arg(Q(queue_.error())));
      wake_.start(static_cast<int>(pauses_.first));
      emit idle();
      return;
    }
    due = queue_.next();
  }
  // Nothing is due yet. The timer fires at notBefore, but no later than pauses_.cap, and pump then
  // checks again.
  if (!due || due->notBefore > now) {
    if (due) wake_.start(static_cast<int>(std::min<std::int64_t>(due->notBefore - now, pauses_.cap)));
    report();
    emit idle();
    return;
  }
  // The frame is kept for finished, because the reply does not carry its id.
  sending_ = *due;
  QNetworkRequest request(QUrl(Q(station_.url)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  request.setHeader(QNetworkRequest::UserAgentHeader, Q(UserAgent(KVL_VERSION)));
  request.setTransferTimeout(pauses_.timeoutMs);
  const std::string body = FormEncode(FrameFields(station_, due->received, due->line, KVL_VERSION));
  reply_ = network_->post(request, QByteArray::fromStdString(body));
  connect(reply_, &QNetworkReply::finished, this, &Forwarder::finished);
}

// reply_ is cleared first so the next pump can send; deleteLater keeps the reply valid until this
// handler returns.
void Forwarder::finished() {
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString reason = Reason(reply, status);
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  const std::int64_t id = sending_.frameId;
  const QString frame = tr("frame %1 (%2)").arg(id).arg(Q(IsoUtcMillis(sending_.received)));
  switch (Classify(status)) {
    case Outcome::Sent:
      queue_.markSent(id, now);
      emit outcome(id, tr("%1: forwarded (HTTP %2)").arg(frame).arg(status));
      break;
    case Outcome::Refused:
      queue_.markRefused(id, now, reason.toStdString());
      emit outcome(id, tr("%1: refused, not sent again: %2").arg(frame, reason));
      break;
    case Outcome::Retry: {
      // sending_ was read before take raised the count, so one is added for this attempt: a first
      // failure gives PauseAfter(1, ...).
      const int attempts = sending_.attempts + 1;
      const std::int64_t pause = PauseAfter(attempts, pauses_.first, pauses_.cap);
      queue_.markFailed(id, now, now + pause, reason.toStdString());
      emit outcome(id, tr("%1: not forwarded yet (%2); next attempt in %3 s").arg(frame, reason).arg(pause / 1000.0));
      break;
    }
  }
  report();
  schedule();
}

// All four counts are compared, notSent included, even though only three are emitted.
void Forwarder::report() {
  const Counts c = queue_.counts();
  if (reported_ && c.forwarded == reported_->forwarded && c.waiting == reported_->waiting &&
      c.refused == reported_->refused && c.notSent == reported_->notSent)
    return;
  reported_ = c;
  emit countsChanged(c.forwarded, c.waiting, c.refused);
}

QString Forwarder::countsText(const Counts& c) {
  QString text = tr("SatNOGS DB: %1 forwarded, %2 waiting, %3 refused").arg(c.forwarded).arg(c.waiting).arg(c.refused);
  if (c.notSent > 0) text += tr(", %1 not sent").arg(c.notSent);
  return text;
}

QString Forwarder::stateText(std::int64_t frameId) { return Describe(queue_.status(frameId)); }

// Several frames received at the same time with the same state show as one line.
QString Forwarder::stateTextAt(std::int64_t received) {
  QStringList texts;
  for (const FrameStatus& s : queue_.statusAt(received)) texts << Describe(s);
  texts.removeDuplicates();
  return texts.join('\n');
}

}  // namespace forward
