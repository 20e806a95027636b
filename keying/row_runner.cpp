/*
 * Hands out rows in blocks, through OpenMP's dynamic schedule or as pool jobs, and calls the body
 * once per row.
 */
#include "keying/row_runner.h"

#include <omp.h>

#include <algorithm>

namespace keyfade {

void RowRunner::RunErased(std::int64_t rows, int teams, std::int64_t rowsAJob, void* body,
                          Call call) const {
  // Keeps the block size usable as a divisor below.
  const std::int64_t each = std::max<std::int64_t>(rowsAJob, 1);
  if (pool_ == nullptr) {
#pragma omp parallel for num_threads(teams) schedule(dynamic, each)
    for (std::int64_t y = 0; y < rows; ++y) {
      call(body, static_cast<std::size_t>(omp_get_thread_num()), y);
    }
    return;
  }
  // Rounded up: 20 rows by 8 make 3 jobs, the last holding rows 16 to 19.
  const std::int64_t jobs = (rows + each - 1) / each;
  pool_->Run(jobs, teams, false, [&](std::size_t slot, std::int64_t job) {
    const std::int64_t end = std::min(rows, (job + 1) * each);
    for (std::int64_t y = job * each; y < end; ++y) call(body, slot, y);
  });
}

}  // namespace keyfade
