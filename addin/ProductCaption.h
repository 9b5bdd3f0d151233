// The product caption that titles every message box of the add-in, and the Help and About commands.
#pragma once

#include <windows.h>

#include "hostapi.h"

// "Meshvane for <host version name> version 1.0", rebuilt by every command when it starts.
extern wchar_t ProductCaption[256];

void BuildProductCaption(IHostApp* host);
void ShowHelpFile(IHostApp* host);
void ShowAboutBox(IHostApp* host);

// A warning box owned by the host's main window and titled with the caption.
void ShowWarning(IHostApp* host, const wchar_t* text);
