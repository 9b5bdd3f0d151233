// The add-in's user interface in the host: the Save-As file type, the command group with its
// icons and items, and a command tab per document type.
#include "BitmapHandler.h"
#include "MyMeshvaneAddin.h"

namespace {
// The same group id is passed to NewCommandGroup in AddHostUi and to DeleteCommandGroup in
// RemoveHostUi, so the two must stay equal or a disconnect leaves the group in the host.
const long kGroupUserId = 1;
const long kAppendAtEnd = -1;
const long kGroupOption = 3;
const long kItemUserId = 0;
const long kItemMenuAndToolbar = 3;
const long kShown = 1;
const long kTextBelowIcon = 2;

const long kPartDocument = 1;
const long kAssemblyDocument = 2;
const long kDrawingDocument = 3;

const wchar_t kSaveAsCallback[] = L"CMeshvane_SaveAs";
const wchar_t kSaveAsDescription[] = L"3D Studio 3DS Files (*.3ds) [Tavrin]";
const wchar_t kSaveAsAddExtension[] = L"3DS";
const wchar_t kSaveAsRemoveExtension[] = L"3ds";
const wchar_t kGroupTitle[] = L"Meshvane";
const wchar_t kGroupTip[] = L"Meshvane for SolidWorks";
const wchar_t kTabName[] = L"Meshvane";

struct CommandItem
{
    const wchar_t* name;
    const wchar_t* hint;
    const wchar_t* tooltip;
    long imageIndex;
    const wchar_t* callback;
};

// The order of the items is the order they are appended and the order their command ids fill each
// tab; imageIndex goes to the host as the item's picture index.
const CommandItem kItems[] = {
    {L"Export", L"Export a 3DS file", L"Export", 0, L"CMeshvane_Export"},
    {L"Help", L"Display the Meshvane for SolidWorks help file", L"Help", 1, L"CMeshvane_Help"},
    {L"About", L"Display the Meshvane for SolidWorks about box", L"About", 3, L"CMeshvane_About"},
};
// The count sizes itemIndex, commandIds and textStyles, so one more entry in kItems grows all
// three.
const int kItemCount = static_cast<int>(sizeof(kItems) / sizeof(kItems[0]));

// Which picture goes to which of the group's icon setters, in the order they are made.
typedef HRESULT (STDMETHODCALLTYPE IHostCommandGroup::*IconSetter)(BSTR);
struct IconResource
{
    unsigned long resourceId;
    IconSetter setter;
};
// Entry i is paired with iconPaths[i] by the loop index, and kIconCount sizes iconPaths.
const IconResource kIcons[] = {
    {IDB_ITEM_ICONS_SMALL, &IHostCommandGroup::SetSmallItemIcons},
    {IDB_ITEM_ICONS_LARGE, &IHostCommandGroup::SetLargeItemIcons},
    {IDB_GROUP_ICON_SMALL, &IHostCommandGroup::SetSmallGroupIcon},
    {IDB_GROUP_ICON_LARGE, &IHostCommandGroup::SetLargeGroupIcon},
};
const int kIconCount = static_cast<int>(sizeof(kIcons) / sizeof(kIcons[0]));

// Part and assembly documents get the Save-As type and drawings do not; the host's answer in done
// is read nowhere, so a refused add or remove goes unnoticed.
void ChangeSaveAsFileType(IHostApp* host, long cookie, bool add)
{
    CComBSTR callback(kSaveAsCallback);
    CComBSTR description(kSaveAsDescription);
    CComBSTR extension(add ? kSaveAsAddExtension : kSaveAsRemoveExtension);
    for (long documentType : {kPartDocument, kAssemblyDocument}) {
        VARIANT_BOOL done = VARIANT_FALSE;
        if (add)
            host->AddSaveAsFileType(cookie, callback, description, extension, documentType, &done);
        else
            host->RemoveSaveAsFileType(cookie, callback, description, extension, documentType, &done);
    }
}
}

void CMyMeshvane::AddHostUi()
{
    if (!m_hostApp)
        return;
    ChangeSaveAsFileType(m_hostApp, m_addinCookie, true);

    // The bitmap provider lives for this call only; its files are gone when it returns.
    CComObject<CBitmapHandler>* provider = nullptr;
    CComPtr<IBitmapHandler> bitmaps;
    // CreateInstance hands back an object with no reference; assigning it to bitmaps takes the one
    // that keeps it alive, and on failure bitmaps stays empty.
    if (SUCCEEDED(CComObject<CBitmapHandler>::CreateInstance(&provider)))
        bitmaps = provider;

    CComPtr<IHostCommandGroup> group;
    // The four picture paths live to the end, until the files are gone; they go before the group.
    CComBSTR iconPaths[kIconCount];
    if (m_commandManager)
        m_commandManager->NewCommandGroup(kGroupUserId, CComBSTR(kGroupTitle), CComBSTR(kGroupTip),
                                          CComBSTR(kGroupTip), kAppendAtEnd, &group);

    if (group) {
        // A picture the provider cannot write reaches the host as an empty path.
        for (int i = 0; i < kIconCount; ++i) {
            // When the provider is missing or fails, iconPaths[i] stays empty and that empty path
            // is what the setter gets.
            if (bitmaps)
                bitmaps->CreateBitmapFileFromResource(kIcons[i].resourceId, &iconPaths[i]);
            (group.p->*kIcons[i].setter)(iconPaths[i]);
        }

        group->SetGroupOption(kGroupOption);

        // Filled with the host's index for each appended item; each tab later turns these into
        // command ids through GetItemCommandId.
        long itemIndex[kItemCount] = {};
        // An empty name for the enable method is passed for every item.
        CComBSTR noEnableMethod(L"");
        for (int i = 0; i < kItemCount; ++i) {
            const CommandItem& item = kItems[i];
            group->AppendCommandItem(CComBSTR(item.name), kAppendAtEnd, CComBSTR(item.hint),
                                     CComBSTR(item.tooltip), item.imageIndex, CComBSTR(item.callback),
                                     noEnableMethod, kItemUserId, kItemMenuAndToolbar, &itemIndex[i]);
        }

        group->SetToolbarShown(kShown);
        group->SetMenuShown(kShown);
        VARIANT_BOOL activated = VARIANT_FALSE;
        group->ActivateGroup(&activated);

        // A tab named "Meshvane" that the host already holds is left as it is.
        CComBSTR tabName(kTabName);
        // Each document type gets its own tab, so a tab found for one type does not stop a new one
        // for another.
        for (long documentType : {kAssemblyDocument, kDrawingDocument, kPartDocument}) {
            CComPtr<IHostCommandTab> tab;
            m_commandManager->FindCommandTab(documentType, tabName, &tab);
            if (tab)
                continue;
            m_commandManager->NewCommandTab(documentType, tabName, &tab);
            if (!tab)
                continue;
            CComPtr<IHostCommandTabBox> box;
            tab->NewTabBox(&box);
            if (!box)
                continue;
            // Every item is placed in the tab box, each with its text below the icon.
            long commandIds[kItemCount] = {};
            long textStyles[kItemCount] = {};
            for (int i = 0; i < kItemCount; ++i) {
                group->GetItemCommandId(itemIndex[i], &commandIds[i]);
                textStyles[i] = kTextBelowIcon;
            }
            VARIANT_BOOL appended = VARIANT_FALSE;
            box->AppendCommands(kItemCount, commandIds, textStyles, &appended);
        }
    }

    // Dispose runs only after every icon setter has been called, since it deletes the files whose
    // paths the host was given; Release then drops the only reference taken here.
    if (bitmaps) {
        bitmaps->Dispose();
        bitmaps.Release();
    }
}

// The command group and the Save-As type are taken out, but not the tabs; each step checks its
// pointer, so this may run after a connect that stopped halfway.
void CMyMeshvane::RemoveHostUi()
{
    if (m_commandManager) {
        VARIANT_BOOL deleted = VARIANT_FALSE;
        m_commandManager->DeleteCommandGroup(kGroupUserId, &deleted);
    }
    if (m_hostApp)
        ChangeSaveAsFileType(m_hostApp, m_addinCookie, false);
}
