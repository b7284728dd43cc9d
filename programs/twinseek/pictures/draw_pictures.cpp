// Draws the forward button's two pictures into a folder as 24-bit BMP files:
// traffic.bmp (a traffic light, the "Start" button) and arrow4r.bmp (a right arrow, "Next").
// The bottom-left pixel is the background, which the button shows as transparent.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Both pictures are 24 by 24 pixels.
constexpr int kSize = 24;
constexpr Rgb kBackground{192, 192, 192};

using Painter = std::function<Rgb(double x, double y)>;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteBmp(const std::string& path, const Painter& paint) {
  // Each BMP row is padded to a multiple of 4 bytes; 24 pixels times 3 bytes is 72, already a
  // multiple, so rowBytes is 72 and pixelBytes is 1728.
  const uint32_t rowBytes = (kSize * 3 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * kSize;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // The 54 bytes are the 14-byte file header plus the 40-byte info header that follow.
  Put32(out, 54 + pixelBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, kSize);
  // A positive height makes the rows bottom-up, which is why the loop below writes the last row
  // first.
  Put32(out, kSize);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, pixelBytes);
  // 2835 pixels per metre is about 72 dots per inch.
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int row = kSize - 1; row >= 0; --row) {  // bottom-up
    for (int x = 0; x < kSize; ++x) {
      // Each pixel is painted by sampling its centre, with y growing downward from the top row.
      const Rgb c = paint(x + 0.5, row + 0.5);
      // BMP keeps each pixel's channels as blue, green, red.
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    for (uint32_t pad = kSize * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // The stream state reports a failure to open the file as well as a failed write.
  return static_cast<bool>(file);
}

bool InCircle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r; }

Rgb TrafficLight(double x, double y) {
  if (x < 6 || x > 18 || y < 1 || y > 23) return kBackground;
  const Rgb lamps[] = {{230, 30, 30}, {245, 190, 20}, {30, 190, 60}};
  for (int i = 0; i < 3; ++i)
    if (InCircle(x, y, 12, 5 + 7 * i, 2.8)) return lamps[i];
  if (x < 7 || x > 17 || y < 2 || y > 22) return {20, 20, 20};  // outline
  return {60, 60, 64};
}

Rgb RightArrow(double x, double y) {
  const Rgb fill{0, 128, 0};
  const bool shaft = x >= 3 && x <= 13 && y >= 9 && y <= 15;
  // The head's half-height narrows from 9 times 0.95, about 8.6, at x 12 to zero at the tip, x 21.
  const bool head = x >= 12 && x <= 21 && std::fabs(y - 12) <= (21 - x) * 0.95;
  return shaft || head ? fill : kBackground;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    // Exit code 2 means wrong usage, and 1 means a picture could not be written.
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  // The arrow is not attempted once the traffic light has failed.
  if (!WriteBmp(folder + "traffic.bmp", TrafficLight) || !WriteBmp(folder + "arrow4r.bmp", RightArrow)) {
    std::perror("writing the button pictures");
    return 1;
  }
  return 0;
}
