/*
 * Serves HTTP on a loopback port for tests. Bytes are gathered per socket until the headers and
 * the body named by Content-Length are in. The request is then added to requests and answered with
 * the next queued Answer, or with otherwise once the queue is empty. Everything runs on the Qt
 * event loop, so requests only arrive while a test spins it.
 */
#pragma once

// A small SiDS server on a loopback port for the tests: it keeps each
// request and answers with the statuses it is given, in turn.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>

class SidsServer : public QObject {
 public:
  struct Request {
    QByteArray method, path, body;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
  };
  struct Answer {
    int status = 201;
    QByteArray body;
    bool silent = false;  // never answer
  };

  // Each accepted connection is read on every readyRead. The socket deletes itself once
  // disconnected, which follows each reply, since read() ends with disconnectFromHost.
  SidsServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  // Port 0 lets the system pick a free port, which port() and url() then report.
  bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
  void close() { server_.close(); }
  quint16 port() const { return server_.serverPort(); }
  QString url() const { return QString("http://127.0.0.1:%1/api/telemetry/").arg(port()); }

  std::deque<Answer> answers;  // in turn; then `otherwise`
  Answer otherwise;
  QList<Request> requests;

 private:
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    // A request may come in over several readyRead signals, so nothing is parsed until the blank
    // line that ends the headers is buffered.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Request r;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const int length = r.headers.value("content-length").toInt();
    // A missing Content-Length reads as 0. Otherwise wait until the whole body is in.
    if (buffer.size() < headerEnd + 4 + length) return;
    r.body = buffer.mid(headerEnd + 4, length);
    buffers_.remove(socket);
    requests << r;
    Answer a = otherwise;
    if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    // A silent answer is still recorded and used up, but the connection stays open with no reply.
    if (a.silent) return;
    socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " Answer\r\nContent-Type: text/plain\r\n" +
                  "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};
