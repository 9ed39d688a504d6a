// LoopbackHttpServer: a small HTTP/1.1 server on 127.0.0.1 (a free port) for the update
// tests. It runs on the test's own thread, so it answers while the code under test
// waits in an event loop. Each path has a canned answer: status, body, with or without
// Content-Length, cut short after some bytes, or sent slowly in chunks.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace mq::app {

struct HttpAnswer {
  int status = 200;
  QByteArray body;
  bool sendLength = true;
  qint64 cutAfter = -1;  // >= 0: close the connection after this many body bytes
  int chunk = 0;         // > 0: body sent in pieces of this size...
  int intervalMs = 0;    // ...this far apart
  QByteArray location;   // a redirect's target
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) Accept(socket);
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1/upgrade/").arg(Port()); }
  void Answer(const QString& path, HttpAnswer answer) { answers_[path] = std::move(answer); }
  int Requests() const { return requests_; }
  // Sockets that the client closed before the whole body was sent.
  int AbortedTransfers() const { return aborted_; }

 private:
  void Accept(QTcpSocket* socket) {
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      *request += socket->readAll();
      const qsizetype end = request->indexOf("\r\n\r\n");
      if (end < 0 || request->isEmpty()) return;
      const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
      request->clear();
      ++requests_;
      Reply(socket, first.size() > 1 ? QString::fromLatin1(first[1]) : QString());
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  void Reply(QTcpSocket* socket, const QString& path) {
    const HttpAnswer answer = answers_.value(path, HttpAnswer{404, "not here", true, -1, 0, 0, {}});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nConnection: close\r\n";
    if (answer.sendLength) head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (!answer.location.isEmpty()) head += "Location: " + answer.location + "\r\n";
    socket->write(head + "\r\n");
    const QByteArray body = answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body;
    if (answer.chunk <= 0) {
      socket->write(body);
      socket->disconnectFromHost();
      return;
    }
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent, chunk = answer.chunk] {
      if (socket->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      socket->write(body.mid(*sent, chunk));
      *sent += chunk;
      if (*sent >= body.size()) {
        timer->stop();
        socket->disconnectFromHost();
      }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, timer, [this, timer, sent, size = body.size()] {
      if (*sent < size) ++aborted_;
      timer->stop();
    });
    timer->start(answer.intervalMs);
  }

  QTcpServer server_;
  QMap<QString, HttpAnswer> answers_;
  int requests_ = 0;
  int aborted_ = 0;
};

}  // namespace mq::app
