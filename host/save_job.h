#pragma once
// One image file being written on a thread of its own, so that the window goes on painting
// and answering while a large image is encoded. The job holds its own copy of the image
// (shared until the document's next change detaches it), so the document may change
// meanwhile. It tells its end by a signal; nothing waits for it in an event loop.

#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "host/save_format.h"

namespace keyfade {

class SaveJob : public QObject {
  Q_OBJECT
 public:
  SaveJob(QImage image, QString path, SaveFormat format, QObject* parent = nullptr);
  ~SaveJob() override;  // waits for the writing to end

  // `beforeWriting` runs on the job's thread before the file is written (tests hold a save
  // there, to act while it runs).
  void Start(std::function<void()> beforeWriting = {});
  bool running() const { return running_; }
  int rows() const { return rows_; }
  // The rows written so far, as told by the writer (WebP tells them all at the end).
  int rowsDone() const { return rowsDone_.load(std::memory_order_relaxed); }
  // Once finished: the reason it failed, or nothing when the file was written.
  const std::optional<QString>& error() const { return error_; }

 signals:
  void finished();

 private:
  QImage image_;
  QString path_;
  SaveFormat format_;
  int rows_;
  std::atomic<int> rowsDone_{0};
  std::optional<QString> error_;
  std::unique_ptr<QThread> thread_;
  bool running_ = false;
};

}  // namespace keyfade
