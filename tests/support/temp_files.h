// Files the window's tests lay out in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace mq::fixture {

// Writes a file of bytes zero bytes at path, creating its folders.
inline void MakeFile(const QString& path, int bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(QByteArray(bytes, '\0'));
}

}  // namespace mq::fixture
