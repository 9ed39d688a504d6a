// OpenedUrls: for the tests, takes what the program hands to the desktop
// (QDesktopServices::openUrl) for the schemes given, so that no browser or file manager
// starts; the addresses are kept in order.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace mq::app {

class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  // A test's own catcher stands in for the one of the whole run while it lives.
  explicit OpenedUrls(QStringList schemes) : schemes_(std::move(schemes)), previous_(Current()) {
    Current() = this;
    for (const QString& s : schemes_) QDesktopServices::setUrlHandler(s, this, "Open");
  }
  ~OpenedUrls() override {
    Current() = previous_;
    for (const QString& s : schemes_) {
      if (previous_ && previous_->schemes_.contains(s))
        QDesktopServices::setUrlHandler(s, previous_, "Open");
      else
        QDesktopServices::unsetUrlHandler(s);
    }
  }
  // The addresses opened since the last call.
  QList<QUrl> Take() { return std::exchange(urls_, {}); }

 public slots:
  void Open(const QUrl& url) { urls_ << url; }

 private:
  static OpenedUrls*& Current() {
    static OpenedUrls* current = nullptr;
    return current;
  }

  QStringList schemes_;
  OpenedUrls* previous_;
  QList<QUrl> urls_;
};

}  // namespace mq::app
