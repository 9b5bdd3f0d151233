// Times KV3DS::MeshTo3DS on about 1,000,000 triangles and a plain write of as many bytes.
//   kvlib_bench one|twenty <output folder>
// one: one body, a grid of 708 x 708 points (999,698 triangles); twenty: 20 bodies of 158 x 158
// cells (998,560 triangles). The same mesh is also written as <case>.obj for other tools.
#include "KV3DS.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An odd count makes times[kRuns / 2], here times[4], the true median of the sorted runs.
constexpr int kRuns = 9;

double Now()
{
    // The counter frequency is read once, on the first call, and reused afterwards.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

double PeakMB()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return double(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// cells x cells squares, two triangles each, on (cells + 1)^2 points spaced 0.001 apart. Grid(707)
// gives 708 * 708 points and 999,698 triangles; Grid(158) gives 49,928 triangles per body.
ON_Mesh Grid(int cells, double dx)
{
    const int side = cells + 1;
    ON_Mesh mesh;
    mesh.m_V.Reserve(side * side);
    mesh.m_F.Reserve(2 * cells * cells);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            mesh.SetVertex(j * side + i, ON_3dPoint(dx + i * 0.001, j * 0.001, 0.0001 * ((i * 7 + j * 3) % 11)));
    int f = 0;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            mesh.SetTriangle(f++, a, b, c);
            mesh.SetTriangle(f++, a, c, d);
        }
    mesh.m_C.Append(ON_Color(180, 180, 190, 255));
    return mesh;
}

// OBJ indices start at 1 and count across all objects in the file. base therefore starts at 1 and
// advances by each mesh's vertex count; in the twenty case the second body's first vertex is 159 *
// 159 + 1 = 25,282.
bool WriteObj(const std::wstring& path, const ON_ClassArray<ON_Mesh>& meshes)
{
    FILE* out = _wfopen(path.c_str(), L"w");
    if (!out) return false;
    int base = 1;
    for (int m = 0; m < meshes.Count(); ++m) {
        const ON_Mesh& mesh = meshes[m];
        std::fprintf(out, "o body%d\n", m + 1);
        for (int i = 0; i < mesh.m_V.Count(); ++i)
            std::fprintf(out, "v %.7g %.7g %.7g\n", mesh.m_V[i].x, mesh.m_V[i].y, mesh.m_V[i].z);
        for (int i = 0; i < mesh.m_F.Count(); ++i)
            std::fprintf(out, "f %d %d %d\n", mesh.m_F[i].vi[0] + base, mesh.m_F[i].vi[1] + base,
                         mesh.m_F[i].vi[2] + base);
        base += mesh.m_V.Count();
    }
    return std::fclose(out) == 0;
}

// The floor: one buffer of size bytes written, flushed and closed, as the writer does.
double PlainWrite(const std::wstring& path, size_t size)
{
    // The buffer is static, so runs after the first reuse its memory instead of allocating again.
    static std::vector<char> bytes;
    bytes.assign(size, 'x');  // filled before the clock starts
    double start = Now();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD written = 0;
    // FlushFileBuffers makes the measured time include getting the data to disk, not just into the
    // cache.
    BOOL ok = WriteFile(h, bytes.data(), DWORD(size), &written, nullptr) && FlushFileBuffers(h);
    CloseHandle(h);
    double t = Now() - start;
    return ok ? t : -1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 || (std::wstring(argv[1]) != L"one" && std::wstring(argv[1]) != L"twenty")) {
        std::fwprintf(stderr, L"usage: kvlib_bench one|twenty <output folder>\n");
        return 1;
    }
    const std::wstring which = argv[1], folder = argv[2];
    ON_ClassArray<ON_Mesh> meshes;
    if (which == L"one") {
        meshes.Append(Grid(707, 0));
    } else {
        // Bodies sit 0.2 apart along x, while each spans only 158 * 0.001 = 0.158.
        for (int i = 0; i < 20; ++i) meshes.Append(Grid(158, i * 0.2));
    }
    long long points = 0, faces = 0;
    for (int i = 0; i < meshes.Count(); ++i) points += meshes[i].m_V.Count(), faces += meshes[i].m_F.Count();
    const std::wstring target = folder + L"\\" + which + L".3ds";

    // Runs alternate between the writer and the plain write, each to a file that does not exist
    // yet, so both meet the same disk conditions.
    const std::wstring plainPath = folder + L"\\plain.bin";
    const double peakBefore = PeakMB();
    std::vector<double> times, plain;
    size_t size = 0;
    double peakAfter = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Deleting first makes every run create the file anew, just as the plain write does.
        DeleteFileW(target.c_str());
        double start = Now();
        int ok = KV3DS::MeshTo3DS(meshes, CString(target.c_str()));
        times.push_back(Now() - start);
        if (!ok) {
            std::fwprintf(stderr, L"MeshTo3DS failed: %ls\n", KV3DS::GetError().GetString());
            return 1;
        }
        if (run == 0) {
            // The peak is sampled only after the first run.
            peakAfter = PeakMB();  // before the plain write's own buffer exists
            WIN32_FILE_ATTRIBUTE_DATA info{};
            GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info);
            // The file the writer produced fixes the byte count of every plain write, so both
            // write the same amount.
            size = info.nFileSizeLow;
        }
        DeleteFileW(plainPath.c_str());
        plain.push_back(PlainWrite(plainPath, size));
    }
    DeleteFileW(plainPath.c_str());
    if (!WriteObj(folder + L"\\" + which + L".obj", meshes)) {
        std::fwprintf(stderr, L"cannot write the OBJ file\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::sort(plain.begin(), plain.end());

    std::printf("case %ls bodies %d points %lld triangles %lld file_bytes %zu\n", which.c_str(), meshes.Count(),
                points, faces, size);
    // After sorting, times[0] is the fastest run.
    std::printf("meshto3ds_s median %.4f best %.4f\n", times[kRuns / 2], times[0]);
    std::printf("plain_write_s median %.4f best %.4f\n", plain[kRuns / 2], plain[0]);
    std::printf("peak_working_set_mb before_call %.1f after_call %.1f (the meshes were built before; "
                "growth %.1f)\n", peakBefore, peakAfter, peakAfter - peakBefore);
    return 0;
}
