// 32-bit RGBA colour.
#pragma once

// One packed unsigned value 0xAABBGGRR: red is the low byte (COLORREF order), alpha the high
// byte. The alpha channel is stored as given; what it means is for the caller to say.
// Component setters clamp to 0..255.
class ON_Color {
public:
  // Black, alpha 0.
  constexpr ON_Color() : m_color(0u) {}
  // The packed value, taken verbatim.
  constexpr ON_Color(unsigned int packed) : m_color(packed) {}
  // Alpha is 0.
  ON_Color(int red, int green, int blue);
  ON_Color(int red, int green, int blue, int alpha);

  static const ON_Color UnsetColor;  // 0xFFFFFFFF
  static const ON_Color Black;
  static const ON_Color White;

  // No operator==: comparisons go through this conversion, alpha included.
  constexpr operator unsigned int() const { return m_color; }

  int Red() const { return static_cast<int>(m_color & 0xFFu); }
  int Green() const { return static_cast<int>((m_color >> 8) & 0xFFu); }
  int Blue() const { return static_cast<int>((m_color >> 16) & 0xFFu); }
  int Alpha() const { return static_cast<int>((m_color >> 24) & 0xFFu); }

  // Sets red, green and blue and resets alpha to 0.
  void SetRGB(int red, int green, int blue);
  void SetRGBA(int red, int green, int blue, int alpha);
  void SetAlpha(int alpha);

private:
  unsigned int m_color;
};
