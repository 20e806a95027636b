#include "look/wallpaper.h"

#include <QImage>
#include <QVariant>
#include <cstdint>
#include <exception>

#include "platform/controls/filter_window.h"
#include "platform/controls/member_access.h"
#include "platform/failure.h"
#include "platform/host_automation.h"
#include "platform/host_members.h"
#include "platform/host_number.h"
#include "platform/settings/picture_loader.h"

namespace keyfade {
namespace {

std::int32_t WholeMember(QObject* object, const char* name) {
  return HostNumberToInt32(GetMember(object, name));  // halves to even
}

bool IsNoPicture(const QVariant& picture) {
  return !picture.isValid() ||
         (picture.metaType() == QMetaType::fromType<QImage>() && picture.value<QImage>().isNull());
}

}  // namespace

void LoadWallpaper(HostAutomation& host, QObject* image1) {
  try {
    const QString fileName = host.ReadText(host_member::kWallpaperFilename);
    SetMember(image1, "Picture", LoadPicture(fileName));
  } catch (const std::exception&) {
    // No wallpaper: the window shows its back colour.
  }
}

void Draw_Pattern(QObject* surface, QObject* image1) {
  // A window paints only inside its paint event; asked at any other time, it is asked to
  // repaint, and that paint tiles it.
  if (auto* window = qobject_cast<FilterWindow*>(surface); window && !window->isPainting()) {
    window->update();
    return;
  }
  try {
    const std::int32_t tileWidth = WholeMember(image1, "Width");
    const std::int32_t tileHeight = WholeMember(image1, "Height");
    const std::int32_t width = WholeMember(surface, "ScaleWidth");
    const std::int32_t height = WholeMember(surface, "ScaleHeight");
    const QVariant picture = GetMember(image1, "Picture");
    // A holder without a picture has nothing to tile; a tile size of 0 would never end.
    if (IsNoPicture(picture) || tileWidth <= 0 || tileHeight <= 0) return;
    // 64-bit steps, so that a last step past a bound near the 32-bit limit cannot wrap.
    for (std::int64_t y = 0; y <= height; y += tileHeight) {
      for (std::int64_t x = 0; x <= width; x += tileWidth) {
        if (!GetMember(surface, "Visible").toBool()) continue;
        CallMemberWith(surface, "PaintPicture",
                       {picture, static_cast<int>(x), static_cast<int>(y)});
      }
    }
  } catch (const Failure&) {
    // The tiling ends here; the tiles already painted stay.
  }
}

}  // namespace keyfade
