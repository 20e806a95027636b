#pragma once
// What a misbehaving test host does, read from its command line:
//
//   bad_host [--bounds MAXX,MAXY] [--fault MEMBER[#N]=KIND]... [--panel OP[*COUNT]]...
//            [--wallpaper PATH] [--then stay|exit] [--panel-timeout MS]
//
// MEMBER is a host member, or "Show" for the host's own call of the panel's Show(), or "*"
// for any member; #N is its N-th call (1 when left out, "*" for every call). A fault's KIND:
//   any member:       die (exit at once), stop (SIGSTOP the whole host), hang (never answer
//                     that call), error (Pimbrel.Error.Failed)
//   number members:   string, bool, array, struct, plain-int (i, not v), empty (no argument),
//                     double:V, int64:V, uint64:V, byte:V
//   plane members:    short, long (one byte off), unsealed, shrink-only, pipe, file (a plain
//                     file), dev-null, wrong-columns, wrong-rows,
//                     no-fd ((uu)), string, empty
//   Pim_SendFormObject: other-path, other-name (answer with a reference to something
//                     else), no-show (answer without showing), empty
// --panel ops run in order once the panel is shown: DoChange, Check1_Click, HProp1_Change,
// doscale, Picture1_Paint, PrefsCallback, Draw_Pattern (these two with the panel's own
// reference), sleep:MS, die, stop, and wait (until anyone calls the host's extra member
// Test_Continue, so that a test can run its own calls first). An operation with wrong
// arguments: OP:none, OP:string, OP:int, OP:extra; with a reference to another path of
// the filter, OP=/PATH, or to another bus name, OP@NAME. --panel-timeout bounds each panel
// call (by default ten times the call timeout, so that the host never gives up first).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace keyfade::test {

struct Fault {
  QString member;  // "*" for any
  int call = 1;    // 1-based; 0 for every call
  QString kind;
  QString value;  // the V of double:V and the like
};

struct BadHostPlan {
  std::int32_t maxX = 2;
  std::int32_t maxY = 1;
  std::vector<Fault> faults;
  QStringList panelOps;  // expanded: DoChange*3 gives three entries
  QString wallpaper;
  bool exitAfterScript = false;
  int panelTimeoutMs = 0;  // 0: ten times the call timeout
};

// The plan, or an error message.
struct ParsedPlan {
  std::optional<BadHostPlan> plan;
  QString error;
};
ParsedPlan ParseBadHostPlan(const QStringList& arguments);

// The fault for the `call`-th call of `member` (1-based) or the `overall`-th call of any
// member, if one is planned.
const Fault* FaultFor(const BadHostPlan& plan, const QString& member, int call, int overall);

}  // namespace keyfade::test
