// A small reader of 3D Studio files: what a written file holds.
#pragma once

#include <string>

namespace meshvane_host {

struct Summary3ds {
    long objects = 0;  // 0x4000 named objects
    long points = 0;   // sum of the 0x4110 point counts
    long faces = 0;    // sum of the 0x4120 face counts
};

// Reads the file's chunks. False (and why in `error`) when the file cannot be read or its
// chunks do not nest properly.
bool Read3dsSummary(const std::wstring& path, Summary3ds& summary, std::wstring& error);

}  // namespace meshvane_host
