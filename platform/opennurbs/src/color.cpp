// Packed RGBA colour.
#include "opennurbs_color.h"

namespace {

// Out-of-range values are clamped, not wrapped: 300 gives 255 and -4 gives 0.
unsigned int ClampChannel(int v) {
  if (v < 0) return 0u;
  if (v > 255) return 255u;
  return static_cast<unsigned int>(v);
}

}  // namespace

const ON_Color ON_Color::UnsetColor(0xFFFFFFFFu);
const ON_Color ON_Color::Black(0u);
const ON_Color ON_Color::White(0x00FFFFFFu);

ON_Color::ON_Color(int red, int green, int blue) : m_color(0u) { SetRGB(red, green, blue); }

ON_Color::ON_Color(int red, int green, int blue, int alpha) : m_color(0u) {
  SetRGBA(red, green, blue, alpha);
}

// Alpha is reset to 0, not kept from the previous colour.
void ON_Color::SetRGB(int red, int green, int blue) { SetRGBA(red, green, blue, 0); }

// Red goes in bits 0-7, green in 8-15, blue in 16-23 and alpha in 24-31. For example,
// (255,128,0,0) packs to 0x000080FF.
void ON_Color::SetRGBA(int red, int green, int blue, int alpha) {
  m_color = ClampChannel(red) | (ClampChannel(green) << 8) | (ClampChannel(blue) << 16) |
            (ClampChannel(alpha) << 24);
}

// Keeps the low 24 colour bits and replaces only the alpha byte.
void ON_Color::SetAlpha(int alpha) {
  m_color = (m_color & 0x00FFFFFFu) | (ClampChannel(alpha) << 24);
}
