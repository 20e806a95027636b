/*
 * Builds one Module1 on first use; resetting overwrites it in place.
 */
#include "hostlink/module1.h"

namespace keyfade {

Module1& module1() {
  static Module1 state;
  return state;
}

void ResetModule1() { module1() = Module1{}; }

}  // namespace keyfade
