// One material per distinct mesh colour.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kv3ds {

struct Material
{
    uint8_t red, green, blue, alpha;
    char name[17];          // "C_RRGGBBAA": at most 16 characters, unique ignoring case
    uint16_t transparency;  // percent, 0 = opaque
};

// Transparency in percent of a colour entry's alpha: 255 is opaque, and so is 0 (the
// default white carries alpha 0); any other alpha a gives round((255 - a) * 100 / 255).
uint16_t TransparencyPercent(int alpha);

class MaterialTable
{
public:
    // The index of the material for this colour, added on first use. Channels are clamped
    // to 0..255.
    size_t Add(int red, int green, int blue, int alpha);

    const std::vector<Material>& Materials() const { return m_materials; }

private:
    std::vector<Material> m_materials;
    std::unordered_map<uint32_t, size_t> m_byColour;
};

} // namespace kv3ds
