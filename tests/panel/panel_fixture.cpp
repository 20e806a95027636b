/*
 * Builds test images and stands a panel up over a fake host. The image goes into the host, comes
 * back as the four current planes and is copied into the starting planes, and only then is the
 * panel made. Host, planes and key live in module-wide state, so only one fixture can be in use at
 * a time. ExpectedAlpha() keys the same colour planes apart from the panel, which gives tests a
 * result to compare the sent alpha with.
 */
#include "tests/panel/panel_fixture.h"

#include <random>

#include "hostlink/module1.h"
#include "platform/controls/picture_box.h"
#include "platform/report/unhandled_failure.h"

namespace keyfade {

TestImage GradientImage(std::int32_t maxX, std::int32_t maxY) {
  TestImage image{maxX, maxY, {}, {}, {}, {}};
  // The bounds are last indexes, not sizes: maxX 120 gives columns 0 to 120, and -1 gives none.
  for (std::int64_t y = 0; y < ExtentOfBound(maxY); ++y) {
    for (std::int64_t x = 0; x < ExtentOfBound(maxX); ++x) {
      image.r.push_back(static_cast<std::uint8_t>(x % 256));
      image.g.push_back(static_cast<std::uint8_t>(y % 256));
      image.b.push_back(7);
      image.a.push_back(static_cast<std::uint8_t>(200 + x % 50));
    }
  }
  return image;
}

TestImage RandomImage(std::int32_t maxX, std::int32_t maxY, unsigned seed) {
  TestImage image{maxX, maxY, {}, {}, {}, {}};
  std::mt19937 random(seed);
  const auto size = static_cast<std::size_t>(ExtentOfBound(maxX) * ExtentOfBound(maxY));
  for (auto* plane : {&image.r, &image.g, &image.b, &image.a}) {
    plane->resize(size);
    for (auto& byte : *plane) byte = static_cast<std::uint8_t>(random() & 0xFF);
  }
  return image;
}

PanelFixture::PanelFixture() {
  // Must be set before Start() makes the panel, so that its settings come from the temporary
  // directory.
  qputenv("XDG_CONFIG_HOME", settings_.path().toLocal8Bit());
  SetUnhandledFailureRecorder([this](const Failure& failure) { reported_.push_back(failure); });
}

PanelFixture::~PanelFixture() {
  // The panel goes first, while the state it works on still exists. The recorder is cleared
  // because it captures this.
  panel_.reset();
  SetUnhandledFailureRecorder({});
  ResetModule1();
}

void PanelFixture::Start(const TestImage& image, bool open) {
  ResetModule1();
  image_ = image;
  auto host = std::make_unique<FakeHost>();
  host->SetImage(image.maxX, image.maxY, image.r, image.g, image.b, image.a);
  Module1& m = module1();
  m.MaxX = image.maxX;
  m.MaxY = image.maxY;
  const auto columns = static_cast<std::uint32_t>(ExtentOfBound(image.maxX));
  const auto rows = static_cast<std::uint32_t>(ExtentOfBound(image.maxY));
  m.PlaneR = host->FetchPlane(QStringLiteral("Pim_GetRBuffer"), columns, rows);
  m.PlaneG = host->FetchPlane(QStringLiteral("Pim_GetGBuffer"), columns, rows);
  m.PlaneB = host->FetchPlane(QStringLiteral("Pim_GetBBuffer"), columns, rows);
  m.PlaneA = host->FetchPlane(QStringLiteral("Pim_GetABuffer"), columns, rows);
  m.StartR = m.PlaneR.copy();
  m.StartG = m.PlaneG.copy();
  m.StartB = m.PlaneB.copy();
  m.StartA = m.PlaneA.copy();
  // Forgets the four plane fetches above, so that tests count only the panel's calls.
  host->ClearCalls();
  // Taken before the move, which leaves the unique_ptr empty.
  host_ = host.get();
  m.HostLink = std::move(host);
  panel_ = std::make_unique<KeyfadePanel>();
  if (open) {
    panel_->Show();
    host_->ClearCalls();
  }
}

std::vector<std::uint8_t> PanelFixture::ExpectedAlpha(const PassSettings& settings) const {
  const Module1& m = module1();
  ChannelPlane a(static_cast<std::uint32_t>(ExtentOfBound(m.MaxX)),
                 static_cast<std::uint32_t>(ExtentOfBound(m.MaxY)));
  // Writes into a plane of its own, so the panel's current alpha is left as it was.
  BuildAlphaPlane(settings, m.PlaneR, m.PlaneG, m.PlaneB, a, m.MaxX, m.MaxY);
  return std::vector<std::uint8_t>(a.data(), a.data() + a.size());
}

QImage PanelFixture::Preview() { return control<PictureBox>("Picture1")->image(); }

}  // namespace keyfade
