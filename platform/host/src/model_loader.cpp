// Model files: JSON (docs/model-format.md) into hostsim::Model, STL faces, and back to JSON.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "runtime.h"

namespace hostsim {
namespace {

using nlohmann::json;
using detail::FromUtf8;
using detail::ToUtf8;

// ---- sketch entity kinds ------------------------------------------------------------

// The kinds of sketch entity as a model file names them: the sketch's list of each kind
// ("points"), the kind's name in a sketch's "order" ("point"), and how many numbers an entity
// holds (exactly, or 0: any multiple of three, at least atLeast). In the order in which a
// sketch without "order" numbers its entities, which is the order of SketchEntity::Type.
struct SketchKind {
    const char* field;
    const char* name;
    SketchEntity::Type type;
    size_t exactly;
    size_t atLeast;
};
// The polyline row has 0 for both counts, so a polyline of no points at all is accepted. The
// spline row's 6 means two x, y, z points or more.
const SketchKind kSketchKinds[] = {{"points", "point", SketchEntity::Type::Point, 3, 3},
                                   {"lines", "line", SketchEntity::Type::Line, 6, 6},
                                   {"polylines", "polyline", SketchEntity::Type::Polyline, 0, 0},
                                   {"splines", "spline", SketchEntity::Type::Spline, 0, 6}};

// Precondition: the type must be one of the four in kSketchKinds, because the result of find_if is
// dereferenced without checking for the end. SketchObject calls this for each entity of a sketch
// to write its "order".
const SketchKind& KindOf(SketchEntity::Type type)
{
    return *std::find_if(std::begin(kSketchKinds), std::end(kSketchKinds),
                         [&](const SketchKind& kind) { return kind.type == type; });
}

// ---- files and paths --------------------------------------------------------------

bool IsAbsolute(const std::wstring& path)
{
    // A drive letter in the second position (as in C:\m) or a leading slash or backslash counts as
    // absolute. Anything else is taken as relative to the referring file's folder.
    return (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

// Resolves a file named inside a model file against that file's folder. For example,
// Join(L"C:\\m", L"a.stl") gives C:\m\a.stl.
std::wstring Join(const std::wstring& baseDir, const std::wstring& path)
{
    // An empty base (text parsed without a folder, or a name without any slash) leaves the path
    // exactly as given.
    if (IsAbsolute(path) || baseDir.empty()) return path;
    std::wstring joined = baseDir;
    // Adds a separator only when the base does not already end in one, so "C:\m\" and "C:\m" both
    // give C:\m\a.stl.
    if (joined.back() != L'\\' && joined.back() != L'/') joined += L'\\';
    return joined + path;
}

// On success GetFullPathNameW returns the length without the terminator. When the buffer is too
// small it returns the size it needs, which is at least the buffer size. On failure it returns 0.
// Both of the last two cases keep the path as given.
std::wstring FullPath(const std::wstring& path)
{
    // MAX_PATH * 4 wide characters, 1040 in all.
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    if (length == 0 || length >= std::size(buffer)) return path;
    return std::wstring(buffer, length);
}

// Returns the folder without a trailing separator. With no separator at all it returns an empty
// text, which Join then treats as "no base".
std::wstring DirectoryOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    return text;
}

// Reads the whole file; on failure returns false with the reason.
bool ReadWholeFile(const std::wstring& path, std::string& contents, std::string& reason)
{
    // The text is appended to whatever contents already holds. Callers pass an empty string.
    FILE* raw = _wfopen(path.c_str(), L"rb");
    if (!raw) {
        // A missing file is reported in plain words. Any other open failure carries the C
        // library's text for errno.
        reason = errno == ENOENT ? "the file does not exist" : std::string("cannot open the file (") + std::strerror(errno) + ")";
        return false;
    }
    // The unique_ptr closes the file on every return below, the failing ones included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    char buffer[1 << 16];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) contents.append(buffer, got);
    if (ferror(file.get())) {
        reason = "cannot read the file";
        return false;
    }
    return true;
}

// Every loading problem ends here as a ModelError of the form "file: field: problem", or "file:
// problem" when there is no field. For example: "a.json: bodies[0].kind: unknown body kind 'x'
// (solid or sheet)".
[[noreturn]] void Fail(const std::string& file, const std::string& field, const std::string& problem)
{
    throw ModelError(file + ": " + (field.empty() ? std::string() : field + ": ") + problem);
}

// ---- STL --------------------------------------------------------------------------

// Reads a binary or ASCII STL file into one face; on failure returns the problem.
std::string ReadStl(const std::string& contents, Face& face)
{
    // The binary layout is tried first, so a binary file whose 80-byte header happens to begin
    // with "solid" is still read as binary whenever its size fits.
    const size_t size = contents.size();
    if (size >= 84) {
        uint32_t count;
        // The triangle count is the 4-byte integer at offset 80, after the 80-byte header.
        std::memcpy(&count, contents.data() + 80, 4);
        // Each binary record is 50 bytes: 12 for the normal, 36 for three corners of three floats,
        // and 2 attribute bytes. So 2 triangles need exactly 84 + 100 = 184 bytes. Any other size
        // falls through to the ASCII reading.
        if (84 + 50ull * count == size) {
            // Nine floats per triangle, filled in place by the memcpy below. This relies on float
            // being 4 bytes, so that 36 bytes hold nine of them.
            face.triangles.resize(9ull * count);
            for (uint32_t t = 0; t < count; ++t) {
                const char* record = contents.data() + 84 + 50ull * t + 12;  // skip the normal
                std::memcpy(&face.triangles[9ull * t], record, 36);
                for (int i = 0; i < 9; ++i)
                    if (!std::isfinite(face.triangles[9ull * t + i]))
                        return "binary triangle " + std::to_string(t) + " has a coordinate that is not a finite number";
            }
            // An empty string means success, here and in each lambda below.
            return {};
        }
    }
    // ASCII: solid name / facet normal x y z / outer loop / vertex x y z (3x) / endloop / endfacet / endsolid
    size_t pos = 0;
    int line = 1;
    // Returns the next run of non-space characters, or an empty string at the end of the text. The
    // parser below takes that empty string as the end of the file.
    auto next = [&]() -> std::string {
        while (pos < size && std::isspace(static_cast<unsigned char>(contents[pos]))) {
            if (contents[pos] == '\n') ++line;
            ++pos;
        }
        size_t start = pos;
        while (pos < size && !std::isspace(static_cast<unsigned char>(contents[pos]))) ++pos;
        return contents.substr(start, pos - start);
    };
    // Used once, after "solid", to pass over the solid's name, which may hold spaces or be absent.
    auto skipLine = [&]() {
        while (pos < size && contents[pos] != '\n') ++pos;
    };
    auto where = [&]() { return "line " + std::to_string(line) + ": "; };
    // strtod must consume the whole token, so "1.5x" fails. Values that are not finite, or too
    // large for a float, are rejected before narrowing, so that no infinity reaches the face.
    auto number = [&](float& value) -> std::string {
        std::string token = next();
        char* end = nullptr;
        errno = 0;
        double parsed = std::strtod(token.c_str(), &end);
        if (token.empty() || *end != '\0') return where() + "'" + token + "' is not a number";
        if (!std::isfinite(parsed) || std::fabs(parsed) > std::numeric_limits<float>::max())
            return where() + "'" + token + "' is out of range";
        value = static_cast<float>(parsed);
        return {};
    };
    auto expect = [&](const char* keyword) -> std::string {
        std::string token = next();
        if (token != keyword) return where() + "expected '" + keyword + "', found '" + token + "'";
        return {};
    };
    // A first token other than "solid" is not ASCII. The message then explains why the binary
    // reading did not fit. For example, a count of 10 needs 584 bytes, and the actual size is
    // given beside it.
    if (next() != "solid") {
        if (size < 84) return "not an STL file (too short for binary, and not ASCII)";
        uint32_t count;
        std::memcpy(&count, contents.data() + 80, 4);
        return "binary STL of " + std::to_string(count) + " triangles needs " + std::to_string(84 + 50ull * count) +
               " bytes, the file has " + std::to_string(size);
    }
    // Passes over the rest of the "solid" line, which is the solid's name.
    skipLine();
    for (;;) {
        std::string token = next();
        if (token == "endsolid") return {};
        // next() returns an empty token only at the end of the text, so an empty token here means
        // the file ended inside the solid.
        if (token.empty()) return where() + "the file ends without 'endsolid'";
        if (token != "facet") return where() + "expected 'facet' or 'endsolid', found '" + token + "'";
        std::string problem;
        // The facet normal is parsed and checked as a number but then thrown away. Only the
        // corners are kept.
        float ignored;
        if (!(problem = expect("normal")).empty()) return problem;
        for (int i = 0; i < 3; ++i)
            if (!(problem = number(ignored)).empty()) return problem;
        if (!(problem = expect("outer")).empty() || !(problem = expect("loop")).empty()) return problem;
        // The corners are collected apart and appended only once the whole facet has parsed. A
        // facet that fails part-way therefore adds nothing to the face.
        float corner[9];
        for (int v = 0; v < 3; ++v) {
            if (!(problem = expect("vertex")).empty()) return problem;
            for (int i = 0; i < 3; ++i)
                if (!(problem = number(corner[3 * v + i])).empty()) return problem;
        }
        if (!(problem = expect("endloop")).empty() || !(problem = expect("endfacet")).empty()) return problem;
        face.triangles.insert(face.triangles.end(), corner, corner + 9);
    }
}

// Reads an STL file into one face. A binary file is read in large blocks straight into the
// face's numbers; any other file is read whole and parsed by ReadStl. On failure returns false
// with the reason (reading) or the problem (content) and which of the two it is.
bool ReadStlFile(const std::wstring& path, Face& face, std::string& reason, bool& badContent)
{
    // Cleared first, so that a false result from opening or reading the file means "reason is an
    // I/O problem".
    badContent = false;
    FILE* raw = _wfopen(path.c_str(), L"rb");
    if (!raw) {
        reason = errno == ENOENT ? "the file does not exist" : std::string("cannot open the file (") + std::strerror(errno) + ")";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    unsigned char header[84];
    // Only the 84-byte header is read at first. The size comes from seeking to the end, so a large
    // binary file is never held in memory as a whole.
    const size_t got = fread(header, 1, sizeof header, file.get());
    long long size = -1;
    if (got == sizeof header && _fseeki64(file.get(), 0, SEEK_END) == 0) size = _ftelli64(file.get());
    uint32_t count = 0;
    if (got == sizeof header) std::memcpy(&count, header + 80, 4);
    // 50ll keeps the product in 64 bits. A count near 2^32 would overflow 32-bit arithmetic. A
    // file shorter than 84 bytes, or one whose size is unknown, leaves size at -1 and takes the
    // ASCII route.
    if (size < 0 || 84 + 50ll * count != size) {
        // Not a binary STL by its size: ASCII, or a problem that ReadStl names.
        std::string contents;
        // ReadWholeFile opens the path again. ReadStl repeats the binary size test on the full
        // text before it tries ASCII.
        if (!ReadWholeFile(path, contents, reason)) return false;
        reason = ReadStl(contents, face);
        badContent = !reason.empty();
        return reason.empty();
    }
    // Goes back to the first record, since the size query left the file position at the end.
    if (_fseeki64(file.get(), 84, SEEK_SET) != 0) {
        reason = "cannot read the file";
        return false;
    }
    // 20000 records of 50 bytes is 1,000,000 bytes per fread. For example, 45000 triangles are
    // read as blocks of 20000, 20000 and 5000.
    constexpr size_t kRecord = 50, kRecordsPerBlock = 20000;  // 1 MB a read
    std::unique_ptr<char[]> block(new char[kRecord * kRecordsPerBlock]);
    face.triangles.resize(9ull * count);
    float* out = face.triangles.data();
    // t advances in the inner loop together with out, one triangle (nine floats) per record.
    for (uint32_t t = 0; t < count;) {
        const size_t want = std::min<size_t>(kRecordsPerBlock, count - t);
        // fread counts whole records. A short count means the file changed size or a read failed,
        // and this is reported as an I/O problem, not as bad content.
        if (fread(block.get(), kRecord, want, file.get()) != want) {
            reason = "cannot read the file";
            return false;
        }
        for (size_t r = 0; r < want; ++r, ++t, out += 9) {
            std::memcpy(out, block.get() + r * kRecord + 12, 36);  // skip the normal
            for (int i = 0; i < 9; ++i)
                if (!std::isfinite(out[i])) {
                    reason = "binary triangle " + std::to_string(t) + " has a coordinate that is not a finite number";
                    badContent = true;
                    return false;
                }
        }
    }
    return true;
}


// ---- JSON into the model ----------------------------------------------------------

class Loader {
public:
    // referrer names the file that asked for this one. It is used only in the reference-cycle
    // message.
    std::shared_ptr<Model> LoadFile(const std::wstring& path, const std::string& referrer)
    {
        // The cycle check and the cache key on the full, lower-cased path, so two spellings of the
        // same file count as one.
        const std::wstring full = FullPath(path);
        const std::wstring key = Lower(full);
        const std::string name = ToUtf8(path);
        // m_stack holds the files still being parsed, outermost first. Finding the key there means
        // this file refers back to itself through the chain. The message lists from that file
        // onward. For example: a.json -> b.json -> a.json.
        for (size_t i = 0; i < m_stack.size(); ++i) {
            if (m_stack[i] == key) {
                std::string chain;
                for (size_t j = i; j < m_stackNames.size(); ++j) chain += m_stackNames[j] + " -> ";
                Fail(referrer, "", "reference cycle between model files: " + chain + name);
            }
        }
        // A file referenced again within the same load, for instance by two components, returns
        // the same shared Model object and is not read a second time.
        if (auto found = m_loaded.find(key); found != m_loaded.end()) return found->second;
        std::string contents, reason;
        // Read errors are reported under the name as given, not the full path.
        if (!ReadWholeFile(full, contents, reason)) Fail(name, "", reason);
        // Pushed before parsing, so that nested LoadFile calls made through ParseComponent see
        // this file as in progress. When ParseText throws, the pop is skipped. The public
        // functions then drop this Loader, because each of them makes a new one.
        m_stack.push_back(key);
        m_stackNames.push_back(name);
        auto model = ParseText(contents, DirectoryOf(full), name);
        m_stack.pop_back();
        m_stackNames.pop_back();
        // Cached only after a successful parse, so a file never sits in both m_stack and m_loaded
        // at once.
        m_loaded[key] = model;
        return model;
    }

    std::shared_ptr<Model> ParseText(const std::string& text, const std::wstring& baseDir, const std::string& file)
    {
        json document;
        try {
            document = json::parse(text);
        } catch (const json::parse_error& error) {
            size_t byte = error.byte > 0 ? error.byte - 1 : 0;
            size_t line = 1, column = 1;
            for (size_t i = 0; i < byte && i < text.size(); ++i) {
                if (text[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            std::string message = error.what();
            // Keeps only the library's message from "syntax error" onward, dropping its own
            // prefix, since the position is given above.
            if (size_t cut = message.find("syntax error"); cut != std::string::npos) message = message.substr(cut);
            Fail(file, "", "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                               ": " + message);
        } catch (const json::exception& error) {
            // A number beyond the double range and the like: the text parses, its values do not.
            Fail(file, "", std::string("invalid JSON: ") + error.what());
        }
        // The top-level object has an empty path, so its fields are named bare ("kind",
        // "bodies[0]").
        return ParseModelObject(document, baseDir, file, "");
    }

private:
    using Path = std::string;

    // Builds the dotted field paths used in messages, such as "root.children[1].model.bodies[0]".
    // An empty path gives just the name.
    static Path Field(const Path& path, const char* name) { return path.empty() ? name : path + "." + name; }
    static Path Index(const Path& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

    static const char* TypeName(const json& value)
    {
        return value.type_name();
    }

    // Any key outside the allowed set fails with its full path. The key "comment" is accepted in
    // every object that is checked this way.
    void CheckKeys(const json& object, const std::set<std::string>& allowed, const std::string& file,
                   const Path& path, const char* what)
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!allowed.count(it.key()) && it.key() != "comment")
                Fail(file, Field(path, it.key().c_str()), std::string("unknown field of ") + what);
    }

    void ExpectObject(const json& value, const std::string& file, const Path& path)
    {
        // The top-level object has an empty path, so it is named "(top level)" in the message.
        if (!value.is_object())
            Fail(file, path.empty() ? "(top level)" : path,
                 std::string("expected an object, found ") + TypeName(value));
    }

    std::wstring Text(const json& value, const std::string& file, const Path& path)
    {
        if (!value.is_string()) Fail(file, path, std::string("expected a text, found ") + TypeName(value));
        // JSON text arrives as UTF-8 and is widened for the model's wide-string fields.
        return FromUtf8(value.get<std::string>());
    }

    bool Flag(const json& value, const std::string& file, const Path& path)
    {
        if (!value.is_boolean()) Fail(file, path, std::string("expected true or false, found ") + TypeName(value));
        return value.get<bool>();
    }

    double Number(const json& value, const std::string& file, const Path& path)
    {
        if (!value.is_number()) Fail(file, path, std::string("expected a number, found ") + TypeName(value));
        // Integers are accepted too and converted to double.
        return value.get<double>();
    }

    long Integer(const json& value, const std::string& file, const Path& path, long long low, long long high)
    {
        if (!value.is_number_integer())
            Fail(file, path, std::string("expected an integer, found ") + TypeName(value));
        // An unsigned value above the limit would wrap if read as long long. It is mapped to high
        // + 1 instead, so the range check below rejects it with the usual message.
        long long n = value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(high)
                          ? high + 1
                          : value.get<long long>();
        // The limits are inclusive. For example, meshingQuality accepts 0 and 100.
        if (n < low || n > high)
            Fail(file, path, "must be from " + std::to_string(low) + " to " + std::to_string(high));
        return static_cast<long>(n);
    }

    const json& Array(const json& value, const std::string& file, const Path& path)
    {
        if (!value.is_array()) Fail(file, path, std::string("expected an array, found ") + TypeName(value));
        return value;
    }

    // A number that the host's single-precision geometry can hold.
    double SingleNumber(const json& value, const std::string& file, const Path& path)
    {
        // Returns the double unchanged. The check only makes sure it fits a float, with the same
        // message as the face triangles.
        double number = Number(value, file, path);
        if (std::fabs(number) > std::numeric_limits<float>::max())
            Fail(file, path, "out of the single-precision range");
        return number;
    }

    template <size_t N>
    std::array<double, N> SingleNumbers(const json& value, const std::string& file, const Path& path)
    {
        // Numbers checks the length and that each element is a number. The loop then adds the
        // float-range check per element with its indexed path. The results are kept as doubles.
        std::array<double, N> out = Numbers<N>(value, file, path);
        for (size_t i = 0; i < N; ++i) SingleNumber(value[i], file, Index(path, i));
        return out;
    }

    template <size_t N>
    std::array<double, N> Numbers(const json& value, const std::string& file, const Path& path)
    {
        // The array must have exactly N elements. For example, a transform needs 16 and a material
        // 9.
        if (!value.is_array() || value.size() != N)
            Fail(file, path, "expected an array of " + std::to_string(N) + " numbers");
        std::array<double, N> out{};
        for (size_t i = 0; i < N; ++i) out[i] = Number(value[i], file, Index(path, i));
        return out;
    }

    std::shared_ptr<Model> ParseModelObject(const json& object, const std::wstring& baseDir, const std::string& file,
                                            const Path& path)
    {
        // Unknown fields are reported before a missing or wrong "kind", because CheckKeys runs
        // first.
        ExpectObject(object, file, path);
        CheckKeys(object,
                  {"kind", "title", "lengthUnit", "material", "bodies", "root", "meshingQuality", "sketches", "chains"},
                  file, path, "a model");
        auto model = std::make_shared<Model>();
        auto kind = object.find("kind");
        if (kind == object.end()) Fail(file, Field(path, "kind"), "missing (part, assembly or drawing)");
        if (!kind->is_string()) Fail(file, Field(path, "kind"), std::string("expected a text, found ") + TypeName(*kind));
        const std::string kindText = kind->get<std::string>();
        // The kind is settled before the fields that depend on it, so the checks below can refuse
        // material or bodies outside a part, and root outside an assembly.
        if (kindText == "part") model->kind = Model::Kind::Part;
        else if (kindText == "assembly") model->kind = Model::Kind::Assembly;
        else if (kindText == "drawing") model->kind = Model::Kind::Drawing;
        else Fail(file, Field(path, "kind"), "unknown kind '" + kindText + "' (part, assembly or drawing)");

        if (auto it = object.find("title"); it != object.end()) model->title = Text(*it, file, Field(path, "title"));
        // lengthUnit takes any value of long. No list of units is checked here.
        if (auto it = object.find("lengthUnit"); it != object.end())
            model->lengthUnit = Integer(*it, file, Field(path, "lengthUnit"), std::numeric_limits<long>::min(),
                                        std::numeric_limits<long>::max());
        if (auto it = object.find("meshingQuality"); it != object.end())
            model->meshingQuality = Integer(*it, file, Field(path, "meshingQuality"), 0, 100);
        if (auto it = object.find("material"); it != object.end()) {
            if (model->kind != Model::Kind::Part) Fail(file, Field(path, "material"), "only a part has material values");
            model->material = Numbers<9>(*it, file, Field(path, "material"));
        }
        if (auto it = object.find("bodies"); it != object.end()) {
            const Path bodiesPath = Field(path, "bodies");
            if (model->kind != Model::Kind::Part) Fail(file, bodiesPath, "only a part has bodies");
            const json& bodies = Array(*it, file, bodiesPath);
            // Bodies keep their file order. Each is parsed with this file's folder, so relative
            // STL names resolve beside the file.
            for (size_t i = 0; i < bodies.size(); ++i)
                model->bodies.push_back(ParseBody(bodies[i], baseDir, file, Index(bodiesPath, i)));
        }
        if (auto it = object.find("root"); it != object.end()) {
            if (model->kind != Model::Kind::Assembly) Fail(file, Field(path, "root"), "only an assembly has a root component");
            model->root = ParseComponent(*it, baseDir, file, Field(path, "root"));
        }
        if (auto it = object.find("sketches"); it != object.end()) {
            const Path sketchesPath = Field(path, "sketches");
            const json& sketches = Array(*it, file, sketchesPath);
            // Sketches and chains are allowed on any kind of model.
            for (size_t i = 0; i < sketches.size(); ++i)
                model->sketches.push_back(ParseSketch(sketches[i], file, Index(sketchesPath, i)));
        }
        if (auto it = object.find("chains"); it != object.end()) {
            const Path chainsPath = Field(path, "chains");
            const json& chains = Array(*it, file, chainsPath);
            for (size_t i = 0; i < chains.size(); ++i)
                model->chains.push_back(ParseChain(chains[i], file, Index(chainsPath, i)));
        }
        return model;
    }

    // points: 3 numbers each; lines: 6; polylines: 3 per point, none or more; splines: 3 per
    // point, two points or more. Entities are numbered in that order of kinds, or in the order
    // that "order" names them (one kind per entity). "skipped": what a DXF import left out.
    Sketch ParseSketch(const json& object, const std::string& file, const Path& path)
    {
        // "skipped" here takes an object of counts; see the loop at the end.
        ExpectObject(object, file, path);
        CheckKeys(object, {"name", "points", "lines", "polylines", "splines", "order", "skipped"}, file, path,
                  "a sketch");
        Sketch sketch;
        if (auto it = object.find("name"); it != object.end()) sketch.name = Text(*it, file, Field(path, "name"));
        // Walks the kinds in table order, so entities come out grouped as points, lines,
        // polylines, splines, each in its list's order, unless "order" rearranges them below.
        for (const SketchKind& rule : kSketchKinds) {
            auto it = object.find(rule.field);
            if (it == object.end()) continue;
            const Path listPath = Field(path, rule.field);
            const json& list = Array(*it, file, listPath);
            for (size_t i = 0; i < list.size(); ++i) {
                const Path entityPath = Index(listPath, i);
                const json& numbers = Array(list[i], file, entityPath);
                const size_t size = numbers.size();
                // Fixed-size kinds must match exactly. The others need a multiple of three that is
                // at least atLeast. For example, a spline of 4 numbers fails with "holds 4
                // numbers; expected x, y, z per point, two points or more".
                if (rule.exactly ? size != rule.exactly : size % 3 != 0 || size < rule.atLeast)
                    Fail(file, entityPath,
                         "holds " + std::to_string(size) + " numbers; " +
                             (rule.exactly ? "expected " + std::to_string(rule.exactly)
                                           : "expected x, y, z per point" +
                                                 (rule.atLeast ? ", two points or more" : std::string())));
                SketchEntity entity;
                entity.type = rule.type;
                // Each coordinate is type-checked with its own index path, for example
                // sketches[0].lines[2][4].
                for (size_t j = 0; j < size; ++j) entity.coordinates.push_back(Number(numbers[j], file, Index(entityPath, j)));
                sketch.entities.push_back(std::move(entity));
            }
        }
        if (auto it = object.find("order"); it != object.end())
            sketch.entities = InOrder(std::move(sketch.entities), *it, file, Field(path, "order"));
        if (auto it = object.find("skipped"); it != object.end()) {
            const Path skippedPath = Field(path, "skipped");
            if (!it->is_object()) Fail(file, skippedPath, std::string("expected an object, found ") + TypeName(*it));
            // The keys of "skipped" are free text. Each count must be 1 or more.
            for (auto kind = it->begin(); kind != it->end(); ++kind)
                sketch.skipped[kind.key()] = Integer(kind.value(), file, Field(skippedPath, kind.key().c_str()), 1,
                                                     std::numeric_limits<long>::max());
        }
        return sketch;
    }

    // The entities (grouped by kind, as read) in the order that names one kind per entity;
    // the order must name each kind as often as the sketch holds entities of it.
    std::vector<SketchEntity> InOrder(std::vector<SketchEntity> grouped, const json& value, const std::string& file,
                                      const Path& path)
    {
        // Each name is mapped to its kind first, so an unknown name is reported with its index
        // before any count is compared.
        const json& list = Array(value, file, path);
        std::vector<SketchEntity::Type> types;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string name = ToUtf8(Text(list[i], file, Index(path, i)));
            auto kind = std::find_if(std::begin(kSketchKinds), std::end(kSketchKinds),
                                     [&](const SketchKind& k) { return name == k.name; });
            if (kind == std::end(kSketchKinds))
                Fail(file, Index(path, i), "unknown entity kind '" + name + "' (point, line, polyline or spline)");
            types.push_back(kind->type);
        }
        std::map<SketchEntity::Type, std::vector<SketchEntity*>> byKind;
        for (SketchEntity& entity : grouped) byKind[entity.type].push_back(&entity);
        // Every kind is compared, including kinds the sketch lacks. For example, naming "line"
        // once when the sketch has no lines fails with "names 1 line entities; the sketch holds
        // 0".
        for (const SketchKind& kind : kSketchKinds) {
            const size_t named = static_cast<size_t>(std::count(types.begin(), types.end(), kind.type));
            if (named != byKind[kind.type].size())
                Fail(file, path, "names " + std::to_string(named) + " " + kind.name + " entities; the sketch holds " +
                                     std::to_string(byKind[kind.type].size()));
        }
        // Each kind has a cursor into its entities. The counts already match, so every cursor
        // stays in range. Entities keep their relative order within a kind. For example, [P, L1,
        // L2] with order line, point, line gives L1, P, L2.
        std::map<SketchEntity::Type, size_t> taken;
        std::vector<SketchEntity> ordered;
        ordered.reserve(types.size());
        // The pointers in byKind point into grouped, which lives until the return, so the moves
        // read valid objects.
        for (SketchEntity::Type type : types) ordered.push_back(std::move(*byKind[type][taken[type]++]));
        return ordered;
    }

    Chain ParseChain(const json& object, const std::string& file, const Path& path)
    {
        ExpectObject(object, file, path);
        CheckKeys(object, {"items"}, file, path, "a chain");
        Chain chain;
        auto items = object.find("items");
        // A chain without "items" is kept as an empty chain, not rejected.
        if (items == object.end()) return chain;
        const Path itemsPath = Field(path, "items");
        const json& list = Array(*items, file, itemsPath);
        for (size_t i = 0; i < list.size(); ++i) {
            const Path itemPath = Index(itemsPath, i);
            ExpectObject(list[i], file, itemPath);
            CheckKeys(list[i], {"detailCount", "linkedObject", "detailObject", "extraObject"}, file, itemPath,
                      "a chain item");
            ChainItem item;
            // Each of the four item fields is optional. Fields that are left out keep ChainItem's
            // own defaults.
            if (auto it = list[i].find("detailCount"); it != list[i].end())
                item.detailCount = Integer(*it, file, Field(itemPath, "detailCount"), std::numeric_limits<long>::min(),
                                           std::numeric_limits<long>::max());
            if (auto it = list[i].find("linkedObject"); it != list[i].end())
                item.linkedObject = Flag(*it, file, Field(itemPath, "linkedObject"));
            if (auto it = list[i].find("detailObject"); it != list[i].end())
                item.detailObject = Flag(*it, file, Field(itemPath, "detailObject"));
            if (auto it = list[i].find("extraObject"); it != list[i].end())
                item.extraObject = Flag(*it, file, Field(itemPath, "extraObject"));
            chain.items.push_back(item);
        }
        return chain;
    }

    Body ParseBody(const json& object, const std::wstring& baseDir, const std::string& file, const Path& path)
    {
        ExpectObject(object, file, path);
        CheckKeys(object, {"name", "kind", "visible", "faces", "primitive"}, file, path, "a body");
        Body body;
        if (auto it = object.find("name"); it != object.end()) body.name = Text(*it, file, Field(path, "name"));
        if (auto it = object.find("kind"); it != object.end()) {
            if (!it->is_string()) Fail(file, Field(path, "kind"), std::string("expected a text, found ") + TypeName(*it));
            const std::string kind = it->get<std::string>();
            // The body kind is stored as a number: 0 for solid, 1 for sheet. ModelObject maps it
            // back the same way.
            if (kind == "solid") body.kind = 0;
            else if (kind == "sheet") body.kind = 1;
            else Fail(file, Field(path, "kind"), "unknown body kind '" + kind + "' (solid or sheet)");
        }
        if (auto it = object.find("visible"); it != object.end()) body.visible = Flag(*it, file, Field(path, "visible"));
        auto faces = object.find("faces");
        auto primitive = object.find("primitive");
        // A body with neither faces nor a primitive is accepted and has no geometry.
        if (faces != object.end() && primitive != object.end())
            Fail(file, path, "a body has either faces or a primitive, not both");
        if (faces != object.end()) {
            const Path facesPath = Field(path, "faces");
            const json& list = Array(*faces, file, facesPath);
            for (size_t i = 0; i < list.size(); ++i)
                body.faces.push_back(ParseFace(list[i], baseDir, file, Index(facesPath, i)));
        }
        if (primitive != object.end()) body.primitive = ParsePrimitive(*primitive, file, Field(path, "primitive"));
        return body;
    }

    Face ParseFace(const json& object, const std::wstring& baseDir, const std::string& file, const Path& path)
    {
        ExpectObject(object, file, path);
        CheckKeys(object, {"triangles", "stl"}, file, path, "a face");
        auto triangles = object.find("triangles");
        auto stl = object.find("stl");
        // The two sides compare true exactly when both keys are present or both are missing.
        // Either case fails.
        if ((triangles == object.end()) == (stl == object.end()))
            Fail(file, path, "a face has exactly one of \"triangles\" and \"stl\"");
        Face face;
        if (triangles != object.end()) {
            const Path listPath = Field(path, "triangles");
            const json& list = Array(*triangles, file, listPath);
            // Nine numbers make one triangle: three corners of x, y, z. So 18 numbers make two
            // triangles, and 10 fail.
            if (list.size() % 9 != 0)
                Fail(file, listPath, "holds " + std::to_string(list.size()) +
                                         " numbers, not a multiple of nine (three corners of x, y, z per triangle)");
            face.triangles.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                if (!list[i].is_number())
                    Fail(file, Index(listPath, i), std::string("expected a number, found ") + TypeName(list[i]));
                double value = list[i].get<double>();
                // Checked before the cast, so no value turns into an infinite float.
                if (std::fabs(value) > std::numeric_limits<float>::max())
                    Fail(file, Index(listPath, i), "out of the single-precision range");
                face.triangles.push_back(static_cast<float>(value));
            }
            return face;
        }
        const Path stlPath = Field(path, "stl");
        // A relative STL name is resolved against the folder of the JSON file that names it, not
        // the process's current folder.
        const std::wstring stlFile = Join(baseDir, Text(*stl, file, stlPath));
        std::string reason;
        bool badContent = false;
        if (!ReadStlFile(stlFile, face, reason, badContent))
            Fail(file, stlPath, ToUtf8(stlFile) + (badContent ? ": bad STL: " : ": ") + reason);
        return face;
    }

    Primitive ParsePrimitive(const json& object, const std::string& file, const Path& path)
    {
        ExpectObject(object, file, path);
        Primitive primitive;
        // The allowed keys depend on the shape, so "shape" is read before CheckKeys.
        auto shape = object.find("shape");
        if (shape == object.end()) Fail(file, Field(path, "shape"), "missing (box, cylinder or sphere)");
        if (!shape->is_string()) Fail(file, Field(path, "shape"), std::string("expected a text, found ") + TypeName(*shape));
        const std::string name = shape->get<std::string>();
        // A required size field: it must be present, within float range, and above zero, so 0 and
        // negatives fail.
        auto positive = [&](const char* field) {
            auto it = object.find(field);
            if (it == object.end()) Fail(file, Field(path, field), std::string("missing (the ") + name + "'s " + field + ")");
            double value = SingleNumber(*it, file, Field(path, field));
            if (!(value > 0)) Fail(file, Field(path, field), "must be greater than 0");
            return value;
        };
        if (name == "box") {
            primitive.shape = Primitive::Shape::Box;
            CheckKeys(object, {"shape", "origin", "size"}, file, path, "a box");
            auto size = object.find("size");
            if (size == object.end()) Fail(file, Field(path, "size"), "missing (the box's edge lengths)");
            auto edges = SingleNumbers<3>(*size, file, Field(path, "size"));
            for (int i = 0; i < 3; ++i) {
                // Each edge is checked on its own and reported with its index, for example
                // primitive.size[2].
                if (!(edges[i] > 0)) Fail(file, Index(Field(path, "size"), i), "must be greater than 0");
                primitive.size[i] = edges[i];
            }
        } else if (name == "cylinder") {
            primitive.shape = Primitive::Shape::Cylinder;
            CheckKeys(object, {"shape", "origin", "radius", "height"}, file, path, "a cylinder");
            // A cylinder stores its radius in size[0] and its height in size[1]. A sphere uses
            // only size[0]. ModelObject writes them back from the same slots.
            primitive.size[0] = positive("radius");
            primitive.size[1] = positive("height");
        } else if (name == "sphere") {
            primitive.shape = Primitive::Shape::Sphere;
            CheckKeys(object, {"shape", "origin", "radius"}, file, path, "a sphere");
            primitive.size[0] = positive("radius");
        } else {
            Fail(file, Field(path, "shape"), "unknown shape '" + name + "' (box, cylinder or sphere)");
        }
        // origin is optional for every shape. Without it the Primitive's own default stays.
        if (auto it = object.find("origin"); it != object.end()) {
            auto origin = SingleNumbers<3>(*it, file, Field(path, "origin"));
            for (int i = 0; i < 3; ++i) primitive.origin[i] = origin[i];
        }
        return primitive;
    }

    Component ParseComponent(const json& object, const std::wstring& baseDir, const std::string& file, const Path& path)
    {
        // Components nest by recursion, across referenced files too: a bound keeps a hostile
        // file from exhausting the stack.
        if (m_nesting >= kMaxNesting)
            Fail(file, path, "components are nested more than " + std::to_string(kMaxNesting) + " deep");
        // The destructor lowers the count on every exit, the throwing ones included. The count is
        // raised in the initializer, just after the bound check above, so depths 1 to 256 are
        // allowed.
        struct Leave {
            int& nesting;
            ~Leave() { --nesting; }
        } leave{++m_nesting};
        ExpectObject(object, file, path);
        CheckKeys(object, {"name", "model", "transform", "material", "children"}, file, path, "a component");
        Component component;
        if (auto it = object.find("name"); it != object.end()) component.name = Text(*it, file, Field(path, "name"));
        if (auto it = object.find("model"); it != object.end()) {
            const Path modelPath = Field(path, "model");
            if (it->is_string()) {
                // A text is a file name, resolved beside this file and loaded through the cycle
                // check and the cache. This file is passed as the referrer.
                component.model = LoadFile(Join(baseDir, Text(*it, file, modelPath)), file);
            } else if (it->is_object()) {
                // An inline model keeps this file's name and folder for its messages and
                // references, with its path under "model".
                component.model = ParseModelObject(*it, baseDir, file, modelPath);
            } else {
                Fail(file, modelPath, std::string("expected a file name or a model object, found ") + TypeName(*it));
            }
        }
        if (auto it = object.find("transform"); it != object.end())
            component.transform = Numbers<16>(*it, file, Field(path, "transform"));
        if (auto it = object.find("material"); it != object.end())
            component.material = Numbers<9>(*it, file, Field(path, "material"));
        if (auto it = object.find("children"); it != object.end()) {
            const Path childrenPath = Field(path, "children");
            const json& children = Array(*it, file, childrenPath);
            // Children nest by recursion, so each level counts against kMaxNesting. The counter
            // belongs to the Loader, so the count carries on through models loaded from other
            // files.
            for (size_t i = 0; i < children.size(); ++i)
                component.children.push_back(ParseComponent(children[i], baseDir, file, Index(childrenPath, i)));
        }
        return component;
    }

    static constexpr int kMaxNesting = 256;
    int m_nesting = 0;                       // components being parsed, outermost first
    std::vector<std::wstring> m_stack;       // files being read, outermost first (compared lower case)
    std::vector<std::string> m_stackNames;   // the same, as named
    std::map<std::wstring, std::shared_ptr<Model>> m_loaded;  // each file read once per load
};

// ---- the model back to JSON -------------------------------------------------------

using ojson = nlohmann::ordered_json;

// Declared ahead because ComponentObject and ModelObject call each other through assembly
// components.
ojson ModelObject(const Model& model);

template <class Container>
ojson NumberArray(const Container& values)
{
    ojson out = ojson::array();
    // Floats from faces are widened to double, so they are written with double's digits.
    for (auto value : values) out.push_back(static_cast<double>(value));
    return out;
}

ojson ComponentObject(const Component& component)
{
    ojson out = ojson::object();
    if (component.name) out["name"] = ToUtf8(*component.name);
    // The component's model is written inline as an object. A component loaded from a file name
    // therefore reads back without that file.
    if (component.model) out["model"] = ModelObject(*component.model);
    if (component.transform) out["transform"] = NumberArray(*component.transform);
    if (component.material) out["material"] = NumberArray(*component.material);
    if (!component.children.empty()) {
        ojson children = ojson::array();
        for (const Component& child : component.children) children.push_back(ComponentObject(child));
        out["children"] = std::move(children);
    }
    return out;
}

// Entities grouped by kind; when they do not stand in that order of kinds (made by creation
// calls, imported from a DXF file), "order" names the kind of each so that they read back in
// their own order. The kinds a DXF import skipped go with their counts.
ojson SketchObject(const Sketch& sketch)
{
    ojson out = ojson::object();
    if (sketch.name) out["name"] = ToUtf8(*sketch.name);
    for (const SketchKind& kind : kSketchKinds) {
        ojson list = ojson::array();
        for (const SketchEntity& entity : sketch.entities)
            if (entity.type == kind.type) list.push_back(NumberArray(entity.coordinates));
        if (!list.empty()) out[kind.field] = std::move(list);
    }
    // Relies on SketchEntity::Type following the table's order. If the entities already stand
    // grouped by kind, the lists alone rebuild them, so "order" is left out. For example, [line,
    // point] is not grouped and gets "order": ["line", "point"].
    const bool grouped = std::is_sorted(sketch.entities.begin(), sketch.entities.end(),
                                        [](const SketchEntity& a, const SketchEntity& b) { return a.type < b.type; });
    if (!grouped) {
        ojson order = ojson::array();
        for (const SketchEntity& entity : sketch.entities) order.push_back(KindOf(entity.type).name);
        out["order"] = std::move(order);
    }
    if (!sketch.skipped.empty()) {
        ojson skipped = ojson::object();
        // The counts of kinds that a DXF import skipped are written under their own names, as
        // ParseSketch reads them.
        for (const auto& [kind, count] : sketch.skipped) skipped[kind] = count;
        out["skipped"] = std::move(skipped);
    }
    return out;
}

ojson ModelObject(const Model& model)
{
    ojson out = ojson::object();
    // ordered_json keeps keys in insertion order, so "kind" comes first in the written file.
    out["kind"] = model.kind == Model::Kind::Part ? "part" : model.kind == Model::Kind::Assembly ? "assembly" : "drawing";
    if (model.title) out["title"] = ToUtf8(*model.title);
    if (model.lengthUnit) out["lengthUnit"] = *model.lengthUnit;
    // meshingQuality is written always, while title, lengthUnit and material only when present.
    out["meshingQuality"] = model.meshingQuality;
    if (model.material) out["material"] = NumberArray(*model.material);
    // Every part gets a "bodies" array, empty if it has no bodies. Other kinds never get one,
    // matching ParseModelObject's rule.
    if (model.kind == Model::Kind::Part) {
        ojson bodies = ojson::array();
        for (const Body& body : model.bodies) {
            ojson b = ojson::object();
            if (body.name) b["name"] = ToUtf8(*body.name);
            // Any kind value other than 1 is written as "solid".
            b["kind"] = body.kind == 1 ? "sheet" : "solid";
            b["visible"] = body.visible;
            if (body.primitive) {
                const Primitive& p = *body.primitive;
                ojson primitive = ojson::object();
                primitive["shape"] = p.shape == Primitive::Shape::Box ? "box"
                                     : p.shape == Primitive::Shape::Cylinder ? "cylinder" : "sphere";
                primitive["origin"] = NumberArray(p.origin);
                if (p.shape == Primitive::Shape::Box) {
                    primitive["size"] = NumberArray(p.size);
                } else {
                    primitive["radius"] = p.size[0];
                    if (p.shape == Primitive::Shape::Cylinder) primitive["height"] = p.size[1];
                }
                b["primitive"] = std::move(primitive);
            } else {
                ojson faces = ojson::array();
                // Faces are always written as inline triangles, so faces that came from STL files
                // read back without those files.
                for (const Face& face : body.faces) faces.push_back(ojson{{"triangles", NumberArray(face.triangles)}});
                b["faces"] = std::move(faces);
            }
            bodies.push_back(std::move(b));
        }
        out["bodies"] = std::move(bodies);
    }
    if (model.kind == Model::Kind::Assembly && model.root) out["root"] = ComponentObject(*model.root);
    if (!model.sketches.empty()) {
        ojson sketches = ojson::array();
        for (const Sketch& sketch : model.sketches) sketches.push_back(SketchObject(sketch));
        out["sketches"] = std::move(sketches);
    }
    if (!model.chains.empty()) {
        ojson chains = ojson::array();
        for (const Chain& chain : model.chains) {
            ojson items = ojson::array();
            for (const ChainItem& item : chain.items)
                items.push_back(ojson{{"detailCount", item.detailCount}, {"linkedObject", item.linkedObject},
                                      {"detailObject", item.detailObject}, {"extraObject", item.extraObject}});
            chains.push_back(ojson{{"items", std::move(items)}});
        }
        out["chains"] = std::move(chains);
    }
    return out;
}

}  // namespace

// Each call uses a new Loader, so the cache, the cycle stack and the nesting count start empty and
// are discarded with any ModelError.
std::shared_ptr<Model> LoadModelFile(const std::wstring& path)
{
    Loader loader;
    return loader.LoadFile(path, ToUtf8(path));
}

// Parses text held in memory. baseDir resolves relative STL and model references, and displayName
// names the text in error messages.
std::shared_ptr<Model> ParseModel(const std::string& json, const std::wstring& baseDir, const std::wstring& displayName)
{
    Loader loader;
    return loader.ParseText(json, baseDir, ToUtf8(displayName));
}

// Indents with one tab per level and ends with a newline.
std::string ModelToJson(const Model& model) { return ModelObject(model).dump(1, '\t') + "\n"; }

}  // namespace hostsim
