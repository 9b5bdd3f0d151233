/* Resource ids of the Meshvane add-in DLL (shared by Meshvane.rc and the code). */
#ifndef MESHVANE_RESOURCE_H
#define MESHVANE_RESOURCE_H

/* Registry scripts (resource type "REGISTRY"). */
#define IDR_MYMESHVANE          101
#define IDR_BITMAPHANDLER       111

/* Toolbar bitmaps: 24 bits per pixel, light grey (192,192,192) background. */
#define IDB_GROUP_ICON_LARGE    202 /* 24 x 24, the command group's icon */
#define IDB_GROUP_ICON_SMALL    204 /* 16 x 16, the command group's icon */
#define IDB_ITEM_ICONS_LARGE    205 /* 96 x 24, four 24 x 24 item images */
#define IDB_ITEM_ICONS_SMALL    208 /* 64 x 16, four 16 x 16 item images */

/* Export options dialog and its controls. */
#define IDD_MESHVANE_OPTIONS    209
#define IDC_YUP                 201
#define IDC_RESOLUTION          1022

#ifndef IDC_STATIC
#define IDC_STATIC              (-1)
#endif

#endif
