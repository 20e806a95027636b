#include "host/save_job.h"

#include "host/image_file.h"

namespace keyfade {

SaveJob::SaveJob(QImage image, QString path, SaveFormat format, QObject* parent)
    : QObject(parent),
      image_(std::move(image)),
      path_(std::move(path)),
      format_(std::move(format)),
      rows_(image_.height()) {}

SaveJob::~SaveJob() {
  if (thread_) thread_->wait();
}

void SaveJob::Start(std::function<void()> beforeWriting) {
  if (running_ || thread_) return;
  running_ = true;
  thread_.reset(QThread::create([this, beforeWriting = std::move(beforeWriting)] {
    if (beforeWriting) beforeWriting();
    error_ = SaveImageFile(image_, path_, format_, [this](int rows) {
      rowsDone_.fetch_add(rows, std::memory_order_relaxed);
    });
  }));
  // The thread's finished() comes on this object's thread once error_ is written.
  connect(thread_.get(), &QThread::finished, this, [this] {
    running_ = false;
    image_ = QImage();  // the job's copy goes as soon as it is written
    emit finished();
  });
  thread_->start();
}

}  // namespace keyfade
