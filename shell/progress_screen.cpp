#include "shell/progress_screen.h"

#include <charconv>
#include <string>

namespace shell {

namespace {
constexpr std::uint8_t kScreen = 0x1B;  // bright cyan on blue
constexpr std::uint8_t kBanner = 0x3F;  // bright white on cyan
constexpr std::uint8_t kBand = 0x07;    // light grey on black
constexpr std::uint8_t kBlock = 0x2F;   // bright white on green
constexpr const char* kBannerText = "      TAVROLIN QUELLMARK SYSTEM";
constexpr const char* kMessage = "Pl.Wait..File Search Downloading in Progress...";

// The value printed with two decimals, cut before the point: 96.999 shows as 97. Printed
// without the C library's locale, which would write "10,00" and leave the decimals standing.
std::string percentText(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  std::string s(buf, ec == std::errc() ? end : buf);
  return s.substr(0, s.find('.'));
}
}  // namespace

void ProgressScreen::drawBanner() {
  grid_.setColour(kScreen);
  grid_.clearAll();
  grid_.setCursor(0, 0);
  grid_.setColour(kBanner);
  grid_.clear(2, 35, 4, 79);
  grid_.writeAt(3, 35, kBannerText);
}

void ProgressScreen::run() {
  drawBanner();
  int counter = 1;
  for (int step = 1; step <= kSteps; ++step) {
    const double value = static_cast<double>(counter) / step * 10;
    grid_.setColour(kBand);
    grid_.clear(13, 30, 16, 84);
    grid_.writeAt(13, 35, kMessage);
    grid_.writeAt(16, 50, percentText(value) + " % Completed..");
    grid_.setColour(kBlock);
    grid_.writeAt(15, 32 + step, "    ");
    wait_.waitForKey(kStepMilliseconds);
    counter += 10;
  }
  drawBanner();
  grid_.setColour(kBand);
  grid_.clear(12, 30, 14, 84);
  grid_.writeAt(13, 35, kMessage);
}

}  // namespace shell
