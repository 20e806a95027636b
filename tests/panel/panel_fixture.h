#pragma once
// An opened panel over a fake host holding a small test image, with the look settings
// read from an empty store and unhandled failures recorded instead of ending the test.

#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

#include "keying/build_alpha_plane.h"
#include "panel/keyfade_panel.h"
#include "platform/failure.h"
#include "tests/support/fake_host.h"

namespace keyfade {

struct TestImage {
  std::int32_t maxX = 0, maxY = 0;
  std::vector<std::uint8_t> r, g, b, a;
};

// Red is the column, green the row (both modulo 256), blue 7, alpha 200 + column % 50.
TestImage GradientImage(std::int32_t maxX, std::int32_t maxY);
// Every byte of every plane drawn from a fixed seed.
TestImage RandomImage(std::int32_t maxX, std::int32_t maxY, unsigned seed);

class PanelFixture {
 public:
  PanelFixture();
  ~PanelFixture();

  // Puts `image` into a fake host, fills the module-wide state from it as start-up does,
  // then makes the panel. open: runs Show() and forgets the calls it made.
  void Start(const TestImage& image, bool open = true);

  FakeHost& host() { return *host_; }
  KeyfadePanel& panel() { return *panel_; }
  const TestImage& image() const { return image_; }
  std::vector<Failure>& reported() { return reported_; }
  // The alpha plane that the plain keying loop gives for these settings.
  std::vector<std::uint8_t> ExpectedAlpha(const PassSettings& settings) const;
  // The preview's drawing.
  QImage Preview();
  template <class Control>
  Control* control(const char* name);
  QString settingsDirectory() const { return settings_.path(); }

 private:
  QTemporaryDir settings_;
  FakeHost* host_ = nullptr;  // owned by module1().HostLink
  std::unique_ptr<KeyfadePanel> panel_;
  TestImage image_;
  std::vector<Failure> reported_;
};

template <class Control>
Control* PanelFixture::control(const char* name) {
  return panel_->findChild<Control*>(QString::fromLatin1(name));
}

}  // namespace keyfade
