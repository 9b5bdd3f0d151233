// The about box.
#include "TVRGUI.h"

void TVRGUIUtils::About(const CString& text, HWND* window)
{
    HWND owner = window ? *window : nullptr;
    if (!owner) {
        HWND active = GetActiveWindow();
        // The root ancestor, so the box is owned by the top-level window rather than a child
        // control.
        owner = active ? GetAncestor(active, GA_ROOT) : nullptr;
    }
    // Empty text gives just "About", without a trailing space.
    CString caption = text.IsEmpty() ? CString(L"About") : L"About " + text;
    UINT style = MB_OK | MB_ICONINFORMATION | (owner ? 0u : static_cast<UINT>(MB_TASKMODAL));
    MessageBoxW(owner, text, caption, style);
}
