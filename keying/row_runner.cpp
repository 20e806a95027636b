#include "keying/row_runner.h"

#include <omp.h>

#include <algorithm>

namespace keyfade {
namespace {

// Rows handed out at once: few enough that a late thread holds up little, enough that handing
// them out costs nothing beside their work.
constexpr std::int64_t kRowsAJob = 8;

}  // namespace

void RowRunner::RunErased(std::int64_t rows, int teams, void* body, Call call) const {
  if (pool_ == nullptr) {
#pragma omp parallel for num_threads(teams) schedule(dynamic, kRowsAJob)
    for (std::int64_t y = 0; y < rows; ++y) {
      call(body, static_cast<std::size_t>(omp_get_thread_num()), y);
    }
    return;
  }
  const std::int64_t jobs = (rows + kRowsAJob - 1) / kRowsAJob;
  pool_->Run(jobs, teams, false, [&](std::size_t slot, std::int64_t job) {
    const std::int64_t end = std::min(rows, (job + 1) * kRowsAJob);
    for (std::int64_t y = job * kRowsAJob; y < end; ++y) call(body, slot, y);
  });
}

}  // namespace keyfade
