/*
 * Maps each clamped RGBA colour, packed into one 32-bit key, to a single material entry. The
 * entry's name and transparency are computed once, when the colour is first added.
 */
#include "MaterialTable.h"

#include <cstdio>

namespace kv3ds {

namespace {
uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
} // namespace

uint16_t TransparencyPercent(int alpha)
{
    int a = Clamp(alpha);
    if (a == 0) return 0;
    // An alpha of 128 gives (127*100+127)/255 = 50; an alpha of 255 gives 0.
    return static_cast<uint16_t>(((255 - a) * 100 + 127) / 255);
}

size_t MaterialTable::Add(int red, int green, int blue, int alpha)
{
    Material m{};
    m.red = Clamp(red);
    m.green = Clamp(green);
    m.blue = Clamp(blue);
    m.alpha = Clamp(alpha);
    // Red 255, green 0, blue 0 and alpha 255 give the key 0xFF0000FF and the name C_FF0000FF; a
    // repeated colour returns its earlier index.
    uint32_t key = uint32_t(m.red) << 24 | uint32_t(m.green) << 16 | uint32_t(m.blue) << 8 | m.alpha;
    auto found = m_byColour.find(key);
    if (found != m_byColour.end()) return found->second;

    // Upper-case hex of the four channels: distinct colours give distinct names in any case.
    std::snprintf(m.name, sizeof m.name, "C_%08X", static_cast<unsigned>(key));
    m.transparency = TransparencyPercent(m.alpha);
    m_materials.push_back(m);
    m_byColour.emplace(key, m_materials.size() - 1);
    return m_materials.size() - 1;
}

} // namespace kv3ds
