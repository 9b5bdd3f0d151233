// Resource ids of the dialog tests.
#pragma once

#define IDD_EXCHANGE 300
#define IDD_MODULE 301
#define IDC_SLIDER 1022
#define IDC_YUP 201
