// ASCII DXF reader: group-code/value pairs (LF or CR LF, codes padded or not, 999 comments),
// sections, and the entities of the ENTITIES section that a sketch can hold.
#include "dxf_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <optional>
#include <vector>

#include "runtime.h"

namespace hostsim {
namespace detail {
namespace {

// Turns the text of an ASCII DXF file into a Sketch. GroupReader walks the text two lines at a
// time, yielding group code and value pairs and dropping 999 comments, and throws ModelError
// naming the file and line on malformed text. ReadDxf drives it: it checks that the text is a run
// of 0 SECTION ... 0 ENDSEC blocks closed by 0 EOF, and splits each section into Entity records,
// one for each group 0 together with the groups after it. Only the ENTITIES section's records go
// to an EntityReader, which appends x, y, z coordinate lists to the sketch and counts unknown
// types in its skipped map. LoadDxfFile reads a file's bytes and wraps the sketch in a part Model.
struct Group {
    int code = 0;
    std::string value;  // trailing blanks removed
    size_t line = 0;    // of the code; the value stands on the next line
};

// Strips only spaces and tabs at both ends; a string of blanks yields an empty one.
std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// The file's text as group pairs.
class GroupReader {
public:
    // Keeps references to the contents and the file name, so both must outlive the reader;
    // ReadDxf's own parameters keep them alive for the whole parse.
    GroupReader(const std::string& contents, const std::string& file) : m_text(contents), m_file(file)
    {
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_pos = 3;  // a UTF-8 byte-order mark
    }

    // Every parse error ends here or in FailFile; here the message carries the file name and the
    // 1-based line number.
    [[noreturn]] void Fail(size_t line, const std::string& problem) const
    {
        throw ModelError(m_file + ": line " + std::to_string(line) + ": " + problem);
    }
    // Gives no line number, for problems of the file as a whole.
    [[noreturn]] void FailFile(const std::string& problem) const { throw ModelError(m_file + ": " + problem); }

    // The next pair that is not a comment; false at the end of the text.
    bool Next(Group& group)
    {
        // Loops so that 999 comment pairs are read and dropped like any other pair; their code
        // line must still parse as an integer.
        for (;;) {
            std::string codeText, valueText;
            if (!Line(codeText)) return false;
            // Taken before the value line is read, because reading it advances m_line.
            const size_t codeLine = m_line;
            group.code = Code(codeText, codeLine);
            group.line = codeLine;
            // A code on the last line with no value line after it is an error, not a quiet end.
            if (!Line(valueText))
                Fail(codeLine, "the file ends after the group code '" + Trim(codeText) + "', without its value");
            // Only trailing blanks are cut from the value; callers Trim again where leading blanks
            // matter.
            size_t end = valueText.size();
            while (end > 0 && (valueText[end - 1] == ' ' || valueText[end - 1] == '\t')) --end;
            group.value = valueText.substr(0, end);
            if (group.code != 999) return true;
        }
    }

private:
    // Splits at LF only and drops one CR before it, so LF and CR LF files read the same; on a last
    // line without LF, m_pos ends one past the end, which the test at the top still catches.
    bool Line(std::string& line)
    {
        if (m_pos >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string::npos) end = m_text.size();
        line.assign(m_text, m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_pos = end + 1;
        ++m_line;
        return true;
    }

    // Trims first, so padded codes such as "  10 " give 10; from_chars rejects a sign such as "+",
    // and the end-pointer test rejects trailing text, so "10a" fails.
    int Code(const std::string& text, size_t line) const
    {
        const std::string trimmed = Trim(text);
        int code = 0;
        auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), code);
        if (trimmed.empty() || result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size()) {
            // Long junk is cut to 40 characters plus "..." to keep the message readable.
            std::string shown = trimmed.size() > 40 ? trimmed.substr(0, 40) + "..." : trimmed;
            if (line == 1) FailFile("not a DXF file: line 1 holds '" + shown + "' where a group code must stand");
            Fail(line, "the group code '" + shown + "' is not an integer");
        }
        return code;
    }

    const std::string& m_text;
    const std::string& m_file;
    // Byte offset of the next unread line.
    size_t m_pos = 0;
    // Number of the last line read, 1-based; 0 before any line.
    size_t m_line = 0;
};

// One record of a section: the value of its group 0 and the groups after it up to the next group
// 0.
struct Entity {
    std::string type;
    size_t line = 0;  // of the type name
    // Codes may repeat, as the vertices of an LWPOLYLINE do, and stay in file order.
    std::vector<Group> groups;
};

// Converts ENTITIES records into sketch entities in file order; its errors go through the
// GroupReader so that they carry the file name.
class EntityReader {
public:
    // Both are held by reference; ReadDxf builds this reader as a temporary for a single Read
    // call.
    EntityReader(GroupReader& reader, Sketch& sketch) : m_reader(reader), m_sketch(sketch) {}

    // All entities, in file order; POLYLINE takes the VERTEX entities up to its SEQEND.
    void Read(const std::vector<Entity>& entities)
    {
        // Polyline moves i to its SEQEND, so the loop's ++i continues after the whole polyline.
        for (size_t i = 0; i < entities.size(); ++i) {
            const Entity& entity = entities[i];
            if (entity.type == "LINE") {
                // Six values, the start then the end point; a missing z is 0, while a missing x or
                // y throws.
                Add(SketchEntity::Type::Line, {Number(entity, 10, "start x"), Number(entity, 20, "start y"),
                                               Optional(entity, 30), Number(entity, 11, "end x"),
                                               Number(entity, 21, "end y"), Optional(entity, 31)});
            } else if (entity.type == "POINT") {
                Add(SketchEntity::Type::Point, {Number(entity, 10, "x"), Number(entity, 20, "y"), Optional(entity, 30)});
            } else if (entity.type == "LWPOLYLINE") {
                LightPolyline(entity);
            } else if (entity.type == "POLYLINE") {
                i = Polyline(entities, i);
            } else if (entity.type == "SPLINE") {
                Spline(entity);
            } else {
                // Counted by type name; a VERTEX or SEQEND outside a POLYLINE lands here as well.
                ++m_sketch.skipped[entity.type];
            }
        }
    }

private:
    void Add(SketchEntity::Type type, std::vector<double> coordinates)
    {
        m_sketch.entities.push_back(SketchEntity{type, std::move(coordinates)});
    }

    // from_chars refuses a leading '+', so one is stepped over by hand; "+1.5" gives 1.5, while
    // "+" alone and "+-5" fail. "inf" and "nan" parse but fail the isfinite test, and "1e999"
    // fails as out of range.
    double Parse(const Group& group) const
    {
        std::string text = Trim(group.value);
        const char* begin = text.data();
        const char* end = begin + text.size();
        // One leading plus sign is allowed before a digit or the point; "+-5" is no number.
        if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
        double value = 0;
        auto result = std::from_chars(begin, end, value);
        if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
            m_reader.Fail(group.line + 1, "'" + text + "' is not a number (group " + std::to_string(group.code) + ")");
        return value;
    }

    // No '+' is accepted here, and text outside the range of long fails.
    long Integer(const Group& group) const
    {
        std::string text = Trim(group.value);
        long value = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
            m_reader.Fail(group.line + 1, "'" + text + "' is not an integer (group " + std::to_string(group.code) + ")");
        return value;
    }

    // Returns the first group with the code; later duplicates are ignored by every caller.
    const Group* Find(const Entity& entity, int code) const
    {
        for (const Group& group : entity.groups)
            if (group.code == code) return &group;
        return nullptr;
    }

    double Number(const Entity& entity, int code, const char* what) const
    {
        const Group* group = Find(entity, code);
        if (!group)
            m_reader.Fail(entity.line, entity.type + " has no group " + std::to_string(code) + " (" + what + ")");
        return Parse(*group);
    }

    // A group that is present but malformed still throws; only a missing one gives the fallback.
    double Optional(const Entity& entity, int code, double fallback = 0) const
    {
        const Group* group = Find(entity, code);
        return group ? Parse(*group) : fallback;
    }

    std::optional<long> OptionalInteger(const Entity& entity, int code) const
    {
        const Group* group = Find(entity, code);
        return group ? std::optional<long>(Integer(*group)) : std::nullopt;
    }

    // Points given by repeated groups x (xCode), y (xCode + 10) and an optional z (xCode + 20,
    // 0 when missing); with fixedZ every point lies at that z and z groups are not read. Each y
    // and z belongs to the point its x began.
    std::vector<double> Points(const Entity& entity, int xCode, const char* what, std::optional<double> fixedZ = {})
    {
        std::vector<double> out;
        enum { None, HasX, HasY, HasZ } state = None;
        size_t pointLine = entity.line;
        auto finish = [&] {
            if (state == HasX)
                m_reader.Fail(pointLine + 1, entity.type + ": the " + what + " has an x (group " +
                                                 std::to_string(xCode) + ") but no y (group " +
                                                 std::to_string(xCode + 10) + ")");
            if (state == HasY) out.push_back(fixedZ.value_or(0));
        };
        for (const Group& group : entity.groups) {
            if (group.code == xCode) {
                finish();
                out.push_back(Parse(group));
                state = HasX;
                pointLine = group.line;
            } else if (group.code == xCode + 10) {
                if (state != HasX)
                    m_reader.Fail(group.line, entity.type + ": a y (group " + std::to_string(group.code) +
                                                  ") without the x before it");
                out.push_back(Parse(group));
                state = HasY;
            } else if (group.code == xCode + 20 && !fixedZ) {
                // A second z for the same point also fails here, since state is then HasZ.
                if (state != HasY)
                    m_reader.Fail(group.line, entity.type + ": a z (group " + std::to_string(group.code) +
                                                  ") without the x and y before it");
                out.push_back(Parse(group));
                state = HasZ;
            }
        }
        finish();
        return out;
    }

    // Checks only when the count group is present; a file without it is taken as it is.
    void CheckCount(const Entity& entity, int code, size_t found, const char* what)
    {
        if (std::optional<long> declared = OptionalInteger(entity, code); declared && *declared != static_cast<long>(found))
            m_reader.Fail(entity.line, entity.type + " declares " + std::to_string(*declared) + " " + what + " (group " +
                                           std::to_string(code) + ") but gives " + std::to_string(found));
    }

    // A closed polyline repeats its first point at the end, a polyline of one vertex too.
    static void Close(std::vector<double>& points)
    {
        if (points.size() >= 3) points.insert(points.end(), points.begin(), points.begin() + 3);
    }

    // 2-D: every vertex at the elevation (38); bit 1 of the flags (70) closes it.
    void LightPolyline(const Entity& entity)
    {
        // A missing 38 gives elevation 0, which still counts as a fixed z, so any 30 groups are
        // ignored.
        const double elevation = Optional(entity, 38);
        std::vector<double> points = Points(entity, 10, "vertex", elevation);
        // Counted before closing, so the repeated first point never takes part in the comparison.
        CheckCount(entity, 90, points.size() / 3, "vertices");
        if (OptionalInteger(entity, 70).value_or(0) & 1) Close(points);
        Add(SketchEntity::Type::Polyline, std::move(points));
    }

    // The POLYLINE at `index` and its VERTEX entities up to SEQEND; returns the SEQEND's index.
    // Flags (70): 1 closed, 8 3-D polyline (vertices keep their z), 16 polygon mesh and 64
    // polyface mesh (not polylines: skipped and counted as POLYLINE). A 2-D polyline's vertices
    // lie at its elevation (the z of its own point).
    size_t Polyline(const std::vector<Entity>& entities, size_t index)
    {
        // The head is the POLYLINE record; a missing 70 means flags 0, an open 2-D polyline.
        const Entity& head = entities[index];
        const long flags = OptionalInteger(head, 70).value_or(0);
        const bool threeD = (flags & 8) != 0;
        const double elevation = Optional(head, 30);
        std::vector<double> points;
        size_t i = index + 1;
        // Takes the VERTEX records that follow without a gap; a vertex's own z is read only for a
        // 3-D polyline.
        for (; i < entities.size() && entities[i].type == "VERTEX"; ++i) {
            const Entity& vertex = entities[i];
            points.push_back(Number(vertex, 10, "x"));
            points.push_back(Number(vertex, 20, "y"));
            points.push_back(threeD ? Optional(vertex, 30) : elevation);
        }
        // The message names the record found in place of SEQEND, or says that the section ran out
        // first.
        if (i == entities.size() || entities[i].type != "SEQEND")
            m_reader.Fail(head.line, "the POLYLINE's vertices do not end with SEQEND" +
                                         (i < entities.size() ? " (found " + entities[i].type + " at line " +
                                                                    std::to_string(entities[i].line) + ")"
                                                              : std::string(" before the end of the section")));
        // Mesh vertices and the SEQEND are still consumed, so they are not counted as skipped
        // VERTEX and SEQEND records.
        if (flags & (16 | 64)) {
            ++m_sketch.skipped["POLYLINE"];
            return i;
        }
        if (flags & 1) Close(points);
        Add(SketchEntity::Type::Polyline, std::move(points));
        // A POLYLINE with no VERTEX records still adds an empty polyline.
        return i;
    }

    // Control points come from groups 10/20/30, fit points from 11/21/31; both lists are read and
    // checked against 73 and 74, even though only one of them is kept.
    void Spline(const Entity& entity)
    {
        std::vector<double> control = Points(entity, 10, "control point");
        std::vector<double> fit = Points(entity, 11, "fit point");
        CheckCount(entity, 73, control.size() / 3, "control points");
        CheckCount(entity, 74, fit.size() / 3, "fit points");
        std::vector<double>& through = fit.empty() ? control : fit;
        // Fewer than 6 values means fewer than two points.
        if (through.size() < 6)
            m_reader.Fail(entity.line, "the SPLINE has fewer than two " +
                                           std::string(fit.empty() ? "control points" : "fit points"));
        Add(SketchEntity::Type::Spline, std::move(through));
    }

    GroupReader& m_reader;
    Sketch& m_sketch;
};

}  // namespace

// Sections other than ENTITIES are parsed only to check their structure; the groups in them are
// dropped.
Sketch ReadDxf(const std::string& contents, const std::string& fileName)
{
    // The binary form begins with this sentinel text, so it is refused before any line parsing.
    if (contents.compare(0, 18, "AutoCAD Binary DXF") == 0)
        throw ModelError(fileName + ": a binary DXF file; only ASCII DXF is read");
    GroupReader reader(contents, fileName);
    Sketch sketch;
    Group group;
    bool first = true, ended = false;
    while (!ended && reader.Next(group)) {
        // The first pair decides whether this is DXF at all, so its error names only the file.
        if (first && !(group.code == 0 && Trim(group.value) == "SECTION"))
            reader.FailFile("not a DXF file: it begins with the group " + std::to_string(group.code) + " '" +
                            Trim(group.value) + "' instead of a section");
        first = false;
        const std::string value = Trim(group.value);
        // Anything after 0 EOF is never read.
        if (group.code == 0 && value == "EOF") {
            ended = true;
            break;
        }
        if (group.code != 0 || value != "SECTION")
            reader.Fail(group.line, "expected a section (0 SECTION) or the end (0 EOF), found the group " +
                                        std::to_string(group.code) + " '" + value + "'");
        // The line of the value "SECTION", reported for errors that concern the whole section.
        const size_t sectionLine = group.line + 1;  // the line "SECTION"
        // The name must be the very next pair after 0 SECTION.
        if (!reader.Next(group) || group.code != 2)
            reader.Fail(sectionLine, "the section has no name (group 2)");
        const std::string name = Trim(group.value);
        auto unterminated = [&](const std::string& where) {
            reader.Fail(sectionLine, "the " + name + " section is not terminated (no ENDSEC " + where + ")");
        };
        // The section's groups; entities begin at each group 0.
        std::vector<Entity> entities;
        // Groups that come before the section's first group 0, such as a HEADER section's
        // variables, belong to no record and are dropped.
        for (;;) {
            if (!reader.Next(group)) unterminated("before the end of the file");
            if (group.code == 0) {
                const std::string type = Trim(group.value);
                if (type == "ENDSEC") break;
                // A new SECTION or EOF here means the ENDSEC is missing; it is not taken as a
                // nested section.
                if (type == "SECTION" || type == "EOF") unterminated("before line " + std::to_string(group.line));
                entities.push_back(Entity{type, group.line + 1, {}});
            } else if (!entities.empty()) {
                entities.back().groups.push_back(group);
            }
        }
        // Each ENTITIES section is converted, and all of them append to the same sketch.
        if (name == "ENTITIES") EntityReader(reader, sketch).Read(entities);
    }
    if (first) throw ModelError(fileName + ": not a DXF file: it holds no group");
    if (!ended) throw ModelError(fileName + ": the file ends without 0 EOF (truncated?)");
    return sketch;
}

// ".dxf" alone is accepted; only the last three letters are compared case-insensitively.
bool IsDxfPath(const std::wstring& path)
{
    if (path.size() < 4) return false;
    const std::wstring end = path.substr(path.size() - 4);
    return end[0] == L'.' && towlower(end[1]) == L'd' && towlower(end[2]) == L'x' && towlower(end[3]) == L'f';
}

std::shared_ptr<Model> LoadDxfFile(const std::wstring& path)
{
    const std::string name = ToUtf8(path);
    // Binary mode keeps the CR bytes, which GroupReader strips itself.
    FILE* raw = _wfopen(path.c_str(), L"rb");
    if (!raw)
        throw ModelError(name + ": " + (errno == ENOENT ? std::string("the file does not exist")
                                                        : std::string("cannot open the file (") + std::strerror(errno) + ")"));
    // Closes the file on every path out, including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    std::string contents;
    char buffer[1 << 16];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) contents.append(buffer, got);
    // fread's 0 is either the end of the file or an error; ferror tells them apart.
    if (ferror(file.get())) throw ModelError(name + ": cannot read the file");

    auto model = std::make_shared<Model>();
    model->kind = Model::Kind::Part;
    model->lengthUnit = 0;
    const size_t slash = path.find_last_of(L"\\/");
    // The part after the last slash or backslash, or the whole path when it has none.
    std::wstring title = slash == std::wstring::npos ? path : path.substr(slash + 1);
    title.resize(title.size() - 4);  // ".dxf"
    model->title = title;
    // A ModelError from ReadDxf propagates, and the half-built model is discarded.
    model->sketches.push_back(ReadDxf(contents, name));
    model->sketches.back().name = title;
    return model;
}

}  // namespace detail
}  // namespace hostsim
