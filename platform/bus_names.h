#pragma once
// The names on the session bus that the host and the filter agree on. The interfaces'
// members are described in platform/pimbrel.xml.

namespace keyfade {

// The host's automation object.
inline constexpr char kHostServiceName[] = "Pimbrel.Pimbrel_Class";  // well-known name
inline constexpr char kHostObjectPath[] = "/Pimbrel_Class";
inline constexpr char kHostInterface[] = "Pimbrel.Pimbrel_Class";

// The filter's windows: the panel, and its other windows at the prefix and a number.
inline constexpr char kPanelPath[] = "/Keyfade_Panel";
inline constexpr char kWindowPathPrefix[] = "/Keyfade_Window/";
inline constexpr char kPanelInterface[] = "Pimbrel.Keyfade_Panel";

// The error name of a failure that crosses the bus; its message is "<number>: <description>".
inline constexpr char kFailedErrorName[] = "Pimbrel.Error.Failed";

}  // namespace keyfade
