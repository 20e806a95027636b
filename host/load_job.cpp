#include "host/load_job.h"

namespace keyfade {

LoadJob::LoadJob(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

LoadJob::~LoadJob() {
  if (thread_) thread_->wait();
}

void LoadJob::Start() {
  if (thread_) return;
  thread_.reset(QThread::create([this] { result_ = LoadImageFile(path_); }));
  // The thread's finished() comes on this object's thread once result_ is written.
  connect(thread_.get(), &QThread::finished, this, &LoadJob::finished);
  thread_->start();
}

}  // namespace keyfade
