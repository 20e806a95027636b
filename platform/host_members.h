#pragma once
// The members of the host's automation interface (kHostInterface), by the names the host
// knows them by. Calls go by member name; every name here is checked against the interface
// description, platform/pimbrel.xml, so a misspelt one fails a test rather than a call.

#include <QLatin1String>
#include <array>

namespace keyfade::host_member {

// Numbers: the highest y and x index, and the alpha's bits.
inline constexpr QLatin1String kBufferHeight("Pim_BufferHeight");
inline constexpr QLatin1String kBufferWidth("Pim_BufferWidth");
inline constexpr QLatin1String kGetAlphabits("Pim_GetAlphabits");
// Planes given out.
inline constexpr QLatin1String kGetRBuffer("Pim_GetRBuffer");
inline constexpr QLatin1String kGetGBuffer("Pim_GetGBuffer");
inline constexpr QLatin1String kGetBBuffer("Pim_GetBBuffer");
inline constexpr QLatin1String kGetABuffer("Pim_GetABuffer");
// Planes taken in.
inline constexpr QLatin1String kSetRbuffer("Pim_SetRbuffer");
inline constexpr QLatin1String kSetGbuffer("Pim_SetGbuffer");
inline constexpr QLatin1String kSetBbuffer("Pim_SetBbuffer");
inline constexpr QLatin1String kSetabuffer("Pim_Setabuffer");
// Calls that take nothing.
inline constexpr QLatin1String kAlphaon("pim_alphaon");
inline constexpr QLatin1String kInitmarquee("pim_initmarquee");
inline constexpr QLatin1String kRefresh("Pim_Refresh");
// The wallpaper's path, and the hand-over of the filter's window.
inline constexpr QLatin1String kWallpaperFilename("Pim_WallpaperFilename");
inline constexpr QLatin1String kSendFormObject("Pim_SendFormObject");

inline constexpr std::array kAll = {
    kBufferHeight, kBufferWidth, kGetAlphabits,      kGetRBuffer,    kGetGBuffer, kGetBBuffer,
    kGetABuffer,   kSetRbuffer,  kSetGbuffer,        kSetBbuffer,    kSetabuffer, kAlphaon,
    kInitmarquee,  kRefresh,     kWallpaperFilename, kSendFormObject};

}  // namespace keyfade::host_member
