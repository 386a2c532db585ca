#pragma once

// Identifiers shared by the installer's resource script and its window code.
#define IDI_APP 102
#define IDI_ERROR_PLACEHOLDER 103
#define IDD_ERROR 104
#define IDC_ERROR_LINK 105
#define IDC_ERROR_ICON -1
