#pragma once
// The host's automation object, reached by member name. Every call is synchronous and
// bounded; a failed call throws Failure with a number and a description. Implemented over
// the session bus, and in tests by a fake host that records every call in order.

#include <QString>
#include <cstdint>

#include "keying/channel_plane.h"
#include "platform/object_ref.h"

namespace keyfade {

class HostAutomation {
 public:
  virtual ~HostAutomation() = default;

  // A member whose result is a number (Pim_BufferHeight, Pim_BufferWidth, Pim_GetAlphabits),
  // converted to a signed 32-bit integer: whole numbers of any width and doubles (halves to
  // even) convert; any other type, or a value outside the range, is a failure.
  virtual std::int32_t ReadNumber(const QString& member) = 0;
  // A member whose result is text (Pim_WallpaperFilename).
  virtual QString ReadText(const QString& member) = 0;
  // A member whose result is a plane (Pim_GetRBuffer ... Pim_GetABuffer) of `columns` x
  // `rows` bytes. A plane of any other size is refused (failure 9) before any of it is read,
  // so no peer can make the program copy more than it expects. The bytes are the program's
  // own once this returns; the plane's storage may be shared memory that SendPlane can hand
  // back to the host without a copy.
  virtual ChannelPlane FetchPlane(const QString& member, std::uint32_t columns,
                                  std::uint32_t rows) = 0;
  // A member that takes a plane (Pim_SetRbuffer ... Pim_Setabuffer). The host has taken its
  // copy when this returns, so the plane may be rewritten at once.
  virtual void SendPlane(const QString& member, const ChannelPlane& plane) = 0;
  // A member without arguments or result (pim_alphaon, pim_initmarquee, Pim_Refresh).
  virtual void Invoke(const QString& member) = 0;
  // Pim_SendFormObject: hands over the panel; the host shows it before it answers.
  // Returns what the by-reference argument holds after the call.
  virtual ObjectRef SendFormObject(const ObjectRef& panel, std::int16_t mode) = 0;
};

}  // namespace keyfade
