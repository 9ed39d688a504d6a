// ProductSettingsScope: writes values of the product's settings for one test and
// removes every value when it ends, so no test sees another's settings.
#pragma once

#include <QSettings>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <utility>

namespace mq::app {

class ProductSettingsScope {
 public:
  ProductSettingsScope(std::initializer_list<std::pair<const char*, QVariant>> values = {}) {
    for (const auto& [name, value] : values) Set(name, value);
  }
  ~ProductSettingsScope() { Settings()->clear(); }
  ProductSettingsScope(const ProductSettingsScope&) = delete;
  ProductSettingsScope& operator=(const ProductSettingsScope&) = delete;

  static void Set(const char* name, const QVariant& value) { Settings()->setValue(QString::fromLatin1(name), value); }
  static void Remove(const char* name) { Settings()->remove(QString::fromLatin1(name)); }

 private:
  static std::unique_ptr<QSettings> Settings() {
    return std::make_unique<QSettings>(QStringLiteral("Marquon"), QStringLiteral("Marquon Tessaly SQL Recovery"));
  }
};

}  // namespace mq::app
