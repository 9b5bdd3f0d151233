// The host's command manager, command groups, command tabs and tab boxes, and the views
// of them that tests read.
#include <cstdio>
#include <cstring>

#include "host_state.h"

namespace hostsim {
namespace detail {
namespace {

// Little-endian; the caller must make sure bytes at through at + 3 exist. Example: bytes 01 02 00
// 00 give 0x0201, which is 513.
uint32_t ReadU32(const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
// Little-endian over two bytes; bytes at and at + 1 must exist.
uint16_t ReadU16(const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Checks the headers of a BMP file and that its pixel rows fit in the file.
void JudgeBitmap(const std::vector<unsigned char>& bytes, IconView& icon)
{
    // The file header occupies offsets 0 to 13. The size check on the next line also requires the
    // smallest (12-byte) info header, so every read in the core-header branch stays in bounds.
    const size_t fileHeader = 14;
    if (bytes.size() < fileHeader + 12 || bytes[0] != 'B' || bytes[1] != 'M') return;
    // Offset 10 holds where the pixel rows start; offset 14 holds the info header's own size,
    // which picks the layout below.
    const uint32_t pixelsAt = ReadU32(bytes, 10);
    const uint32_t infoSize = ReadU32(bytes, 14);
    long long width = 0, height = 0;
    unsigned planes = 0, bits = 0;
    uint32_t compression = BI_RGB;
    if (infoSize == sizeof(BITMAPCOREHEADER)) {
        width = ReadU16(bytes, 18);
        height = ReadU16(bytes, 20);
        planes = ReadU16(bytes, 22);
        bits = ReadU16(bytes, 24);
    } else if (infoSize >= sizeof(BITMAPINFOHEADER) && bytes.size() >= fileHeader + infoSize) {
        width = static_cast<int32_t>(ReadU32(bytes, 18));
        height = static_cast<int32_t>(ReadU32(bytes, 22));
        planes = ReadU16(bytes, 26);
        bits = ReadU16(bytes, 28);
        compression = ReadU32(bytes, 30);
    } else {
        return;
    }
    // Only width must be positive. Height may be negative but not zero; its magnitude is taken
    // below.
    if (planes != 1 || width <= 0 || height == 0) return;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
    if (compression != BI_RGB && compression != BI_BITFIELDS) return;
    const long long rows = height < 0 ? -height : height;
    // Rows are padded to whole 4-byte words. Example: width 10 at 24 bits gives (240 + 31) / 32 *
    // 4 = 32 bytes per row.
    const long long stride = (width * bits + 31) / 32 * 4;
    // The pixels must start after both headers and every row must fit in the file. pixelsAt is
    // widened to long long by the addition, so a large offset cannot wrap.
    if (pixelsAt < fileHeader + infoSize || pixelsAt + stride * rows > static_cast<long long>(bytes.size())) return;
    // Reached only when every check passes. Any early return leaves validBitmap and the sizes at
    // their defaults, while read and bytes stay as ReadIcon set them.
    icon.validBitmap = true;
    icon.width = static_cast<long>(width);
    icon.height = static_cast<long>(height);
    icon.bitsPerPixel = static_cast<int>(bits);
}

// The host reads the picture while the setter runs.
IconView ReadIcon(BSTR path)
{
    // path is always recorded. read stays false for an empty path, a file that won't open, or a
    // read error.
    IconView icon;
    icon.path = TextOf(path);
    if (icon.path.empty()) return icon;
    FILE* raw = _wfopen(icon.path.c_str(), L"rb");
    if (!raw) return icon;
    // Closes the file on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(raw, &fclose);
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    // A read error discards what was read: read stays false and bytes is not set.
    if (ferror(file.get())) return icon;
    icon.read = true;
    icon.bytes = bytes.size();
    JudgeBitmap(bytes, icon);
    return icon;
}

class TabBoxObject : public ComObject<IHostCommandTabBox> {
public:
    // The box is kept as an index, not a reference, because NewTabBox appends to the same vector
    // and a reallocation would leave a reference dangling.
    TabBoxObject(std::shared_ptr<TabData> tab, size_t box) : m_tab(std::move(tab)), m_box(box) {}

    STDMETHODIMP AppendCommands(long count, const long* commandIds, const long* textStyles,
                                VARIANT_BOOL* done) override
    {
        if (auto failure = Enter("IHostCommandTabBox::AppendCommands", count, Array(commandIds, count),
                                 Array(textStyles, count)))
            return *failure;
        // A count of zero is allowed with null arrays and appends nothing.
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && (!commandIds || !textStyles)) return E_POINTER;
        // The two lists grow together, so commandIds[i] pairs with textStyles[i] for every box.
        CommandTabBoxView& box = m_tab->view.boxes[m_box];
        box.commandIds.insert(box.commandIds.end(), commandIds, commandIds + count);
        box.textStyles.insert(box.textStyles.end(), textStyles, textStyles + count);
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }

private:
    std::shared_ptr<TabData> m_tab;
    size_t m_box;
};

class TabObject : public ComObject<IHostCommandTab> {
public:
    explicit TabObject(std::shared_ptr<TabData> tab) : m_tab(std::move(tab)) {}

    STDMETHODIMP NewTabBox(IHostCommandTabBox** box) override
    {
        ClearOut(box);
        if (auto failure = Enter("IHostCommandTab::NewTabBox")) return *failure;
        if (!box) return E_POINTER;
        // The new box's index is the vector's size minus one after the append.
        m_tab->view.boxes.emplace_back();
        auto created = Make<TabBoxObject>(m_tab, m_tab->view.boxes.size() - 1);
        HandOut(created, box);
        return S_OK;
    }

private:
    std::shared_ptr<TabData> m_tab;
};

class GroupObject : public ComObject<IHostCommandGroup> {
public:
    // The group data is shared, so this object keeps working after the group is deleted and erased
    // from the state.
    GroupObject(std::shared_ptr<HostState> state, std::shared_ptr<GroupData> group)
        : m_state(std::move(state)), m_group(std::move(group))
    {
    }

    STDMETHODIMP SetLargeGroupIcon(BSTR path) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetLargeGroupIcon", Text(path))) return *failure;
        // Each icon setter replaces the whole icon view, even when the file could not be read; the
        // outcome shows in the view's read and validBitmap fields, and the call still returns
        // S_OK.
        m_group->view.largeGroupIcon = ReadIcon(path);
        return S_OK;
    }
    STDMETHODIMP SetSmallGroupIcon(BSTR path) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetSmallGroupIcon", Text(path))) return *failure;
        m_group->view.smallGroupIcon = ReadIcon(path);
        return S_OK;
    }
    STDMETHODIMP SetLargeItemIcons(BSTR path) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetLargeItemIcons", Text(path))) return *failure;
        m_group->view.largeItemIcons = ReadIcon(path);
        return S_OK;
    }
    STDMETHODIMP SetSmallItemIcons(BSTR path) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetSmallItemIcons", Text(path))) return *failure;
        m_group->view.smallItemIcons = ReadIcon(path);
        return S_OK;
    }
    STDMETHODIMP SetGroupOption(long option) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetGroupOption", option)) return *failure;
        m_group->view.groupOption = option;
        return S_OK;
    }
    STDMETHODIMP AppendCommandItem(BSTR name, long position, BSTR hint, BSTR tooltip, long imageIndex,
                                   BSTR callback, BSTR enableMethod, long userId, long options,
                                   long* index) override
    {
        if (auto failure = Enter("IHostCommandGroup::AppendCommandItem", Text(name), position, Text(hint),
                                 Text(tooltip), imageIndex, Text(callback), Text(enableMethod), userId, options))
            return *failure;
        // A null index pointer is rejected before the name, so a call with both wrong returns
        // E_POINTER.
        if (!index) return E_POINTER;
        if (!name || !*name) return E_INVALIDARG;
        CommandItemView item;
        item.name = TextOf(name);
        item.position = position;
        item.hint = TextOf(hint);
        item.tooltip = TextOf(tooltip);
        item.imageIndex = imageIndex;
        item.callback = TextOf(callback);
        item.enableMethod = TextOf(enableMethod);
        item.userId = userId;
        item.options = options;
        // index is 0-based and is the item's position at append time.
        item.index = static_cast<long>(m_group->view.items.size());
        // nextCommandId is shared by all groups of the host state, so ids stay distinct across
        // groups. Before activation the item has no id until ActivateGroup gives it one.
        if (m_group->view.activated) item.commandId = m_state->nextCommandId++;
        m_group->view.items.push_back(item);
        *index = item.index;
        return S_OK;
    }
    STDMETHODIMP SetToolbarShown(long shown) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetToolbarShown", shown)) return *failure;
        m_group->view.toolbarShown = shown;
        return S_OK;
    }
    STDMETHODIMP SetMenuShown(long shown) override
    {
        if (auto failure = Enter("IHostCommandGroup::SetMenuShown", shown)) return *failure;
        m_group->view.menuShown = shown;
        return S_OK;
    }
    // Shows the group: every item without a command id gets one.
    STDMETHODIMP ActivateGroup(VARIANT_BOOL* done) override
    {
        if (auto failure = Enter("IHostCommandGroup::ActivateGroup")) return *failure;
        // A group already replaced or deleted reports false but still succeeds, and assigns no
        // ids.
        if (m_group->deleted) {
            if (done) *done = VARIANT_FALSE;
            return S_OK;
        }
        // Ids are given in item order. Example: with nextCommandId at 7 and two items lacking ids,
        // they get 7 and 8 and the counter ends at 9. Items that already have ids keep them, so
        // activating again renumbers nothing.
        for (auto& item : m_group->view.items)
            if (!item.commandId) item.commandId = m_state->nextCommandId++;
        m_group->view.activated = true;
        if (done) *done = VARIANT_TRUE;
        return S_OK;
    }
    STDMETHODIMP GetItemCommandId(long index, long* commandId) override
    {
        if (auto failure = Enter("IHostCommandGroup::GetItemCommandId", index)) return *failure;
        if (!commandId) return E_POINTER;
        const auto& items = m_group->view.items;
        if (index < 0 || static_cast<size_t>(index) >= items.size()) return E_INVALIDARG;
        // An item's id is unavailable until the group has been activated, so asking earlier fails.
        if (!items[static_cast<size_t>(index)].commandId) return E_UNEXPECTED;
        *commandId = *items[static_cast<size_t>(index)].commandId;
        return S_OK;
    }

private:
    std::shared_ptr<HostState> m_state;
    std::shared_ptr<GroupData> m_group;
};

class CommandManagerObject : public ComObject<IHostCommandManager> {
public:
    // cookie tags every group and tab this manager makes; Delete matches only groups that carry
    // it.
    CommandManagerObject(std::shared_ptr<HostState> state, long cookie) : m_state(std::move(state)), m_cookie(cookie) {}

    STDMETHODIMP NewCommandGroup(long userId, BSTR title, BSTR tooltip, BSTR hint, long position,
                                 IHostCommandGroup** group) override
    {
        ClearOut(group);
        if (auto failure = Enter("IHostCommandManager::NewCommandGroup", userId, Text(title), Text(tooltip),
                                 Text(hint), position))
            return *failure;
        if (!group) return E_POINTER;
        // Delete runs before the null check is relevant to it: a group with the same user id and
        // cookie is flagged deleted and dropped. Groups of other cookies with that user id are
        // untouched.
        Delete(userId);  // a user id names one group per add-in
        auto data = std::make_shared<GroupData>();
        data->view.cookie = m_cookie;
        data->view.userId = userId;
        data->view.title = TextOf(title);
        data->view.tooltip = TextOf(tooltip);
        data->view.hint = TextOf(hint);
        data->view.position = position;
        // Appended at the end, so CommandGroups lists groups in creation order.
        m_state->groups.push_back(data);
        auto created = Make<GroupObject>(m_state, std::move(data));
        HandOut(created, group);
        return S_OK;
    }
    STDMETHODIMP DeleteCommandGroup(long userId, VARIANT_BOOL* done) override
    {
        if (auto failure = Enter("IHostCommandManager::DeleteCommandGroup", userId)) return *failure;
        bool deleted = Delete(userId);
        // done may be null; false with S_OK means no group matched.
        if (done) *done = deleted ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP FindCommandTab(long docType, BSTR name, IHostCommandTab** tab) override
    {
        ClearOut(tab);
        if (auto failure = Enter("IHostCommandManager::FindCommandTab", docType, Text(name))) return *failure;
        if (!tab) return E_POINTER;
        // The search ignores the cookie and compares names exactly, case included. The first match
        // wins; no match leaves tab empty with S_OK.
        const std::wstring wanted = TextOf(name);
        for (const auto& data : m_state->tabs) {
            if (data->view.docType == docType && data->view.name == wanted) {
                auto found = Make<TabObject>(data);
                HandOut(found, tab);
                break;
            }
        }
        return S_OK;
    }
    STDMETHODIMP NewCommandTab(long docType, BSTR name, IHostCommandTab** tab) override
    {
        ClearOut(tab);
        if (auto failure = Enter("IHostCommandManager::NewCommandTab", docType, Text(name))) return *failure;
        if (!tab) return E_POINTER;
        // Duplicate tabs are not refused here; FindCommandTab returns the earliest one.
        if (docType < 1 || docType > 3 || !name || !*name) return E_INVALIDARG;
        auto data = std::make_shared<TabData>();
        data->view.cookie = m_cookie;
        data->view.docType = docType;
        data->view.name = TextOf(name);
        m_state->tabs.push_back(data);
        auto created = Make<TabObject>(std::move(data));
        HandOut(created, tab);
        return S_OK;
    }

private:
    // Removes at most one group, the first one with this cookie and user id. It returns right
    // after erase because the iterator is then invalid.
    bool Delete(long userId)
    {
        auto& groups = m_state->groups;
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            if ((*it)->view.cookie == m_cookie && (*it)->view.userId == userId) {
                (*it)->deleted = true;
                groups.erase(it);
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<HostState> m_state;
    long m_cookie;
};

}  // namespace

CComPtr<IHostCommandManager> MakeCommandManager(const std::shared_ptr<HostState>& state, long cookie)
{
    auto created = Make<CommandManagerObject>(state, cookie);
    return CComPtr<IHostCommandManager>(created.p);
}

// An ordinal comparison with case ignored. Lengths are passed explicitly, so each whole string is
// compared; for example, "Tab" and "TAB" are equal.
bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace detail

// Copies of the views at the time of the call; later changes do not reach them. The result is
// empty when StateOf finds no state.
std::vector<CommandGroupView> CommandGroups(IHostApp* app)
{
    std::vector<CommandGroupView> out;
    if (auto state = detail::StateOf(app))
        for (const auto& group : state->groups) out.push_back(group->view);
    return out;
}

std::vector<CommandTabView> CommandTabs(IHostApp* app)
{
    std::vector<CommandTabView> out;
    if (auto state = detail::StateOf(app))
        for (const auto& tab : state->tabs) out.push_back(tab->view);
    return out;
}

std::vector<SaveAsTypeView> SaveAsTypes(IHostApp* app)
{
    auto state = detail::StateOf(app);
    return state ? state->saveAsTypes : std::vector<SaveAsTypeView>{};
}

// Gives an empty pointer when the app has no state or when no callback is stored under the cookie.
CComPtr<IDispatch> CallbackObject(IHostApp* app, long cookie)
{
    auto state = detail::StateOf(app);
    if (!state) return {};
    auto found = state->callbacks.find(cookie);
    return found == state->callbacks.end() ? CComPtr<IDispatch>() : found->second;
}

}  // namespace hostsim
