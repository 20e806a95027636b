#pragma once
// One image file being read on a thread of its own, so that the window goes on painting and
// answering while a large file is decoded.

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "host/image_file.h"

namespace keyfade {

class LoadJob : public QObject {
  Q_OBJECT
 public:
  explicit LoadJob(QString path, QObject* parent = nullptr);
  ~LoadJob() override;  // waits for the reading to end

  void Start();
  const QString& path() const { return path_; }
  // Once finished: the image, or why it could not be read.
  LoadedImage& result() { return result_; }

 signals:
  void finished();

 private:
  QString path_;
  LoadedImage result_;
  std::unique_ptr<QThread> thread_;
};

}  // namespace keyfade
