// Stands in for the help viewer in the Help tests: writes the path it was asked to open
// (its second argument) into the file named by its first argument, as UTF-16 text ending
// with a line feed.
#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    FILE* file = _wfopen(argv[1], L"wb");
    if (!file) return 1;
    fwrite(argv[2], sizeof(wchar_t), wcslen(argv[2]), file);
    const wchar_t end = L'\n';
    fwrite(&end, sizeof end, 1, file);
    fclose(file);
    return 0;
}
