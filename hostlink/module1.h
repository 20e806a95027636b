#pragma once
// The filter's module-wide state: the host link, the bounds, the planes and the key colour.
// Written by Main at start-up; afterwards only PlaneA (each keying pass) and the key colour
// (picking) change. Touched on the user-interface thread only.

#include <cstdint>
#include <memory>

#include "keying/channel_plane.h"
#include "platform/host_automation.h"
#include "platform/panel_operations.h"

namespace keyfade {

struct Module1 {
  std::unique_ptr<HostAutomation> HostLink;
  std::int32_t MaxX = 0;  // highest x index of every plane
  std::int32_t MaxY = 0;  // highest y index of every plane
  ChannelPlane PlaneR, PlaneG, PlaneB, PlaneA;
  // Start-up copies, independent of the working planes; StartA lets Cancel give the host
  // back exactly the image it had.
  ChannelPlane StartR, StartG, StartB, StartA;
  std::int32_t KeyR = 0, KeyG = 0, KeyB = 0;  // the key colour, black until the first pick
  // The program's panel: the one the host holds after the hand-over; not owned here.
  PanelOperations* Panel = nullptr;
};

// The one instance.
Module1& module1();
// Back to the state at process start (tests).
void ResetModule1();

}  // namespace keyfade
